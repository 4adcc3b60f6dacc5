// Kamsa's core finds invsim's devices over a real pseudo-terminal and reads the first one's
// production data, with the frame trace on.
#include "invsim_process.h"
#include "kamsa/shell/kamsa_core.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(EndToEnd, CoreConnectsToInvsimAndReadsProductionData) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "2,3"});
    ASSERT_TRUE(sim.started());
    // The ids 0 to 3 are to be searched while invsim answers only for 2 and 3, so the search also
    // has to get past silent addresses.
    dir.write("Kamsa.log", "\nTxshow=1\ncomport=9\nnetwrokid=0\nmaxnetwrokid=3\ncontout=0.05");

    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream trace;
    // The port gets the folder invsim works in, because COM 9 is resolved there to the
    // pseudo-terminal's path.
    plat::QtSerialPort port(dir.str());
    kamsa::KamsaCore core({&clock, &events, &dialogs, &system, &trace, dir.str()}, port,
                          cmn::loadBuildCodes(dir.str(), KAMSA_BIN_DIR));
    core.readSettings();
    // Neither start value is an expected result, so the checks below fail if Connect() never calls
    // the hook.
    int status = 99;
    uint16_t serial = 0;
    core.connection.readProductionData = [&] {
        core.commands.ReadProductionData();
        status = core.link.ModBus_Response.status;
        // The cursor goes back to the start of the answer, then two reads take the serial number
        // high byte first: 07 d2 gives 0x07 * 256 + 0xd2 = 1792 + 210 = 2002. Separate statements
        // fix the order of the reads.
        core.commands.resetRxCursor();
        serial = static_cast<uint16_t>(core.commands.Get_rxmb() << 8);
        serial = static_cast<uint16_t>(serial | core.commands.Get_rxmb());
    };
    core.connection.readConfiguration = nullptr;

    EXPECT_EQ(core.connection.Connect(), 0);
    EXPECT_EQ(core.connection.panel.foundIds, "02, 03, ");
    EXPECT_EQ(core.connection.panel.log.newest(),
              "Control Device connected to previous COM:9 with Device ID:2");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(serial, 2002);

    // The trace shows the probes in order, then the production-data read of device 2.
    const std::string t = trace.str();
    const auto p0 = t.find("--->  00 23 01 01");
    const auto p3 = t.find("--->  03 23 01 01");
    const auto pd = t.find("--->  02 31 01 01");
    // These checks must stop the test before the comparisons: npos is the largest value, so a
    // missing later frame would pass EXPECT_LT.
    ASSERT_NE(p0, std::string::npos);
    ASSERT_NE(p3, std::string::npos);
    ASSERT_NE(pd, std::string::npos);
    // The first and last address stand for the whole search, which has to be over before device 2
    // is read.
    EXPECT_LT(p0, p3);
    EXPECT_LT(p3, pd);
    EXPECT_NE(t.find("<---  02 31 08 07 d2"), std::string::npos);

    core.quit();
    EXPECT_EQ(sim.stop(), 0);
}
