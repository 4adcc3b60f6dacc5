/*
 * Converts the measure options to and from named text values through one table that both
 * directions walk, and keeps that text in a panel file. Saving formats the value of each table
 * entry; recalling looks up each name, parses and clamps its text and writes it over a base set of
 * options. An option without a table entry is neither saved nor restored, so a new struct member
 * needs one too.
 */
#include "measure_options.h"

#include "platform/file_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace kamsa::dbg {

namespace {

// One control of the panel: its name and how its value goes in and out.
struct Field {
    const char *name;
    OptionRange range;
    std::function<double(const MeasureOptions &)> get;
    std::function<void(MeasureOptions &, double)> set;
    bool integer;
};

// The setter rounds before the cast, so 99.6 becomes 100 and, for a flag, 0.4 becomes false. It
// checks no range itself and relies on the caller to clamp first.
template <typename T> Field intField(const char *name, OptionRange r, T MeasureOptions::*m) {
    return {name, r, [m](const MeasureOptions &o) { return static_cast<double>(o.*m); },
            [m](MeasureOptions &o, double v) { o.*m = static_cast<T>(std::lround(v)); }, true};
}
Field realField(const char *name, OptionRange r, double MeasureOptions::*m) {
    return {name, r, [m](const MeasureOptions &o) { return o.*m; },
            [m](MeasureOptions &o, double v) { o.*m = v; }, false};
}

const std::vector<Field> &fields() {
    static const OptionRange flag{0, 1};
    // The names are the keys looked up in a saved state: after a rename, a value stored under the
    // old name is ignored.
    static const std::vector<Field> f = {
        intField("MeasureRate", kRasterRange, &MeasureOptions::raster),
        intField("SaveMode", kSaveModeRange, &MeasureOptions::saveMode),
        intField("Separator", kSeparatorRange, &MeasureOptions::separator),
        intField("FileType", kFileTypeRange, &MeasureOptions::fileType),
        intField("TxGap", kTxGapRange, &MeasureOptions::txGap),
        intField("LittleEndian", flag, &MeasureOptions::littleEndian),
        realField("MaxFileSize", kFileSizeRange, &MeasureOptions::maxFileSize),
        realField("WarnFileSize", kFileSizeRange, &MeasureOptions::warnFileSize),
        realField("MaxDuration", kDurationRange, &MeasureOptions::maxDuration),
        realField("AnalyzerRefresh", kRefreshRange, &MeasureOptions::analyzerRefresh),
        intField("OpenAnalyzer", flag, &MeasureOptions::openAnalyzer),
        intField("WatchTop", kPositionRange, &MeasureOptions::watchTop),
        intField("WatchLeft", kPositionRange, &MeasureOptions::watchLeft),
        intField("DisplayWidth", kDisplayWidthRange, &MeasureOptions::displayWidth),
        intField("FontSize", kFontSizeRange, &MeasureOptions::fontSize),
        intField("Bold", flag, &MeasureOptions::bold),
    };
    return f;
}

} // namespace

plat::PanelState toPanelState(const MeasureOptions &o) {
    plat::PanelState s;
    for (const auto &f : fields()) {
        char buf[64];
        // Reals keep six significant digits, so 12345.67 is stored as 12345.7.
        if (f.integer)
            std::snprintf(buf, sizeof buf, "%ld", std::lround(f.get(o)));
        else
            std::snprintf(buf, sizeof buf, "%.6g", f.get(o));
        s[f.name] = buf;
    }
    return s;
}

MeasureOptions fromPanelState(const plat::PanelState &state, MeasureOptions base) {
    for (const auto &f : fields()) {
        auto it = state.find(f.name);
        if (it == state.end())
            continue;
        const char *text = it->second.c_str();
        char *end = nullptr;
        double v = std::strtod(text, &end);
        // Text after a leading number is ignored ("12ms" gives 12). strtod also accepts "inf" and
        // "nan", and a NaN would pass through the clamp below, hence the finite test.
        if (end == text || !std::isfinite(v))
            continue; // no number: the field keeps its value
        // A stored MeasureRate of 20000 becomes 10000, and 0 becomes 1.
        v = std::clamp(v, f.range.min, f.range.max);
        f.set(base, v);
    }
    return base;
}

int saveMeasureOptions(const std::string &path, const MeasureOptions &o) {
    return plat::savePanelState(path, toPanelState(o));
}

int recallMeasureOptions(const std::string &path, MeasureOptions &o) {
    if (!plat::notRegularFileReason(path).empty())
        return -1;
    plat::PanelState state;
    if (plat::recallPanelState(path, state) != 0)
        return -1;
    // The current options serve as the base, so controls absent from the file keep their present
    // values, not the defaults.
    o = fromPanelState(state, o);
    return 0;
}

} // namespace kamsa::dbg
