// Physical values and the raw integers the firmware holds, and the value fields that show
// them. A value field is the core of one numeric control of a calibration window; a window
// is the item it shows with its fields in creation order.
#pragma once

#include "dataset.h"
#include "variable_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kamsa::cal {

// The raw integer for a physical value: the value interpolated between (phymin, decmin) and
// (phymax, decmax), clamped to that range, then cut towards zero after a small amount
// (0.000000001) is added for a positive result and subtracted for a negative one, so that a
// value computed a hair off a whole number still lands on it (12.34 at 0.1 per step is 123;
// an exact -5 stays -5). The result lies in decmin..decmax.
int64_t physicalToRaw(double physical, const Variable_Details &d);
// The physical value of a raw integer, interpolated the other way and clamped.
double rawToPhysical(int64_t raw, const Variable_Details &d);

// The 32-bit pattern sent for a raw integer: its two's complement for a negative value, its
// own bits for an unsigned value of 2^31 or more.
uint32_t rawBits(int64_t raw);
// The raw integer a board's answer holds for a variable `width` bytes wide: the low `width`
// bytes of the value, taken as unsigned or signed as the variable's raw range says.
int64_t rawFromBits(uint32_t bits, int width, bool isUnsigned);

struct TextStyle {
    uint32_t colour = 0x000000;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextStyle &) const = default;
};
// Black bold after a write; blue italic after a read.
inline constexpr TextStyle kWrittenStyle{0x000000, true, false};
inline constexpr TextStyle kReadStyle{0x0000FF, false, true};

// Background colours of the series.
inline constexpr uint32_t kParameterBackground = 0xFFFFFF;
inline constexpr uint32_t kSeriesBackground[4] = {0xFFFFFF, 0x00FF00, 0xFFFF00, 0xA0A0A0};

struct ValueField {
    // The variable name (parameter window) or "%s[%03d]" (curve and map elements).
    std::string label;
    int series = 1; // 1..3: which data column the field belongs to
    double value = 0;
    double min = 0, max = 0;
    double increment = 1; // one raw step
    int precision = 0;
    bool enabled = true;
    TextStyle style;
    uint32_t background = kParameterBackground;

    // Sets the value as the numeric field takes it: clamped to min..max, otherwise exactly as
    // given (the digits shown round only the display; the raw value written is converted from
    // this value). A value that is no number leaves the field unchanged. True when the value
    // had to be limited to the range.
    bool set(double v);
    // The field's value formatted with its precision (as it is copied into the table).
    std::string text() const;
};

// "%s[%03d]": a curve or map element's label.
std::string elementLabel(const std::string &variable, int index);
// A field for `variable` with the ranges of `d` and the initial value `v`.
ValueField makeField(const std::string &label, const Variable_Details &d, double v, int series);

enum class WindowKind { Parameter, Curve, Map };

struct CalibWindow {
    WindowKind kind = WindowKind::Parameter;
    std::string title;              // the item's label (curve and map windows)
    std::vector<ValueField> fields; // in creation order: series 1, then 2, then 3
    bool locked = false;
    bool visible = false;

    // Curve and map windows: the item's LongName (the curve window's title text), the
    // variable name and element count of each series, and the unit of each series.
    std::string longName;
    std::array<std::string, 4> source;
    std::array<int, 4> count{};
    std::array<std::string, 4> unit;
    // The n-th window created since the last load (each one stands a little further right
    // and down than the one before).
    int cascade = 0;

    // The parameter window: for each field the row of the item it shows, the item's label
    // and the variable's unit.
    std::vector<int> rows;
    std::vector<std::string> itemLabels;
    std::vector<std::string> units;

    // Fields of one series.
    int seriesCount(int series) const;
};

// Copies a curve or map window into the row whose label is the window's title: each series
// becomes its data column, every value followed by ",". Returns the row, or -1.
int copyWindowToTable(std::vector<Calib_Item> &items, const CalibWindow &window);
// Copies a parameter field into data1 of the first row whose source1 is the field's
// variable. Returns the row, or -1.
int copyParameterToTable(std::vector<Calib_Item> &items, const ValueField &field);

} // namespace kamsa::cal
