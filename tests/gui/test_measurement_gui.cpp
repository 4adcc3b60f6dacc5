// A measurement driven from Kamsa's windows on the offscreen platform against a simulated
// inverter: the debugger's measurement bar, the watch window's values, the real-time graph
// with its signal list, switches and settings, and the save window. With KAMSA_SCREENSHOT_DIR
// set, the windows are saved as PNGs.
#include "kamsa/panel_ids.h"
#include "sim/debug_stream.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/kamsa/shell/kamsa_app.h"
#include "ui/widgets/led.h"
#include "ui_debugger_window.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// KAMSA_SOURCE_DIR comes from the build. The trailing slash lets a bare file name be appended.
const std::string kExamples = std::string(KAMSA_SOURCE_DIR) + "/examples/";

// Joins the simulated inverter to a complete KamsaApp. The base class supplies the port, the event
// loop and the temporary folder, and it outlives both members. The app is declared after the
// device, so it is destroyed before anything it works with.
struct MeasureGuiRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::Inverter> device = std::make_shared<sim::Inverter>(1);
    std::unique_ptr<ui::KamsaApp> app;

    // The order matters: Qt must have its application object before any widget exists, and the bus
    // and the files must be in place before the app is built and started.
    MeasureGuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(device);
        bus->add(std::make_shared<sim::DebugStream>(device));
        port.attach(1, bus);
        // The test works on copies because changing the graph settings later rewrites the .deg
        // file, which must not reach the examples. copy_file throws when the target exists, so the
        // folder has to be fresh.
        for (const char *f : {"demo_firmware.mp", "umrechnung.txt", "demo_firmware.deg"})
            std::filesystem::copy_file(kExamples + f, dir.file(f));
        // comport=1 matches the port number the bus is attached to, and DispRate=0.20 is the value
        // the measurement bar is checked for. The firmware and .deg paths point at the copies.
        dir.write("Kamsa.log",
                  "\nB_mpfileloaded=1\nmpfilename_cb=" + dir.file("demo_firmware.mp") +
                      "\nB_degfileloaded=1\ndegfilename_cb=" + dir.file("demo_firmware.deg") +
                      "\nTxshow=0\nDispRate=0.20\ncomport=1\nmaxnetwrokid=3\ncontout=0.05\n");
        dir.write("MesoptHandle.hdl", "SaveMode=2\nSeparator=1\nFileType=2\n");
        plat::Platform p = platform();
        app = std::make_unique<ui::KamsaApp>(p, port, cmn::BuildCodes{});
    }
    kamsa::dbg::Debugger &dbg() { return app->core().debugger; }
    kamsa::dbg::Measurement &m() { return app->core().measurement; }
    // Simulated time comes first, then the events Qt has queued meanwhile, then the app's live
    // refresh. Checks made after run() therefore see the widgets as the last simulated step left
    // them.
    void run(double seconds) {
        events.runFor(seconds);
        QCoreApplication::processEvents();
        app->flushLiveRefresh();
    }
    // Does nothing unless the environment variable is set, so ordinary runs don't pay for the real
    // 50 ms wait that lets pending painting finish before the grab.
    void screenshot(QWidget &w, const char *name) {
        const char *out = std::getenv("KAMSA_SCREENSHOT_DIR");
        if (!out)
            return;
        QTest::qWait(50);
        w.grab().save(QString("%1/%2.png").arg(out, name));
    }
};

} // namespace

// One continuous session: each step starts from the state the one before left, so steps can't be
// reordered or taken out singly.
TEST(MeasurementGui, ATechnicianMeasuresWatchesGraphsAndSaves) {
    MeasureGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    ASSERT_TRUE(r.app->core().link.B_connected);
    // The nine entries come from the .deg file and return below as nine list items and nine
    // traces.
    ASSERT_EQ(r.dbg().list.size(), 9u);
    r.app->showPanel(kamsa::panel::Debugger);
    auto &w = r.app->debuggerWindow();
    auto &bar = r.app->measureBar();
    EXPECT_DOUBLE_EQ(bar.displayRate()->value(), 0.2) << "from the settings file";
    w.form()->actionWatchToggle->trigger();
    auto &ww = r.app->watchWindow();
    ASSERT_TRUE(ww.isVisible());
    EXPECT_TRUE(ww.startStop()->isVisible());
    EXPECT_EQ(bar.startStop()->text(), "Start");

    bar.startStop()->click();
    ASSERT_TRUE(r.m().requested()) << r.m().refusal;
    // Both buttons change within the click, before any simulated time passes, because they show
    // the same measurement state.
    EXPECT_EQ(bar.startStop()->text(), "Stop");
    EXPECT_EQ(ww.startStop()->text(), "Stop");
    r.run(0.5);
    // The status may show the text or a single blank at this moment, so either is accepted.
    EXPECT_EQ(bar.statusDisplay()->text() == "Recording..." || bar.statusDisplay()->text() == " ",
              true)
        << bar.statusDisplay()->text().toStdString();
    r.run(2.0);
    EXPECT_TRUE(bar.figures()->text().startsWith("Frames ")) << bar.figures()->text().toStdString();
    // A lower bound after 2.5 simulated seconds, not an exact count, so small timing changes don't
    // break it.
    EXPECT_GT(r.m().figures.goodFrames, 15);
    // The watch window and the debugger list show live values.
    EXPECT_FALSE(ww.display(0)->text().isEmpty());
    // Black marks a live value; the same field is checked for grey after the stop. indexOf gives
    // -1 when the text is absent.
    EXPECT_NE(ww.display(0)->styleSheet().indexOf("color: black"), -1);
    const QString value =
        w.form()->debuggerList->model()->index(0, 3).data(Qt::DisplayRole).toString();
    EXPECT_TRUE(value.endsWith(" V")) << value.toStdString(); // DC voltage in volts

    // The graph: one trace per entry, fed every frame; a hidden trace keeps its data.
    r.m().openGraph();
    auto &g = r.app->graphWindow();
    ASSERT_TRUE(g.isVisible());
    EXPECT_EQ(g.signalList()->count(), 9);
    EXPECT_EQ(g.signalList()->item(1)->text(), "Temperature (Temp1)");
    // The chart is redrawn by hand before its contents are read, so the result doesn't depend on
    // when a repaint is due.
    g.redraw();
    ASSERT_EQ(g.chart()->graphCount(), 9);
    // Trace 0's count serves as the reference for trace 1 further down. That works because the
    // traces get their points together, frame by frame.
    const int points = g.chart()->graph(0)->dataCount();
    EXPECT_GT(points, 15);
    g.signalList()->item(1)->setCheckState(Qt::Unchecked);
    // Unticking acts at once, without a redraw, and leaves the neighbouring trace alone.
    EXPECT_FALSE(g.chart()->graph(1)->visible());
    EXPECT_TRUE(g.chart()->graph(2)->visible());
    r.run(1.0);
    g.redraw();
    EXPECT_GT(g.chart()->graph(1)->dataCount(), points);
    // Settings travel with the .deg file.
    g.pointsField()->setValue(20);
    // The field's change goes to the debugger's plot settings and straight into the .deg file,
    // where the 20 follows the PLOT_1_START mark.
    EXPECT_EQ(r.dbg().plot.pointsPerScreen, 20);
    EXPECT_NE(r.dir.read("demo_firmware.deg").find("PLOT_1_START*/20/*"), std::string::npos);
    g.fitButton()->click();
    EXPECT_GT(r.dbg().plot.yMax, 60000) << "the array's words reach far up";
    g.legendField()->setChecked(true);
    g.redraw();
    EXPECT_TRUE(g.chart()->legend->visible());
    // More points than this were recorded, but the chart gets just the 20 set as points per
    // screen.
    EXPECT_EQ(g.chart()->graph(0)->dataCount(), 20);
    // Paused, the chart stands still and takes the mouse; the recording goes on.
    g.pauseButton()->click();
    // The right edge at the moment of pausing. It must be exactly equal after another second of
    // recording and a redraw, and must have moved on once the pause is released.
    const double end = g.chart()->xAxis->range().upper;
    const int64_t frames = r.m().figures.goodFrames;
    r.run(1.0);
    g.redraw();
    EXPECT_EQ(g.chart()->xAxis->range().upper, end);
    EXPECT_TRUE(g.chart()->interactions().testFlag(QCP::iRangeZoom));
    EXPECT_GT(r.m().figures.goodFrames, frames + 3);
    g.pauseButton()->click();
    g.redraw();
    EXPECT_GT(g.chart()->xAxis->range().upper, end) << "released: back to live";
    r.screenshot(g, "graph-window");
    r.screenshot(w, "debugger-measuring");
    r.screenshot(ww, "watch-measuring");

    // Stop: the off stream, grey values, and the save window with a proposed name.
    bar.startStop()->click();
    // Stopping takes simulated time: the measurement is idle after the loop has run, not right
    // after the click.
    r.run(1.5);
    EXPECT_TRUE(r.m().idle());
    EXPECT_NE(ww.display(0)->styleSheet().indexOf("128,128,128"), -1);
    auto &save = r.app->savePanel();
    ASSERT_TRUE(save.isVisible());
    // Compared up to the underscore after the date; what follows is left open.
    EXPECT_TRUE(save.nameBox()->text().startsWith("Veltrin_Measurefile_2026-12-15_"));
    save.nameBox()->clear();
    // A long name: the status line that reports it must not widen the debugger window.
    const std::string name = "fan_test_at_full_speed_with_the_cover_off_and_the_heater_on_01";
    // keyClicks inserts into what is there, hence the clear() before it.
    QTest::keyClicks(save.nameBox(), QString::fromStdString(name));
    QTest::keyClicks(save.commentBox(), "fan at full speed");
    r.screenshot(save, "save-window");
    save.saveButton()->click();
    EXPECT_FALSE(save.isVisible());
    const std::string saved = r.dir.read(name + ".csv");
    // The comment closes the description block, and the column heading must follow directly after
    // it.
    EXPECT_NE(saved.find("User comment:\nfan at full speed\nDes_End*/\nTime,"), std::string::npos);
    EXPECT_NE(w.form()->statusLine->text().indexOf("Measurement file saved: "), -1);
    // Fits a 1366x768 screen.
    QCoreApplication::processEvents();
    // The status text has just changed, so Qt's queued layout work is run before the sizes are
    // read. The minimum size hint is checked as well, since a long label could raise it and force
    // the window wider later.
    EXPECT_LE(w.width(), 1366);
    EXPECT_LE(w.minimumSizeHint().width(), 1366);
    EXPECT_LE(w.height(), 700);
    EXPECT_LE(g.width(), 1366);
    EXPECT_LE(g.height(), 700);
}
