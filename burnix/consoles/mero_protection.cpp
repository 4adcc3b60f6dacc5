/*
 * Translates the adjustable grid parameters between field values and the bytes of the device
 * frames, and supplies their presets and permitted ranges for two device families, chosen by the
 * zilo flag. The encoders first check every value against what its bytes can hold, then build four
 * common frames and one that is specific to the family. The decoders reverse this from the
 * answers; for the mero family decodeMeroLimitsExtra has to run first, since it delivers the
 * extension byte for decodeMeroLimits. No state is kept here: values, time unit and extension byte
 * pass through the arguments.
 */
#include "mero_protection.h"

#include "console_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bz::con {

namespace {

// A frequency travels as a period count, clock / (Hz * factor). For 50 Hz that is 4000000 / (50 *
// 4.3402777777), or 18432.
constexpr double kPeriodClock = 4000000.0;
constexpr double kPeriodFactor = 4.3402777777;
// Voltages are sent as one byte above this offset: 230 becomes 184, and the byte spans 46 to 301.
constexpr int kVoltageOffset = 46;
constexpr int kDcVoltageOffset = 300;
constexpr int kVoltageTimeUnit = 20;
constexpr int kRecoveryTimeUnit = 4;
constexpr int kGradientTimeUnit = 30;
constexpr int kMinGradientCount = 43;
constexpr double kGradientOff = 5.0;
constexpr uint16_t kGradientOffCount = 0xFFFF;
constexpr int kExtensionBits = 0x3F; // bits 8..13 of a long time
constexpr double kAverageTimeStep = 0.8;
// Truncation that a decoded value survives: K / (K / P) may land a hair below P.
constexpr double kTruncSlack = 1e-6;

// Rows are addressed by parameter index, so their order must match the index constants and
// kRanges. Each key ends in '=', which parameterName cuts off.
const ParamDef kMero[kMeroParameterCount] = {
    {"UMAX2=", false, 264, 290},    {"UMAX1=", false, 290, 276},   {"UMIN1=", false, 150, 184},
    {"UMIN2=", false, 184, 69},     {"FMAX2=", true, 51.5, 55.0},  {"FMAX1=", true, 52.0, 51.5},
    {"FMIN1=", true, 46.0, 47.5},   {"FMIN2=", true, 47.5, 45.0},  {"TUMAX2=", false, 100, 100},
    {"TUMAX1=", false, 60000, 100}, {"TUMIN1=", false, 500, 1500}, {"TUMIN2=", false, 100, 300},
    {"TFMAX2=", false, 90, 100},    {"TFMAX1=", false, 480, 100},  {"TFMIN1=", false, 480, 100},
    {"TFMIN2=", false, 90, 100},    {"TWIDERU=", false, 60, 60},   {"TWIDERF=", false, 60, 60},
    {"UMIT=", false, 253, 253},     {"UDMAX=", false, 460, 460},   {"UDMIN=", false, 320, 320},
    {"TUD=", false, 100, 100},      {"FGRAD=", true, 5.0, 5.0},    {"TFGRAD=", false, 900, 120},
};
const ParamDef kTuavgDef{"TUAVG=", true, 0, 0};

// In the restricted state locked is tested before freeR. Where a free flag applies, or the row is
// locked, the numbers beside it are not used.
struct RangeRow {
    bool locked;     // restricted: dimmed
    bool freeR;      // restricted: the device's limits
    double rlo, rhi; // restricted range
    bool freeX;      // released: the device's limits
    double xlo, xhi; // released range
};

const RangeRow kRanges[kMeroParameterCount] = {
    {true, false, 0, 0, true, 0, 0},               // UMAX2
    {false, false, 230, 290, false, 46, 290},      // UMAX1
    {false, false, 46, 230, false, 46, 290},       // UMIN1
    {false, false, 46, 230, false, 46, 290},       // UMIN2
    {true, false, 0, 0, true, 0, 0},               // FMAX2
    {false, false, 50.0, 52.0, false, 40.0, 80.0}, // FMAX1
    {false, false, 47.5, 50.0, false, 40.0, 80.0}, // FMIN1
    {true, false, 0, 0, true, 0, 0},               // FMIN2
    {true, false, 0, 0, true, 0, 0},               // TUMAX2
    {false, false, 40, 100, false, 80, 160000},    // TUMAX1
    {false, false, 1500, 2400, false, 80, 160000}, // TUMIN1
    {false, true, 0, 0, true, 0, 0},               // TUMIN2
    {true, false, 0, 0, true, 0, 0},               // TFMAX2
    {false, false, 30, 100, false, 30, 160000},    // TFMAX1
    {false, false, 30, 100, false, 30, 160000},    // TFMIN1
    {true, false, 0, 0, true, 0, 0},               // TFMIN2
    {false, true, 0, 0, true, 0, 0},               // TWIDERU
    {false, true, 0, 0, true, 0, 0},               // TWIDERF
    {true, false, 0, 0, true, 0, 0},               // UMIT
    {true, false, 0, 0, true, 0, 0},               // UDMAX
    {true, false, 0, 0, true, 0, 0},               // UDMIN
    {true, false, 0, 0, true, 0, 0},               // TUD
    {true, false, 0, 0, true, 0, 0},               // FGRAD
    {true, false, 0, 0, true, 0, 0},               // TFGRAD
};

// What the device can store in a field (its frame bytes).
FieldLimits deviceLimits(bool zilo, int i, int t) {
    const double byteMax = 255.0;
    switch (i) {
    case UMAX2:
    case UMAX1:
    case UMIN1:
    case UMIN2:
    case UMIT:
        return {kVoltageOffset, kVoltageOffset + byteMax, false};
    case FMAX2:
    case FMAX1:
    case FMIN1:
    case FMIN2:
        return {40.0, 80.0, false};
    case TUMAX2:
    case TUMIN2:
        return {0, byteMax * kVoltageTimeUnit, false};
    case TUMAX1:
    case TUMIN1:
        // In the mero family a long time has 14 bits, the frame byte plus six extension bits: 63 *
        // 256 + 255 = 16383 units, or 327660. A zilo time has just the byte and ends at 255 * 20 =
        // 5100.
        return {0, (zilo ? byteMax : 16383.0) * kVoltageTimeUnit, false};
    case TFMAX2:
    case TFMIN2:
        return {0, byteMax * t, false};
    case TFMAX1:
    case TFMIN1:
        return {0, (zilo ? byteMax : 16383.0) * t, false};
    case TWIDERU:
    case TWIDERF:
        return {0, byteMax * kRecoveryTimeUnit, false};
    default:
        break;
    }
    if (zilo) // TUAVG
        return {0, std::floor(byteMax * kAverageTimeStep * 100.0) / 100.0, false};
    switch (i) {
    case UDMAX:
    case UDMIN:
        return {kDcVoltageOffset, kDcVoltageOffset + byteMax, false};
    case TUD:
        return {0, byteMax * kVoltageTimeUnit, false};
    case FGRAD:
        // The upper bound is itself the value that switches the gradient off.
        return {0.0, kGradientOff, false};
    default: // TFGRAD
        return {0, byteMax * kGradientTimeUnit, false};
    }
}

int whole(double v) {
    return static_cast<int>(std::lround(v));
}

std::string number(double v, bool isDouble) {
    char b[64];
    if (isDouble)
        std::snprintf(b, sizeof b, "%0.02f", v);
    else
        std::snprintf(b, sizeof b, "%d", whole(v));
    return b;
}

// Checks that every parameter lies where its frame bytes can carry it.
std::string fitProblem(bool zilo, const ParameterValues &v, int t) {
    const int n = parameterCount(zilo);
    for (int i = 0; i < n; ++i) {
        const FieldLimits d = deviceLimits(zilo, i, t);
        const double x = v[static_cast<size_t>(i)];
        const bool voltage = i == UMAX2 || i == UMAX1 || i == UMIN1 || i == UMIN2 || i == UMIT;
        const double lo = voltage ? 0.0 : d.lo;    // voltages below 46 are sent as 46
        const bool gradient = !zilo && i == FGRAD; // from 5.0 on the gradient is off
        if (!std::isfinite(x) || x < lo || (x > d.hi && !gradient)) {
            const ParamDef &p = parameterDef(zilo, i);
            return parameterName(zilo, i) + " = " + number(x, p.isDouble) +
                   " kann nicht übertragen werden (erlaubt " + number(d.lo, p.isDouble) + " bis " +
                   number(d.hi, p.isDouble) + ").\nEs wurde nichts gesendet.";
        }
    }
    return {};
}

// Values below the offset are raised to byte 0, so 30 is sent as 0 and reads back as 46.
uint8_t voltageByte(double v) {
    return lowByte(std::max(whole(v) - kVoltageOffset, 0));
}

// The high byte goes first: 50 Hz gives 18432, sent as 0x48 0x00. The range 40 to 80 checked
// beforehand yields counts from 23040 down to 11520, so the fallback to 0 is not reached for
// checked values.
void putPeriod(std::array<uint8_t, 6> &b, size_t at, double hz) {
    const uint16_t p = periodFromFrequency(hz).value_or(0);
    b[at] = highByte(p);
    b[at + 1] = lowByte(p);
}

// The payload starts zeroed, so bytes that an encoder does not fill are sent as 0.
ParameterFrame frame(uint8_t command) {
    return ParameterFrame{command, {}};
}

// Frames 0x25 to 0x28, which both families send alike (`t`: time unit of the frequency
// times, `extension`: last byte of 0x28).
std::vector<ParameterFrame> commonFrames(const ParameterValues &v, int t, uint8_t extension) {
    ParameterFrame f1 = frame(0x25);
    for (size_t i = 0; i < 4; ++i)
        f1.bytes[i] = voltageByte(v[i]);
    putPeriod(f1.bytes, 4, v[FMAX2]);
    ParameterFrame f2 = frame(0x26);
    putPeriod(f2.bytes, 0, v[FMAX1]);
    putPeriod(f2.bytes, 2, v[FMIN1]);
    putPeriod(f2.bytes, 4, v[FMIN2]);
    ParameterFrame f3 = frame(0x27);
    for (size_t i = 0; i < 4; ++i)
        f3.bytes[i] = lowByte(whole(v[TUMAX2 + i]) / kVoltageTimeUnit);
    f3.bytes[4] = lowByte(whole(v[TFMAX2]) / t);
    f3.bytes[5] = lowByte(whole(v[TFMAX1]) / t);
    ParameterFrame f4 = frame(0x28);
    f4.bytes[0] = lowByte(whole(v[TFMIN1]) / t);
    f4.bytes[1] = lowByte(whole(v[TFMIN2]) / t);
    f4.bytes[2] = lowByte(whole(v[TWIDERU]) / kRecoveryTimeUnit);
    f4.bytes[3] = lowByte(whole(v[TWIDERF]) / kRecoveryTimeUnit);
    f4.bytes[4] = voltageByte(v[UMIT]);
    f4.bytes[5] = extension;
    return {f1, f2, f3, f4};
}

// The caller must have checked the length. The frequency times at bytes 22 to 25 are left out
// because their unit depends on family and firmware.
void decodeCommonLimits(const uint8_t *f, ParameterValues &v) {
    for (size_t i = 0; i < 4; ++i)
        v[i] = f[6 + i] + kVoltageOffset;
    for (size_t i = 0; i < 4; ++i)
        v[FMAX2 + i] = frequencyFromPeriod(static_cast<uint16_t>(word16(f, 10 + 2 * i)));
    for (size_t i = 0; i < 4; ++i)
        v[TUMAX2 + i] = f[18 + i] * kVoltageTimeUnit;
    v[TWIDERU] = f[26] * kRecoveryTimeUnit;
    v[TWIDERF] = f[27] * kRecoveryTimeUnit;
    v[UMIT] = f[28] + kVoltageOffset;
}

} // namespace

const char *const kStandardsListA =
    "0    :  VDE0126-1-1/A1\n1    :  IEC62116-2008\n3    :  VDE0126-1-1 mod.\n4    :  ÖNORM "
    "E8001-4-712\n5    :  EN 50438:2007\n10  :  VDE-AR-N 4105";
const char *const kStandardsListB =
    "10  :  VDE-AR-N 4105\n\n11  :  BDEW Richtlinie MS\n         oder flexibel";

int parameterCount(bool zilo) {
    return zilo ? kZiloParameterCount : kMeroParameterCount;
}

// Indices outside the table are clamped to the first or last row, so a reference to an existing
// entry comes back in every case.
const ParamDef &parameterDef(bool zilo, int index) {
    if (zilo && index == TUAVG)
        return kTuavgDef;
    return kMero[std::clamp(index, 0, kMeroParameterCount - 1)];
}

std::string parameterName(bool zilo, int index) {
    std::string k = parameterDef(zilo, index).key;
    return k.substr(0, k.size() - 1);
}

// Copying the current values first preserves all slots that the loop does not reach, TUAVG among
// them.
ParameterValues vdePreset(bool zilo, const ParameterValues &current) {
    ParameterValues v = current;
    const int n = zilo ? TUAVG : kMeroParameterCount; // TUAVG has no preset
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = kMero[i].vde;
    return v;
}

ParameterValues bdewPreset(bool zilo, const ParameterValues &current) {
    ParameterValues v = current;
    const int n = zilo ? TUAVG : kMeroParameterCount;
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = kMero[i].bdew;
    return v;
}

// The %g format switches to exponents beyond six significant digits; the largest bound here, 16383
// * 30 = 491490, still prints in full.
std::string limitsText(const FieldLimits &limits, bool isDouble) {
    if (limits.dimmed)
        return "gesperrt";
    char b[96];
    if (isDouble)
        std::snprintf(b, sizeof b, "%.2f … %.2f", limits.lo, limits.hi);
    else
        std::snprintf(b, sizeof b, "%g … %g", limits.lo, limits.hi);
    return b;
}

// Cuts the table range down to what the device can store, so a permitted entry can also be sent.
// The released TUMAX1 range of 80 to 160000 stays whole for mero but ends at 5100 for zilo. A
// locked field still gets the device bounds, together with the dimmed flag.
FieldLimits fieldLimits(bool zilo, int index, bool released, int timeUnit) {
    const FieldLimits d = deviceLimits(zilo, index, timeUnit);
    if (zilo && index == TUAVG)
        return d;
    const RangeRow &r = kRanges[std::clamp(index, 0, kMeroParameterCount - 1)];
    if (released) {
        if (r.freeX)
            return d;
        return {std::max(r.xlo, d.lo), std::min(r.xhi, d.hi), false};
    }
    if (r.locked)
        return {d.lo, d.hi, true};
    if (r.freeR)
        return d;
    return {std::max(r.rlo, d.lo), std::min(r.rhi, d.hi), false};
}

// Rounds before clamping, so the result cannot leave the limits through rounding. Only a
// non-finite input yields no value; one outside the range is moved to the nearest bound.
std::optional<double> fieldValue(bool zilo, int index, double value, const FieldLimits &limits) {
    if (!std::isfinite(value))
        return std::nullopt;
    if (!parameterDef(zilo, index).isDouble)
        value = std::round(value);
    return std::clamp(value, limits.lo, limits.hi);
}

// The unit decides which times survive a transfer: 100 is 5 units of 20 and returns as 100, but
// with a unit of 30 it becomes 3 and returns as 90. Encoding and decoding must therefore use the
// same unit.
int frequencyTimeUnit(int firmware, bool zilo) {
    return !zilo && firmware >= 80 ? 20 : 30;
}

// Gives no value when the count would not fit 16 bits or would fall below 1. At 1 Hz, for example,
// the count would be 921600.
std::optional<uint16_t> periodFromFrequency(double hz) {
    if (!std::isfinite(hz) || hz <= 0.0)
        return std::nullopt;
    const double p = kPeriodClock / (hz * kPeriodFactor);
    if (!(p < 65536.0) || p < 1.0)
        return std::nullopt;
    // The cap is needed because the slack can lift a count just under 65536 to that value, which
    // would wrap to 0 in the cast.
    return static_cast<uint16_t>(std::min(65535.0, std::trunc(p + kTruncSlack)));
}

// A count of 0 returns 0.0 instead of dividing by zero. Because counts are truncated, 51.5 Hz is
// sent as 17895 and comes back as about 51.5004.
double frequencyFromPeriod(uint16_t period) {
    if (period == 0)
        return 0.0;
    return kPeriodClock / (kPeriodFactor * period);
}

FirmwareOffer firmwareOffer(int firmware) {
    if (firmware < 70)
        return {false, 0, 10, kStandardsListA};
    if (firmware <= 89)
        return {true, 10, 11, kStandardsListB};
    return {false, 0, 10, kStandardsListB};
}

// Counts the long times whose unit count needs more than one byte: 5100 / 20 = 255 still fits,
// 5120 / 20 = 256 does not. The extension byte can serve only one of them.
int longTimesOverByte(const ParameterValues &v, int timeUnit) {
    const int q[4] = {whole(v[TUMAX1]) / kVoltageTimeUnit, whole(v[TUMIN1]) / kVoltageTimeUnit,
                      whole(v[TFMIN1]) / timeUnit, whole(v[TFMAX1]) / timeUnit};
    return static_cast<int>(
        std::count_if(std::begin(q), std::end(q), [](int x) { return x > 255; }));
}

// Works on a copy and returns either a problem text or the complete set of frames. The test for
// several long times comes first, because the extension byte below can describe just one.
ParameterEncoding encodeMeroParameters(const ParameterValues &in, int t) {
    ParameterEncoding out;
    ParameterValues v = in;
    if (longTimesOverByte(v, t) > 1) {
        out.problemTitle = "QPX_Burnix";
        out.problem = "Nicht möglich!";
        return out;
    }
    // Gradient count: FGRAD from 5.0 switches the gradient off; below it TFGRAD is raised in
    // 30 steps until the count reaches 43, as long as TFGRAD still fits its byte.
    uint16_t g = kGradientOffCount;
    if (!std::isfinite(v[FGRAD]) || v[FGRAD] <= 0.0) {
        out.problemTitle = "Stellen";
        out.problem = "FGRAD muss größer als 0 sein.\nEs wurde nichts gesendet.";
        return out;
    }
    if (v[FGRAD] < kGradientOff) {
        const double maxTfgrad = 255.0 * kGradientTimeUnit;
        auto count = [&] {
            return static_cast<long>(std::trunc(v[FGRAD] * 369.0 * whole(v[TFGRAD]) / 1000.0));
        };
        // For FGRAD 0.4 and TFGRAD 120 the count is 0.4 * 369 * 120 / 1000, cut to 17. TFGRAD then
        // rises to 300, where the count is 44. The loop may step once past 7650, and that
        // overshoot is how the next test recognises a gradient that is too small, such as 0.01.
        while (count() < kMinGradientCount && v[TFGRAD] <= maxTfgrad)
            v[TFGRAD] = whole(v[TFGRAD]) + kGradientTimeUnit;
        if (v[TFGRAD] > maxTfgrad || count() > 0xFFFF) {
            out.problemTitle = "Stellen";
            out.problem = "FGRAD = " + number(in[FGRAD], true) +
                          " ist zu klein: TFGRAD müsste über 7650 steigen.\nEs wurde nichts "
                          "gesendet.";
            return out;
        }
        g = static_cast<uint16_t>(count());
    }
    // Handed back so that the caller can show the raised TFGRAD in its field.
    out.tfgrad = v[TFGRAD];
    if (std::string p = fitProblem(false, v, t); !p.empty()) {
        out.problemTitle = "Stellen";
        out.problem = p;
        return out;
    }

    // Extension byte: slot and bits 8..13 of the one long time that needs more than a byte.
    const int longQ[4] = {whole(v[TUMAX1]) / kVoltageTimeUnit, whole(v[TUMIN1]) / kVoltageTimeUnit,
                          whole(v[TFMAX1]) / t, whole(v[TFMIN1]) / t};
    // Stays 0 if no long time exceeds a byte. With TUMIN1 = 6000 there are 300 units: slot 1 and
    // high bits 1 give 64 + 1 = 65, while frame 0x27 carries the low byte 44.
    uint8_t ext = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (longQ[slot] >> 8)
            ext = static_cast<uint8_t>(slot * 64 | ((longQ[slot] >> 8) & kExtensionBits));

    std::vector<ParameterFrame> frames = commonFrames(v, t, ext);
    ParameterFrame f5 = frame(0x2A);
    f5.bytes[0] = lowByte(whole(v[UDMAX]) - kDcVoltageOffset);
    f5.bytes[1] = lowByte(whole(v[UDMIN]) - kDcVoltageOffset);
    f5.bytes[2] = lowByte(whole(v[TUD]) / kVoltageTimeUnit);
    // The count is sent high byte first, as decodeMeroLimitsExtra expects it. 0xFFFF stands for a
    // gradient that is switched off.
    f5.bytes[3] = highByte(g);
    f5.bytes[4] = lowByte(g);
    f5.bytes[5] = lowByte(whole(v[TFGRAD]) / kGradientTimeUnit);
    frames.push_back(f5);
    out.frames = std::move(frames);
    return out;
}

// The frequency times use the fixed unit 30, just as decodeZiloLimits does, independent of the
// firmware.
ParameterEncoding encodeZiloParameters(const ParameterValues &v) {
    ParameterEncoding out;
    const int t = kGradientTimeUnit;
    if (std::string p = fitProblem(true, v, t); !p.empty()) {
        out.problemTitle = "Stellen";
        out.problem = p;
        return out;
    }
    std::vector<ParameterFrame> frames = commonFrames(v, t, 0); // no extension byte
    ParameterFrame f5 = frame(0x2C);
    // Without the slack 2.4 / 0.8 comes out slightly below 3 in floating point and would be cut to
    // 2.
    f5.bytes[0] = lowByte(static_cast<int>(std::trunc(v[TUAVG] / kAverageTimeStep + kTruncSlack)));
    frames.push_back(f5);
    out.frames = std::move(frames);
    return out;
}

// Leaves v and extension untouched if the answer is too short. The gradient is recovered by
// inverting the encoder's formula, so truncation shows: 0.4 sent with TFGRAD 300 has count 44 and
// reads back as about 0.397.
bool decodeMeroLimitsExtra(const uint8_t *f, size_t length, ParameterValues &v,
                           uint8_t &extension) {
    if (length < kMeroLimitsExtraLength)
        return false;
    v[UDMAX] = f[6] + kDcVoltageOffset;
    v[UDMIN] = f[7] + kDcVoltageOffset;
    v[TUD] = f[8] * kVoltageTimeUnit;
    v[TFGRAD] = f[11] * kGradientTimeUnit;
    const int g = word16(f, 9);
    if (g == kGradientOffCount)
        v[FGRAD] = kGradientOff; // the count that switches the gradient off reads as 5.0
    else if (f[11] == 0)
        v[FGRAD] = 0.0; // no gradient time: the count cannot be turned back into a gradient
    else
        v[FGRAD] = g / (369.0 * (f[11] * kGradientTimeUnit) / 1000.0);
    extension = f[12];
    return true;
}

// First decodes all times from their single bytes, then replaces the one named by the extension
// byte. If byte 19 is 184 and ext is 11, the slot is 0 and TUMAX1 becomes (11 * 256 + 184) * 20 =
// 60000.
bool decodeMeroLimits(const uint8_t *f, size_t length, int t, uint8_t ext, ParameterValues &v) {
    if (length < kLimitsLength)
        return false;
    decodeCommonLimits(f, v);
    for (size_t i = 0; i < 4; ++i)
        v[TFMAX2 + i] = f[22 + i] * t;
    const int high = ext & kExtensionBits;
    // High bits of zero mean that no time is extended, whatever the slot bits say; the single-byte
    // values then stand.
    if (high != 0) {
        switch (ext >> 6) {
        case 0:
            v[TUMAX1] = (high * 256 + f[19]) * kVoltageTimeUnit;
            break;
        case 1:
            v[TUMIN1] = (high * 256 + f[20]) * kVoltageTimeUnit;
            break;
        case 2:
            v[TFMAX1] = (high * 256 + f[23]) * t;
            break;
        default:
            v[TFMIN1] = (high * 256 + f[24]) * t;
            break;
        }
    }
    return true;
}

bool decodeZiloLimits(const uint8_t *f, size_t length, ParameterValues &v) {
    if (length < kLimitsLength)
        return false;
    decodeCommonLimits(f, v);
    for (size_t i = 0; i < 4; ++i)
        v[TFMAX2 + i] = f[22 + i] * kGradientTimeUnit;
    return true;
}

// Multiplies back by the 0.8 step used in encoding; on a short answer v stays as it was.
bool decodeZiloLimitsExtra(const uint8_t *f, size_t length, ParameterValues &v) {
    if (length < kZiloLimitsExtraLength)
        return false;
    v[TUAVG] = f[13] * kAverageTimeStep;
    return true;
}

// Undoes the truncation for particular round times: 1000 / 30 is cut to 33, which reads back as
// 990, and 4000 comes back as 3990. Only these exact results in these fields are replaced, so an
// intended 990 in TFMAX2 also shows as 1000.
void correctZiloTimes(ParameterValues &v) {
    if (whole(v[TFMAX2]) == 990)
        v[TFMAX2] = 1000;
    if (whole(v[TFMAX1]) == 90)
        v[TFMAX1] = 100;
    if (whole(v[TFMIN1]) == 90)
        v[TFMIN1] = 100;
    if (whole(v[TFMIN2]) == 3990)
        v[TFMIN2] = 4000;
}

double correct_fmax(double fmax) {
    return fmax < 51.5 ? 50.2 : 51.5;
}

// Picks the nearer of two steps, with the boundary between 145 and 146.
int correct_React(int reaction) {
    return reaction < 146 ? 100 : 190;
}

// The voltage is sent in steps of 2 from 100, so 253 becomes 76, which stands for 252; up to 100
// it is sent as 0. The second byte is a flag for the higher frequency limit, the third is 0 or 90,
// and the remaining three stay 0.
std::array<uint8_t, 6> olderProtectionBytes(int averageVoltage, double fmax, int reaction) {
    std::array<uint8_t, 6> b{};
    b[0] = averageVoltage <= 100 ? 0 : lowByte((averageVoltage - 100) / 2);
    b[1] = correct_fmax(fmax) == 51.5 ? 1 : 0;
    b[2] = lowByte(correct_React(reaction) - 100);
    return b;
}

} // namespace bz::con
