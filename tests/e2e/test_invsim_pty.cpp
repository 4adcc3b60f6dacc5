// The link over a real pseudo-terminal against the invsim program, in real time.
#include "invsim_process.h"
#include "kamsa/bus/link.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/port_map.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

TEST(EndToEnd, TransactionsOverAPtyWithInvsim) {
    testsupport::ensureQtApp();
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1,5,12"});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(plat::resolvePort(9, dir.str()), sim.ptyPath());

    plat::RealClock clock;
    plat::ScriptedDialogs dialogs;
    std::ostringstream trace;
    plat::QtSerialPort port(dir.str());
    kamsa::BusLink link(port, clock, dialogs, trace);
    link.comport = 9;
    link.B_connected = true;

    auto quick = [&](uint8_t addr) {
        link.ModBus_Request.addr = addr;
        link.ModBus_Request.func = 0x23;
        link.ModBus_Request.data[0] = 1;
        link.Transmit_ModBus_Frame_Read_as_option(1, 1);
        return static_cast<int>(link.ModBus_Response.status);
    };
    EXPECT_EQ(quick(5), 0);
    EXPECT_EQ(link.ModBus_Response.addr, 5);
    EXPECT_EQ(link.ModBus_Response.data[0], 0xFF);
    EXPECT_EQ(link.comIndicatorColour, kamsa::kComGreen);
    // Nobody there: two attempts, whose waits of 0.1 and 0.2 s pass in real time over the pty
    // (their exact lengths are pinned on the manual clock); a machine under load may only add.
    const double t0 = clock.seconds();
    EXPECT_EQ(quick(7), -1);
    EXPECT_GE(clock.seconds() - t0, 0.3);

    // A fault switched on while running.
    EXPECT_EQ(sim.command("fault 12 crc"), "ok");
    EXPECT_EQ(quick(12), 2);
    EXPECT_EQ(sim.command("fault 12 none"), "ok");
    EXPECT_EQ(quick(12), 0);

    // Release and re-open of the real port.
    for (int i = 0; i < 9; ++i)
        link.Timer_Task_Release_COM();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(quick(1), 0);
    EXPECT_TRUE(port.isOpen());

    port.close();
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(plat::resolvePort(9, dir.str()), plat::defaultPortPath(9)); // entry removed
}

TEST(EndToEnd, InvsimLaysOutRamFromTheMapFileItIsGiven) {
    testsupport::TempDir dir;
    dir.write("fw.mp", "       0200  __bss_start\r\n       0200  _level\r\n"
                       "       0202  _flag\r\n       0203  __bss_end\r\n");
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1",
                                    "--no-wire-timing", "--map", dir.file("fw.mp")});
    ASSERT_TRUE(sim.started());
    EXPECT_EQ(sim.command("ram 1 _level").substr(0, 5), "0200 ");
    EXPECT_EQ(sim.command("ram 1 _level").size(), 9u); // a word: four hex digits
    EXPECT_EQ(sim.command("ram 1 _flag").size(), 7u);
    EXPECT_EQ(sim.command("ram 1 _nvrange1"), "error: ram ID VARIABLE|ADDRESS [1|2|4]");
    EXPECT_EQ(sim.stop(), 0);

    // A file without the bss symbols is refused at start.
    dir.write("bad.mp", "nothing\n");
    testsupport::InvsimProcess bad(
        {"--workdir", dir.str(), "--com", "9", "--map", dir.file("bad.mp")});
    EXPECT_FALSE(bad.started());
}
