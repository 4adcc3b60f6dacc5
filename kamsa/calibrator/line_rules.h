// The text rules that the variable file, the dataset file and their secure footer share:
// reading line by line within the line limit, tags found anywhere without regard to case,
// a tag's value, and number lists.
#pragma once

#include "platform/file_guard.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::cal {

// The longest line of both formats (the terminator not counted).
inline constexpr size_t kMaxLineLength = 10000;
// The most numbers a list yields, and the longest single number.
inline constexpr size_t kMaxListNumbers = 1000;
inline constexpr size_t kMaxNumberLength = 99;
// Longest label and variable name an item keeps.
inline constexpr size_t kMaxNameLength = 99;

// Takes one line from a source of characters (`next` returns the next one, or EOF): a line
// ends at LF (a CR before it is dropped); a line longer than the limit is cut there and the
// rest of it is skipped, which `overlong` tells. False when the source was already at its end.
template <typename Next> bool takeLine(Next &&next, std::string &line, bool &overlong) {
    line.clear();
    overlong = false;
    int c = next();
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        if (line.size() <= kMaxLineLength)
            line.push_back(static_cast<char>(c));
        else
            overlong = true;
        c = next();
    }
    if (!overlong && !line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kMaxLineLength) {
        line.resize(kMaxLineLength);
        overlong = true;
    }
    return true;
}

// Lines of text held in memory, by the same rules.
class TextLines {
public:
    explicit TextLines(std::string_view text) : text_(text) {}
    bool next(std::string &line) {
        const bool got = takeLine(
            [this]() -> int {
                return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
            },
            line, overlong_);
        lineNumber_ += got ? 1 : 0;
        return got;
    }
    bool overlong() const { return overlong_; }
    int lineNumber() const { return lineNumber_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool overlong_ = false;
    int lineNumber_ = 0;
};

// The largest dataset or variable file read: far above any real one (a few hundred
// kilobytes), and a larger file would hold the program for seconds.
inline constexpr std::uintmax_t kLineFileMaxBytes = std::uintmax_t{16} << 20;

// Reads a regular file line by line. A line ends at LF (a CR before it is dropped); a line
// longer than the limit is cut there and the rest of it is skipped, which `overlong` tells.
class LineReader {
public:
    // Opens `path` (regular files of at most kLineFileMaxBytes only); ok() tells whether it
    // could be opened, why() why not.
    explicit LineReader(const std::string &path);
    bool ok() const { return static_cast<bool>(file_); }
    const std::string &why() const { return why_; }
    // The next line; false at the end of the file.
    bool next(std::string &line);
    // Whether the line returned last was cut at the limit.
    bool overlong() const { return overlong_; }
    // The number of the line returned last (counted from 1, empty lines included).
    int lineNumber() const { return lineNumber_; }

private:
    std::string why_; // before file_: its initializer writes the reason
    plat::FilePtr file_;
    bool overlong_ = false;
    int lineNumber_ = 0;
};

// Whether `line` contains `tag`, letters compared without regard to case.
bool hasTag(std::string_view line, std::string_view tag);
// Equal texts, letters compared without regard to case.
bool equalNoCase(std::string_view a, std::string_view b);

// The value of a tag: the line from the position equal to the tag's length on, with one
// leading blank removed (the tag is expected at the start of the line).
std::string tagValue(std::string_view line, std::string_view tag);

// The leading number of a text (blanks skipped, an optional sign, digits with one decimal
// point, an optional exponent); 0 when the text starts with no number. A number that does
// not fit a double reads as an infinity, which callers that need a range refuse.
double leadingNumber(std::string_view text);

struct NumberList {
    std::vector<double> values; // at most kMaxListNumbers
    // A number longer than kMaxNumberLength characters, or more numbers than the list takes.
    bool outsideFormat = false;
    // The i-th number; 0 beyond those read.
    double at(size_t i) const { return i < values.size() ? values[i] : 0.0; }
};

// Splits a number list: 0-9, "." and "-" make up the current number; ",", "|", a line feed
// or the end close it (an empty number reads as 0); every other character is skipped.
// A number longer than the limit reads as 0. At most kMaxListNumbers numbers are taken.
NumberList parseNumberList(std::string_view text);

// "%0.0f" .. "%0.6f" for precision 0..6, "%0.7f" for any other precision.
std::string Format_sprintf(double value, double precision);

// The text cut to `max` characters.
std::string cutText(std::string_view text, size_t max);

} // namespace kamsa::cal
