// The debugger's windows inside Kamsa on the offscreen platform: a start that restores the demo
// firmware's map and .deg file, finding and ticking a variable, the watch window, the measure
// options and the calculator. With KAMSA_SCREENSHOT_DIR set, the windows are saved as PNGs.
#include "kamsa/panel_ids.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/kamsa/shell/kamsa_app.h"
#include "ui_conversion_calculator.h"
#include "ui_debugger_window.h"
#include "ui_measure_options_panel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

const std::string kExamples = std::string(KAMSA_SOURCE_DIR) + "/examples/";

struct DebuggerGuiRig : testsupport::ManualPlatform {
    std::unique_ptr<ui::KamsaApp> app;

    DebuggerGuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(std::make_shared<sim::Inverter>(1));
        port.attach(1, bus);
        for (const char *f : {"demo_firmware.mp", "umrechnung.txt", "demo_firmware.deg"})
            std::filesystem::copy_file(kExamples + f, dir.file(f));
        // The settings of a session that had the demo firmware's map and .deg file loaded.
        dir.write("Kamsa.log",
                  "\nB_mpfileloaded=1\nmpfilename_cb=" + dir.file("demo_firmware.mp") +
                      "\nB_degfileloaded=1\ndegfilename_cb=" + dir.file("demo_firmware.deg") +
                      "\nTxshow=0\nDispRate=0.50\ncomport=1\nmaxnetwrokid=3\n");
        plat::Platform p = platform();
        app = std::make_unique<ui::KamsaApp>(p, port, cmn::BuildCodes{});
    }
    kamsa::dbg::Debugger &dbg() { return app->core().debugger; }
    void beat() {
        clock.advance(0.25);
        app->core().heartbeat();
    }
    void screenshot(QWidget &w, const char *name) {
        const char *out = std::getenv("KAMSA_SCREENSHOT_DIR");
        if (!out)
            return;
        QTest::qWait(50);
        QScreen *s = w.screen();
        QPixmap shot = s ? s->grabWindow(0) : QPixmap();
        if (shot.isNull() || shot.width() < 100)
            shot = w.grab();
        shot.save(QString("%1/%2.png").arg(out, name));
        w.grab().save(QString("%1/%2-window.png").arg(out, name));
    }
};

} // namespace

TEST(DebuggerGui, StartRestoresTheDemoFirmwareAndATechnicianTicksAVariableBySearch) {
    DebuggerGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &d = r.dbg();
    // Three physical rows, 28 variables and the start of the end-marker line.
    ASSERT_EQ(d.symbols.size(), 32u);
    ASSERT_EQ(d.list.size(), 9u); // the .deg's six rows, _Adc_uw as four words
    r.app->showPanel(kamsa::panel::Debugger);
    auto &w = r.app->debuggerWindow();
    ASSERT_TRUE(w.isVisible());
    auto *f = w.form();
    EXPECT_EQ(f->symbolTable->model()->rowCount(), 32);
    EXPECT_EQ(f->symbolTable->model()->index(0, 0).data().toString(), "AC power (Pac)");
    EXPECT_EQ(f->symbolTable->model()->index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0, 0, 255));
    EXPECT_EQ(f->debuggerList->model()->rowCount(), 9);
    // In table order, not in the .deg file's order.
    EXPECT_EQ(f->debuggerList->model()->index(0, 0).data().toString(), "DC voltage (Udc)");
    EXPECT_EQ(f->debuggerList->model()->index(1, 0).data().toString(), "Temperature (Temp1)");
    EXPECT_EQ(f->bytesGauge->value(), 19);
    EXPECT_EQ(f->bytesGauge->maximum(), 20);
    EXPECT_NE(f->mapPath->text().toStdString().find("demo_firmware.mp"), std::string::npos);
    // Fits a 1366x768 screen with room for a title bar and a task bar.
    EXPECT_LE(w.minimumSizeHint().width(), 1366);
    EXPECT_LE(w.minimumSizeHint().height(), 680);
    EXPECT_LE(w.height(), 680);

    // Type part of a name: the search runs on the next heartbeat.
    QTest::keyClicks(f->searchBox, "opera");
    r.beat();
    ASSERT_EQ(f->searchResults->count(), 1);
    EXPECT_EQ(f->searchResults->item(0)->text(), "_OperatingSeconds");
    EXPECT_EQ(f->searchStatus->text(), "Search Result: 1 matches found");
    QTest::keyClick(f->searchBox, Qt::Key_Return);
    const int row = kamsa::dbg::findRow(d.symbols, "_OperatingSeconds");
    EXPECT_TRUE(d.symbols[static_cast<size_t>(row)].selected);
    EXPECT_EQ(f->symbolTable->currentIndex().row(), row);
    EXPECT_EQ(f->symbolTable->model()->index(row, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // 23 bytes now: over the 20 bytes of the 100 ms raster, the gauge turns red.
    EXPECT_EQ(f->bytesGauge->format(), "23/20 bytes");
    r.screenshot(w, "debugger-window");

    // Unticking by the tick box, then the transfer.
    f->symbolTable->model()->setData(f->symbolTable->model()->index(row, 0), Qt::Unchecked,
                                     Qt::CheckStateRole);
    r.beat();
    EXPECT_EQ(f->bytesGauge->format(), "19/20 bytes");
    QTest::mouseClick(f->transferButton, Qt::LeftButton);
    EXPECT_EQ(f->debuggerList->model()->rowCount(), 9);
}

TEST(DebuggerGui, WatchWindowFollowsTheLayoutRule) {
    DebuggerGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &d = r.dbg();
    r.app->showPanel(kamsa::panel::Debugger);
    r.app->debuggerWindow().form()->actionWatchToggle->trigger();
    auto &ww = r.app->watchWindow();
    ASSERT_TRUE(ww.isVisible());
    EXPECT_EQ(ww.cellCount(), 9);
    EXPECT_EQ(ww.size(), QSize(300, 400));
    EXPECT_EQ(ww.display(0)->geometry().topLeft(), QPoint(20, 40));
    EXPECT_EQ(ww.display(6)->geometry().topLeft(), QPoint(170, 110));
    EXPECT_EQ(ww.label(1)->text(), "Temperature (Temp1)");
    EXPECT_TRUE(ww.startStop()->isVisible()); // starts and stops the measurement

    // Values written by a running measurement: yellow displays, the conversion's decimals.
    for (size_t i = 0; i < d.list.size(); ++i) {
        d.list[i].number = 21.5 + static_cast<double>(i);
        d.list[i].decimals = i == 0 ? 1 : 0;
        d.list[i].value = kamsa::dbg::formatValueWithUnit(d.list[i].number, d.list[i].decimals,
                                                          i == 0 ? "degC" : "");
        d.list[i].live = true;
    }
    d.onChange(kamsa::dbg::change::List);
    EXPECT_EQ(ww.display(0)->text(), "21.5");
    EXPECT_EQ(ww.display(3)->text(), "24");
    r.screenshot(ww, "watch-window");

    // Fourteen entries at limits 32 and 10.
    d.options.raster = 200;
    for (const char *n : {"_Flags", "_OperatingSeconds", "_Heartbeat", "_Buffer_uc"})
        d.tickRow(kamsa::dbg::findRow(d.symbols, n), true);
    r.app->debuggerWindow().form()->transferButton->click();
    EXPECT_EQ(d.list.size(), 18u);
    d.options.raster = 10;
    d.ApplySettings(); // the watch window is built before the list (10 bytes: cells for 10)
    EXPECT_EQ(ww.cellCount(), 10);
    EXPECT_EQ(ww.size(), QSize(300, 400));
    EXPECT_TRUE(ww.isVisible());
    ww.close();
    EXPECT_FALSE(d.watch.open);
}

TEST(DebuggerGui, MeasureOptionsAndCalculatorPanels) {
    DebuggerGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &d = r.dbg();
    r.app->showPanel(kamsa::panel::Debugger);
    r.app->debuggerWindow().form()->actionMeasureOptions->trigger();
    auto &o = r.app->measureOptionsPanel();
    ASSERT_TRUE(o.isVisible());
    o.form()->raster->setValue(200);
    o.form()->separator->setCurrentIndex(2);
    o.form()->closeButton->click();
    EXPECT_FALSE(o.isVisible());
    EXPECT_EQ(d.statistics.limit, 32);
    EXPECT_NE(r.dir.read("MesoptHandle.hdl").find("Separator=2"), std::string::npos);
    r.screenshot(o, "measure-options");

    r.app->debuggerWindow().form()->actionCalculator->trigger();
    auto &c = r.app->calculatorPanel();
    ASSERT_TRUE(c.isVisible());
    c.form()->phymax->setValue(25.5);
    c.form()->decmax->setValue(255);
    EXPECT_DOUBLE_EQ(c.form()->resolution->value(), 0.1);
    EXPECT_TRUE(c.form()->output->toPlainText().startsWith("<decmin>=0\n<decmax>=255"));
    c.form()->decmax->setValue(0);
    EXPECT_EQ(c.form()->output->toPlainText(), "not computable");
}
