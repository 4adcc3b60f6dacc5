// The MERO console over a real pseudo-terminal: invsim's MERO device is found on its port,
// its device data, variant and protection parameters are read, a live frame arrives, and a
// corrupt answer from the line is refused.
#include "burnix/consoles/mero_console.h"
#include "invsim_process.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

// The steps build on each other: the connection made first serves the live frames, and the good
// parameter read supplies the values that the refused one must leave alone.
TEST(EndToEnd, MeroConsoleReadsInvsimsDevice) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "11", "--mero"});
    ASSERT_TRUE(sim.started());
    // Has to exist before MERO_INI() runs, and its port number must be the one given to invsim, as
    // the console is to connect without anyone choosing a port.
    dir.write("Merocon.log", "\nCOMnumber=11\nEna_Show=1");

    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream trace;
    plat::QtSerialPort port(dir.str());
    cmn::BurnixMessageWindow messages;
    bz::con::MeroConsole console({&clock, &events, &dialogs, &system, &trace, dir.str()}, port, {},
                                 messages, false);
    console.MERO_INI();
    ASSERT_TRUE(console.link.connected);
    EXPECT_EQ(console.link.portNumber, 11);
    EXPECT_EQ(console.production.serial, 4711);
    EXPECT_EQ(console.protection.variant, 11);
    EXPECT_TRUE(console.protection.variantKnown);
    EXPECT_NE(trace.str().find("\n\n 02 c0 f0 09 00 13 00 00 00 00 00 00 "), std::string::npos);

    // Live frames through the console's own timer.
    console.selectPage(bz::con::Page::Measurement);
    console.broadcast();
    ASSERT_TRUE(console.link.broadcastOn);
    // The console's timer and the port only get to work while events are handled, so the loop
    // waits in slices of 50 ms. It ends with the first live frame, or after 1.5 s, when the check
    // below fails.
    for (const double end = clock.seconds() + 1.5;
         clock.seconds() < end && !console.measurement.live;)
        events.waitEvents(0.05);
    EXPECT_TRUE(console.measurement.live);
    EXPECT_NEAR(console.measurement.values[10], 50.0, 0.1);
    console.selectPage(bz::con::Page::Protection);
    // Leaving the measurement page has to end the broadcast, which may take a few timer events, so
    // up to 0.5 s is allowed.
    for (const double end = clock.seconds() + 0.5;
         clock.seconds() < end && console.link.broadcastOn;)
        events.waitEvents(0.05);
    EXPECT_FALSE(console.link.broadcastOn);

    console.Openparameter();
    EXPECT_TRUE(console.parameters.valuesRead);
    EXPECT_EQ(console.parameters.values[bz::con::TUMAX1], 60000);

    // Set only after a good read, so that there are known values for the corrupt answer to
    // endanger.
    EXPECT_EQ(sim.command("consolefault crc"), "ok");
    console.para_lesen();
    EXPECT_FALSE(console.parameters.valuesRead);
    // The value from the good read is still there: a refused answer clears `valuesRead` but
    // overwrites nothing.
    EXPECT_EQ(console.parameters.values[bz::con::TUMAX1], 60000);
    EXPECT_EQ(messages.title(), "Parameter lesen");

    console.meroquit();
    // The file held this line from the start, so the check shows that quitting keeps the port
    // number.
    EXPECT_NE(dir.read("Merocon.log").find("\nCOMnumber=11"), std::string::npos);
    EXPECT_EQ(sim.stop(), 0);
}
