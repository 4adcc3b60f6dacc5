/*
 * Builds the text of a measurement file and takes its heading and description block apart again,
 * with no state kept between calls. A writer makes the heading line once, then starts each data
 * line with the time column and appends the values itself. A reader gets the second separator from
 * the heading and hands it to the split, since blanks follow other rules than commas or
 * semicolons; zero stands for the comma.
 */
#include "measurement_format.h"

#include "common/text_search.h"

#include <algorithm>
#include <cstdio>

namespace kamsa::dbg {

namespace {

// Where `word` (lower case) starts in `text`, in any case.
size_t findNoCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // The sum on the left keeps this unsigned test right when the text is shorter than the word,
    // where a subtraction would wrap round.
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

constexpr std::string_view kTimeLower = "time";

} // namespace

// --- writing -------------------------------------------------------------------------------

char separatorChar(int separator) {
    if (separator <= 0)
        return ' ';
    return separator == 1 ? ',' : ';';
}

const char *measureFileExtension(int fileType) {
    if (fileType == 0)
        return ".txt";
    return fileType == 1 ? ".log" : ".csv";
}

int timeDecimals(int rasterMs) {
    return rasterMs % 10 == 0 ? 2 : 3;
}

std::string timeColumnText(double seconds, int rasterMs) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%0.*f", timeDecimals(rasterMs), seconds);
    return buf;
}

std::string headingName(std::string name, char separator) {
    if (separator == ' ')
        std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// The last name gets a separator too: "A b" and "C" with a blank give "Time A_b C ".
std::string headingLine(const std::vector<std::string> &names, char separator) {
    std::string line = kTimeHeading;
    line += separator;
    for (const auto &n : names) {
        line += headingName(n, separator);
        line += separator;
    }
    return line;
}

void startDataLine(std::string &line, double seconds, int rasterMs) {
    line = timeColumnText(seconds, rasterMs);
    line += kTimeSeparator;
}

std::string descriptionBlock(const MeasureDescription &d) {
    // Only numbers pass through this buffer; paths and the comment are appended as strings, so
    // their length is not limited by it.
    char buf[256];
    std::string t = kDescriptionStart;
    t += "\nMeasure File: " + d.path;
    std::snprintf(buf, sizeof buf, "\nMeasured on:%02d-%02d-%02d @%02d:%02d:%02d", d.created.day,
                  d.created.month, d.created.year, d.created.hour, d.created.minute,
                  d.created.second);
    t += buf;
    t += "\nMap File:" + d.mapPath;
    t += "\nDeg file:" + d.degPath;
    std::snprintf(buf, sizeof buf, "\nErrors:%lld , %d", static_cast<long long>(d.frameErrors),
                  d.ticksWithoutData);
    t += buf;
    std::snprintf(buf, sizeof buf, "      Duration:%0.2fsec", d.duration);
    t += buf;
    std::snprintf(buf, sizeof buf, "\nSet Rate:%dms", d.setRate);
    t += buf;
    std::snprintf(buf, sizeof buf, "       Measured Rate:%lldms",
                  static_cast<long long>(d.measuredRate));
    t += buf;
    t += "\n\nUser comment:\n";
    t += d.comment;
    t += "\n";
    t += kDescriptionEnd;
    return t;
}

// --- reading -------------------------------------------------------------------------------

std::string descriptionOf(std::string_view head) {
    cmn::SearchBuffers search;
    search.text.assign(head);
    cmn::SEARCH_BETWEEN_STRING(search, kDescriptionStart, kDescriptionEnd);
    return search.result;
}

bool endsDescription(std::string_view line) {
    return line.find(kDescriptionEnd) != std::string_view::npos;
}

bool namesTime(std::string_view line) {
    return findNoCase(line, kTimeLower) != std::string_view::npos;
}

char secondSeparatorOf(std::string_view heading) {
    if (heading.find(',') != std::string_view::npos)
        return 0;
    const size_t other = heading.find_first_of(";\t");
    if (other != std::string_view::npos)
        return heading[other];
    const size_t t = findNoCase(heading, kTimeLower);
    // Without "Time" this sum wraps round to 3, so the test of t below has to come before after is
    // used.
    const size_t after = t + kTimeLower.size();
    if (t != std::string_view::npos && after < heading.size() && heading[after] == ' ')
        return ' ';
    return 0;
}

std::vector<std::string> headingFields(std::string_view heading, char secondSeparator) {
    const char sep = secondSeparator ? secondSeparator : ',';
    const bool blanks = sep == ' ';
    std::vector<std::string> fields;
    size_t start = 0;
    if (blanks)
        while (start < heading.size() && heading[start] == ' ')
            ++start;
    // One step past the end closes the last field: "Time;a;;b;" gives Time, a, an empty field and
    // b. An empty heading split at commas gives one empty field.
    for (size_t i = start; i <= heading.size(); ++i) {
        if (i < heading.size() && heading[i] != sep)
            continue;
        if (i == heading.size() && start == i && i > 0)
            break; // a separator that ends the line
        std::string_view f = heading.substr(start, i - start);
        if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
            f = f.substr(1, f.size() - 2);
        fields.emplace_back(f);
        start = i + 1;
        // Moves i to the last blank of the run, so the loop goes on at the next field's first
        // character. If i stayed behind start, the length i - start would wrap round.
        if (blanks) // a run of blanks is one separator
            while (start < heading.size() && heading[start] == ' ')
                i = start++;
    }
    if (!blanks)
        return fields;
    std::vector<std::string> merged;
    // Joins pieces that blanks tore apart: "Udc", "(V)" and "[0]" become "Udc (V) [0]". A first
    // field that starts with a bracket has nothing before it and stays alone.
    for (auto &f : fields) {
        if (!merged.empty() && !f.empty() && (f[0] == '[' || f[0] == '('))
            merged.back() += " " + f;
        else
            merged.push_back(std::move(f));
    }
    return merged;
}

} // namespace kamsa::dbg
