/*
 * Decodes a broadcast frame into 27 numbers and prepares them for display and checking. The index
 * under which decodeMeasurementFrame stores a value is the same k that measurementField,
 * defaultRangeTable and RANGE_CHECK use, so a change of order has to reach them all. Nothing is
 * remembered between calls; statusLamp gets the lamp's former state from its caller.
 */
#include "mero_measurement.h"

#include "common/curve.h"
#include "console_link.h"

#include <cmath>
#include <cstdio>

namespace bz::con {

namespace {

int bcd(uint8_t b) {
    return STUPID_FORMAT_TO_HEX(b);
}

} // namespace

int periodToCentiHertz(int period) {
    static const double xs[] = {15360, 18432, 23040, 23040};
    // The curve is in hundredths of a hertz: a period of 18432 gives 5000, which frequencyValue
    // turns into 50.0.
    static const double ys[] = {6000, 5000, 4000, 6000};
    return static_cast<int>(std::trunc(cmn::CURVE_IPOL_DOUBLE(period, xs, ys, 4)));
}

double frequencyValue(int period) {
    // These counts lie below the curve's first point, 15360, so they must be answered before the
    // lookup. 9499 and 10501 already go to the curve.
    if (period >= 9500 && period <= 10500)
        return 50.0;
    return periodToCentiHertz(period) / 100.0;
}

std::optional<MeasurementValues> decodeMeasurementFrame(const uint8_t *f, size_t length) {
    if (length != kMeasurementShort && length != kMeasurementLong)
        return std::nullopt;
    // A fitting length does not prove a whole frame: one must be found at the very start and fill
    // the buffer exactly.
    auto whole = frameAt(f, length, 0);
    if (!whole || whole->length != length)
        return std::nullopt;
    const uint8_t *d = f + 6;
    MeasurementValues v{};
    for (int i = 0; i <= 5; ++i)
        v[i] = d[i];
    for (int i = 6; i <= 8; ++i)
        v[i] = d[i] * 2;
    v[9] = d[9] + 20;
    // Value 10 takes two bytes, so from here on value i comes from d[i + 1].
    v[10] = frequencyValue((d[10] << 8) | d[11]);
    for (int i = 11; i <= 13; ++i)
        // The device's scale: whole millivolts first (an integer division), then volts.
        v[i] = (d[i + 1] * 5000 / 256) / 1000.0; // NOLINT(bugprone-integer-division)
    v[14] = d[15];
    v[15] = bcd(d[16]);
    v[16] = bcd(d[17]);
    v[17] = d[18];
    v[18] = d[19] + 20;
    for (int i = 19; i <= 25; ++i)
        v[i] = d[i + 1];
    // In a 35-byte frame d[27] is already the CRC byte, so it must not be read as a value.
    v[26] = length == kMeasurementLong ? d[27] : 0;
    return v;
}

MeasurementField measurementField(int k) {
    // What is known of the values: the unit or the meaning of some, the decimals of 10..13.
    const std::string name = "Wert " + std::to_string(k);
    switch (k) {
    case 10:
        return {name + " (Hz)", 2};
    case 11:
    case 12:
    case 13:
        return {name + " (V)", 3};
    case 15:
        return {name + " (h)", 0};
    case 16:
        return {name + " (min)", 0};
    case 23:
        return {name + " (Variante)", 0};
    case 24:
        return {name + " (Nacht aus)", 0};
    case 25:
        return {name + " (Nacht ein)", 0};
    default:
        return {name, 0};
    }
}

std::string measurementText(int k, double value) {
    char b[64];
    const int decimals = measurementField(k).decimals;
    if (decimals > 0)
        std::snprintf(b, sizeof b, "%.*f", decimals, value);
    else
        std::snprintf(b, sizeof b, "%lld", static_cast<long long>(value));
    return b;
}

std::string rangeText(const RangeTable &limits, int k) {
    char b[96];
    std::snprintf(b, sizeof b, "Bereich %g … %g", limits[2 * k], limits[2 * k + 1]);
    return b;
}

RangeTable defaultRangeTable() {
    // Pair k fills entries 2k and 2k+1, so the 224 and 236 of value 3 land in entries 6 and 7. A
    // pair of equal numbers such as {16, 16} accepts just that number.
    static const double pairs[kMeasurementValues][2] = {
        {0, 0},      {0, 0},       {0, 0},       {224, 236},    {224, 236},    {224, 236},
        {390, 420},  {390, 420},   {370, 420},   {-1000, 1000}, {49.9, 50.04}, {2.5, 3.5},
        {0, 0.2},    {2.45, 2.55}, {10, 15},     {0, 23},       {0, 59},       {0, 0},
        {190, 1000}, {0, 0},       {16, 16},     {7, 7},        {210, 212},    {0, 0},
        {4, 4},      {4, 4},       {-1000, 1000}};
    RangeTable t{};
    for (int k = 0; k < kMeasurementValues; ++k) {
        t[2 * k] = pairs[k][0];
        t[2 * k + 1] = pairs[k][1];
    }
    return t;
}

bool inRange(double value, double lo, double hi) {
    // Both limits count as inside; a NaN fails both comparisons and is out of range.
    return value >= lo && value <= hi;
}

std::array<bool, kMeasurementValues> RANGE_CHECK(const MeasurementValues &values,
                                                 const RangeTable &limits) {
    std::array<bool, kMeasurementValues> ok{};
    for (int k = 0; k < kMeasurementValues; ++k)
        ok[k] = inRange(values[k], limits[2 * k], limits[2 * k + 1]);
    return ok;
}

StatusLamp statusLamp(int value19, bool errorHoldRuns, StatusLamp previous) {
    if (value19 < 50)
        return {LampColour::Grey, false};
    if (value19 >= 51 && value19 <= 127)
        return {LampColour::Yellow, false};
    // Red is the one band that can switch the lamp on, and it does so just while the error hold
    // runs.
    if (value19 >= 128)
        return {LampColour::Red, errorHoldRuns};
    return previous;
}

} // namespace bz::con
