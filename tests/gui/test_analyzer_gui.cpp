// The data analyzer window on the offscreen platform: the value table follows the signals and
// the cursors, the mouse moves cursors, the buttons zoom, ticks redraw the graphs, long files
// are drawn thinned, the print goes to PDF. With KAMSA_SCREENSHOT_DIR set, the window is saved
// as a PNG.
#include "platform/fakes/scripted_dialogs.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "ui/kamsa/analyzer/analyzer_window.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::string recording(int rows) {
    std::string text = "/*Des_Start\nMeasure File: run.csv\nDes_End*/\n"
                       "Time,Udc (adc1),Pac,_flagRun,B_Fault,\n";
    char buf[128];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(buf, sizeof buf, "%0.2f,%0.1f,%d,%d,%d,\n", r * 0.1, 380.0 + (r % 50) * 0.5,
                      r * 3, r >= rows / 4 ? 1 : 0, r == rows / 2 ? 1 : 0);
        text += buf;
    }
    return text;
}

struct AnalyzerGuiRig {
    testsupport::TempDir dir;
    cmn::MessageWindow messages;
    plat::ScriptedDialogs dialogs;
    plat::NoPanels panels;
    kamsa::ana::DataAnalyzer a{{messages, dialogs, panels, dir.str()}};
    std::unique_ptr<ui::AnalyzerWindow> w;

    AnalyzerGuiRig() {
        testsupport::ensureQtApp();
        w = std::make_unique<ui::AnalyzerWindow>(a, dialogs);
        a.onChange = [this](unsigned what) { w->refresh(what); };
        w->resize(1300, 690);
        w->show();
        QCoreApplication::processEvents();
    }
    void load(int rows) {
        dir.write("run.csv", recording(rows));
        ASSERT_EQ(a.loadFile(dir.file("run.csv")), 0);
        QCoreApplication::processEvents();
    }
    QString cell(int row, int column) const { return w->valueTable()->item(row, column)->text(); }
};

} // namespace

TEST(AnalyzerGui, TableGraphsAndCursorsFollowTheFile) {
    AnalyzerGuiRig r;
    r.load(200);
    QTableWidget *t = r.w->valueTable();
    ASSERT_EQ(t->rowCount(), 5);
    // A new file shows its signals: the analogue ones and the bits, not Time.
    EXPECT_EQ(t->item(3, 0)->checkState(), Qt::Checked); // _flagRun
    EXPECT_EQ(t->item(2, 0)->checkState(), Qt::Checked); // Pac
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(r.w->graphs()->mainGraph()->graphCount(), 2);    // Udc, Pac
    EXPECT_EQ(r.w->graphs()->digitalGraph()->graphCount(), 2); // the two bits

    // Unticking Pac takes it off; the cursors sit a quarter in from each edge.
    t->item(2, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(r.w->graphs()->mainGraph()->graphCount(), 1);
    EXPECT_EQ(r.cell(0, 1), "5.00");
    EXPECT_EQ(r.cell(1, 1),
              QString::fromStdString(kamsa::ana::cursorValueText(r.a.data, 1, false, 50)));

    // Dragging the green cursor in the main graph moves it and its values.
    QCustomPlot *main = r.w->graphs()->mainGraph();
    main->replot();
    const QPoint from = r.w->graphs()->cursorPixel(1);
    const int to = static_cast<int>(main->xAxis->coordToPixel(10.0));
    QTest::mousePress(main, Qt::LeftButton, {}, from);
    QTest::mouseMove(main, QPoint(to, from.y()));
    QTest::mouseRelease(main, Qt::LeftButton, {}, QPoint(to, from.y()));
    EXPECT_NEAR(r.a.cursors[0].x, 10.0, 0.1);
    EXPECT_NEAR(r.a.cursors[2].x, r.a.cursors[0].x, 1e-9); // its twin in the digital graph
    EXPECT_EQ(r.cell(0, 1).left(2), "10");

    // Zoom in between the cursors, then back out.
    r.w->button("zoomInButton")->click();
    EXPECT_EQ(r.w->levelLabel()->text(), "Zoom level 1");
    EXPECT_NEAR(main->xAxis->range().lower, r.a.timeRange.lower, 1e-9);
    EXPECT_LT(main->xAxis->range().size(), 10.0);
    EXPECT_EQ(r.w->graphs()->digitalGraph()->xAxis->range(), main->xAxis->range());
    r.w->button("zoomOutButton")->click();
    EXPECT_EQ(r.w->levelLabel()->text(), "Zoom level 0");
    EXPECT_TRUE(r.w->deltaLabel()->text().startsWith("X Range=19.90 sec"));

    if (const char *shots = std::getenv("KAMSA_SCREENSHOT_DIR"))
        r.w->grab().save(QString(shots) + "/analyzer.png");
}

TEST(AnalyzerGui, LongFilesAreDrawnThinnedAndPrintToPdf) {
    AnalyzerGuiRig r;
    r.load(65535);
    r.w->valueTable()->item(1, 0)->setCheckState(Qt::Checked);
    r.w->valueTable()->item(2, 0)->setCheckState(Qt::Checked);
    // Three curves of 65,535 rows each are drawn from at most a few points per pixel.
    const int pixels = r.w->graphs()->mainGraph()->axisRect()->width();
    EXPECT_GT(r.w->graphs()->drawnPoints(), 0);
    EXPECT_LE(r.w->graphs()->drawnPoints(), 3 * 4 * std::max(100, pixels) + 6);
    // The one-row fault pulse survives the thinning.
    QCPGraph *fault = r.w->graphs()->digitalGraph()->graph(1);
    bool high = false;
    for (auto it = fault->data()->constBegin(); it != fault->data()->constEnd(); ++it)
        high = high || it->value == 3.0;
    EXPECT_TRUE(high);

    r.dialogs.fileAnswers = {r.dir.file("print.pdf")};
    r.w->button("pdfButton")->click();
    EXPECT_GT(std::filesystem::file_size(r.dir.file("print.pdf")), 1000u);
}
