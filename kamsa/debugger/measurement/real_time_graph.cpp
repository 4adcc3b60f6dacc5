/*
 * Keeps the recent points of up to 64 traces in a ring buffer and decides how a chart draws them.
 * rebuild() sizes the chart from the debugger's signal list, after which feed() appends blocks
 * while plotting is on and points() unrolls the ring for reading. New settings enter through
 * scopesettings(), which stores them, lets chartLook() bring them into range, resizes the ring and
 * may save the .deg file. The debugger object holds the signal list and the settings, and changes
 * are reported through onChange with graph_change bits.
 */
#include "real_time_graph.h"

#include "kamsa/debugger/debugger.h"
#include "kamsa/panel_ids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kamsa::dbg {

uint32_t templateColour(int trace) {
    // Sixteen well-separated hues, then the same hues darker, lighter and greyed, so that
    // neighbouring traces never look alike.
    static const uint32_t base[16] = {0xE6194B, 0x3CB44B, 0x4363D8, 0xF58231, 0x911EB4, 0x42D4F4,
                                      0xF032E6, 0xBFEF45, 0x9A6324, 0x469990, 0x800000, 0x000075,
                                      0x808000, 0xFFD8B1, 0xDCBEFF, 0xA9A9A9};
    // The second modulo brings negative positions back into 0 to 63, so -1 becomes 63; position 17
    // takes base colour 1 in shade 1, turning 0x3CB44B into 0x246C2D.
    const int i = ((trace % kMaxTraces) + kMaxTraces) % kMaxTraces;
    const uint32_t c = base[i % 16];
    const int shade = i / 16;
    auto channel = [&](int shift) {
        int v = static_cast<int>((c >> shift) & 0xFF);
        switch (shade) {
        case 1:
            v = v * 3 / 5;
            break;
        case 2:
            v = v + (255 - v) / 2;
            break;
        case 3:
            v = (v + 128) / 2;
            break;
        default:
            break;
        }
        return static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

std::string swatchText(uint32_t rgb) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\033fg%06X===", rgb & 0xFFFFFFu);
    return buf;
}

// ---------------------------------------------------------------------------------------

void StripChart::setTraces(int traces) {
    traces_ = std::clamp(traces, 0, kMaxTraces);
    clear();
}

void StripChart::setCapacity(size_t wanted) {
    const size_t cap = std::clamp<size_t>(wanted, kMinPointsPerScreen, kMaxPointsPerScreen);
    if (cap == capacity_)
        return;
    // Keep the newest points that still fit.
    std::vector<double> times;
    // Copied out through points() while the old capacity_ and head_ still describe the buffers;
    // once capacity_ changes, the old slots can no longer be found.
    std::vector<std::vector<double>> keep(static_cast<size_t>(traces_));
    for (int t = 0; t < traces_; ++t)
        points(t, times, keep[static_cast<size_t>(t)]);
    capacity_ = cap;
    const size_t kept = std::min(times.size(), capacity_);
    const size_t skip = times.size() - kept;
    times_.assign(capacity_, 0.0);
    values_.assign(capacity_ * static_cast<size_t>(traces_), 0.0);
    for (size_t k = 0; k < kept; ++k) {
        times_[k] = times[skip + k];
        for (int t = 0; t < traces_; ++t)
            values_[k * static_cast<size_t>(traces_) + static_cast<size_t>(t)] =
                keep[static_cast<size_t>(t)][skip + k];
    }
    count_ = kept;
    // A full ring wraps to slot 0, which then holds the oldest point and is the next to be
    // overwritten.
    head_ = kept % capacity_;
    ++revision_;
}

void StripChart::clear() {
    times_.assign(capacity_, 0.0);
    values_.assign(capacity_ * static_cast<size_t>(traces_), 0.0);
    head_ = 0;
    count_ = 0;
    latest_ = 0;
    ++revision_;
}

void StripChart::appendBlock(const std::vector<double> &times, const std::vector<double> &values) {
    // The trace count leaves 0 only through setTraces(), whose clear() allocates the buffers, so
    // this test also prevents writes into unsized vectors.
    if (traces_ == 0 || times.empty())
        return;
    const auto tr = static_cast<size_t>(traces_);
    for (size_t f = 0; f < times.size(); ++f) {
        times_[head_] = times[f];
        for (size_t t = 0; t < tr; ++t) {
            const size_t i = f * tr + t;
            // A block with too few values is padded with zeros, so no slot keeps a value from an
            // older lap.
            values_[head_ * tr + t] = i < values.size() ? values[i] : 0.0;
        }
        head_ = (head_ + 1) % capacity_;
        count_ = std::min(count_ + 1, capacity_);
        latest_ = times[f];
    }
    ++revision_;
}

void StripChart::points(int trace, std::vector<double> &xs, std::vector<double> &ys) const {
    xs.clear();
    ys.clear();
    if (trace < 0 || trace >= traces_)
        return;
    xs.reserve(count_);
    ys.reserve(count_);
    // Adding capacity_ first keeps the unsigned subtraction from wrapping: with capacity 500 and
    // head 20, a count of 20 starts at slot 0 and a full ring at slot 20.
    const size_t start = (head_ + capacity_ - count_) % capacity_;
    for (size_t k = 0; k < count_; ++k) {
        const size_t slot = (start + k) % capacity_;
        xs.push_back(times_[slot]);
        ys.push_back(values_[slot * static_cast<size_t>(traces_) + static_cast<size_t>(trace)]);
    }
}

ChartLook chartLook(const PlotSettings &p) {
    ChartLook l;
    l.pointsPerScreen = static_cast<size_t>(
        std::clamp(p.pointsPerScreen, kMinPointsPerScreen, kMaxPointsPerScreen));
    l.yMin = p.yMin;
    l.yMax = p.yMax > p.yMin ? p.yMax : static_cast<double>(p.yMin) + 1.0;
    l.lineWidth = std::clamp(p.lineSetting, 1, kMaxLineWidth);
    l.grid = p.displayA == 0;
    l.legend = p.displayB != 0;
    return l;
}

// ---------------------------------------------------------------------------------------

RealTimeGraph::RealTimeGraph(Debugger &debugger, cmn::LogOutlets &logs, plat::PanelDisplay &panels)
    : dbg_(debugger), logs_(logs), panels_(panels) {}

void RealTimeGraph::changed(unsigned what) {
    // Calling an empty std::function throws, so the graph also works with no listener attached.
    if (onChange)
        onChange(what);
}

void RealTimeGraph::rebuild() {
    chart.setTraces(static_cast<int>(std::min<size_t>(dbg_.graphSignals.size(), kMaxTraces)));
    Scope_Trace_color();
}

void RealTimeGraph::Scope_Trace_color() {
    traceColours.assign(static_cast<size_t>(chart.traces()), kTransparent);
    // Template colours use only the low 24 bits, so kTransparent cannot clash with one, not even
    // with black.
    for (size_t i = 0; i < traceColours.size() && i < dbg_.graphSignals.size(); ++i)
        traceColours[i] =
            dbg_.graphSignals[i].shown ? templateColour(static_cast<int>(i)) : kTransparent;
    changed(graph_change::Traces);
}

void RealTimeGraph::gvarcheckchange(int signal, bool shown) {
    if (signal < 0 || static_cast<size_t>(signal) >= dbg_.graphSignals.size())
        return;
    dbg_.graphSignals[static_cast<size_t>(signal)].shown = shown;
    Scope_Trace_color();
}

void RealTimeGraph::untickgraphitems() {
    for (auto &s : dbg_.graphSignals)
        s.shown = false;
    Scope_Trace_color();
}

void RealTimeGraph::Inline_Scope_Settings() {
    const ChartLook look = chartLook(dbg_.plot);
    // The settings as their fields take them, so that the chart and the .deg file agree.
    dbg_.plot.pointsPerScreen = static_cast<int>(look.pointsPerScreen);
    dbg_.plot.lineSetting = look.lineWidth;
    dbg_.plot.displayA = look.grid ? 0 : 1;
    dbg_.plot.displayB = look.legend ? 1 : 0;
    chart.setCapacity(look.pointsPerScreen);
    logs_.LMessagePopup("saving .deg file upon changing of plotter settings...");
    changed(graph_change::Settings | graph_change::Data);
}

void RealTimeGraph::scopesettings(const PlotSettings &settings) {
    dbg_.plot = settings;
    // Runs before the save, because it writes the clamped values back into dbg_.plot, from where
    // they can reach the file.
    Inline_Scope_Settings();
    if (dbg_.B_degfileloaded && !dbg_.degfilename_cb.empty())
        dbg_.SAVE_deg_FILE();
}

bool RealTimeGraph::fitValueAxis() {
    double lo = 0, hi = 0;
    bool any = false;
    std::vector<double> xs, ys;
    for (int t = 0; t < chart.traces(); ++t) {
        // Hidden traces do not widen the axis; a trace without a colour entry counts as shown.
        if (static_cast<size_t>(t) < traceColours.size() &&
            traceColours[static_cast<size_t>(t)] == kTransparent)
            continue;
        chart.points(t, xs, ys);
        for (double y : ys) {
            if (!std::isfinite(y))
                continue;
            lo = any ? std::min(lo, y) : y;
            hi = any ? std::max(hi, y) : y;
            any = true;
        }
    }
    if (!any)
        return false;
    // Values from 0 to 200 get a margin of 10 and the axis -10 to 210; a flat trace at 5 gets the
    // minimum of 1 and the axis 4 to 6.
    const double margin = std::max(1.0, (hi - lo) * 0.05);
    PlotSettings p = dbg_.plot;
    // Clamped before the cast, because converting a double outside int's range is undefined
    // behaviour.
    p.yMin = static_cast<int>(std::clamp(std::floor(lo - margin), -1e9, 1e9));
    p.yMax = static_cast<int>(std::clamp(std::ceil(hi + margin), -1e9, 1e9));
    // Takes the same way as a user's change, so a fit can also save the loaded .deg file.
    scopesettings(p);
    return true;
}

void RealTimeGraph::setPlotting(bool on) {
    plotting = on;
    changed(graph_change::Switches);
}

void RealTimeGraph::setPaused(bool on) {
    paused = on;
    // Data is reported too, because feed() kept adding points during the pause and the view has to
    // catch up on release.
    changed(graph_change::Switches | graph_change::Data);
}

void RealTimeGraph::menuopengraph() {
    panels_.show(panel::Graph);
}

void RealTimeGraph::closegraph() {
    panels_.hide(panel::Graph);
}

void RealTimeGraph::feed(const std::vector<double> &times, const std::vector<double> &values) {
    if (!plotting)
        return;
    chart.appendBlock(times, values);
    changed(graph_change::Data);
}

} // namespace kamsa::dbg
