// The simulated board's calibration access: widths, byte order, faults and the RAM kept by
// the store command.
#include "sim/calib_access.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// Checks how CalibAccess reads and writes simulated RAM on request and how injected faults change
// its answers. ask hands one request straight to handle, with no bus or frame around it, and
// returns the answer's data bytes, or the single byte 0xEE when handle gives no answer. The
// function code comes back through `func`, which is left alone on silence. RAM, layout and the
// CalibAccess object are kept by each test, so writes, byte order and faults carry over from one
// ask to the next.
std::vector<uint8_t> ask(CalibAccess &c, DeviceRam &ram, const RamLayout &layout, uint8_t fn,
                         std::vector<uint8_t> data, uint8_t *func = nullptr) {
    uint8_t answerFunc = fn;
    std::vector<uint8_t> answer;
    if (!c.handle(fn, data.data(), data.size(), ram, layout, answerFunc, answer))
        return {0xEE}; // silent
    if (func)
        *func = answerFunc;
    return answer;
}

} // namespace

TEST(SimCalibAccess, ValuesOfEveryWidthInTheBoardsByteOrder) {
    const RamLayout layout = *ramLayoutFromMap(
        "0100 __bss_start\n0100 _nvrange1\n0110 _nvrange2\n0120 _x\n0130 __bss_end\n");
    DeviceRam ram;
    CalibAccess c;
    // Width 2 at 0x0120: the four value bytes come back as sent, AA BB included, but only 0x1234
    // is stored.
    EXPECT_EQ(ask(c, ram, layout, 0x71, {2, 0x01, 0x20, 0xAA, 0xBB, 0x12, 0x34}),
              (std::vector<uint8_t>{2, 0x01, 0x20, 0xAA, 0xBB, 0x12, 0x34}));
    EXPECT_EQ(ram.read(0x120, 2), 0x1234u); // the low bytes, most significant first
    EXPECT_EQ(ask(c, ram, layout, 0x72, {1, 0x01, 0x21}),
              (std::vector<uint8_t>{1, 0x01, 0x21, 0, 0, 0, 0x34}));
    // The RAM still holds 12 34; read as little-endian that is 0x3412, so the answer ends in 34
    // 12.
    c.order = ByteOrder::LittleEndian;
    EXPECT_EQ(ask(c, ram, layout, 0x72, {2, 0x01, 0x20}),
              (std::vector<uint8_t>{2, 0x01, 0x20, 0, 0, 0x34, 0x12}));
    EXPECT_EQ(ask(c, ram, layout, 0x75, {1}), (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x10}));
    // Widths the firmware does not know, and short requests, go unanswered.
    EXPECT_EQ(ask(c, ram, layout, 0x72, {0, 0x01, 0x20}), (std::vector<uint8_t>{0xEE}));
    EXPECT_EQ(ask(c, ram, layout, 0x71, {5, 0x01, 0x20, 0, 0, 0, 1}), (std::vector<uint8_t>{0xEE}));
    EXPECT_EQ(ask(c, ram, layout, 0x71, {1, 0x01}), (std::vector<uint8_t>{0xEE}));
}

TEST(SimCalibAccess, FaultsBendTheAnswer) {
    const RamLayout layout = *ramLayoutFromMap("0100 __bss_start\n0100 _x\n0110 __bss_end\n");
    DeviceRam ram;
    CalibAccess c;
    const struct {
        const char *spec;
        std::vector<uint8_t> answer;
        uint8_t func;
    } cases[] = {
        {"calib-size", {3, 0x01, 0x00, 0, 0, 0, 7}, 0x71},
        {"calib-addr", {2, 0x01, 0x01, 0, 0, 0, 7}, 0x71},
        {"calib-value", {2, 0x01, 0x00, 0, 0, 0, 6}, 0x71},
        {"calib-func", {2, 0x01, 0x00, 0, 0, 0, 7}, 0x72},
        {"calib-short", {2, 0x01, 0x00, 0, 0}, 0x71},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.spec);
        // Reset first, so that no fault from the spec before bends this answer.
        c.faults = {};
        ASSERT_TRUE(parseCalibFault(k.spec, c.faults));
        uint8_t func = 0;
        EXPECT_EQ(ask(c, ram, layout, 0x71, {2, 0x01, 0x00, 0, 0, 0, 7}, &func), k.answer);
        EXPECT_EQ(func, k.func);
    }
    c.faults = {};
    // Hex and decimal may be mixed: 513 is 0x201, sent high byte first as 2, 1.
    ASSERT_TRUE(parseCalibFault("nvrange=0x200,513", c.faults));
    EXPECT_EQ(ask(c, ram, layout, 0x75, {1}), (std::vector<uint8_t>{2, 0, 2, 1}));
    for (const char *bad : {"nvrange=1", "nvrange=0x10000,1", "nvrange=x,1", "explode"})
        EXPECT_FALSE(parseCalibFault(bad, c.faults)) << bad;
    ASSERT_TRUE(parseCalibFault("calib-silent", c.faults));
    EXPECT_EQ(ask(c, ram, layout, 0x75, {1}), (std::vector<uint8_t>{0xEE}));
}
