// Protection parameters: period counts, the write frames with extension byte and gradient
// count, the read decoders, ranges and presets, and the older protection page.
#include "burnix/consoles/mero_protection.h"

#include "frame_builder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace bz::con;

namespace {

// What a device answers to 0x29 and 0x2B after it took `frames` (MERO layout).
struct StoredByDevice {
    // The order matters for the braces in `store`: first the answer to 0x29, then the one to 0x2B.
    std::vector<uint8_t> limits, extra;
};
// Each command fills its own slice of the two answers, so the order of the frames does not matter,
// and a frame that is left out leaves zeros. This lets a test encode, store and decode without a
// device.
StoredByDevice store(const std::vector<ParameterFrame> &frames) {
    std::array<uint8_t, 30> b{}; // bytes 6..28 of 0x29 in device order
    std::array<uint8_t, 8> x{};  // bytes 6..13 of 0x2B
    for (const auto &f : frames) {
        const auto &p = f.bytes;
        switch (f.command) {
        case 0x25:
            std::copy(p.begin(), p.begin() + 4, b.begin());
            b[4] = p[4], b[5] = p[5];
            break;
        case 0x26:
            std::copy(p.begin(), p.end(), b.begin() + 6);
            break;
        case 0x27:
            std::copy(p.begin(), p.end(), b.begin() + 12);
            break;
        case 0x28:
            b[18] = p[0], b[19] = p[1], b[20] = p[2], b[21] = p[3], b[22] = p[4];
            // The extension byte is written together with the limits but read back in the other
            // answer, at data byte 6. Reading the limits therefore depends on both answers.
            x[6] = p[5];
            break;
        case 0x2A:
            std::copy(p.begin(), p.begin() + 6, x.begin());
            break;
        case 0x2C:
            x[7] = p[0];
            break;
        }
    }
    // Of the 30 bytes in `b` the first 23 are sent, the length the limits decoder needs. The
    // answer codes are the request codes with the top bit set: 0x29 becomes 0xA9.
    return {testsupport::answerFrame(0xA9, std::vector<uint8_t>(b.begin(), b.begin() + 23)),
            testsupport::answerFrame(0xAB, std::vector<uint8_t>(x.begin(), x.end()))};
}

// The extra answer has to be decoded first, because it delivers the extension byte that
// `decodeMeroLimits` needs for the long times. Both decoders fill the same `v`. `EXPECT` is used
// because gtest's fatal `ASSERT` macros cannot stand in a function that returns a value.
ParameterValues decodeMero(const StoredByDevice &s, int t) {
    ParameterValues v{};
    uint8_t ext = 0;
    EXPECT_TRUE(decodeMeroLimitsExtra(s.extra.data(), s.extra.size(), v, ext));
    EXPECT_TRUE(decodeMeroLimits(s.limits.data(), s.limits.size(), t, ext, v));
    return v;
}

// The reference points into `e.frames`, so the encoding must outlive it. A missing command is
// recorded as a failure and an empty static frame is returned, which keeps the caller's reference
// valid while the test runs on.
const ParameterFrame &frameOf(const ParameterEncoding &e, uint8_t command) {
    for (const auto &f : e.frames)
        if (f.command == command)
            return f;
    static const ParameterFrame none;
    ADD_FAILURE() << "no frame " << int(command);
    return none;
}

} // namespace

TEST(PeriodCount, EncodesAndDecodesFrequencies) {
    EXPECT_EQ(periodFromFrequency(50.0), 0x4800);
    EXPECT_NEAR(frequencyFromPeriod(0x4800), 50.0, 1e-9);
    // A decoded frequency encodes to the same count again.
    for (uint16_t p : {uint16_t{15000}, uint16_t{17723}, uint16_t{18432}, uint16_t{21000}})
        EXPECT_EQ(periodFromFrequency(frequencyFromPeriod(p)), p) << p;
    // Zero, negative and non-finite frequencies have no count. For 10 Hz, a count inversely
    // proportional to frequency would be 18432 * 50 / 10 = 92160, more than 16 bits hold.
    for (double bad : {0.0, -50.0, double(NAN), double(INFINITY), 10.0})
        EXPECT_FALSE(periodFromFrequency(bad)) << bad;
    // A zero count reads as 0.0 instead of causing a division by zero, and 0.0 is in turn refused
    // when encoding.
    EXPECT_EQ(frequencyFromPeriod(0), 0.0);
}

TEST(MeroParameters, LongTimeTravelsInTheExtensionByteAndBack) {
    ParameterValues v = vdePreset(false, {});
    // 60000 in units of 20 is 3000 = 0x0BB8, too long for one byte. The low byte 0xB8 goes out in
    // frame 0x27 and the upper bits 0x0B in the extension byte of frame 0x28.
    ASSERT_EQ(v[TUMAX1], 60000);
    const ParameterEncoding e = encodeMeroParameters(v, 20);
    ASSERT_TRUE(e.ok()) << e.problem;
    ASSERT_EQ(e.frames.size(), 5u);
    EXPECT_EQ(e.frames[0].command, 0x25);
    EXPECT_EQ(e.frames[4].command, 0x2A);
    EXPECT_EQ(frameOf(e, 0x27).bytes[1], 0xB8); // 3000 units, low byte
    EXPECT_EQ(frameOf(e, 0x28).bytes[5], 0x0B); // slot 0, bits 8..13
    // Voltages are sent as their distance from 46, so one byte reaches up to 301. The last two
    // bytes are a period count, high byte first: 0x45E7 = 17895.
    EXPECT_EQ(frameOf(e, 0x25).bytes,
              (std::array<uint8_t, 6>{264 - 46, 290 - 46, 150 - 46, 184 - 46, 0x45, 0xE7}));
    const ParameterValues back = decodeMero(store(e.frames), 20);
    EXPECT_EQ(back[TUMAX1], 60000);
    // Everything else comes back to within the step the device stores it in.
    auto step = [](int i) {
        // These range tests rely on the parameter indices from the first to the last name being
        // contiguous and in this order. The step of 20 for the frequency times holds because the
        // test encodes with unit 20.
        if (i >= TUMAX2 && i <= TUMIN2)
            return 20.0;
        if (i >= TFMAX2 && i <= TFMIN2)
            return 20.0;
        if (i == TWIDERU || i == TWIDERF)
            return 4.0;
        if (i == TUD || i == TFGRAD)
            return i == TUD ? 20.0 : 30.0;
        return parameterDef(false, i).isDouble ? 0.01 : 1.0;
    };
    for (int i = 0; i < kMeroParameterCount; ++i) {
        if (parameterDef(false, i).isDouble) {
            EXPECT_NEAR(back[i], v[i], 0.005) << parameterName(false, i);
            continue;
        }
        // Times are cut to whole units, never rounded up, so a value may come back smaller by less
        // than one step. A time of 150 in units of 20 would be stored as 7 and read as 140.
        EXPECT_LE(back[i], v[i]) << parameterName(false, i);
        EXPECT_GT(back[i], v[i] - step(i)) << parameterName(false, i);
    }
    // What was read is written with the same bytes again.
    const ParameterEncoding again = encodeMeroParameters(back, 20);
    ASSERT_TRUE(again.ok());
    for (size_t k = 0; k < 4; ++k) // the gradient count of FGRAD >= 5 is fixed anyway
        EXPECT_EQ(again.frames[k].bytes, e.frames[k].bytes) << k;
}

TEST(MeroParameters, EachSlotOfTheExtensionByte) {
    struct Case {
        int index;
        double value;
        int t;
        uint8_t ext;
    };
    // The top two bits name the slot, the lower six hold bits 8 to 13 of the count. TUMIN1: 6000 /
    // 20 = 300 = 0x12C, slot 1, so 0x40 + 0x01 = 0x41. TFMIN1: 160000 / 20 = 8000 = 0x1F40, slot
    // 3, so 0xC0 + 0x1F = 0xDF. 7650 / 30 = 255 still fits one byte and leaves the extension at 0.
    const Case cases[] = {{TUMAX1, 60000, 20, 0x0B},
                          {TUMIN1, 6000, 20, 0x41},
                          {TFMAX1, 9000, 30, 0x81},
                          {TFMIN1, 160000, 20, 0xDF},
                          {TFMIN1, 7650, 30, 0x00}};
    for (const Case &c : cases) {
        ParameterValues v = bdewPreset(false, {});
        v[c.index] = c.value;
        const ParameterEncoding e = encodeMeroParameters(v, c.t);
        ASSERT_TRUE(e.ok()) << e.problem;
        EXPECT_EQ(frameOf(e, 0x28).bytes[5], c.ext) << parameterName(false, c.index);
        const ParameterValues back = decodeMero(store(e.frames), c.t);
        // Exact equality is possible because the values are whole multiples of their unit, so
        // nothing is cut off.
        EXPECT_EQ(back[c.index], c.value) << parameterName(false, c.index);
    }
}

TEST(MeroParameters, TwoLongTimesAreRefusedInsteadOfLosingOne) {
    ParameterValues v = bdewPreset(false, {});
    v[TUMAX1] = 60000; // 3000 units
    v[TUMIN1] = 6000;  // 300 units
    // There is one extension byte, and it can name one slot. A second count above 255 would lose
    // its upper bits, so two long times cannot be sent together.
    EXPECT_EQ(longTimesOverByte(v, 20), 2);
    const ParameterEncoding e = encodeMeroParameters(v, 20);
    EXPECT_FALSE(e.ok());
    // No frames at all are handed out on refusal, so a caller cannot send part of a parameter set.
    EXPECT_TRUE(e.frames.empty());
    EXPECT_EQ(e.problemTitle, "QPX_Burnix");
    EXPECT_EQ(e.problem, "Nicht möglich!");
    // The check divides the frequency times by the encoder's unit: 480 is one byte in 30s
    // but not... in 20s it is 24 units, and 6000 is 300 units in 20s but 200 in 30s.
    ParameterValues f = bdewPreset(false, {});
    // Both times are 300 units of 20, above one byte, but 200 units of 30, which fit. The same
    // values are thus refused or accepted depending on the unit passed in.
    f[TFMAX1] = 6000;
    f[TFMIN1] = 6000;
    EXPECT_EQ(longTimesOverByte(f, 20), 2);
    EXPECT_EQ(longTimesOverByte(f, 30), 0);
    EXPECT_TRUE(encodeMeroParameters(f, 30).ok());
    EXPECT_FALSE(encodeMeroParameters(f, 20).ok());
}

TEST(MeroParameters, GradientCount) {
    // `tfgradSent` is the gradient time after the encoder has raised it. It can differ from the
    // time asked for, and the encoder reports it in `e.tfgrad`.
    struct Case {
        double fgrad;
        double tfgrad;
        bool ok;
        uint16_t count;
        double tfgradSent;
    };
    const Case cases[] = {
        {5.0, 900, true, 0xFFFF, 900},                            // from 5.0 the gradient is off
        {7.5, 120, true, 0xFFFF, 120}, {2.0, 120, true, 88, 120}, // 2.0 * 369 * 120 / 1000 = 88.56
        {2.0, 30, true, 44, 60}, // 22 is below 43: TFGRAD goes up by 30
        {0.5, 0, true, 44, 240},       {0.0, 120, false, 0, 0}, // never reaches 43: refused
        {-1.0, 120, false, 0, 0},      {NAN, 120, false, 0, 0},
        {0.01, 120, false, 0, 0}, // would need TFGRAD beyond its byte
    };
    for (const Case &c : cases) {
        ParameterValues v = bdewPreset(false, {});
        v[FGRAD] = c.fgrad;
        v[TFGRAD] = c.tfgrad;
        const ParameterEncoding e = encodeMeroParameters(v, 20);
        EXPECT_EQ(e.ok(), c.ok) << c.fgrad << " " << e.problem;
        if (!c.ok) {
            EXPECT_TRUE(e.frames.empty());
            EXPECT_FALSE(e.problem.empty());
            continue;
        }
        const auto &b = frameOf(e, 0x2A).bytes;
        // The count lies in bytes 3 and 4, high byte first, and byte 5 carries the time in units
        // of 30. That time is sent even when the count is 0xFFFF: 900 goes out as 30.
        EXPECT_EQ((b[3] << 8) | b[4], c.count) << c.fgrad;
        EXPECT_EQ(e.tfgrad, c.tfgradSent) << c.fgrad;
        EXPECT_EQ(b[5], static_cast<uint8_t>(c.tfgradSent / 30)) << c.fgrad;
    }
}

TEST(MeroParameters, ValuesBeyondTheirBytesAreNamedAndNothingIsEncoded) {
    struct Case {
        int index;
        double value;
        const char *named;
    };
    // UMAX2 would need 400 - 46 = 354 and TUMAX2 6000 / 20 = 300, both above 255. The extension
    // slots serve TUMAX1, TUMIN1, TFMAX1 and TFMIN1, so TUMAX2 has no way round the limit.
    const Case cases[] = {{UMAX2, 400, "UMAX2 = 400"},
                          {TUMAX2, 6000, "TUMAX2 = 6000"},
                          {UDMAX, 299, "UDMAX = 299"},
                          {FMAX1, NAN, "FMAX1 = nan"},
                          {TWIDERU, -4, "TWIDERU = -4"}};
    for (const Case &c : cases) {
        ParameterValues v = bdewPreset(false, {});
        v[c.index] = c.value;
        const ParameterEncoding e = encodeMeroParameters(v, 20);
        EXPECT_FALSE(e.ok()) << c.named;
        EXPECT_NE(e.problem.find(c.named), std::string::npos) << e.problem;
    }
    // Voltages below 46 go out as 46.
    ParameterValues v = bdewPreset(false, {});
    // Without the lower stop, 30 - 46 = -16 would wrap to 240 in the byte and be read back as 286.
    v[UMIN2] = 30;
    const ParameterEncoding e = encodeMeroParameters(v, 20);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(frameOf(e, 0x25).bytes[3], 0);
}

TEST(MeroParameters, ReadingAppliesTheExtensionOnlyToItsSlot) {
    std::vector<uint8_t> limits(23, 0);
    limits[13] = 0x10; // TUMAX1 low byte (byte 19)
    limits[14] = 0x20; // TUMIN1 low byte (byte 20)
    const auto a = testsupport::answerFrame(0xA9, limits);
    struct Case {
        uint8_t ext;
        double tumax1, tumin1;
    };
    // Extension 0x02 names slot 0 and gives TUMAX1 0x210 = 528 units, which is 10560. With 0x42
    // the same upper bits go to TUMIN1: 0x220 = 544 units, 10880. 0x40 names slot 1 with no upper
    // bits, so both stay single-byte values.
    for (const Case c :
         {Case{0x00, 0x10 * 20, 0x20 * 20}, Case{0x02, (0x200 + 0x10) * 20, 0x20 * 20},
          Case{0x42, 0x10 * 20, (0x200 + 0x20) * 20}, Case{0x40, 0x10 * 20, 0x20 * 20}}) {
        ParameterValues v{};
        ASSERT_TRUE(decodeMeroLimits(a.data(), a.size(), 20, c.ext, v));
        EXPECT_EQ(v[TUMAX1], c.tumax1) << int(c.ext);
        EXPECT_EQ(v[TUMIN1], c.tumin1) << int(c.ext);
    }
    // Short answers are rejected and leave the values alone.
    ParameterValues v{};
    // A marker value that both rejected answers must leave untouched.
    v[UMAX2] = 264;
    EXPECT_FALSE(decodeMeroLimits(a.data(), a.size() - 1, 20, 0, v));
    uint8_t ext = 0;
    // Seven data bytes are enough for the MERO decoder; the eighth that `store` adds is read for
    // ZILO. Here the count is 0 * 256 + 10, the time 4 * 30 = 120 and the extension byte 7.
    const auto x = testsupport::answerFrame(0xAB, {1, 2, 3, 0, 10, 4, 7});
    EXPECT_FALSE(decodeMeroLimitsExtra(x.data(), x.size() - 1, v, ext));
    EXPECT_EQ(v[UMAX2], 264);
    // A gradient count without a gradient time cannot be turned back: it reads as 0, which
    // the writer refuses until the user corrects it.
    ASSERT_TRUE(decodeMeroLimitsExtra(x.data(), x.size(), v, ext));
    EXPECT_EQ(ext, 7);
    EXPECT_EQ(v[TFGRAD], 120);
    // Reverses the writer's formula: 369 * 120 / 1000 = 44.28, and 10 / 44.28 is about 0.226.
    EXPECT_NEAR(v[FGRAD], 10 / (369.0 * 120 / 1000.0), 1e-9);
}

TEST(ZiloParameters, FramesAndTheThirtyUnitCorrections) {
    ParameterValues v = vdePreset(true, {});
    v[TUMAX1] = 100;
    // ZILO stores frequency times in units of 30 whatever the firmware, so round values are cut:
    // 1000 becomes 33 units, which read back as 990.
    v[TFMAX2] = 1000; // 33 units
    v[TFMAX1] = 100;  // 3 units
    v[TFMIN1] = 100;
    v[TFMIN2] = 4000; // 133 units
    v[TUAVG] = 8.0;
    const ParameterEncoding e = encodeZiloParameters(v);
    ASSERT_TRUE(e.ok()) << e.problem;
    ASSERT_EQ(e.frames.size(), 5u);
    EXPECT_EQ(frameOf(e, 0x27).bytes[4], 33);
    EXPECT_EQ(frameOf(e, 0x28).bytes[5], 0); // no extension byte
    // The average time has a frame of its own here: 8.0 goes out as 10 and must read back as 8.0.
    EXPECT_EQ(frameOf(e, 0x2C).bytes[0], 10);

    const StoredByDevice s = store(e.frames);
    ParameterValues back{};
    ASSERT_TRUE(decodeZiloLimits(s.limits.data(), s.limits.size(), back));
    ASSERT_TRUE(decodeZiloLimitsExtra(s.extra.data(), s.extra.size(), back));
    EXPECT_EQ(back[TFMAX2], 990);
    // The correction is a separate step after decoding. Without it the user would see 990, 90 and
    // 3990 instead of the entered 1000, 100 and 4000.
    correctZiloTimes(back);
    EXPECT_EQ(back[TFMAX2], 1000);
    EXPECT_EQ(back[TFMAX1], 100);
    EXPECT_EQ(back[TFMIN1], 100);
    EXPECT_EQ(back[TFMIN2], 4000);
    EXPECT_NEAR(back[TUAVG], 8.0, 1e-9);
    // ZILO has no extension byte: a long time beyond one byte is refused.
    v[TUMAX1] = 6000;
    EXPECT_FALSE(encodeZiloParameters(v).ok());
}

TEST(ParameterFields, RangesPresetsAndTheValuesFieldsTake) {
    struct Case {
        int index;
        bool released;
        double lo, hi;
        bool dimmed;
    };
    // Releasing a field widens its range or lifts its dimming. The widest limits follow from the
    // stored bytes: 301 is 46 + 255 and 5100 is 255 * 20, while 160000 is 8000 units of 20 and
    // needs the extension byte.
    const Case cases[] = {
        {UMAX1, false, 230, 290, false},    {UMAX1, true, 46, 290, false},
        {FMIN1, false, 47.5, 50.0, false},  {FMIN1, true, 40.0, 80.0, false},
        {TUMIN1, false, 1500, 2400, false}, {TUMIN1, true, 80, 160000, false},
        {UMAX2, false, 46, 301, true},      {UMAX2, true, 46, 301, false},
        {TUMIN2, false, 0, 5100, false},    {FGRAD, false, 0, 5.0, true},
    };
    for (const Case &c : cases) {
        const FieldLimits l = fieldLimits(false, c.index, c.released, 20);
        EXPECT_EQ(l.lo, c.lo) << parameterName(false, c.index);
        EXPECT_EQ(l.hi, c.hi) << parameterName(false, c.index);
        EXPECT_EQ(l.dimmed, c.dimmed) << parameterName(false, c.index);
    }
    // ZILO's long times stop where one byte ends.
    EXPECT_EQ(fieldLimits(true, TUMAX1, true, 30).hi, 5100);

    const FieldLimits l = fieldLimits(false, TUMAX1, false, 20);
    // A number beyond the limits is pulled to the nearest one, here 100, and a fraction is rounded
    // to a whole number. NaN and infinity give no value at all, so infinity is not treated as a
    // very large entry.
    EXPECT_EQ(fieldValue(false, TUMAX1, 60000, l), 100);
    EXPECT_EQ(fieldValue(false, TUMAX1, 55.4, l), 55);
    EXPECT_FALSE(fieldValue(false, TUMAX1, NAN, l));
    EXPECT_FALSE(fieldValue(false, TUMAX1, INFINITY, l));

    const ParameterValues vde = vdePreset(false, {}), bdew = bdewPreset(false, {});
    EXPECT_EQ(vde[UMIN1], 150);
    EXPECT_EQ(bdew[UMIN2], 69);
    EXPECT_EQ(bdew[TFGRAD], 120);
    ParameterValues zilo{};
    // The second argument of the presets supplies the values that a preset leaves alone.
    zilo[TUAVG] = 7.2;
    EXPECT_EQ(vdePreset(true, zilo)[TUAVG], 7.2); // no preset for the average time
}

TEST(ParameterFields, FirmwareDecidesUnitAndOffers) {
    struct Case {
        int firmware;
        bool zilo;
        int unit;
        bool adjustable;
        int lo, hi;
        const char *list;
    };
    // The rows sit on both sides of the borders: 70 to 89 is adjustable, list B starts at 70, and
    // the MERO unit is 20 from 80 on. The ZILO row keeps unit 30 at firmware 85, while its offer
    // depends on the firmware number alone.
    const Case cases[] = {{69, false, 30, false, 0, 10, kStandardsListA},
                          {70, false, 30, true, 10, 11, kStandardsListB},
                          {80, false, 20, true, 10, 11, kStandardsListB},
                          {89, false, 20, true, 10, 11, kStandardsListB},
                          {90, false, 20, false, 0, 10, kStandardsListB},
                          {85, true, 30, true, 10, 11, kStandardsListB}};
    for (const Case &c : cases) {
        EXPECT_EQ(frequencyTimeUnit(c.firmware, c.zilo), c.unit) << c.firmware;
        const FirmwareOffer o = firmwareOffer(c.firmware);
        EXPECT_EQ(o.adjustable, c.adjustable) << c.firmware;
        EXPECT_EQ(o.variantLo, c.lo);
        EXPECT_EQ(o.variantHi, c.hi);
        EXPECT_STREQ(o.standards, c.list);
    }
}

TEST(OlderProtectionPage, SnapsAndBytes) {
    // Not a snap to the nearest value: 51.4 is far closer to 51.5 and still becomes 50.2. The
    // upper value is reached from 51.5 on.
    EXPECT_EQ(correct_fmax(51.4), 50.2);
    EXPECT_EQ(correct_fmax(51.5), 51.5);
    EXPECT_EQ(correct_fmax(60.0), 51.5);
    // 145 lies exactly halfway between 100 and 190 and goes down.
    EXPECT_EQ(correct_React(145), 100);
    EXPECT_EQ(correct_React(146), 190);
    // The first byte is half the distance from 100, cut: (253 - 100) / 2 = 76. The second is 1 for
    // the upper frequency, and the third is the snapped reaction time minus 100, so 190 gives 90
    // and 120 gives 0.
    EXPECT_EQ(olderProtectionBytes(100, 51.5, 190), (std::array<uint8_t, 6>{0, 1, 90, 0, 0, 0}));
    EXPECT_EQ(olderProtectionBytes(253, 50.0, 120), (std::array<uint8_t, 6>{76, 0, 0, 0, 0, 0}));
}
