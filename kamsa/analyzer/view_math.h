// The analyzer's view arithmetic, free of widgets: the row at a cursor's time, the texts of
// the value lists, the zoom stack, panning, the two graphs' layout and the thinning of long
// tables into the points a graph draws.
#pragma once

#include "measurement_file.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kamsa::ana {

inline constexpr int kZoomLevels = 30;
inline constexpr double kPanShare = 0.05; // of the visible span

struct Range {
    double lower = 0, upper = 0;
    double span() const { return upper - lower; }
    bool operator==(const Range &) const = default;
};

// The measured raster: time of row 1 minus time of row 0 (0 with fewer than two rows).
double measuredRaster(const MeasurementData &d);
// Decimals the time is shown with: the time column's, at least two.
int timeDecimals(const MeasurementData &d);
// x as the time column shows it (timeDecimals).
double roundToTimeDecimals(const MeasurementData &d, double x);
// The first row whose time is at or above x rounded to the time column's decimals (less a
// tenth of its smallest step); the last row for a time past it; -1 without rows.
int rowAtTime(const MeasurementData &d, double x);
// The first and last time of the table (lowest and highest when the time column is unsorted).
Range timeSpan(const MeasurementData &d);

// A value as the cursor lists show it: time with timeDecimals, binary signals "True" above 0 else
// "False", other values with their column's decimals.
std::string cursorValueText(const MeasurementData &d, int column, bool binary, int row);
// The difference row1 - row2: timeDecimals for the time, the column's decimals otherwise.
std::string differenceText(const MeasurementData &d, int column, int row1, int row2);
// A number with `decimals` decimals (0 to kMaxDecimals).
std::string fixedText(double v, int decimals);

// What the digital graph draws for a binary value at position k: 1 for 1.0 or more, else 0,
// plus 2 k.
double digitalLevel(double value, int position);

// Zoom levels 1 to 30 above the full range in slot 0.
class ZoomStack {
public:
    void reset(Range full);
    int level() const { return level_; }
    const Range &slot(int k) const { return slots_.at(static_cast<size_t>(k)); }
    // The range between two cursor times (either order) becomes the next level (level 30 is
    // overwritten beyond it). Nothing happens for an empty range.
    std::optional<Range> zoomIn(double cursor1, double cursor2);
    // One level down: that level's range, or nothing at level 0 (the caller scales to the data).
    std::optional<Range> zoomOut();

private:
    std::array<Range, kZoomLevels + 1> slots_{};
    int level_ = 0;
};

// Cursor times a quarter of the span in from each edge.
std::array<double, 2> quarterCursors(Range r);
// The range moved by 5 % of its span, right (+1) or left (-1); a range that starts below 0
// stays.
Range panned(Range r, int direction);

// Graph layout: the sizes first seen, and the sizes for a graph ratio (the digital graph's
// share in steps of 10 pixels) and the current window size.
struct LayoutMemory {
    int mainW = 0, mainH = 0, digitalW = 0, digitalH = 0, windowW = 0, windowH = 0;
};
struct GraphSizes {
    int mainW = 0, mainH = 0, digitalW = 0, digitalH = 0;
    int gap = 2; // the digital graph sits this far below the main graph
};
GraphSizes graphSizes(const LayoutMemory &m, int ratio, int windowW, int windowH);
// The graph ratio at which the digital graph gets no room.
inline constexpr int kNoDigitalRatio = 20;
inline constexpr int kMinRatio = -15;

// The points of rows of (xs, ys) within `visible` that a graph `pixels` wide draws: all of
// them when they are few, else per group of rows the first, lowest, highest and last point
// in their order. For steps (binary levels) every change of level within a group is kept.
// One row beyond each edge is included so lines run to the border.
void thinPoints(const std::vector<double> &xs, const std::vector<double> &ys, bool sortedX,
                Range visible, int pixels, bool steps, std::vector<double> &outX,
                std::vector<double> &outY);

} // namespace kamsa::ana
