// Answer decoders of the MERO and ZILO devices (with the device data all inverter consoles
// share) and the measurement view.
#include "burnix/consoles/console_common.h"
#include "burnix/consoles/mero_frames.h"
#include "burnix/consoles/mero_measurement.h"

#include "frame_builder.h"

#include <gtest/gtest.h>

using namespace bz::con;

namespace {

// Pads or cuts `data` so that the finished frame has `length` bytes in all: 8 of them are framing,
// so 36 leaves 28 data bytes and 35 leaves 27. Data byte i becomes frame byte 6 + i.
std::vector<uint8_t> measurementFrame(size_t length, std::vector<uint8_t> data) {
    data.resize(length - 8, 0);
    return testsupport::answerFrame(0x96, data);
}

} // namespace

TEST(DeviceData, BcdFieldsAndShortAnswers) {
    // Three number formats share this answer. Firmware and date are BCD (0x82 is 82, 0x20 0x09 is
    // 2009), the serial stays the raw 16-bit 0x1267, and the last two values are plain binary:
    // 0x04 * 256 + 0xD2 = 1234, then 56.
    const auto f =
        testsupport::answerFrame(0x93, {0x82, 0x12, 0x67, 0x15, 0x03, 0x20, 0x09, 0x04, 0xD2, 56});
    auto d = decodeDeviceData(f.data(), f.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->firmware, 82);
    EXPECT_EQ(d->serial, 0x1267);
    EXPECT_EQ(d->day, 15);
    EXPECT_EQ(d->month, 3);
    EXPECT_EQ(d->year, 2009);
    EXPECT_EQ(d->valueA, 1234);
    EXPECT_EQ(d->valueB, 56);
    EXPECT_FALSE(decodeDeviceData(f.data(), f.size() - 1));
}

TEST(ErrorMemory, BlocksAndTheirValidity) {
    std::vector<uint8_t> counters;
    for (int i = 0; i < 11; ++i) {
        // High byte first: counter i is i * 256 + 3 * i, so the last one reads 10 * 256 + 30 =
        // 2590. The differing bytes show up a swapped byte order or a shifted index.
        counters.push_back(static_cast<uint8_t>(i));
        counters.push_back(static_cast<uint8_t>(i * 3));
    }
    const auto c = testsupport::answerFrame(0x94, counters);
    auto cv = decodeErrorCounters(c.data(), c.size());
    ASSERT_TRUE(cv);
    EXPECT_EQ((*cv)[10], 10 * 256 + 30);
    EXPECT_FALSE(decodeErrorCounters(c.data(), c.size() - 1));

    // Temperatures: 0 stays 0, others + 20; bytes 24..26 doubled.
    std::vector<uint8_t> d(22, 0);
    // These two bytes join into one value, 1 * 256 + 2 = 258 at index 3. The values behind them
    // therefore sit below their data index: d[5] is value 4, while d[17] and d[18] are already two
    // lower, at 15 and 16.
    d[3] = 0x01, d[4] = 0x02; // bytes 9..10
    d[5] = 0, d[6] = 5;       // bytes 11, 12
    d[17] = 30;               // byte 23
    d[18] = 7;                // byte 24
    const auto df = testsupport::answerFrame(0x9C, d);
    auto dv = decodeErrorDetails(df.data(), df.size());
    ASSERT_TRUE(dv);
    EXPECT_EQ((*dv)[3], 258);
    EXPECT_EQ((*dv)[4], 0);
    EXPECT_EQ((*dv)[5], 25);
    EXPECT_EQ((*dv)[15], 50);
    EXPECT_EQ((*dv)[16], 14);

    // `valid` is the number of leading records the mark vouches for. An unknown mark still gives a
    // result, with no valid record and zeros in place of the data.
    struct Case {
        uint8_t mark;
        int valid;
    };
    for (const Case c2 : {Case{0xE1, 2}, Case{0xE0, 1}, Case{0x00, 0}, Case{0xEE, 0}}) {
        // Two records of five bytes, with the year in the third: 9 reads as 2009 and 10 as 2010.
        // The mark follows as the eleventh byte.
        const auto f = testsupport::answerFrame(0xA4, {1, 2, 9, 4, 5, 6, 7, 10, 9, 10, c2.mark});
        auto r = decodeDatedErrors(f.data(), f.size());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->valid, c2.valid) << int(c2.mark);
        EXPECT_EQ(r->records[0][2], c2.valid >= 1 ? 2009 : 0);
        EXPECT_EQ(r->records[1][2], c2.valid == 2 ? 2010 : 0); // not valid: 0
    }
}

TEST(ErrorMemory, HistoryNeedsItsMark) {
    // Five records of six bytes, numbered 1 to 30, so each expected value tells which byte it came
    // from.
    std::vector<uint8_t> h(30);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = static_cast<uint8_t>(i + 1);
    h.push_back(0xEE);
    const auto ok = testsupport::answerFrame(0x9E, h);
    auto v = decodeErrorHistory(ok.data(), ok.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->records[0][0], 1);
    EXPECT_EQ(v->records[0][3], 2004); // fourth byte: year - 2000
    EXPECT_EQ(v->records[4][5], 30);
    // Unlike the dated errors, a wrong mark here rejects the whole answer. The frame is built
    // anew, so the mark is what makes the difference.
    h.back() = 0xEF;
    const auto bad = testsupport::answerFrame(0x9E, h);
    EXPECT_FALSE(decodeErrorHistory(bad.data(), bad.size()));
    EXPECT_FALSE(decodeErrorHistory(ok.data(), ok.size() - 1));
}

TEST(OlderProtectionAnswer, VoltagesFrequenciesAndTheAverageMark) {
    // Voltages come back as twice the byte plus 100: 82 gives 264 and 42 gives 184. The reaction
    // time adds 100 without doubling, 20 to 120.
    const auto f =
        testsupport::answerFrame(0x9F, {82, 95, 25, 42, 0x48, 0x00, 0x4C, 0x00, 0x4D, 20});
    auto p = decodeOlderProtection(f.data(), f.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->voltages, (std::array<int, 4>{264, 290, 150, 184}));
    EXPECT_NEAR(p->fmax, 50.0, 1e-9);
    EXPECT_EQ(p->averageVoltage, 253);
    EXPECT_EQ(p->reactionTime, 120);
    const auto g = testsupport::answerFrame(0x9F, {0, 0, 0, 0, 0x48, 0x00, 0x4C, 0x00, 0x4C, 0});
    EXPECT_EQ(decodeOlderProtection(g.data(), g.size())->averageVoltage, 252);
}

TEST(MeasurementView, ValueTenFromThePeriodCount) {
    struct Case {
        int period;
        double hz;
    };
    // Expected values between 15360 and 23040 lie on two straight lines meeting at 18432 (50 Hz):
    // 18000 gives 50 + 432 * 10 / 3072 = 51.40, and 20000 gives 50 - 1568 * 10 / 4608 = 46.59,
    // both cut to two decimals. Beyond that span 60 comes back, except for the tested counts 9500
    // to 10500, which give 50.
    const Case cases[] = {{0x4800, 50.00}, {10000, 50.0}, {9500, 50.0},  {10500, 50.0},
                          {18000, 51.40},  {15360, 60.0}, {12000, 60.0}, {23040, 40.00},
                          {23041, 60.00},  {30000, 60.0}, {20000, 46.59}};
    for (const Case &c : cases)
        EXPECT_NEAR(frequencyValue(c.period), c.hz, 1e-9) << c.period;
    EXPECT_EQ(periodToCentiHertz(18000), 5140); // 5140.625 cut to a whole number
}

TEST(MeasurementView, FramesOfBothLengthsAndNothingElse) {
    std::vector<uint8_t> d(28, 0);
    d[3] = 230;
    d[6] = 200;  // x 2
    d[9] = 0xF0; // + 20
    // The two period bytes form value 10, so data from d[12] on appears one index lower: d[12] is
    // value 11 and d[27] is value 26.
    d[10] = 0x48, d[11] = 0x00;
    d[12] = 154; // 154 * 5000 / 256 = 3007 -> 3.007 V
    // BCD again: 0x23 and 0x59 must read as 23 and 59, not 35 and 89.
    d[16] = 0x23, d[17] = 0x59;
    d[19] = 180; // + 20
    d[24] = 11;  // variant
    d[25] = 4, d[26] = 5;
    d[27] = 99;
    const auto longFrame = measurementFrame(36, d);
    auto v = decodeMeasurementFrame(longFrame.data(), longFrame.size());
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[3], 230);
    EXPECT_EQ((*v)[6], 400);
    EXPECT_EQ((*v)[9], 260);
    EXPECT_NEAR((*v)[10], 50.0, 1e-9);
    EXPECT_NEAR((*v)[11], 3.007, 1e-9);
    EXPECT_EQ((*v)[15], 23);
    EXPECT_EQ((*v)[16], 59);
    EXPECT_EQ((*v)[18], 200);
    EXPECT_EQ((*v)[23], 11);
    EXPECT_EQ((*v)[24], 4);
    EXPECT_EQ((*v)[25], 5);
    EXPECT_EQ((*v)[26], 99);
    // The same data cut to 27 bytes loses d[27], so value 26 reads 0 instead of 99 while the
    // values before it stay where they were.
    const auto shortFrame = measurementFrame(35, d);
    auto s = decodeMeasurementFrame(shortFrame.data(), shortFrame.size());
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)[26], 0);
    EXPECT_EQ((*s)[25], 5);

    // Both frames are built like the good ones, one byte below the short length and one above the
    // long one, so the length alone must get them refused.
    for (size_t n : {34u, 37u}) {
        const auto f = measurementFrame(n, d);
        EXPECT_FALSE(decodeMeasurementFrame(f.data(), f.size())) << n;
    }
    auto corrupt = longFrame;
    // One flipped bit inside the data keeps the length at 36, so the refusal has to come from
    // checking the content.
    corrupt[20] ^= 0x01;
    EXPECT_FALSE(decodeMeasurementFrame(corrupt.data(), corrupt.size()));
    // 36 bytes that hold a 35-byte frame and a stray byte are not a frame.
    auto padded = shortFrame;
    padded.push_back(0x00);
    EXPECT_FALSE(decodeMeasurementFrame(padded.data(), padded.size()));
}

TEST(MeasurementView, RangeCheckIsInclusiveAndSigned) {
    // The table holds a lower and an upper limit per value, at 2 * i and 2 * i + 1. So t[20] is
    // the lower limit of value 10, and t[53] the upper limit of value 26.
    const RangeTable t = defaultRangeTable();
    MeasurementValues v{};
    v[3] = 236; // equal to its upper limit
    v[4] = 223; // below
    v[9] = -5;  // lower limit -1000
    v[10] = 50.04;
    v[11] = 3.6;
    auto ok = RANGE_CHECK(v, t);
    EXPECT_TRUE(ok[3]);
    EXPECT_FALSE(ok[4]);
    EXPECT_TRUE(ok[9]);
    EXPECT_TRUE(ok[10]);
    EXPECT_FALSE(ok[11]);
    EXPECT_TRUE(ok[0]); // (0, 0) and 0
    EXPECT_EQ(t[20], 49.9);
    EXPECT_EQ(t[53], 1000);
}

TEST(MeasurementView, StatusLamp) {
    const StatusLamp yellow{LampColour::Yellow, false};
    struct Case {
        int v19;
        bool hold;
        StatusLamp lamp;
    };
    // The third argument of `statusLamp` is the lamp shown so far, which 50 returns as it is.
    // `hold` reaches the result in the red band from 128 on; at 49 and 127 it is set and leaves no
    // trace.
    const Case cases[] = {{0, false, {}},
                          {49, true, {}},
                          {50, false, yellow}, // belongs to neither band: unchanged
                          {51, false, yellow},
                          {127, true, yellow},
                          {128, true, {LampColour::Red, true}},
                          {200, false, {LampColour::Red, false}}};
    for (const Case &c : cases)
        EXPECT_EQ(statusLamp(c.v19, c.hold, yellow), c.lamp) << c.v19;
}
