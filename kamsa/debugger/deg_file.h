// The debugger file list (".deg"): the chart's six settings and the names of the ticked rows,
// written in one go and read back from its first 100,000 bytes.
#pragma once

#include "symbol_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::dbg {

inline constexpr const char *kDefaultDegFile = "Defaultdegfile.deg";
inline constexpr size_t kDegReadLimit = 100000;
inline constexpr int kMaxDegVariables = 9999;

// The real-time graph's settings as the .deg file carries them, in file order.
struct PlotSettings {
    int pointsPerScreen = 500;
    int yMax = 1000;
    int yMin = 0;
    int lineSetting = 1;
    int displayA = 0;
    int displayB = 0;
};

// The whole file for these settings and names.
std::string degFileText(const PlotSettings &plot, const std::vector<std::string> &names);

struct DegContents {
    // Settings whose value was empty (or missing) are unset and leave the chart's as they are.
    std::optional<int> pointsPerScreen, yMax, yMin, lineSetting, displayA, displayB;
    std::vector<std::string> names; // VAR1, VAR2, ... up to the first missing or empty one

    // Applies the settings that were present.
    void applyTo(PlotSettings &plot) const;
};

DegContents parseDegText(std::string_view text);

// Whether a .deg text names at least one variable.
bool degNamesVariables(std::string_view text);

} // namespace kamsa::dbg
