#include "deg_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace kamsa::dbg {

namespace {

const char *kPlotTags[] = {"1", "2", "3", "3", "4", "5"};

std::string startTag(const std::string &n) {
    return "/*CONST_DEBUGGERPLOT_" + n + "_START*/";
}
std::string endTag(const std::string &n) {
    return "/*CONST_DEBUGGERPLOT_" + n + "_END*/";
}

// A decimal integer as the chart field takes it: the leading number, kept within int.
int decimalInt(const std::string &text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// The text between the first start tag and the first end tag at or after `from` (empty or
// missing: none), as the shared between-markers search takes it; moves `from` behind the end
// tag.
std::optional<std::string> between(std::string_view text, const std::string &start,
                                   const std::string &end, size_t &from) {
    if (from >= text.size())
        return std::nullopt;
    const std::string_view rest = text.substr(from);
    const size_t s = rest.find(start);
    const size_t e = rest.find(end);
    if (s == std::string_view::npos || e == std::string_view::npos || e <= s + start.size())
        return std::nullopt;
    const size_t value = s + start.size();
    from += e + end.size();
    return std::string(rest.substr(value, e - value));
}

} // namespace

std::string degFileText(const PlotSettings &p, const std::vector<std::string> &names) {
    std::string t;
    t += "\n/* Machine Generated file */";
    t += "\n/* Debugger File List: Format v1.1.0 / 18-Jan-2012 */";
    t += "\n/* Load the map file or sym file before using *.Deg file */\n\n";
    const int values[] = {p.pointsPerScreen, p.yMax, p.yMin, p.lineSetting, p.displayA, p.displayB};
    for (int i = 0; i < 6; ++i)
        t += "\n\n" + startTag(kPlotTags[i]) + std::to_string(values[i]) + endTag(kPlotTags[i]);
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        t += "\n\n/*VAR" + n + "_START*/" + names[k] + "/*VAR" + n + "_END*/";
    }
    return t;
}

void DegContents::applyTo(PlotSettings &p) const {
    if (pointsPerScreen)
        p.pointsPerScreen = *pointsPerScreen;
    if (yMax)
        p.yMax = *yMax;
    if (yMin)
        p.yMin = *yMin;
    if (lineSetting)
        p.lineSetting = *lineSetting;
    if (displayA)
        p.displayA = *displayA;
    if (displayB)
        p.displayB = *displayB;
}

DegContents parseDegText(std::string_view raw) {
    DegContents c;
    // The buffer is a C string of at most the first 100,000 bytes.
    std::string_view text = raw.substr(0, std::min(raw.size(), kDegReadLimit));
    text = text.substr(0, text.find('\0'));

    std::optional<int> *slots[] = {&c.pointsPerScreen, &c.yMax, &c.yMin};
    for (int i = 0; i < 3; ++i) {
        size_t from = 0;
        if (auto v = between(text, startTag(kPlotTags[i]), endTag(kPlotTags[i]), from))
            *slots[i] = decimalInt(*v);
    }
    // Tag 3 occurs twice: the first is the axis minimum (above), the second the line setting.
    {
        size_t from = 0;
        if (between(text, startTag("3"), endTag("3"), from))
            if (auto v = between(text, startTag("3"), endTag("3"), from))
                c.lineSetting = decimalInt(*v);
    }
    std::optional<int> *later[] = {&c.displayA, &c.displayB};
    for (int i = 0; i < 2; ++i) {
        size_t from = 0;
        if (auto v = between(text, startTag(kPlotTags[4 + i]), endTag(kPlotTags[4 + i]), from))
            *later[i] = decimalInt(*v);
    }
    for (int k = 1; k <= kMaxDegVariables; ++k) {
        const std::string n = std::to_string(k);
        size_t from = 0;
        auto v = between(text, "/*VAR" + n + "_START*/", "/*VAR" + n + "_END*/", from);
        if (!v)
            break;
        c.names.push_back(*v);
    }
    return c;
}

bool degNamesVariables(std::string_view text) {
    return !parseDegText(text).names.empty();
}

} // namespace kamsa::dbg
