#include "common/crc16.h"
#include "common/crc8_frame.h"
#include "common/curve.h"
#include "common/text_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
const std::string kCheck = "123456789";
const uint8_t *bytes(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}
} // namespace

TEST(Crc16, CheckValueAndByteOrder) {
    EXPECT_EQ(cmn::crc16Modbus(bytes(kCheck), kCheck.size()), 0x4B37);
    uint8_t lo = 0, hi = 0;
    cmn::ModRTU_CRC(bytes(kCheck), 9, lo, hi);
    EXPECT_EQ(lo, 0x37);
    EXPECT_EQ(hi, 0x4B);
    // A 5-byte request with count 0 to address 1, function 0x23.
    uint8_t frame[8] = {0x01, 0x23, 0x00};
    EXPECT_EQ(cmn::appendModbusCrc(frame, 3), 5);
    EXPECT_EQ(cmn::crc16Modbus(frame, 5), 0); // a frame with its CRC appended checks to 0
    cmn::ModRTU_CRC(frame, 0, lo, hi);
    EXPECT_EQ(lo, 0xFF);
    EXPECT_EQ(hi, 0xFF);
}

TEST(Crc8, CheckValueAndExampleFrames) {
    EXPECT_EQ(cmn::crc8Maxim(bytes(kCheck), kCheck.size()), 0xA1);

    struct Case {
        uint8_t cmd;
        std::vector<uint8_t> params;
        std::vector<uint8_t> wire;
    };
    const Case cases[] = {
        // debugger broadcast on, 100 ms raster
        {0xF0,
         {0x01, 0x64},
         {0x02, 0xC0, 0xF0, 0x09, 0x00, 0xF0, 0x01, 0x64, 0, 0, 0, 0, 0xF3, 0x03}},
        // legacy console broadcast on
        {0x16, {0x01}, {0x02, 0xC0, 0xF0, 0x09, 0x00, 0x16, 0x01, 0, 0, 0, 0, 0, 0xCC, 0x03}},
    };
    for (const auto &c : cases) {
        auto f = cmn::buildCrc8Frame(0xC0, cmn::kPcAddress, c.cmd, c.params);
        EXPECT_EQ(f, c.wire);
    }
    // The debugger's off frame with the same raster ends in C4 03.
    auto off = cmn::buildCrc8Frame(0xC0, 0xF0, 0xF0, {0x00, 0x64});
    EXPECT_EQ(off[12], 0xC4);
    EXPECT_EQ(off[13], 0x03);
}

TEST(Crc8, LongFrameLayoutAndForcedBit) {
    std::vector<uint8_t> params(30, 0x55); // more than fits: the rest is dropped
    auto f = cmn::buildCrc8Frame(0x10, 0xF0, 0x21, params, cmn::kLongFrame);
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(f[0], 0x02);
    EXPECT_EQ(f[3], 0x17);
    EXPECT_EQ(f[25], 0x55);
    EXPECT_EQ(f[27], 0x03);
    EXPECT_EQ(f[26], cmn::crc8Maxim(f.data() + 1, 25) | 0x80);
    // Bit 7 is set on every frame CRC, so it never equals STX or ETX.
    for (int cmd = 0; cmd < 256; ++cmd) {
        auto g = cmn::buildCrc8Frame(0xC0, 0xF0, static_cast<uint8_t>(cmd), {});
        EXPECT_GE(g[12], 0x80);
    }
}

TEST(Curve, InterpolatesAndClamps) {
    const double x3[] = {0, 10, 20}, y3[] = {0, 100, 50};
    const double x2[] = {0, 255}, y2[] = {0, 2.55};
    const double temp_x[] = {82, 119, 162, 182, 201, 217, 229, 247};
    const double temp_y[] = {80, 60, 40, 30, 20, 10, 0, -25};
    struct Case {
        const double *xs, *ys;
        int n;
        double x, expected;
    } cases[] = {
        {x3, y3, 3, 15, 75},
        {x3, y3, 3, 10, 100},
        {x3, y3, 3, 25, 50},
        {x3, y3, 3, -1, 0},
        {x2, y2, 2, 100, 1.0},
        {x2, y2, 2, 300, 2.55},
        {x2, y2, 2, -5, 0},
        {temp_x, temp_y, 8, 82, 80},
        {temp_x, temp_y, 8, 0, 80},
        {temp_x, temp_y, 8, 255, -25},
        {temp_x, temp_y, 8, 238, -12.5},
        {x3, y3, 3, std::numeric_limits<double>::quiet_NaN(), 50},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(cmn::CURVE_IPOL_DOUBLE(c.x, c.xs, c.ys, c.n), c.expected, 1e-9) << "x=" << c.x;
}

TEST(SearchBetween, TakesTextBetweenMarkers) {
    struct Case {
        std::string text, start, end, result;
        int code;
    } cases[] = {
        {"x /*Des_Start\nabc\nDes_End*/ y", "/*Des_Start", "Des_End*/", "\nabc\n", 0},
        {"name=\"abc\" rest", "name=\"", "\"", "", 0}, // first end marker lies inside the start
        {"<a>one</a><a>two</a>", "<a>", "</a>", "one", 0},
        {"x\"y=z\"", "=", "\"", "", 0},       // end marker comes first
        {"no markers here", "[", "]", "", 0}, // start missing
        {"only [start", "[", "]", "", 0},     // end missing
        {"ab", "a", "b", "", 1},              // too short
        {"abcdef", "", "f", "", 2},
        {"abcdef", "a", "", "", 3},
        {std::string("abc\0[x]", 7), "[", "]", "", 0}, // the text ends at a NUL
    };
    for (const auto &c : cases) {
        cmn::SearchBuffers b{c.text, "stale"};
        EXPECT_EQ(cmn::SEARCH_BETWEEN_STRING(b, c.start, c.end), c.code) << c.text;
        EXPECT_EQ(b.result, c.result) << c.text;
    }
}
