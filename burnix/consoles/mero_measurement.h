// The live measurement view of the MERO and ZILO consoles: the 27 values of a broadcast
// frame, their range check and the production page's status lamp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bz::con {

inline constexpr int kMeasurementValues = 27;
inline constexpr int kRangeEntries = 2 * kMeasurementValues;
inline constexpr size_t kMeasurementShort = 35;
inline constexpr size_t kMeasurementLong = 36;

using MeasurementValues = std::array<double, kMeasurementValues>;
// Entry 2k is the lower, 2k+1 the upper limit of value k.
using RangeTable = std::array<double, kRangeEntries>;

// The values of a whole 35- or 36-byte frame (value 26 is 0 in a 35-byte frame); a frame of
// another length, or one that is not whole (STX, count, ETX, CRC), is rejected.
std::optional<MeasurementValues> decodeMeasurementFrame(const uint8_t *frame, size_t length);

// Value 10: a period count as hertz. 50.0 for counts 9500..10500; otherwise the count is
// interpolated over the frequency curve in whole hundredths of a hertz.
double frequencyValue(int period);
// The curve interpolation cut to a whole number (toward zero), in hundredths of a hertz.
int periodToCentiHertz(int period);

// How the measurement page shows value k: its label, and its decimals (0: a whole number, cut
// toward zero).
struct MeasurementField {
    std::string label; // "Wert 10 (Hz)"
    int decimals;
};
MeasurementField measurementField(int k);
// Value k as its field shows it ("49.99", "2.929", "232").
std::string measurementText(int k, double value);
// Value k's limits of the range check as the field's tip shows them ("Bereich 224 … 236").
std::string rangeText(const RangeTable &limits, int k);

RangeTable defaultRangeTable();
// Inside when lo <= value <= hi, compared as signed numbers.
bool inRange(double value, double lo, double hi);
std::array<bool, kMeasurementValues> RANGE_CHECK(const MeasurementValues &values,
                                                 const RangeTable &limits);

// The production page's status lamp, from value 19.
enum class LampColour { Grey, Yellow, Red };
struct StatusLamp {
    LampColour colour = LampColour::Grey;
    bool on = false;
    bool operator==(const StatusLamp &) const = default;
};
// Value 50 leaves the lamp as it was (it belongs to neither band).
StatusLamp statusLamp(int value19, bool errorHoldRuns, StatusLamp previous);

} // namespace bz::con
