// The KURO console's and the display console's windows on the offscreen platform, against
// in-process devices on the manual clock: opened from the start panel, their pages, the trace,
// and the hand-over to the flash programmer. Set CONSOLE_SCREENSHOTS to a folder to keep
// pictures.
#include "sim/display_board.h"
#include "sim/kuro_device.h"
#include "tests/burnix/consoles/mero_rig.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "ui/burnix/burnix_app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Device is the simulated device's type and must be default constructible, as the rig makes it
// itself. The bus and the rig share it, so a test can read the device's own state (broadcastOn,
// backlight) next to what the window shows. The app is a member while the port, events and clock
// come from the base class, so the app is destroyed first, while they still exist.
template <class Device> struct GuiRig : testsupport::ManualPlatform {
    std::shared_ptr<Device> device;
    std::unique_ptr<ui::BurnixApp> app;
    // A count rather than a flag, so that a second quit call would fail the test too.
    int quits = 0;

    // The order matters: the Qt application must exist before any widget, and the device is on the
    // port before the app starts, because the last step already opens the console by clicking
    // startButton on the start panel.
    GuiRig(int portNumber, const char *startButton) {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        device = std::make_shared<Device>();
        bus->add(device);
        port.attach(portNumber, bus);
        // The lambda keeps this rig's address, so a rig must stay where it was built and not be
        // copied or moved.
        events.addWakeSource([this] { return port.nextArrival(); });
        // The help text stands between two copies of its tag. The help panel is later expected to
        // show just the middle line, without the tags or the closing line break.
        dir.write("helpfile.txt", "<Tag_KURO_Konfig>\nSchaltmatrix oder Zahlenwerte.\n"
                                  "<Tag_KURO_Konfig>\n");
        app = std::make_unique<ui::BurnixApp>(platform(), port, testsupport::consoleCodes());
        app->onQuit = [this] { ++quits; };
        app->start();
        QTest::mouseClick(find<QPushButton>(app->startPanel(), startButton), Qt::LeftButton);
        QCoreApplication::processEvents(); // the console starts once the click returned
    }
    // Both the widget's type and its object name must match. ASSERT_NE needs a function returning
    // void, so a miss is reported with the name, the test goes on and the caller gets null.
    template <class T> T *find(QWidget &w, const char *name) {
        T *c = w.findChild<T *>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Looking for the base class QAbstractButton lets one helper press push buttons, tick boxes
    // and the matrix cells alike.
    void click(QWidget &w, const char *button) {
        QTest::mouseClick(find<QAbstractButton>(w, button), Qt::LeftButton);
    }
    // Does nothing when the variable is unset. The folder must already exist, since saving a
    // pixmap does not create it.
    void shoot(QWidget &w, const char *name) {
        if (const char *folder = std::getenv("CONSOLE_SCREENSHOTS"))
            w.grab().save(QString("%1/%2.png").arg(folder, name));
    }
    // Call this after a console's update button was pressed: it lets 1.1 s pass on the manual
    // clock and then agrees in the confirm panel, which leads to the flash panel.
    void toFlashProgrammer() {
        events.runFor(1.1);
        click(app->confirmPanel(), "agreeButton");
    }
};

// Takes the larger of the framed and the bare size in each direction and adds 30 pixels of height
// for a title bar, so a window 738 high just passes (738 + 30 = 768) and one of 739 fails.
void expectFits(const QWidget &w) {
    const QSize s = w.frameGeometry().size().expandedTo(w.size());
    EXPECT_LE(s.width(), 1366) << w.objectName().toStdString();
    EXPECT_LE(s.height() + 30, 768) << w.objectName().toStdString(); // title bar
}

} // namespace

TEST(KuroConsoleGui, FromTheStartPanelThroughItsPagesToTheFlashProgrammer) {
    GuiRig<sim::KuroDevice> r(18, "kuroButton");
    ASSERT_NE(r.app->kuroWindow(), nullptr);
    auto &w = *r.app->kuroWindow();
    ASSERT_TRUE(w.isVisible());
    EXPECT_FALSE(w.connectPanel().isVisible());
    EXPECT_EQ(w.windowTitle(), "KURO Konsole");
    expectFits(w);
    EXPECT_EQ(r.find<QSpinBox>(w, "serialField")->value(), 3150);
    EXPECT_EQ(r.find<QLabel>(w, "portText")->text(), "18");
    r.shoot(w, "kuro_production");

    // Configuration: read, a duplicate row, the refusal.
    auto *pages = r.find<QTabWidget>(w, "pages");
    pages->setCurrentIndex(0);
    r.events.runFor(0.1);
    r.click(w, "konfigLesenButton");
    // Rows in widget names count from 0 but are shown from 1: row1Number reads 2, and the cell_2_
    // boxes below belong to row 3.
    EXPECT_TRUE(r.find<QCheckBox>(w, "cell_1_1")->isChecked());
    EXPECT_EQ(r.find<QLabel>(w, "row1Number")->text(), "2");
    EXPECT_FALSE(r.find<QSpinBox>(w, "numeric1")->isEnabled());
    // Row 3 gets row 2's pattern: both rows turn yellow.
    r.click(w, "cell_2_1");
    r.click(w, "cell_2_2");
    r.click(w, "cell_2_6");
    r.click(w, "cell_2_7");
    EXPECT_TRUE(r.find<QLabel>(w, "row1Label")->styleSheet().contains("#f5e050"));
    EXPECT_TRUE(r.find<QLabel>(w, "row2Label")->styleSheet().contains("#f5e050"));
    // Row 1 is the control: only the rows that equal each other may be marked.
    EXPECT_FALSE(r.find<QLabel>(w, "row0Label")->styleSheet().contains("#f5e050"));
    r.click(w, "konfigSchreibenButton");
    EXPECT_TRUE(r.app->messagePanel().isVisible());
    EXPECT_EQ(r.app->shell().messageWindow.text(), "Doppelte Einträge bitte entfernen !");
    r.shoot(w, "kuro_configuration");
    r.app->shell().messageWindow.PopupClose();
    r.click(w, "helpKonfigButton");
    EXPECT_TRUE(w.helpPanel().isVisible());
    EXPECT_EQ(r.find<QPlainTextEdit>(w.helpPanel(), "helpText")->toPlainText(),
              "Schaltmatrix oder Zahlenwerte.");

    // Diagnostics: the last events.
    pages->setCurrentIndex(1);
    r.events.runFor(0.1);
    EXPECT_FALSE(w.helpPanel().isVisible());
    r.click(w, "readlasteventsButton");
    EXPECT_EQ(r.find<QLineEdit>(w, "event1")->text(), "12-03-2026   14:35   14:52   0.95");
    EXPECT_TRUE(r.find<QLineEdit>(w, "event1")->isEnabled());
    r.shoot(w, "kuro_diagnostics");

    // Measurement with the trace on.
    pages->setCurrentIndex(2);
    r.events.runFor(0.1);
    // The trace goes on before the broadcast is started, so that the frames of the start are in
    // the text checked below.
    r.click(w, "traceCheck");
    r.events.runFor(1.0);
    r.click(w, "broadcastButton");
    r.events.runFor(1.0);
    EXPECT_TRUE(r.find<QLineEdit>(w, "value1")->isEnabled());
    EXPECT_FALSE(r.find<QLineEdit>(w, "value1")->text().isEmpty());
    r.click(w, "traceWindowButton");
    ASSERT_TRUE(w.traceWindow().isVisible());
    expectFits(w.traceWindow());
    // Long frame lines are cut at the window's edge; they never widen it.
    const int traceWidth = w.traceWindow().width();
    r.events.runFor(1.0);
    // Proves that the current line really is long; with a short one the width check below would
    // pass without testing anything.
    EXPECT_GT(r.find<QLabel>(w.traceWindow(), "traceCurrentLine")->text().size(), 100);
    for (int i = 0; i < 3; ++i) // the layouts of the panel and of the window
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The minimum size hint is checked because a layout that demanded more than the present width
    // would force the window wider.
    EXPECT_LE(w.traceWindow().minimumSizeHint().width(), traceWidth);
    const QString traced = r.find<QPlainTextEdit>(w.traceWindow(), "traceText")->toPlainText();
    // The two frames carry e0 and f0 in swapped places, and both must be there, so a trace that
    // kept only one of them fails.
    EXPECT_TRUE(traced.contains(" 02 e0 f0 17 00 45 01")) << traced.toStdString();
    EXPECT_TRUE(traced.contains(" 02 f0 e0 1f 00 c5")) << traced.toStdString();
    r.shoot(w, "kuro_measurement");
    r.shoot(w.traceWindow(), "kuro_trace");

    // The update button hands the port over.
    r.click(w, "swupdButton");
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.traceWindow().isVisible());
    // Asked of the device itself: leaving the console must also stop the broadcast, not just hide
    // the windows.
    EXPECT_FALSE(r.device->broadcastOn);
    r.toFlashProgrammer();
    auto &flash = r.app->flashPanel();
    EXPECT_EQ(flash.windowTitle(), "Burnix für KURO");
    EXPECT_EQ(r.find<QSpinBox>(flash, "portSpin")->value(), 18);
}

TEST(KuroConsoleGui, ClosingTheWindowEndsTheProgram) {
    GuiRig<sim::KuroDevice> r(18, "kuroButton");
    r.app->kuroWindow()->close();
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(r.port.isOpen());
}

TEST(DisplayConsoleGui, TestPatternBacklightMonitorAndTheFlashProgrammer) {
    GuiRig<sim::DisplayBoard> r(3, "displayConsoleButton");
    ASSERT_NE(r.app->displayWindow(), nullptr);
    auto &w = *r.app->displayWindow();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Display Konsole");
    expectFits(w);
    EXPECT_EQ(r.find<QLabel>(w, "portText")->text(), "3");
    EXPECT_FALSE(r.find<QComboBox>(w, "patternField")->isEnabled());
    EXPECT_FALSE(r.find<QPushButton>(w, "disppdwriteButton")->isEnabled());

    r.click(w, "displaytestButton");
    EXPECT_TRUE(r.device->testOn);
    EXPECT_TRUE(r.find<QComboBox>(w, "patternField")->isEnabled());
    // Choosing an entry is enough: the device has the new pattern and the preview shows its text
    // without another button press.
    r.find<QComboBox>(w, "patternField")->setCurrentIndex(1);
    EXPECT_EQ(r.device->testPattern, 1);
    EXPECT_EQ(r.find<QLabel>(w, "preview1")->text(), "ABCDEFGH");
    EXPECT_EQ(r.find<QLabel>(w, "preview2")->text(), "12345678");

    // One step up from 255 wraps round to 0, in the field and at the device alike, and the
    // backlight switch stays ticked at 0.
    r.find<QSpinBox>(w, "backlightField")->setValue(255);
    r.click(w, "knobplusButton");
    EXPECT_EQ(r.device->backlight, 0);
    EXPECT_EQ(r.find<QSpinBox>(w, "backlightField")->value(), 0);
    EXPECT_TRUE(r.find<QCheckBox>(w, "backlightSwitch")->isChecked());

    r.click(w, "readntcButton");
    EXPECT_TRUE(r.find<QLabel>(w, "sensorText")->text().endsWith(" V"));
    EXPECT_TRUE(r.find<QLabel>(w, "sensorText")->isEnabled());

    // The monitor prints the traffic on the line into the console's trace.
    r.device->setTraffic(0.5, r.clock.seconds());
    r.click(w, "monitorCheck");
    r.events.runFor(2.0);
    const QString traced = r.find<QPlainTextEdit>(w, "traceText")->toPlainText();
    EXPECT_TRUE(traced.contains("RS485 Monitor"));
    EXPECT_TRUE(traced.contains("DISPLAY----> 02 c0 d0")) << traced.toStdString();
    // The idle time rewrites its own line below the text (unless a burst just ended it).
    const QString current = r.find<QLabel>(w, "traceCurrentLine")->text();
    EXPECT_TRUE(current.isEmpty() || current.startsWith("Approximate RS485 Bus Idle Time = "))
        << current.toStdString();
    // An idle line that a burst has ended remains in the text, so this holds whichever state the
    // current line is in.
    EXPECT_TRUE(traced.contains("Approximate RS485 Bus Idle Time = "));
    r.shoot(w, "display_console");

    r.click(w, "dispfwupdateButton");
    EXPECT_FALSE(w.isVisible());
    r.toFlashProgrammer();
    auto &flash = r.app->flashPanel();
    EXPECT_EQ(flash.windowTitle(), "Burnix für Display");
    // The flash panel takes over the console's port, 3 here and 18 in the KURO test, so neither
    // can pass on a fixed default.
    EXPECT_EQ(r.find<QSpinBox>(flash, "portSpin")->value(), 3);
}
