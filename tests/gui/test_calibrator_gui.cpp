// The calibrator panel inside Kamsa on the offscreen platform: connecting to the demo bus
// loads the dataset of the device's variant, and a technician reads and writes a parameter.
// With KAMSA_SCREENSHOT_DIR set, the panel is saved as a PNG.
#include "kamsa/panel_ids.h"
#include "sim/inverter.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/kamsa/calibrator/calib_edit_windows.h"
#include "ui/kamsa/calibrator/calib_options_panel.h"
#include "ui/kamsa/shell/kamsa_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
// Operates the calibrator panel, its editing windows and its options against a simulated inverter
// with ID 1 on port 1. The rig copies the example firmware map, conversion table and dataset into
// a temporary folder, and each test calls start() before it shows a panel, since connecting is
// what loads the dataset. Panels and tests work on the same Calibrator object, so a change made
// through a widget can be checked in the items, in the editing windows and in the board's RAM.
const std::string kExamples = std::string(KAMSA_SOURCE_DIR) + "/examples/";

// The board and the app are both built from these codes, so the two sides agree on them.
cmn::BuildCodes codes() {
    cmn::BuildCodes c;
    c.guardWriteEep = {0x99, 0xAA, 0xBB, 0xCC};
    return c;
}

// The board is held by the rig and by the bus, so the tests can read and change its RAM directly
// while the app talks to it over the port.
struct CalibGuiRig : testsupport::ManualPlatform {
    std::unique_ptr<ui::KamsaApp> app;
    std::shared_ptr<sim::Inverter> board = std::make_shared<sim::Inverter>(1, codes());

    // The files and Kamsa.log have to be in place before the app is built. comport=1 matches the
    // attached bus, and the firmware map is named by its full path in the temporary folder.
    CalibGuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(board);
        port.attach(1, bus);
        fs::copy_file(kExamples + "demo_firmware.mp", dir.file("demo_firmware.mp"));
        fs::copy_file(kExamples + "umrechnung.txt", dir.file("umrechnung.txt"));
        // Without the recursive option, fs::copy takes the files directly inside the folder and
        // leaves out subfolders.
        fs::copy(kExamples + "005_70V", dir.file("005_70V"));
        // A session that had the demo firmware's map loaded; a short search.
        dir.write("Kamsa.log", "\nB_mpfileloaded=1\nmpfilename_cb=" + dir.file("demo_firmware.mp") +
                                   "\nTxshow=0\ncomport=1\nmaxnetwrokid=2\ncontout=0.05\n");
        plat::Platform p = platform();
        app = std::make_unique<ui::KamsaApp>(p, port, codes());
    }
    kamsa::cal::Calibrator &cal() { return app->core().calibrator; }
    // The index into items is also the row in the panel's table, so the result can go straight to
    // selectRow(). The first match wins; an unknown label gives -1.
    int row(const std::string &label) {
        for (size_t i = 0; i < cal().items.size(); ++i)
            if (cal().items[i].Label == label)
                return static_cast<int>(i);
        return -1;
    }
    // Does nothing unless the environment variable is set. The short wait runs the event loop, so
    // pending painting is done before the grab.
    void screenshot(QWidget &w, const char *name) {
        const char *out = std::getenv("KAMSA_SCREENSHOT_DIR");
        if (!out)
            return;
        QTest::qWait(50);
        w.grab().save(QString("%1/%2.png").arg(out, name));
    }
};

} // namespace

TEST(CalibratorGui, ConnectingLoadsTheVariantsDatasetAndAParameterIsWrittenAndRead) {
    CalibGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &cal = r.cal();
    // The solar device of ID 1 has voltage class 5: its variant's dataset is in.
    ASSERT_EQ(cal.datasetLoaded, 1) << cal.datasetPath;
    EXPECT_EQ(cal.datasetPath, r.dir.file("005_70V/DataSet.txt"));

    r.app->showPanel(kamsa::panel::Calibrator);
    auto &panel = r.app->calibratorPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_LE(panel.frameGeometry().width(), 1366);
    EXPECT_LE(panel.frameGeometry().height(), 768);
    QTableView *items = panel.itemList();
    ASSERT_EQ(items->model()->rowCount(), static_cast<int>(cal.items.size()));
    EXPECT_EQ(items->model()->index(0, 0).data().toString(), "KP_CURRENT");
    const int locked = r.row("SERVICE_MODE");
    // Grey text marks an item that can be read but not written.
    EXPECT_EQ(items->model()->index(locked, 0).data(Qt::ForegroundRole).value<QColor>(),
              QColor(0x80, 0x80, 0x80));
    EXPECT_GE(panel.functionList()->count(), 2);
    EXPECT_FALSE(panel.secureSwitch()->isVisible()); // no access code in the settings
    EXPECT_NE(panel.datasetCode()->text(), "0");

    // Pick the gain and write a new value with Enter.
    items->selectRow(r.row("KP_CURRENT"));
    EXPECT_EQ(panel.infoField()->text(), "KP_CURRENT:   Current controller proportional gain");
    QDoubleSpinBox *value = panel.valueField();
    ASSERT_TRUE(value->isEnabled());
    EXPECT_EQ(value->value(), 12.5);
    value->setFocus();
    // Selects the old 12.5 so that the typed digits replace it instead of being added to it.
    value->selectAll();
    QTest::keyClicks(value, "23.45");
    QTest::keyClick(value, Qt::Key_Return);
    const auto *gain = r.board->ramLayout.find("_Kp_Iac");
    ASSERT_TRUE(gain);
    // The parameter is stored in steps of 0.1, so 23.45 becomes the raw value 234. The field and
    // the table then show 23.4, the value the board holds and not the one typed.
    EXPECT_EQ(r.board->ram.read(gain->address, 2), 234u);
    EXPECT_DOUBLE_EQ(value->value(), 23.4);
    EXPECT_TRUE(value->font().bold());
    EXPECT_EQ(items->model()->index(r.row("KP_CURRENT"), 6).data().toString(), "23.4");

    // Changes the value behind the app's back: only a real read from the device can turn raw 777
    // into 77.7 in the field. A read value is shown in italics, a written one in bold.
    r.board->ram.write(gain->address, 2, 777);
    QTest::mouseClick(panel.readButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(value->value(), 77.7);
    EXPECT_TRUE(value->font().italic());
    EXPECT_GT(panel.logList()->model()->rowCount(), 5);
    // The newest log entry is in row 0, so the read just made must be there.
    EXPECT_NE(panel.logList()->model()->index(0, 0).data().toString().indexOf("COM Read"), -1);

    // A locked item can be read, not written.
    items->selectRow(locked);
    EXPECT_FALSE(value->isEnabled());
    EXPECT_FALSE(panel.writeButton()->isEnabled());
    EXPECT_TRUE(panel.readButton()->isEnabled());
    items->selectRow(r.row("KP_CURRENT"));
    r.screenshot(panel, "calibrator");
}

TEST(CalibratorGui, TransferOpensTheEditingWindowsAndACurveFieldIsWrittenWithEnter) {
    CalibGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &cal = r.cal();
    ASSERT_EQ(cal.datasetLoaded, 1);
    r.app->showPanel(kamsa::panel::Calibrator);
    auto &panel = r.app->calibratorPanel();
    // Transfer opens windows for ticked items, so the ticking has to come first.
    cal.paratickall();
    QTest::mouseClick(panel.findChild<QPushButton *>("transferButton"), Qt::LeftButton);

    auto *host = panel.windows();
    ASSERT_FALSE(cal.curveWindows.empty());
    ASSERT_FALSE(cal.mapWindows.empty());
    // Widgets are looked up by the address of the window object in the calibrator, so a copy of
    // that object would not find its widget.
    ui::CalibEditWindow *params = host->widgetFor(&cal.parameterWindow);
    ASSERT_TRUE(params);
    EXPECT_TRUE(params->isVisible());
    EXPECT_EQ(params->fields().size(), cal.parameterWindow.fields.size());

    kamsa::cal::CalibWindow &curve = cal.curveWindows.front();
    ui::CalibEditWindow *cw = host->widgetFor(&curve);
    ASSERT_TRUE(cw);
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->windowTitle().toStdString(), curve.title);
    EXPECT_LE(cw->frameGeometry().width(), 1366);
    ui::CalibEditWindow *mw = host->widgetFor(&cal.mapWindows.front());
    ASSERT_TRUE(mw);
    EXPECT_EQ(mw->fields().size(), cal.mapWindows.front().fields.size());

    // The last y value of the curve, typed and committed with Enter.
    QDoubleSpinBox *f = cw->fields().back();
    EXPECT_EQ(f->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0x00));
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, "0.85");
    QTest::keyClick(f, Qt::Key_Return);
    const auto *y = r.board->ramLayout.find(curve.source[2]);
    ASSERT_TRUE(y);
    // data2 holds the values as text with a comma after each, so the last five characters are the
    // last y value. The text must have at least five characters, or the start position would wrap
    // around.
    EXPECT_EQ(cal.items[static_cast<size_t>(r.row(curve.title))].data2.substr(
                  cal.items[static_cast<size_t>(r.row(curve.title))].data2.size() - 5),
              "0.85,");
    EXPECT_TRUE(f->font().bold());

    // Ctrl+A in a field is the group edit, not the field's select-all.
    r.dialogs.buttonAnswers = {1};
    // The entry is an offset on the y values: 0.85 - 0.05 gives the 0.80 expected below. Both
    // answers must be queued before the key press, which opens the dialog.
    r.dialogs.entryAnswers = {"y=-0.05"};
    // Emptied so that the count below covers the group edit dialog alone.
    r.dialogs.shown.clear();
    cw->activateWindow();
    // Keyboard focus takes effect in the active window, so the test waits for activation before it
    // sets the focus and sends Ctrl+A.
    ASSERT_TRUE(QTest::qWaitForWindowActive(cw));
    f->setFocus();
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(r.dialogs.count(kamsa::cal::kGroupEditTitle), 1u);
    EXPECT_NEAR(curve.fields.back().value, 0.80, 1e-9);
    r.screenshot(*cw, "calibrator-curve");
    r.screenshot(*mw, "calibrator-map");
    r.screenshot(*params, "calibrator-parameters");

    // The dataset loaded again: the editing windows of the old one are gone with it.
    QPointer<ui::CalibEditWindow> oldCurve = cw, oldMap = mw;
    // Reloading empties the window lists, so curve, cw and mw must not be used from here on; the
    // QPointers become null by themselves when their widgets are deleted.
    cal.VariantSelect();
    ASSERT_EQ(cal.datasetLoaded, 1);
    EXPECT_TRUE(cal.curveWindows.empty());
    // Widgets released with deleteLater() are destroyed when their deferred delete event is
    // delivered. No event loop returns here to do that, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldCurve.isNull());
    EXPECT_TRUE(oldMap.isNull());
}

TEST(CalibratorGui, TheOptionsPanelFollowsItsSwitchesAndIsSavedWhenClosed) {
    CalibGuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    r.app->showPanel(kamsa::panel::Calibrator);
    auto &panel = r.app->calibratorPanel();
    ui::CalibOptionsPanel *o = &r.app->calibOptionsPanel();
    r.app->showPanel(kamsa::panel::CalibOptions);
    ASSERT_TRUE(o->isVisible());
    EXPECT_TRUE(o->pageOption()->isEnabled());
    o->multiFrame()->click();
    // Page choice and multi-frame mode exclude each other: switching the latter on disables the
    // former.
    EXPECT_FALSE(o->pageOption()->isEnabled());
    o->frameTrace()->click();
    EXPECT_TRUE(r.app->core().measurement.traceOn);
    o->txOption()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the signal is emitted by hand to reach the panel's handler.
    emit o->txOption()->activated(1);
    EXPECT_EQ(r.app->core().messageWindow.title(), "Tx Option");
    EXPECT_LE(o->frameGeometry().height(), 768);
    r.screenshot(*o, "calibrator-options");
    if (std::getenv("KAMSA_SCREENSHOT_DIR")) {
        // On a display of its own: the panel, a curve window and the options together.
        r.cal().tickItem(r.row("D_COSPHISOL_KL"), true);
        r.cal().Transfer_Calib_Items();
        panel.move(0, 0);
        // Puts the options in the lower right corner of a 1366x768 screen, 10 pixels from the side
        // and 40 from the bottom.
        o->move(1366 - o->width() - 10, 768 - o->height() - 40);
        o->raise();
        QTest::qWait(300);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(
                QString("%1/calibrator-screen.png").arg(std::getenv("KAMSA_SCREENSHOT_DIR")));
    }
    o->close();
    // Overwrites the options in memory with defaults, so the values checked below can come only
    // from what closing the panel saved.
    kamsa::cal::CalibOptions saved;
    r.cal().options = saved;
    r.cal().loadOptions();
    EXPECT_EQ(r.cal().options.txOption, 1);
    EXPECT_TRUE(r.cal().options.multiFrame);
}
