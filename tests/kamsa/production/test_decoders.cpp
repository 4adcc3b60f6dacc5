// Decoding of the answers behind the production and service panels.
#include "kamsa/production/decoders.h"
#include "kamsa/production/selectors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kamsa::prod;

namespace {

// A full answer of 21 bytes with 16-bit values high byte first: 0x01F4 = 500 and 0x1388 = 5000
// hundredths of a hertz. In 0x8064 bit 15 is the charging flag and the remaining 0x64 = 100 tenths
// make 10 W. Neighbouring fields hold different values, so a field read from the wrong offset
// shows up.
std::vector<uint8_t> opValues1Bytes() {
    return {0x01, 0xF4,  // Udc raw 500
            51,   120,   // raw AC 51 -> 101 V, AC 120 -> 170 V
            201,         // 20 degrees
            0x13, 0x88,  // 50.00 Hz
            0x80, 0x64,  // 10 W, charging
            7,    3,     // DAC 1, MPP state
            0x08, 0x07,  // status word
            8,    9,     // DAC 2, DAC 3
            25,   0xF6,  // Brm_KL 5, Brm_G (-10) - 20
            42,          // start counter
            100,         // night-off raw
            0x03, 0xE8}; // Usol raw 1000
}

} // namespace

TEST(Decoders, OperatingValues1FieldsInOrder) {
    // The decoder only picks the raw fields apart; the conversion functions are applied to them
    // afterwards. A failure in one of the plain fields therefore points to an offset, not to a
    // formula.
    const auto b = opValues1Bytes();
    const auto v = decodeOpValues1(b.data(), b.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->udcRaw, 500);
    EXPECT_DOUBLE_EQ(acVoltage(v->uacRawByte), 101.0);
    EXPECT_DOUBLE_EQ(acVoltage(v->uacByte), 170.0);
    EXPECT_DOUBLE_EQ(temperatureCelsius(v->temperatureRaw), 20.0);
    EXPECT_DOUBLE_EQ(frequencyHz(v->frequencyRaw), 50.0);
    EXPECT_TRUE(isCharging(v->powerRaw));
    EXPECT_DOUBLE_EQ(powerWatts(v->powerRaw), 10.0);
    EXPECT_EQ(v->dac1, 7);
    EXPECT_EQ(v->mppState, 3);
    EXPECT_EQ(v->statusWord, 0x0807);
    EXPECT_EQ(v->dac2, 8);
    EXPECT_EQ(v->dac3, 9);
    EXPECT_EQ(brummValue(v->brmKlRaw), 5);
    // 0xF6 is -10 as a signed byte, and the fixed offset of -20 makes it -30.
    EXPECT_EQ(brummValue(v->brmGRaw), -30);
    EXPECT_EQ(v->startCounter, 42);
    EXPECT_EQ(v->nightOffRaw, 100);
    EXPECT_EQ(v->usolRaw, 1000);
}

TEST(Decoders, ShortAnswersAreRejectedNotReadPastTheirEnd) {
    // A full buffer behind a short count: the bytes past the count must not be used.
    std::vector<uint8_t> buf(64, 0x55);
    // The decoders return different record types, so each is wrapped in a lambda that reports only
    // whether there was a result. None of the lambdas captures anything, which is what lets them
    // convert to a plain function pointer.
    struct Case {
        const char *what;
        size_t full;
        bool (*decodes)(const uint8_t *, size_t);
    };
    const Case cases[] = {
        {"production data", kProductionDataLength,
         [](const uint8_t *d, size_t n) { return decodeProductionData(d, n).has_value(); }},
        {"operating values 1", kOpValues1Length,
         [](const uint8_t *d, size_t n) { return decodeOpValues1(d, n).has_value(); }},
        {"operating values 2", kOpValues2Length,
         [](const uint8_t *d, size_t n) { return decodeOpValues2(d, n).has_value(); }},
        {"configuration", kConfigurationLength,
         [](const uint8_t *d, size_t n) { return decodeConfiguration(d, n).has_value(); }},
        {"error counters", kErrorCountersLength,
         [](const uint8_t *d, size_t n) { return decodeErrorCounters(d, n).has_value(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.decodes(buf.data(), 0));
        EXPECT_FALSE(c.decodes(buf.data(), 3));
        // One byte short is the tightest case: a check that is off by one would accept it and take
        // the last byte from behind the count.
        EXPECT_FALSE(c.decodes(buf.data(), c.full - 1));
        EXPECT_TRUE(c.decodes(buf.data(), c.full));
        EXPECT_TRUE(c.decodes(buf.data(), c.full + 2)); // longer answers keep their record
    }
}

TEST(Decoders, ScalarConversions) {
    // AC voltage: 50 is the threshold.
    EXPECT_DOUBLE_EQ(acVoltage(0), 0.0);
    // Raw values up to 50 read as 0 V. Above that 50 is added, so the result jumps from 0 to 51 +
    // 50 = 101 and ends at 255 + 50 = 305.
    EXPECT_DOUBLE_EQ(acVoltage(50), 0.0);
    EXPECT_DOUBLE_EQ(acVoltage(51), 101.0);
    EXPECT_DOUBLE_EQ(acVoltage(255), 305.0);

    // Power: bit 15 is the charging flag, the rest tenths of a watt.
    EXPECT_TRUE(isCharging(0x8064));
    EXPECT_DOUBLE_EQ(powerWatts(0x8064), 10.0);
    EXPECT_FALSE(isCharging(0x7FFF));
    EXPECT_DOUBLE_EQ(powerWatts(0x7FFF), 3276.7);

    // Brumm values are signed bytes.
    EXPECT_EQ(brummValue(0), -20);
    // The extremes of a signed byte: 127 - 20 = 107 and -128 - 20 = -148.
    EXPECT_EQ(brummValue(0x7F), 107);
    EXPECT_EQ(brummValue(0x80), -148);

    // Night-off scaling switches at SWID 52.
    EXPECT_NEAR(nightOffSeconds(100, 51), 12.0048, 1e-4);
    // The same raw 100 gives about 12 seconds below SWID 52 and 514 from 52 on, so the SWID of the
    // device must be known before the value means anything.
    EXPECT_DOUBLE_EQ(nightOffSeconds(100, 52), 514.0);

    EXPECT_DOUBLE_EQ(frequencyHz(4999), 49.99);
    // The raw energy is in tenths of a watt-second: 36000 / 10 / 3600 = 1 Wh.
    EXPECT_DOUBLE_EQ(energyWattHours(36000), 1.0);
    EXPECT_EQ(powerLimitWatts(0), 0);
    // Tenths of a watt are cut, not rounded: 1234.5 becomes 1234.
    EXPECT_EQ(powerLimitWatts(12345), 1234);
}

TEST(Decoders, TemperatureCurveInterpolatesAndClamps) {
    // The temperature falls as the raw value rises and stays at 80 up to raw 82 and at -25 from
    // 247 on. Raw 100 is 18 of the 37 steps from 82 to 119, so it loses 18/37 of the 20 degrees
    // between them. Raw 238 is halfway from 229 to 247 and gives half of -25.
    const struct {
        uint8_t raw;
        double celsius;
    } cases[] = {{0, 80},      {82, 80},   {100, 80 - 20.0 * 18 / 37},
                 {119, 60},    {172, 35},  {229, 0},
                 {238, -12.5}, {247, -25}, {255, -25}};
    for (const auto &c : cases)
        EXPECT_NEAR(temperatureCelsius(c.raw), c.celsius, 1e-9) << int(c.raw);
}

TEST(Decoders, VoltageClassFactors) {
    // Classes count from 1 and the array from 0, hence cls - 1 below. Classes 2 and 3 share one
    // factor.
    const double expected[] = {0.028, 0.054, 0.054, 0.079, 0.108,
                               0.142, 0.186, 0.244, 0.357, 0.479};
    for (int cls = 1; cls <= 10; ++cls) {
        // This has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(voltageClassFactor(cls)) << cls;
        EXPECT_DOUBLE_EQ(*voltageClassFactor(cls), expected[cls - 1]) << cls;
    }
    // Outside 1 to 10 there is no factor at all, so a caller has to check for an empty result
    // before multiplying.
    EXPECT_FALSE(voltageClassFactor(0));
    EXPECT_FALSE(voltageClassFactor(11));
    EXPECT_FALSE(voltageClassFactor(-1));
}

TEST(Decoders, CosPhi) {
    // Raw 100 stands for 1.00, and each step away from it takes off 0.005: 90 gives 1 - 10 * 0.005
    // = 0.95. The side tells the kind, inductive below 100 and capacitive above, so 90 and 110
    // share a value and differ only in kind.
    const struct {
        uint8_t raw;
        double value;
        CosPhiKind kind;
    } cases[] = {{100, 1.00, CosPhiKind::Unity},      {90, 0.95, CosPhiKind::Inductive},
                 {110, 0.95, CosPhiKind::Capacitive}, {0, 0.50, CosPhiKind::Inductive},
                 {99, 0.995, CosPhiKind::Inductive},  {200, 0.50, CosPhiKind::Capacitive}};
    for (const auto &c : cases) {
        const CosPhi cp = decodeCosPhi(c.raw);
        EXPECT_DOUBLE_EQ(cp.value, c.value) << int(c.raw);
        EXPECT_EQ(cp.kind, c.kind) << int(c.raw);
    }
}

TEST(Decoders, JumperTextMostSignificantBitFirst) {
    // The lowest bit is printed last, so 2 reads 0-0-1-0. Values above 15 show as all ones;
    // masking the low four bits would instead turn 16 into 0-0-0-0.
    const struct {
        uint8_t jumper;
        const char *text;
    } cases[] = {{0, "Jumper : 0-0-0-0"},  {2, "Jumper : 0-0-1-0"},  {8, "Jumper : 1-0-0-0"},
                 {9, "Jumper : 1-0-0-1"},  {15, "Jumper : 1-1-1-1"}, {16, "Jumper : 1-1-1-1"},
                 {255, "Jumper : 1-1-1-1"}};
    for (const auto &c : cases)
        EXPECT_EQ(jumperText(c.jumper), c.text) << int(c.jumper);
}

TEST(Decoders, OperatingValues2AndRecords) {
    // The 32-bit fields are also high byte first: 0x00057E40 = 360000 and 0x00015180 = 86400
    // seconds, one day. The two bytes between them, 0x3039, are the power limit 12345.
    const std::vector<uint8_t> op2 = {0x04, 0xD2, 3,    5,    4,    90,   0x00, 0x05, 0x7E, 0x40,
                                      0x30, 0x39, 0x00, 0x01, 0x51, 0x80, 2,    9,    17};
    const auto v = decodeOpValues2(op2.data(), op2.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->serialNumber, 1234);
    EXPECT_EQ(v->type, 3);
    EXPECT_EQ(v->voltageClass, 5);
    EXPECT_EQ(v->nominalPower, 4);
    EXPECT_EQ(v->cosPhiRaw, 90);
    EXPECT_EQ(v->energyRaw, 360000u);
    EXPECT_EQ(v->powerLimitRaw, 12345);
    EXPECT_EQ(v->operatingSeconds, 86400u);
    EXPECT_EQ(v->phase, 2);
    EXPECT_EQ(v->jumper, 9);
    EXPECT_EQ(v->bidacZero, 17);

    const std::vector<uint8_t> pd = {0xFF, 0xFE, 1, 2, 3, 4, 52, 6};
    const auto p = decodeProductionData(pd.data(), pd.size());
    ASSERT_TRUE(p);
    // The serial number is unsigned: 0xFFFE is 65534, not -2.
    EXPECT_EQ(p->serialNumber, 65534);
    EXPECT_EQ(p->b1, 1);
    EXPECT_EQ(p->b3, 3);
    EXPECT_EQ(p->bom, 4);
    EXPECT_EQ(p->swid, 52);
    EXPECT_EQ(p->bbid, 6);

    EXPECT_EQ(deviceIdFromAddress(0), 0);
    EXPECT_EQ(deviceIdFromAddress(246), 246);
    // Addresses above 246 are all mapped to 246, the highest device id.
    EXPECT_EQ(deviceIdFromAddress(247), 246);
    EXPECT_EQ(deviceIdFromAddress(255), 246);

    const std::vector<uint8_t> cfg = {2, 6, 9, 12, 80, 3, 1};
    const auto c = decodeConfiguration(cfg.data(), cfg.size());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->typeValid());
    EXPECT_EQ(c->voltageClass, 6);
    EXPECT_EQ(c->nominalPower, 9);
    EXPECT_EQ(c->generatorPowerHundreds, 12);
    EXPECT_EQ(c->reducedPower, 80);
    EXPECT_EQ(c->byte5, 3);
    EXPECT_EQ(c->byte6, 1);
    // A type outside 1 to 3 does not make the decoding fail: the seven bytes are enough for a
    // record, and typeValid() reports the bad type separately. Callers have to check both.
    for (uint8_t type : {0, 4, 255}) {
        const std::vector<uint8_t> bad = {type, 0, 0, 0, 0, 0, 0};
        EXPECT_FALSE(decodeConfiguration(bad.data(), bad.size())->typeValid()) << int(type);
    }
}

TEST(Decoders, ErrorCountersBigEndianInOrder) {
    // 40 bytes hold 20 counters of two bytes, so counter i starts at byte 2 * i. Setting only the
    // first and the last pair shows that both ends are in place: 0x012C = 300 at index 0, and
    // bytes 38 and 39 at index 19.
    std::vector<uint8_t> d(40, 0);
    d[0] = 0x01;
    d[1] = 0x2C; // "AC Max" = 300
    d[38] = 0xFF;
    d[39] = 0xFF; // last "Reserved" = 65535
    const auto c = decodeErrorCounters(d.data(), d.size());
    ASSERT_TRUE(c);
    EXPECT_EQ((*c)[0], 300);
    EXPECT_EQ((*c)[1], 0);
    EXPECT_EQ((*c)[19], 65535);
    // The labels share their index with the counters, so a label moved in the list would name the
    // wrong counter.
    const auto &labels = errorCounterLabels();
    EXPECT_STREQ(labels[0], "AC Max");
    EXPECT_STREQ(labels[11], "COM-error");
    EXPECT_STREQ(labels[13], "Ext. P Red.");
    EXPECT_STREQ(labels[16], "High Pac");
    EXPECT_STREQ(labels[19], "Reserved");
}

TEST(Selectors, TypeDependentVoltageLabels) {
    // The same class means a different voltage for each type: class 1 is 12 V for types 1 and 3
    // but 8 V for type 2. Class 0 gives a single blank for a valid type.
    const struct {
        int type, cls;
        const char *label;
    } cases[] = {{1, 1, "001_12V"},   {2, 1, "001_8V"},  {3, 1, "001_12V"}, {1, 2, "002_17V"},
                 {3, 2, "002_18V"},   {2, 4, "004_30V"}, {3, 6, "006_72V"}, {1, 10, "010_320V"},
                 {2, 10, "010_240V"}, {1, 0, " "},       {3, 0, " "}};
    for (const auto &c : cases) {
        std::string text = "unchanged";
        Get_Type_Dependent_Voltage(c.type, c.cls, text);
        EXPECT_EQ(text, c.label) << c.type << "/" << c.cls;
    }
    for (int type : {0, 4}) {
        // An unknown type leaves the caller's string alone. The preset word tells this apart from
        // being set to a blank or emptied.
        std::string text = "unchanged";
        Get_Type_Dependent_Voltage(type, 3, text);
        EXPECT_EQ(text, "unchanged");
    }
    const auto wind = voltageClassEntries(2);
    // The blank entry for class 0 plus ten classes, so index and class number agree.
    ASSERT_EQ(wind.size(), 11u);
    EXPECT_EQ(wind[0].label, " ");
    EXPECT_EQ(wind[7].value, 7);
    EXPECT_EQ(wind[7].label, "007_96V");
    // For a type without voltages of its own the entry shows just the three-digit class number.
    EXPECT_EQ(voltageClassEntries(0)[3].label, "003");
}
