// The KURO console and the display console over a real pseudo-terminal against invsim's
// devices: found by their port searches, commands answered, live frames and the monitor.
#include "burnix/consoles/display_console.h"
#include "burnix/consoles/kuro_console.h"
#include "invsim_process.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct RealPlatform {
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    plat::Platform bundle(const std::string &dir) {
        return {&clock, &events, &dialogs, &system, &out, dir};
    }
    // Lets the consoles' timers run until `done` or `seconds` pass.
    template <class F> void runUntil(double seconds, F done) {
        for (const double end = clock.seconds() + seconds; clock.seconds() < end && !done();)
            events.waitEvents(0.05);
    }
};

} // namespace

TEST(EndToEnd, KuroConsoleReadsInvsimsKuroDevice) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "18", "--kuro"});
    ASSERT_TRUE(sim.started());
    RealPlatform p;
    plat::QtSerialPort port(dir.str());
    cmn::BurnixMessageWindow messages;
    bz::con::KuroConsole console(p.bundle(dir.str()), port, messages);
    console.KURO_INI();
    ASSERT_TRUE(console.link.connected);
    EXPECT_EQ(console.link.portNumber, 18);
    EXPECT_EQ(console.production.serial, 3150);

    console.Kuro_Konfig_lesen();
    EXPECT_EQ(console.configuration.formRead, bz::con::ConfigForm::Matrix);
    EXPECT_EQ(console.configuration.config.pattern[4], 0x30);
    console.readlastevents();
    ASSERT_TRUE(console.diagnostics.eventsRead);
    EXPECT_EQ(console.diagnostics.events[0], "12-03-2026   14:35   14:52   0.95");

    console.selectPage(bz::con::Page::Measurement);
    p.runUntil(0.2, [] { return false; });
    console.kuro_broadcast();
    ASSERT_TRUE(console.link.broadcastOn);
    p.runUntil(2.0, [&] { return console.measurement.framesShown >= 2; });
    EXPECT_GE(console.measurement.framesShown, 2);

    // Leaving the page ends the broadcast; a corrupt answer is refused and the last events
    // no longer look read.
    console.selectPage(bz::con::Page::Diagnostics);
    p.runUntil(1.0, [&] { return !console.link.broadcastOn; });
    EXPECT_FALSE(console.link.broadcastOn);
    EXPECT_EQ(sim.command("kurofault crc"), "ok");
    console.readlastevents();
    EXPECT_FALSE(console.diagnostics.eventsRead);
    EXPECT_EQ(sim.command("kurofault none"), "ok");
    console.kuroquit();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(sim.stop(), 0);
}

TEST(EndToEnd, DisplayConsoleFindsInvsimsDisplayAndMonitorsItsTraffic) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim(
        {"--workdir", dir.str(), "--com", "0", "--display-traffic", "1.0"});
    ASSERT_TRUE(sim.started());
    RealPlatform p;
    plat::QtSerialPort port(dir.str());
    cmn::BurnixMessageWindow messages;
    bz::con::DisplayConsole console(p.bundle(dir.str()), port, {}, messages);
    console.DISPLAY_INI();
    ASSERT_TRUE(console.link.connected);
    EXPECT_EQ(console.link.portNumber, 0);
    console.readntc();
    EXPECT_TRUE(console.page.sensorRead);
    EXPECT_NEAR(console.page.sensorVolts, 2.5, 0.1);

    // A burst is printed once two looks in a row see it whole; a loaded machine may stretch
    // the looks, so the wait ends at the inverter's answer or after a generous limit.
    console.setMonitor(true);
    p.runUntil(15.0, [&] { return p.out.str().find("MERO <------") != std::string::npos; });
    const std::string traced = p.out.str();
    EXPECT_NE(traced.find("RS485 Monitor"), std::string::npos);
    EXPECT_NE(traced.find("DISPLAY----> 02 c0 d0 09 00 30"), std::string::npos) << traced;
    EXPECT_NE(traced.find("MERO <------ 02 d0 c0 09 00 b0"), std::string::npos) << traced;
    console.displayquit();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(sim.stop(), 0);
}
