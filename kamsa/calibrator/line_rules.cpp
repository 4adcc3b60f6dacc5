/*
 * Reads text files line by line and picks tags and numbers out of the lines. LineReader feeds the
 * bytes of an open file to takeLine, which applies the line limit. hasTag and tagValue then work
 * on a single line, and parseNumberList splits a list and leaves each number to leadingNumber.
 * Numbers that cannot be read become 0 and do not raise an error.
 */
#include "line_rules.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kamsa::cal {

namespace {
// tolower is undefined for negative values, which a plain char above 127 can have, hence the cast.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
} // namespace

// A file over the limit is closed again, so ok() turns false and why() gives the reason. On an
// error file_size returns the largest possible number, so without the test of ec a file of unknown
// size would count as too large.
LineReader::LineReader(const std::string &path) : file_(plat::openRegularFile(path, "rb", &why_)) {
    std::error_code ec;
    if (file_ && std::filesystem::file_size(path, ec) > kLineFileMaxBytes && !ec) {
        file_.reset();
        why_ = "larger than " + std::to_string(kLineFileMaxBytes >> 20) + " MiB";
    }
}

bool LineReader::next(std::string &line) {
    if (!file_) {
        line.clear();
        return false;
    }
    std::FILE *f = file_.get();
    const bool got = takeLine([f] { return std::getc(f); }, line, overlong_);
    lineNumber_ += got ? 1 : 0;
    return got;
}

// Tries every start position. An empty tag is contained in any line, even an empty one.
bool hasTag(std::string_view line, std::string_view tag) {
    if (tag.empty() || line.size() < tag.size())
        return tag.empty();
    for (size_t i = 0; i + tag.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < tag.size() && lower(line[i + k]) == lower(tag[k]))
            ++k;
        if (k == tag.size())
            return true;
    }
    return false;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

std::string tagValue(std::string_view line, std::string_view tag) {
    if (line.size() <= tag.size())
        return {};
    std::string_view v = line.substr(tag.size());
    if (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    return std::string(v);
}

// Copies only the accepted characters to num before strtod sees them, so forms such as "inf" or
// hexadecimal are never read. "12.5e3x" gives 12500, "-.5" gives -0.5 and a lone "-" gives 0.
double leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string num;
    auto digit = [&](size_t k) {
        return k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]));
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        num.push_back(text[i++]);
    bool digits = false;
    while (digit(i)) {
        num.push_back(text[i++]);
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        num.push_back(text[i++]);
        while (digit(i)) {
            num.push_back(text[i++]);
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // The exponent is taken only when a digit follows it: "3e+" reads as 3.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '-' || text[k] == '+'))
            ++k;
        if (digit(k)) {
            num.append(text.substr(i, k - i));
            while (digit(k))
                num.push_back(text[k++]);
        }
    }
    return std::strtod(num.c_str(), nullptr);
}

// "1,2||-3" gives 1, 2, 0, -3, while "5," gives just 5. Letters are skipped, not treated as ends,
// so a footer line can be passed with its tag, but "1e3" reads as 13.
NumberList parseNumberList(std::string_view text) {
    NumberList list;
    std::string current;
    bool tooLong = false;
    // The number after the last one allowed is not stored; it only sets outsideFormat, which also
    // ends the loop below.
    auto close = [&] {
        if (list.values.size() >= kMaxListNumbers) {
            list.outsideFormat = true;
            return;
        }
        list.values.push_back(tooLong ? 0.0 : leadingNumber(current));
        current.clear();
        tooLong = false;
    };
    for (char c : text) {
        if (list.outsideFormat && list.values.size() >= kMaxListNumbers)
            break;
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            if (current.size() < kMaxNumberLength) {
                current.push_back(c);
            } else {
                tooLong = true;
                list.outsideFormat = true;
            }
        } else if (c == ',' || c == '|' || c == '\n') {
            close();
        }
    }
    // A list written with a separator after its last value has no further number.
    if (!current.empty() || tooLong)
        close();
    return list;
}

std::string Format_sprintf(double value, double precision) {
    static const char *const kFormats[] = {"%0.0f", "%0.1f", "%0.2f", "%0.3f",
                                           "%0.4f", "%0.5f", "%0.6f"};
    const char *format = "%0.7f";
    for (int p = 0; p <= 6; ++p)
        if (precision == p)
            format = kFormats[p];
    // The longest result, a sign, 309 digits, the point and 7 decimals, takes 318 characters and
    // fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string cutText(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

} // namespace kamsa::cal
