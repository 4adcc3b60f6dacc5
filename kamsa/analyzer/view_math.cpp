/*
 * Turns a loaded measurement table into what the analyzer shows: cursor times become rows and
 * texts, cursor pairs become zoom ranges, and long columns become a short list of points. Row
 * lookup, rounding and time texts share timeDecimals, so a cursor time is compared at the
 * precision it is displayed with. ZoomStack alone keeps state between calls; the other functions
 * work from their arguments. Several of them branch on whether the time column is sorted, because
 * binary search and first/last shortcuts give wrong rows on unsorted times.
 */
#include "view_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kamsa::ana {

double measuredRaster(const MeasurementData &d) {
    if (d.rows < 2 || d.columns.empty())
        return 0.0;
    return d.columns[0][1] - d.columns[0][0];
}

int timeDecimals(const MeasurementData &d) {
    // The floor of two applies to coarse time columns: 0 decimals seen gives 2, 4 seen gives 4.
    return std::max(2, d.decimals[0]);
}

double roundToTimeDecimals(const MeasurementData &d, double x) {
    // The largest double has 309 digits before the point; with sign, point and a few decimals it
    // still fits into 400 characters.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%0.*f", timeDecimals(d), x);
    return std::strtod(buf, nullptr);
}

int rowAtTime(const MeasurementData &d, double x) {
    if (d.rows <= 0 || d.columns.empty())
        return -1;
    // A tenth of the smallest step the time column can show: rows one step apart stay apart.
    const double tolerance = 0.1 * std::pow(10.0, -timeDecimals(d));
    // The tolerance absorbs binary rounding of stored times. With 2 decimals, x = 1.234 becomes
    // 1.23 and wanted is 1.229: a row at 1.23 matches, one at 1.22 does not.
    const double wanted = roundToTimeDecimals(d, x) - tolerance;
    const auto &t = d.columns[0];
    const auto end = t.begin() + d.rows;
    if (d.timeSorted) {
        const auto it = std::lower_bound(t.begin(), end, wanted);
        return it == end ? d.rows - 1 : static_cast<int>(it - t.begin());
    }
    // Unsorted times need a linear scan; it gives the first match in file order, which need not be
    // the nearest time.
    const auto it = std::find_if(t.begin(), end, [&](double v) { return v >= wanted; });
    return it == end ? d.rows - 1 : static_cast<int>(it - t.begin());
}

Range timeSpan(const MeasurementData &d) {
    if (d.rows <= 0 || d.columns.empty())
        return {};
    const auto &t = d.columns[0];
    if (d.timeSorted)
        return {t.front(), t[static_cast<size_t>(d.rows) - 1]};
    const auto [lo, hi] = std::minmax_element(t.begin(), t.begin() + d.rows);
    return {*lo, *hi};
}

std::string fixedText(double v, int decimals) {
    char buf[64];
    // The clamp matters for negative counts: printf treats a negative precision as absent and
    // would print six decimals.
    std::snprintf(buf, sizeof buf, "%0.*f", std::clamp(decimals, 0, kMaxDecimals), v);
    return buf;
}

std::string cursorValueText(const MeasurementData &d, int column, bool binary, int row) {
    const double v = d.value(column, row);
    if (column == 0)
        return fixedText(v, timeDecimals(d));
    if (binary)
        return v > 0 ? "True" : "False";
    // The clamp keeps the index inside the decimals array even for a column number outside the
    // table.
    return fixedText(v, d.decimals[static_cast<size_t>(std::clamp(column, 0, kLastColumn))]);
}

std::string differenceText(const MeasurementData &d, int column, int row1, int row2) {
    const double v = d.value(column, row1) - d.value(column, row2);
    if (column == 0)
        return fixedText(v, timeDecimals(d));
    return fixedText(v, d.decimals[static_cast<size_t>(std::clamp(column, 0, kLastColumn))]);
}

double digitalLevel(double value, int position) {
    // Each position gets a band two units high, so neighbouring traces never touch: position 3 is
    // drawn at 6 or 7, position 4 at 8 or 9.
    return (value >= 1.0 ? 1.0 : 0.0) + 2.0 * position;
}

void ZoomStack::reset(Range full) {
    slots_.fill({});
    slots_[0] = full;
    level_ = 0;
}

std::optional<Range> ZoomStack::zoomIn(double cursor1, double cursor2) {
    const Range r{std::min(cursor1, cursor2), std::max(cursor1, cursor2)};
    // Written as a negation so that a NaN cursor time, for which each comparison is false, is
    // refused as well.
    if (!(r.span() > 0))
        return std::nullopt;
    level_ = std::min(level_ + 1, kZoomLevels);
    slots_[static_cast<size_t>(level_)] = r;
    return r;
}

std::optional<Range> ZoomStack::zoomOut() {
    if (level_ == 0)
        return std::nullopt;
    --level_;
    return slots_[static_cast<size_t>(level_)];
}

std::array<double, 2> quarterCursors(Range r) {
    return {r.lower + r.span() / 4, r.upper - r.span() / 4};
}

Range panned(Range r, int direction) {
    if (r.lower < 0)
        return r;
    // Half the span times 0.1 is the 5 %: the range 10 to 50 moves by 2 to 12 to 52. A direction
    // of 0 counts as right.
    const double shift = r.span() / 2 * 0.1 * (direction < 0 ? -1 : 1);
    return {r.lower + shift, r.upper + shift};
}

GraphSizes graphSizes(const LayoutMemory &m, int ratio, int windowW, int windowH) {
    GraphSizes s;
    // Whole percent, truncated; 100 while no window height is remembered, which also avoids a
    // division by zero.
    const int percent = m.windowH > 0 ? windowH * 100 / m.windowH : 100;
    // The ratio first shifts pixels from the digital to the main graph, then both are scaled.
    // Heights 300 and 200 with ratio 2 at 75 % give 320 * 75 / 100 = 240 and 180 * 75 / 100 = 135.
    // Widths instead follow the window pixel for pixel.
    s.mainH = std::max(0, (m.mainH + 10 * ratio) * percent / 100);
    s.digitalH = std::max(0, (m.digitalH - 10 * ratio) * percent / 100);
    s.mainW = std::max(0, m.mainW + (windowW - m.windowW));
    s.digitalW = std::max(0, m.digitalW + (windowW - m.windowW));
    return s;
}

void thinPoints(const std::vector<double> &xs, const std::vector<double> &ys, bool sortedX,
                Range visible, int pixels, bool steps, std::vector<double> &outX,
                std::vector<double> &outY) {
    outX.clear();
    outY.clear();
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0)
        return;
    size_t first = 0, last = n; // rows [first, last)
    // Unsorted x values cannot be cut to the visible range by binary search, so all rows stay in.
    if (sortedX) {
        first = static_cast<size_t>(
            std::lower_bound(xs.begin(), xs.begin() + static_cast<long>(n), visible.lower) -
            xs.begin());
        last = static_cast<size_t>(
            std::upper_bound(xs.begin(), xs.begin() + static_cast<long>(n), visible.upper) -
            xs.begin());
        // Widens by one row per side; the test for 0 prevents unsigned wrap-around. For times 0 to
        // 9 and a view from 2 to 4, [2, 5) becomes [1, 6).
        first = first > 0 ? first - 1 : 0;
        last = std::min(n, last + 1);
    }
    if (last <= first)
        return;
    const size_t rows = last - first;
    const size_t groups = static_cast<size_t>(std::max(pixels, 1));
    auto put = [&](size_t i) {
        outX.push_back(xs[i]);
        outY.push_back(ys[i]);
    };
    // At four rows per group or fewer, picking up to four points per group would save nothing.
    if (rows <= 4 * groups) {
        outX.reserve(rows);
        outY.reserve(rows);
        for (size_t i = first; i < last; ++i)
            put(i);
        return;
    }
    outX.reserve(groups * 4 + 2);
    outY.reserve(groups * 4 + 2);
    for (size_t g = 0; g < groups; ++g) {
        // Multiplying before dividing makes the groups adjoin without losing a row: 9 rows in 2
        // groups give [0, 4) and [4, 9).
        const size_t a = first + rows * g / groups;
        const size_t b = first + rows * (g + 1) / groups; // [a, b)
        if (b <= a)
            continue;
        if (steps) {
            // The first point, the first and last change of level, the last point.
            size_t firstChange = b, lastChange = b;
            for (size_t i = a + 1; i < b; ++i)
                if (ys[i] != ys[i - 1]) {
                    if (firstChange == b)
                        firstChange = i;
                    lastChange = i;
                }
            bool any = false;
            size_t prev = 0;
            auto once = [&](size_t i) { // rows in order, each once
                if (!any || i > prev)
                    put(i);
                any = true;
                prev = std::max(prev, i);
            };
            once(a);
            // Taking the row before each change along with the change keeps the edge at its true
            // time. Levels 0 0 1 1 0 0 1 1 give rows 0, 1, 2, 5, 6 and 7.
            if (firstChange != b) {
                once(firstChange - 1);
                once(firstChange);
                once(lastChange - 1);
                once(lastChange);
            }
            once(b - 1);
            continue;
        }
        size_t lo = a, hi = a;
        for (size_t i = a + 1; i < b; ++i) {
            if (ys[i] < ys[lo])
                lo = i;
            if (ys[i] > ys[hi])
                hi = i;
        }
        // Ordering the two extremes by row keeps the line running forward in x. In a flat group lo
        // and hi both stay at a, and the repeats are dropped below.
        size_t picks[4] = {a, std::min(lo, hi), std::max(lo, hi), b - 1};
        size_t prev = static_cast<size_t>(-1);
        for (size_t p : picks)
            if (p != prev) {
                put(p);
                prev = p;
            }
    }
}

} // namespace kamsa::ana
