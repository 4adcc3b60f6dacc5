// The KURO frames: configuration in both forms, the duplicate check, event texts, further
// values and measurement frames.
#include "burnix/consoles/kuro_frames.h"
#include "sim/legacy_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace bz::con;

namespace {

// A 0xCD answer whose bytes 6.. are `data` (padded to a 28-byte frame).
std::vector<uint8_t> configAnswer(std::vector<uint8_t> data) {
    // Twenty data bytes and eight bytes of framing make the 28-byte frame. The resize also cuts
    // longer data, so pass no more than 20 bytes.
    data.resize(20, 0);
    return sim::legacyFrame(0xF0, 0xE0, 0xCD, data);
}

} // namespace

TEST(KuroConfiguration, MatrixSurvivesAReadAndAWriteForAllFifteenNumbers) {
    // Output number p carries pattern p (p = 1..15): every number, the last one included.
    std::vector<uint8_t> data{kKuroMatrixMark, 0};
    // Two leading bytes and fifteen patterns make 17 bytes; configAnswer() pads the rest with
    // zeros.
    for (int p = 1; p <= kKuroRows; ++p)
        data.push_back(static_cast<uint8_t>(p));
    const auto f = configAnswer(data);
    const auto r = decodeConfiguration(f.data(), f.size());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->form, ConfigForm::Matrix);
    EXPECT_EQ(r->config.number[14], 15);
    EXPECT_EQ(r->config.pattern[14], 15);
    EXPECT_EQ(r->config.number[0], 1);
    // The write takes the decoded configuration itself, so an error in either direction shows as a
    // difference from the bytes read. Byte 0 is left out of the comparison, because the answer
    // carries the form mark there and the write 0xFF.
    const auto written = matrixParameters(r->config);
    ASSERT_EQ(written.size(), 20u);
    // Parameter bytes start at frame byte 6: the write carries bytes 6..25 as read.
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + 2, written.begin() + 17),
              std::vector<uint8_t>(data.begin() + 2, data.end()));
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0);
    // The bytes behind the fifteenth pattern have to stay zero.
    EXPECT_EQ(written[17], 0);
}

TEST(KuroConfiguration, MatrixWriteOrdersRowsByTheirNumber) {
    KuroConfig c;
    // A pattern goes to byte 1 + number and not to the place of its row, so row 1 with number 7
    // lands in byte 8.
    c.pattern[0] = 0x21; // row 1 -> output 7
    c.number[0] = 7;
    c.pattern[3] = 0x05; // row 4 -> output 1
    c.number[3] = 1;
    c.number[5] = 9; // a number without a pattern sends 0
    const auto p = matrixParameters(c);
    EXPECT_EQ(p[1 + 7], 0x21);
    EXPECT_EQ(p[1 + 1], 0x05);
    EXPECT_EQ(p[1 + 9], 0);
    // From byte 2 on there are 18 bytes; two carry a pattern, which leaves 16 zeros. A pattern
    // written twice or to a second place would change the count.
    EXPECT_EQ(std::count(p.begin() + 2, p.end(), 0), 16);
}

TEST(KuroConfiguration, NumericFormBothWays) {
    KuroConfig c;
    c.n = {10, 20, 30, 40, 250};
    c.pattern = {0x01, 0x02, 0x0F, 0x00, 0x08, 0x30, 0x10};
    c.d1 = 0.95;
    c.d2 = -0.5;
    const auto p = numericParameters(c);
    // Each whole number is followed by the pattern of its row. The decimals take two bytes, high
    // byte first: -0.5 becomes (-0.5 + 1) * 1000 = 500, or 0x01F4. Their rows use the cells 4 and
    // 5, shifted down by four: 0x30 goes as 3 and 0x10 as 1.
    const std::vector<uint8_t> want = {0xFF, 10,   0x01, 20, 0x02, 30,   0x0F, 0, 0, 250,
                                       0x08, 0x07, 0x9E, 3,  0x01, 0xF4, 1,    0, 0, 0};
    EXPECT_EQ(p, want); // N4 without outputs goes as 0, 0; D1 0.95 as 1950 (0x079E)
    // The answer differs from the write only in its first byte, where the device puts the form
    // mark.
    std::vector<uint8_t> data{kKuroNumericMark};
    data.insert(data.end(), p.begin() + 1, p.end());
    const auto f = configAnswer(data);
    const auto r = decodeConfiguration(f.data(), f.size());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->form, ConfigForm::Numeric);
    // The fourth number was 40 but had no outputs, so it was sent as 0 and comes back as 0.
    EXPECT_EQ(r->config.n, (std::array<int, 5>{10, 20, 30, 0, 250}));
    EXPECT_DOUBLE_EQ(r->config.d1, 0.95);
    EXPECT_DOUBLE_EQ(r->config.d2, -0.5);
    EXPECT_EQ(r->config.pattern[5], 0x30);
    EXPECT_EQ(r->config.pattern[6], 0x10);
    EXPECT_EQ(r->config.pattern[2], 0x0F);
}

TEST(KuroConfiguration, AnswersThatShowNothing) {
    // An intact frame with an unknown mark still decodes, to the form Unknown with no cell set. A
    // frame of the wrong length gives no result at all, so callers have to check both.
    const auto unknown = configAnswer({0x12});
    auto r = decodeConfiguration(unknown.data(), unknown.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->form, ConfigForm::Unknown);
    EXPECT_FALSE(r->config.anyCell());
    const auto shortOne = sim::legacyFrame(0xF0, 0xE0, 0xCD, {0xEE, 0, 1, 2});
    EXPECT_FALSE(decodeConfiguration(shortOne.data(), shortOne.size()));
}

TEST(KuroConfiguration, DecimalFieldsAndTheirEncoding) {
    // The raw value is (d + 1) * 1000, rounded and held within 0 to 65535: 0.0005 gives 1000.5 and
    // goes as 1001, 100.0 stops at 65535, -3.0 at 0. Not-a-number is sent like 0.0, as 1000.
    struct Case {
        double d;
        int raw;
    } cases[] = {{0.95, 1950},   {0.0, 1000}, {-1.0, 0},      {64.535, 65535},
                 {100.0, 65535}, {-3.0, 0},   {0.0005, 1001}, {std::nan(""), 1000}};
    for (const Case &c : cases)
        EXPECT_EQ(encodeDecimal(c.d), c.raw) << c.d;
    EXPECT_DOUBLE_EQ(decodeDecimal(1950), 0.95);
}

TEST(KuroConfiguration, DuplicatesMarkTheFirstPairOfEachKind) {
    // Patterns and numbers are searched apart, and each search stops at its first pair. With 7 in
    // rows 0 and 1 and 9 in rows 2 and 3, only rows 0 and 1 are marked until the user resolves
    // them. Zeros count as unset in both searches.
    struct Case {
        const char *rule;
        std::vector<std::pair<int, int>> rows; // row, pattern
        std::vector<std::pair<int, int>> numbers;
        std::vector<int> marked;
    } cases[] = {
        {"same pattern 0x05 in two rows", {{2, 0x05}, {9, 0x05}}, {{2, 1}, {9, 2}}, {2, 9}},
        {"patterns of 0 take no part", {{2, 0}, {3, 0}}, {}, {}},
        {"same number in two rows", {{0, 1}, {1, 2}}, {{0, 4}, {1, 4}}, {0, 1}},
        {"one pair of each kind", {{0, 3}, {1, 3}, {5, 1}, {6, 2}}, {{5, 8}, {6, 8}}, {0, 1, 5, 6}},
        {"only the first pattern pair", {{0, 7}, {1, 7}, {2, 9}, {3, 9}}, {}, {0, 1}},
        {"all different", {{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}, {}},
    };
    for (const Case &c : cases) {
        KuroConfig k;
        for (auto [row, pattern] : c.rows)
            k.pattern[row] = pattern;
        for (auto [row, number] : c.numbers)
            k.number[row] = number;
        const auto m = duplicateRows(k);
        std::vector<int> got;
        // Collecting from row 0 upwards gives ascending order, so the expected lists have to be
        // ascending too.
        for (int r = 0; r < kKuroRows; ++r)
            if (m[r])
                got.push_back(r);
        EXPECT_EQ(got, c.marked) << c.rule;
    }
}

TEST(KuroConfiguration, TheNumericFormUsesItsOwnCells) {
    // The checks stand on the borders: row 0 ends at cell 3, row 4 still uses the low cells, rows
    // 5 and 6 use the cells 4 and 5 instead, and row 7 has none.
    EXPECT_TRUE(numericCell(0, 3));
    EXPECT_FALSE(numericCell(0, 4));
    EXPECT_TRUE(numericCell(4, 0));
    EXPECT_FALSE(numericCell(5, 0));
    EXPECT_TRUE(numericCell(5, 4));
    EXPECT_TRUE(numericCell(6, 5));
    EXPECT_FALSE(numericCell(7, 4));
    KuroConfig c;
    EXPECT_FALSE(c.numericInUse());
    // The smallest step of a decimal field is enough to put the numeric form in use.
    c.d2 = 0.001;
    EXPECT_TRUE(c.numericInUse());
}

TEST(KuroEvents, RecordsAsText) {
    // A record is day, month, year since 2000, start hour and minute, end hour and minute, and a
    // value of two bytes. With 0x80 in the first value byte the second is a percentage, 0x32
    // giving 50%; otherwise 0x079E is 1950 and reads 0.95. An end minute of 60 is no time and
    // shows as dashes.
    struct Case {
        std::array<uint8_t, 9> record;
        const char *text;
    } cases[] = {
        {{12, 3, 26, 14, 35, 14, 52, 0x07, 0x9E}, "12-03-2026   14:35   14:52   0.95"},
        {{1, 1, 0, 0, 0, 23, 59, 0x80, 0x32}, "01-01-2000   00:00   23:59   50%"},
        {{5, 6, 9, 7, 8, 1, 60, 0x80, 0x05}, "05-06-2009   07:08    --:--    05%"},
        {{5, 6, 9, 7, 8, 1, 2, 0x00, 0x00}, "05-06-2009   07:08   01:02   -1.00"},
        {{5, 6, 9, 7, 8, 1, 2, 0x7F, 0xFF}, "05-06-2009   07:08   01:02   31.77"},
        {{0, 0, 0, 0, 0, 0, 0xFF, 0, 0}, kEmptyEvent},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kEmptyEvent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Compose_Event(c.record.data()), c.text);
    EXPECT_EQ(std::string(kEmptyEvent).size(), 48u);
}

TEST(KuroEvents, OnlyAWholeAnswerWithFourRecordsIsShown) {
    std::vector<uint8_t> d;
    // Four records of nine bytes are 36 bytes, and 44 with the framing. The record index k is the
    // percentage, so the last text shows that records keep their order.
    for (int k = 0; k < 4; ++k)
        d.insert(d.end(), {1, 2, 3, 4, 5, 6, 7, 0x80, static_cast<uint8_t>(k)});
    auto f = sim::legacyFrame(0xF0, 0xE0, 0xCF, d);
    ASSERT_EQ(f.size(), 44u);
    auto e = decodeLastEvents(f.data(), f.size());
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)[3], "01-02-2003   04:05   06:07   03%");
    // The shortened frame is built anew with a fitting checksum, so it is its length alone that
    // gets it refused.
    d.resize(27); // three records
    f = sim::legacyFrame(0xF0, 0xE0, 0xCF, d);
    EXPECT_FALSE(decodeLastEvents(f.data(), f.size()));
}

TEST(KuroFrames, FurtherValuesAndMeasurementFrames) {
    // Six single bytes come first, then four words with the high byte first. They are unsigned:
    // 0x80, 0x00 has to read as 32768 and not as a negative number.
    auto f = sim::legacyFrame(0xF0, 0xE0, 0xCE,
                              {1, 2, 3, 4, 5, 6, 0x12, 0x34, 0, 1, 0xFF, 0xFF, 0x80, 0});
    auto v = decodeFurtherValues(f.data(), f.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->bytes, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(v->words, (std::array<int, 4>{0x1234, 1, 65535, 0x8000}));
    // Two bytes cut from the middle leave a frame that still begins and ends as it should but is
    // too short.
    f.erase(f.begin() + 10, f.begin() + 12);
    EXPECT_FALSE(decodeFurtherValues(f.data(), f.size()));

    std::vector<uint8_t> data(28, 0);
    for (int i = 0; i < 10; ++i)
        data[i] = static_cast<uint8_t>(100 + i);
    auto m = sim::legacyFrame(0xF0, 0xE0, 0xC5, data);
    ASSERT_EQ(m.size(), 36u);
    auto values = decodeKuroMeasurement(m.data(), m.size());
    ASSERT_TRUE(values);
    EXPECT_EQ((*values)[9], 109);
    struct Bad {
        const char *rule;
        std::vector<uint8_t> frame;
    };
    auto corrupt = m;
    // One flipped bit in a data byte is enough, because the checksum was worked out before it. The
    // other two bad frames have fitting checksums and fail on their sender address and their
    // length.
    corrupt[10] ^= 1;
    std::vector<uint8_t> fromMero = sim::legacyFrame(0xF0, 0xC0, 0xC5, data);
    std::vector<uint8_t> longer = sim::legacyFrame(0xF0, 0xE0, 0xC5, std::vector<uint8_t>(29, 0));
    for (const Bad &b :
         {Bad{"bad CRC", corrupt}, Bad{"another device", fromMero}, Bad{"37 bytes", longer}})
        EXPECT_FALSE(decodeKuroMeasurement(b.frame.data(), b.frame.size())) << b.rule;
}
