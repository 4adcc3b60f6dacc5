// The device command set: every request goes out byte for byte as the devices expect it.
#include "common/build_codes.h"
#include "kamsa/bus/commands.h"
#include "link_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Members are built in the order they stand, so the table and the codes exist before the commands
// that use them. The constructor fills the table after that, and its values still reach the
// frames, because the commands look at the rig's own objects and not at copies.
struct CommandRig : testsupport::LinkRig {
    kamsa::DeviceTable devices;
    // The guard bytes expected in the frames below come from this file of the source tree, so a
    // changed pattern there needs the same change in the expected frames.
    cmn::BuildCodes codes = cmn::loadBuildCodesFile(KAMSA_SOURCE_DIR "/config/codes.cfg");
    kamsa::DeviceCommands commands{link, devices, codes};

    CommandRig() {
        // Entry 0 holds another address than entry 2, so a command that took the first entry
        // instead of the one at the index would show 3 as its first byte.
        devices.netid_table[0] = 3;
        devices.netid_table[2] = 7;
        devices.netid_index = 2; // the selected device is 7
        connect();
    }
    // Gives an empty frame when nothing was written, so a comparison fails cleanly instead of
    // calling back() on an empty list.
    Bytes lastFrame() const { return port.written.empty() ? Bytes{} : port.written.back(); }
};

// The frame is the whole wire image: address, function, count, data and the two CRC bytes.
struct FrameCase {
    const char *name;
    std::function<int8_t(kamsa::DeviceCommands &)> send;
    Bytes frame;
};

} // namespace

TEST(DeviceCommands, RequestFramesAreByteExact) {
    // The count byte covers the data only. PAC_Control(300, ...) shows it: 300 is 0x012C and goes
    // out as 01 2C, eight letters follow, so the count is 2 + 8 = 0x0A and the frame is 15 bytes
    // long.
    const FrameCase cases[] = {
        // The serial number goes high byte first, followed by three zero bytes: count 10,
        // 15 bytes on the wire.
        {"WriteProductionData",
         [](auto &c) { return c.WriteProductionData(1234, 1, 2, 3, 4, 9); },
         {0x07, 0x30, 0x0A, 0x04, 0xD2, 0x01, 0x02, 0x03, 0x04, 0x09, 0x00, 0x00, 0x00, 0xBC,
          0x27}},
        {"SetVoltageForConstantVoltageMode",
         [](auto &c) { return c.SetVoltageForConstantVoltageMode(0, 0, 0); },
         {0x07, 0x38, 0x06, 0, 0, 0, 0, 0, 0, 0x48, 0x72}},
        // The presence query goes to the address given, not to the selected device.
        {"Quick_Report",
         [](auto &c) { return c.Quick_Report(5); },
         {0x05, 0x23, 0x01, 0x01, 0x31, 0x72}},
        {"ReadProductionData",
         [](auto &c) { return c.ReadProductionData(); },
         {0x07, 0x31, 0x01, 0x01, 0x90, 0xCF}},
        // Guarded commands carry the patterns of codes.cfg.
        {"ResetHW",
         [](auto &c) { return c.ResetHW(2); },
         {0x07, 0x4F, 0x05, 0x02, 0xA5, 0x5A, 0x96, 0x69, 0x6B, 0xED}},
        {"WRITE_EEP",
         [](auto &c) { return c.WRITE_EEP(); },
         {0x07, 0x64, 0x04, 0xE7, 0x7E, 0x18, 0x81, 0x08, 0xE8}},
        {"Set_Variant",
         [](auto &c) { return c.Set_Variant(3, 5, 4, 12, 80, 2); },
         {0x07, 0x42, 0x06, 0x03, 0x05, 0x04, 0x0C, 0x50, 0x02, 0x7F, 0xE8}},
        // Texts go out as their first 8 bytes; shorter ones are filled with zeros.
        {"PAC_Control",
         [](auto &c) { return c.PAC_Control(300, "ABCDEFGHIJ"); },
         {0x07, 0x3C, 0x0A, 0x01, 0x2C, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x7A, 0x3B}},
        {"DAC_Adjust",
         [](auto &c) { return c.DAC_Adjust(1, 2, 3, 4, "xy"); },
         {0x07, 0x62, 0x0C, 1, 2, 3, 4, 'x', 'y', 0, 0, 0, 0, 0, 0, 0xAF, 0x22}},
        {"CMD_Dynaaddr",
         [](auto &c) { return c.CMD_Dynaaddr(0x11, 0x22); },
         {0x07, 0x21, 0x04, 0x11, 0x22, 0x00, 0x00, 0x3F, 0x87}},
        {"SetWatchdogTrigger",
         [](auto &c) { return c.SetWatchdogTrigger(9); },
         {0x07, 0x3D, 0x05, 0x09, 0, 0, 0, 0, 0x31, 0x7A}},
    };
    for (const auto &k : cases) {
        CommandRig r;
        // No inverter is added to the rig here, so the 0 does not mean that a device answered. The
        // link's ModBus_Response.status tells that, as the cursor test below uses it.
        EXPECT_EQ(k.send(r.commands), 0) << k.name;
        EXPECT_EQ(r.lastFrame(), k.frame) << k.name;
    }
}

TEST(DeviceCommands, FunctionCodesAndCountsOfTheSingleByteRequests) {
    // Holds just the function and the data. The loop checks address and count the same way for
    // each case and leaves the CRC to the byte-exact test above.
    struct Case {
        std::function<int8_t(kamsa::DeviceCommands &)> send;
        uint8_t func;
        Bytes data;
    };
    // Requests without a parameter still carry one data byte, a 1. Parameters go out in argument
    // order: SetCosPhi(90, 1) gives the data 5A 01 with count 2.
    const Case cases[] = {
        {[](auto &c) { return c.ReadADC(); }, 0x32, {1}},
        {[](auto &c) { return c.ReadOPValues1(); }, 0x33, {1}},
        {[](auto &c) { return c.InverterStop(); }, 0x34, {1}},
        {[](auto &c) { return c.InverterStart(); }, 0x35, {1}},
        {[](auto &c) { return c.PWMOff(); }, 0x36, {1}},
        {[](auto &c) { return c.ResumePWM(); }, 0x37, {1}},
        {[](auto &c) { return c.ResumeMPP(); }, 0x39, {1}},
        {[](auto &c) { return c.ReadSetpoints(); }, 0x3A, {1}},
        {[](auto &c) { return c.SetCosPhi(90, 1); }, 0x3B, {90, 1}},
        {[](auto &c) { return c.ReadOPValues2(); }, 0x3E, {1}},
        {[](auto &c) { return c.ReadErrorCounters(); }, 0x40, {1}},
        {[](auto &c) { return c.ClearErrorCounters(); }, 0x41, {1}},
        {[](auto &c) { return c.Get_Variant(); }, 0x43, {1}},
        {[](auto &c) { return c.BrummOnOff(1); }, 0x45, {1}},
        {[](auto &c) { return c.RequestEnergyOfLastHour(4); }, 0x54, {4}},
        {[](auto &c) { return c.GetAnalogValues2(); }, 0x60, {1}},
        {[](auto &c) {
             return c.U_FactoryAdjust({1, 2, 3, 4, 5, 6, 7, 8, 9});
         },
         0x61,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {[](auto &c) {
             return c.Brumm_KL({8, 7, 6, 5, 4, 3, 2, 1});
         },
         0x63,
         {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const auto &k : cases) {
        CommandRig r;
        k.send(r.commands);
        const Bytes f = r.lastFrame();
        // Five bytes surround the data: address, function, count and two CRC bytes. The check must
        // be fatal, since the lines below index into the frame and cut two bytes off its end.
        ASSERT_EQ(f.size(), k.data.size() + 5);
        EXPECT_EQ(f[0], 7);
        EXPECT_EQ(f[1], k.func);
        EXPECT_EQ(f[2], k.data.size());
        EXPECT_EQ(Bytes(f.begin() + 3, f.end() - 2), k.data) << std::hex << int(k.func);
    }

    CommandRig r;
    // The values 1 to 21 all differ, so a swapped, shifted or dropped byte shows up in the
    // comparison. With the five frame bytes this makes 26.
    std::array<uint8_t, 21> wind{};
    for (size_t i = 0; i < wind.size(); ++i)
        wind[i] = static_cast<uint8_t>(i + 1);
    r.commands.Wind_KL(wind);
    const Bytes f = r.lastFrame();
    ASSERT_EQ(f.size(), 26u);
    EXPECT_EQ(f[1], 0x5B);
    EXPECT_EQ(f[2], 21);
    EXPECT_EQ(Bytes(f.begin() + 3, f.end() - 2), Bytes(wind.begin(), wind.end()));
}

TEST(DeviceCommands, ReportIsSentWithoutWaitingForAnAnswer) {
    CommandRig r;
    const double before = r.clock.seconds();
    // The -1 is the normal result here, as no answer is awaited. The rig's clock moves only when
    // something waits or advances it, so the times can be compared exactly.
    EXPECT_EQ(r.commands.CMD_Report(), -1);
    EXPECT_EQ(r.clock.seconds(), before); // no answer wait
    EXPECT_EQ(r.lastFrame(), (Bytes{0x07, 0x20, 0x04, 0x5A, 0xA5, 0xC3, 0x3C, 0xC9, 0x7A}));
}

TEST(DeviceCommands, WithoutACodesFileGuardedCommandsCarryZeros) {
    CommandRig r;
    // Replaced after the commands were built. This works because they read the rig's codes at the
    // time of sending.
    r.codes = cmn::BuildCodes{};
    r.commands.WRITE_EEP();
    const Bytes f = r.lastFrame();
    ASSERT_EQ(f.size(), 9u);
    // Bytes 3 to 6 are the four guard bytes. The frame keeps its length of 4 + 5 = 9, with zeros
    // in place of the pattern.
    EXPECT_EQ(Bytes(f.begin() + 3, f.begin() + 7), (Bytes{0, 0, 0, 0}));
}

TEST(DeviceCommands, CommandsGoToTheTableEntryAtTheIndexWhateverItHolds) {
    CommandRig r;
    r.link.B_connected = false; // no device connected: still sent to the entry at the index
    r.link.openPort(3);
    // The rig fills entries 0 and 2 only, so the request must start with address 0.
    r.devices.netid_index = 5; // never filled: 0
    r.commands.ReadProductionData();
    // Must be fatal: lastFrame() would give an empty frame, and reading its first byte would be
    // undefined.
    ASSERT_FALSE(r.port.written.empty());
    EXPECT_EQ(r.lastFrame()[0], 0);
}

TEST(DeviceCommands, AnswerBytesAreReadInOrderWithTheCursor) {
    CommandRig r;
    // The ID must be the selected one, 7, or nobody would answer the request.
    r.addInverter(7);
    ASSERT_EQ(r.commands.ReadProductionData(), 0);
    ASSERT_EQ(r.link.ModBus_Response.status, 0);
    r.commands.resetRxCursor();
    // Each call takes one byte and moves the cursor on. The two reads stand in separate statements
    // because C++ does not fix the order in which the operands of | are evaluated. 2007 is 0x07D7,
    // so hi is 7 and lo is 215.
    const int hi = r.commands.Get_rxmb();
    const int lo = r.commands.Get_rxmb();
    EXPECT_EQ(hi << 8 | lo, 2007); // the simulated device's serial number
    // Going back to the start must give the first byte again, which shows that reading does not
    // use up the answer.
    r.commands.resetRxCursor();
    EXPECT_EQ(r.commands.Get_rxmb(), hi);
}
