// Kamsa's panels on the offscreen platform, against an in-process simulated bus.
#include "kamsa/shell/panel_table.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"
#include "tests/support/manual_platform.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "ui/kamsa/shell/kamsa_app.h"
#include "ui/widgets/click_icon.h"
#include "ui/widgets/led.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct GuiRig : testsupport::ManualPlatform {
    std::unique_ptr<ui::KamsaApp> app;
    bool quitCalled = false;

    GuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        for (uint8_t id : {1, 2, 3})
            bus->add(std::make_shared<sim::Inverter>(id));
        port.attach(1, bus);
        plat::Platform p = platform();
        cmn::BuildCodes codes;
        codes.enaSecure = 81290;
        app = std::make_unique<ui::KamsaApp>(p, port, codes);
        app->onQuit = [this] { quitCalled = true; };
    }
};

} // namespace

TEST(KamsaGui, MainWindowStartsAndShowsAndClosesAMessage) {
    GuiRig r;
    r.app->start();
    auto &w = r.app->mainWindow();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Kamsa 1.60.1");
    EXPECT_FALSE(r.dir.read("Kamsa.log").empty()); // created on the first start

    r.app->core().messageWindow.CMessagePopup("About Kamsa", "SW_VERSION: Kamsa 1.60.1", 1);
    auto &msg = r.app->messagePanel();
    EXPECT_TRUE(msg.isVisible());
    EXPECT_EQ(msg.windowTitle(), "About Kamsa");
    EXPECT_EQ(msg.shownText(), "SW_VERSION: Kamsa 1.60.1");
    auto *close = msg.findChild<QPushButton *>("closeButton");
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(msg.showsWarningIcon());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(msg.isVisible());
    EXPECT_EQ(r.app->core().messageWindow.priority(), 0);

    // An error carries the warning icon, and the window is as wide as the text's longest line:
    // the line breaks given are the only ones.
    const std::string text = "If you are using Calibrator, you must read the\nConfiguration "
                             "(Production window) now so that the correct dataset \nis loaded "
                             "to the selected Device configuration!";
    r.app->core().messageWindow.CMessagePopup("Read Error", text, 3);
    EXPECT_TRUE(msg.showsWarningIcon());
    auto *label = msg.findChild<QLabel *>("messageText");
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->wordWrap());
    const QFontMetrics fm(label->font());
    EXPECT_GE(label->width(),
              fm.horizontalAdvance("(Production window) now so that the correct dataset "));
    EXPECT_LT(label->height(), fm.lineSpacing() * 4); // three lines, none wrapped
    r.app->core().messageWindow.PopupClose();

    // The trace switch is the link's Txshow and is saved at quit.
    w.findChild<QCheckBox *>("txshowSwitch")->setChecked(true);
    EXPECT_EQ(r.app->core().link.Txshow, 1);
    r.app->quit();
    EXPECT_TRUE(r.quitCalled);
    EXPECT_NE(r.dir.read("Kamsa.log").find("\nTxshow=1\n"), std::string::npos);
}

TEST(KamsaGui, EveryPanelOpensAndClosesThroughTheDisplayAndAQuitWithAllOpenIsClean) {
    GuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    plat::PanelDisplay &display = *r.app;
    std::vector<int> panels;
    for (const auto &p : kamsa::kamsaPanelTable())
        // The main window is always up, the product panel has no window, the watch window
        // follows the debugger's state.
        if (p.resource != kamsa::panel::Main && p.resource != kamsa::panel::Product &&
            p.resource != kamsa::panel::WatchWindow)
            panels.push_back(p.resource);
    for (int p : panels) {
        SCOPED_TRACE(p);
        display.show(p);
        EXPECT_TRUE(display.visible(p));
        EXPECT_TRUE(r.app->panel(p)->isVisible());
        display.hide(p);
        EXPECT_FALSE(display.visible(p));
    }
    // Every panel open, then the quit command and the application taken down: the core's
    // last steps (autosave, the end of a broadcast, the settings) reach no window that is gone.
    for (int p : panels)
        display.show(p);
    r.app->quit();
    EXPECT_TRUE(r.quitCalled);
    r.app.reset();
}

TEST(KamsaGui, HeartbeatDrivesTheIndicators) {
    GuiRig r;
    r.app->start();
    auto &link = r.app->core().link;
    link.comport = 1;
    link.B_connected = true;
    link.ModBus_Request.addr = 1;
    link.ModBus_Request.func = 0x23;
    link.ModBus_Request.data[0] = 1;
    link.Transmit_ModBus_Frame_Read_as_option(1, 1);
    ASSERT_EQ(link.ModBus_Response.status, 0);
    auto &w = r.app->mainWindow();
    auto *rxLed = w.findChild<ui::Led *>("rxLed");
    auto *comLed = w.findChild<ui::Led *>("comLed");
    ASSERT_TRUE(rxLed && comLed);
    EXPECT_TRUE(rxLed->isOn());
    EXPECT_EQ(comLed->color(), QColor::fromRgb(kamsa::kComGreen));
    r.events.runFor(1.0); // four heartbeats
    EXPECT_FALSE(rxLed->isOn());
    r.events.runFor(1.5);
    EXPECT_EQ(comLed->color(), QColor::fromRgb(kamsa::kComYellow));
}

TEST(KamsaGui, StartUpFindsTheDevicesAndShowsThemInTheConnectPanel) {
    GuiRig r;
    ASSERT_EQ(r.app->start(), 0);
    auto &panel = r.app->connectPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.windowTitle(), "Connect 1.4");
    EXPECT_EQ(panel.foundIdsText(), "01, 02, 03, ");
    EXPECT_TRUE(panel.logText().startsWith(
        "Control Device connected to previous COM:1 with Device ID:1\n"));
    auto *comField = panel.findChild<QSpinBox *>("comField");
    ASSERT_NE(comField, nullptr);
    EXPECT_EQ(comField->value(), 1);
    EXPECT_EQ(comField->palette().color(QPalette::Text), QColor::fromRgb(kamsa::kComFieldGreen));

    auto &w = r.app->mainWindow();
    auto *deviceId = w.findChild<QSpinBox *>("deviceIdField");
    ASSERT_NE(deviceId, nullptr);
    EXPECT_EQ(deviceId->value(), 1);
    EXPECT_TRUE(deviceId->isEnabled());

    // Every panel of the table exists, titled where start-up titles it.
    EXPECT_EQ(r.app->panel(5)->windowTitle(), "Debugger 1.10");
    EXPECT_EQ(r.app->panel(12)->windowTitle(), "Data Analyzer 1.4");
    EXPECT_EQ(r.app->panel(18)->windowTitle(), "Production 1.0");
    EXPECT_NE(r.app->panel(19), nullptr);
    EXPECT_TRUE(r.app->panel(18)->isVisible()); // shown after the successful scan

    // Choosing another device in the main window selects it and warns about the dataset.
    deviceId->setValue(3);
    EXPECT_EQ(r.app->core().devices.selected(), 3);
    EXPECT_EQ(r.app->messagePanel().windowTitle(), "Caution");
    // The arrows step between the found IDs: 3 is the highest, so up stays there.
    r.app->core().messageWindow.PopupClose();
    deviceId->stepBy(1);
    EXPECT_EQ(deviceId->value(), 3);
    deviceId->stepBy(-1);
    EXPECT_EQ(r.app->core().devices.selected(), 2);

    // Closing the panel, then a right click on the connection icon shows it again.
    QTest::mouseClick(panel.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(panel.isVisible());
    QTest::mouseClick(w.findChild<ui::ClickIcon *>("connectionIcon"), Qt::RightButton);
    EXPECT_TRUE(panel.isVisible());

    // The About icon's left click shows the version.
    r.app->core().messageWindow.PopupClose();
    QTest::mouseClick(w.findChild<ui::ClickIcon *>("aboutIcon"), Qt::LeftButton);
    EXPECT_EQ(r.app->messagePanel().shownText(), "SW_VERSION: Kamsa 1.60.1");
}

TEST(KamsaGui, NothingFoundDimsTheDeviceField) {
    GuiRig r;
    r.dir.write("Kamsa.log", "\ncomport=1\nnetwrokid=0\nmaxnetwrokid=0\ncontout=0.10");
    ASSERT_EQ(r.app->start(), 0);
    EXPECT_EQ(r.app->connectPanel().foundIdsText(), "Nothing found!");
    EXPECT_FALSE(r.app->mainWindow().findChild<QSpinBox *>("deviceIdField")->isEnabled());
    EXPECT_EQ(r.app->mainWindow().findChild<ui::Led *>("comLed")->color(),
              QColor::fromRgb(kamsa::kComRed));
}
