// The real-time graph: a strip chart of one trace per debugger entry, fed once per COM tick
// while a measurement runs. It keeps only the points one screen shows (points per screen per
// trace), so feeding it costs the same however long a measurement runs. Unticked signals hide
// their trace but go on feeding it. The six settings travel with the .deg file:
//   points per screen   the visible span, in frames (and the history kept)
//   value-axis max/min  the manual value axis
//   line setting        the traces' line width in pixels, 1 to 5
//   display setting A   0 shows the grid, any other value hides it
//   display setting B   0 hides the legend, any other value shows it
#pragma once

#include "common/messages.h"
#include "kamsa/debugger/deg_file.h"
#include "platform/panels.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kamsa::dbg {

class Debugger;

inline constexpr int kMaxTraces = 64;
// A hidden trace's colour.
inline constexpr uint32_t kTransparent = 0xFF000000u;
inline constexpr int kMinPointsPerScreen = 10;
inline constexpr int kMaxPointsPerScreen = 10000;
inline constexpr int kMaxLineWidth = 5;

// The colour template: the default colour of trace position i (0xRRGGBB).
uint32_t templateColour(int trace);
// The colour list's swatch for a colour: "\033fg%06X===".
std::string swatchText(uint32_t rgb);

// The last `capacity` points of each trace.
class StripChart {
public:
    void setTraces(int traces);
    void setCapacity(size_t wanted);
    void clear();
    // One tick's block: `times.size()` frames, each with `traces()` values, interleaved.
    void appendBlock(const std::vector<double> &times, const std::vector<double> &values);

    int traces() const { return traces_; }
    size_t capacity() const { return capacity_; }
    size_t size() const { return count_; }
    // Trace `trace`'s points, oldest first.
    void points(int trace, std::vector<double> &xs, std::vector<double> &ys) const;
    double latestTime() const { return latest_; }
    // Grows with every change, so a view redraws only when something is new.
    uint64_t revision() const { return revision_; }

private:
    int traces_ = 0;
    size_t capacity_ = 500;
    size_t head_ = 0; // next slot written
    size_t count_ = 0;
    double latest_ = 0;
    uint64_t revision_ = 0;
    std::vector<double> times_;  // capacity_
    std::vector<double> values_; // capacity_ x traces_
};

// How the chart shows the settings.
struct ChartLook {
    size_t pointsPerScreen = 500;
    double yMin = 0, yMax = 1000;
    int lineWidth = 1;
    bool grid = true;
    bool legend = false;
};
// The settings as their fields take them (see PlotSettings ranges), and an empty or reversed
// value range made one unit above its minimum.
ChartLook chartLook(const PlotSettings &p);

// What changed in the graph, for its window to redraw only that.
namespace graph_change {
inline constexpr unsigned Data = 1u << 0;     // new points
inline constexpr unsigned Traces = 1u << 1;   // signal list, colours, number of traces
inline constexpr unsigned Settings = 1u << 2; // the six settings
inline constexpr unsigned Switches = 1u << 3; // plotting switch, pause
} // namespace graph_change

class RealTimeGraph {
public:
    RealTimeGraph(Debugger &debugger, cmn::LogOutlets &logs, plat::PanelDisplay &panels);

    StripChart chart;
    bool plotting = false; // fed only while on; a measurement's start switches it on
    bool paused = false;   // frozen for zoom and pan; still fed, redrawn live when released
    std::vector<uint32_t> traceColours; // per trace, kTransparent when hidden

    std::function<void(unsigned what)> onChange;

    // After the debugger list was built: one trace per entry, colours from the template.
    void rebuild();
    // Ticked signals take their template colour, unticked ones become transparent.
    void Scope_Trace_color();
    void gvarcheckchange(int signal, bool shown);
    void untickgraphitems();
    // Applies the settings to the chart.
    void Inline_Scope_Settings();
    // The user changed the settings: applied, then the .deg file is saved.
    void scopesettings(const PlotSettings &settings);
    // Sets the value axis to the range of the shown traces' points (a little margin
    // around them) as the user's settings; false when no point is shown.
    bool fitValueAxis();
    void setPlotting(bool on);
    void setPaused(bool on);
    // Shows / hides the graph's window.
    void menuopengraph();
    void closegraph();
    // One COM tick's values (see StripChart::appendBlock); ignored while plotting is off.
    void feed(const std::vector<double> &times, const std::vector<double> &values);

private:
    void changed(unsigned what);
    Debugger &dbg_;
    cmn::LogOutlets &logs_;
    plat::PanelDisplay &panels_;
};

} // namespace kamsa::dbg
