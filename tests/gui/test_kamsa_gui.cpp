// Kamsa's panels on the offscreen platform, against an in-process simulated bus.
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"
#include "ui/kamsa/kamsa_app.h"
#include "ui/widgets/led.h"

#include <QCheckBox>

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct GuiRig {
    testsupport::TempDir dir;
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    sim::SimPort port{clock};
    std::unique_ptr<ui::KamsaApp> app;
    bool quitCalled = false;

    GuiRig() {
        testsupport::ensureQtApp();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(std::make_shared<sim::Inverter>(1));
        port.attach(1, bus);
        plat::Platform p{&clock, &events, &dialogs, &system, &out, dir.str()};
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
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(msg.isVisible());
    EXPECT_EQ(r.app->core().messageWindow.priority(), 0);

    // The trace switch is the link's Txshow and is saved at quit.
    w.findChild<QCheckBox *>("txshowSwitch")->setChecked(true);
    EXPECT_EQ(r.app->core().link.Txshow, 1);
    r.app->quit();
    EXPECT_TRUE(r.quitCalled);
    EXPECT_NE(r.dir.read("Kamsa.log").find("\nTxshow=1\n"), std::string::npos);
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
