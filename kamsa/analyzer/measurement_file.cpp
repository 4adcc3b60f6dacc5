#include "measurement_file.h"

#include "common/file_guard.h"
#include "common/text_search.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kamsa::ana {

namespace {

constexpr size_t kReadChunk = size_t{1} << 20;

// Lines of a file or of a text, without their line end and without a CR before it. A line
// longer than kMaxLineLength is cut there and the rest skipped; a last line without a line
// end is a line like any other.
class LineReader {
public:
    explicit LineReader(std::FILE *file) : file_(file), buf_(kReadChunk) {}
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view &line) {
        for (;;) {
            const char *base = data();
            const void *nl = std::memchr(base + pos_, '\n', end_ - pos_);
            if (nl) {
                const size_t len = static_cast<size_t>(static_cast<const char *>(nl) - base) - pos_;
                line = emit(std::string_view(base + pos_, len));
                pos_ += len + 1;
                return true;
            }
            if (eof_) {
                if (pos_ >= end_ && held_.empty() && !skipping_)
                    return false;
                line = emit(std::string_view(base + pos_, end_ - pos_));
                pos_ = end_;
                return true;
            }
            refill();
        }
    }

    void rewind() {
        pos_ = 0;
        held_.clear();
        skipping_ = false;
        if (file_) {
            std::rewind(file_);
            end_ = 0;
            eof_ = false;
        } else {
            end_ = text_.size();
            eof_ = true;
        }
    }

private:
    const char *data() const { return file_ ? buf_.data() : text_.data(); }

    void hold(std::string_view part) {
        const size_t room = kMaxLineLength + 1 - std::min(held_.size(), kMaxLineLength + 1);
        held_.append(part.substr(0, room));
        if (held_.size() > kMaxLineLength)
            skipping_ = true;
    }

    // The line as taken: the held start of a long line comes first; a CR before the line end
    // is dropped.
    std::string_view emit(std::string_view tail) {
        std::string_view line = tail;
        if (skipping_ || !held_.empty()) {
            hold(tail);
            out_.swap(held_);
            held_.clear();
            skipping_ = false;
            line = out_;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line.substr(0, kMaxLineLength);
    }

    void refill() {
        const size_t rest = end_ - pos_;
        if (skipping_ || !held_.empty() || rest > kMaxLineLength) {
            hold(std::string_view(buf_.data() + pos_, rest));
            end_ = 0;
        } else {
            std::memmove(buf_.data(), buf_.data() + pos_, rest);
            end_ = rest;
        }
        pos_ = 0;
        const size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
        end_ += got;
        if (got == 0)
            eof_ = true;
    }

    std::FILE *file_ = nullptr;
    std::string_view text_;
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool skipping_ = false;
    std::string held_, out_;
};

size_t findNoCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

class TableBuilder {
public:
    explicit TableBuilder(MeasurementData &d) : d_(d) {}

    void addLine(std::string_view line, char second) {
        const int r = d_.rows;
        for (auto &col : d_.columns)
            col.push_back(0.0);
        int c = 0;
        size_t start = 0;
        const size_t n = line.size();
        for (size_t i = 0; i <= n; ++i) {
            const bool end = i == n;
            if (!end && line[i] != ',' && line[i] != second)
                continue;
            // A separator that ends the line starts no further field.
            if (end && start == n && n > 0)
                break;
            store(r, c, line.substr(start, i - start));
            if (c < kLastColumn)
                ++c;
            start = i + 1;
        }
        if (r > 0 && d_.columns[0][r] < d_.columns[0][r - 1])
            d_.timeSorted = false;
        ++d_.rows;
    }

private:
    void store(int r, int c, std::string_view field) {
        while (static_cast<int>(d_.columns.size()) <= c)
            d_.columns.emplace_back(static_cast<size_t>(r) + 1, 0.0);
        d_.columns[static_cast<size_t>(c)][static_cast<size_t>(r)] = fieldValue(field);
        int &dec = d_.decimals[static_cast<size_t>(c)];
        if (dec < kMaxDecimals)
            dec = std::max(dec, fieldDecimals(field));
    }

    MeasurementData &d_;
};

MeasurementData readLines(LineReader &lines, std::string_view head) {
    MeasurementData d;
    cmn::SearchBuffers search;
    search.text.assign(head.substr(0, kDescriptionBytes));
    cmn::SEARCH_BETWEEN_STRING(search, kDescriptionStart, kDescriptionEnd);
    d.description = search.result;
    d.description.erase(std::remove(d.description.begin(), d.description.end(), '\r'),
                        d.description.end());

    lines.rewind();
    std::string_view line;
    bool marker = false;
    while (lines.next(line))
        if (line.find(kDescriptionEnd) != std::string_view::npos) {
            marker = true;
            break;
        }
    if (!marker)
        lines.rewind();

    if (!lines.next(line) || findNoCase(line, "time") == std::string_view::npos) {
        d.result = kReadNoTime;
        d.messages.push_back({"Error!", "Missing 'Time' variable syntax.Can not proceed", 1});
        return d;
    }
    d.names = splitHeading(line, d.secondSeparator, d.leftOutNames);

    TableBuilder table(d);
    while (d.rows < kMaxRows && lines.next(line)) {
        // An empty line carries no frame.
        if (line.empty())
            continue;
        table.addLine(line, d.secondSeparator);
    }
    if (d.columns.empty())
        d.columns.emplace_back();
    d.result = kReadOk;
    if (d.rows >= kMaxRows)
        d.messages.push_back(
            {"Warning!", "Data is truncated..May not be all lines of data file is plotted", 1});
    if (d.rows == 0)
        d.messages.push_back({"Info!", "There is no data in the measurement file!", 1});
    if (d.leftOutNames > 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%d signals of the heading do not fit the table (33 besides Time) and are "
                      "not shown.",
                      d.leftOutNames);
        d.messages.push_back({"Warning!", text, 1});
    }
    return d;
}

} // namespace

double MeasurementData::value(int column, int row) const {
    if (column < 0 || column >= columnCount() || row < 0 || row >= rows)
        return 0.0;
    return columns[static_cast<size_t>(column)][static_cast<size_t>(row)];
}

std::string descriptionOf(std::string_view head) {
    cmn::SearchBuffers search;
    search.text.assign(head.substr(0, kDescriptionBytes));
    cmn::SEARCH_BETWEEN_STRING(search, kDescriptionStart, kDescriptionEnd);
    return search.result;
}

double fieldValue(std::string_view f) {
    size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t'))
        ++i;
    if (i < f.size() && f[i] == '+')
        ++i;
    double v = 0.0;
    const auto r = std::from_chars(f.data() + i, f.data() + f.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return v;
}

int fieldDecimals(std::string_view f) {
    const size_t dot = f.find('.');
    if (dot == std::string_view::npos)
        return 0;
    int n = 0;
    for (size_t i = dot + 1; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
        if (++n == kMaxDecimals)
            break;
    return n;
}

std::vector<HeadingName> splitHeading(std::string_view heading, char &second, int &leftOut) {
    second = 0;
    leftOut = 0;
    char sep = ',';
    if (heading.find(',') == std::string_view::npos) {
        const size_t t = findNoCase(heading, "time");
        if (t != std::string_view::npos && t + 4 < heading.size() &&
            (heading[t + 4] == ';' || heading[t + 4] == ' ')) {
            sep = heading[t + 4];
            second = sep;
        }
    }
    std::vector<std::string> tokens;
    size_t start = 0;
    for (size_t i = 0; i <= heading.size(); ++i) {
        if (i < heading.size() && heading[i] != sep)
            continue;
        if (i == heading.size() && start == i && i > 0)
            break; // a separator that ends the line
        tokens.emplace_back(heading.substr(start, i - start));
        start = i + 1;
    }
    if (sep == ' ') {
        std::vector<std::string> merged;
        for (auto &t : tokens) {
            if (!merged.empty() && !t.empty() && (t[0] == '[' || t[0] == '('))
                merged.back() += " " + t;
            else
                merged.push_back(std::move(t));
        }
        tokens = std::move(merged);
    }
    // Column 33 takes every field past it, so with more names than columns it is nobody's.
    const int usable = static_cast<int>(tokens.size()) > kMaxColumns ? kLastColumn : kMaxColumns;
    std::vector<HeadingName> names;
    for (int k = 0; k < static_cast<int>(tokens.size()); ++k) {
        if (tokens[static_cast<size_t>(k)].empty())
            continue;
        if (k >= usable) {
            ++leftOut;
            continue;
        }
        names.push_back({tokens[static_cast<size_t>(k)], k});
    }
    return names;
}

MeasurementData CsvFileRead(const std::string &path) {
    std::string head;
    if (cmn::readRegularFile(path, kDescriptionBytes, head) != 0) {
        MeasurementData d;
        d.result = kReadOpenError;
        d.messages.push_back(
            {"Error", "File open error!\nCheck the file name and the path are entered correctly",
             1});
        return d;
    }
    cmn::FilePtr f = cmn::openRegularFile(path, "rb");
    if (!f) {
        MeasurementData d;
        d.result = kReadOpenError;
        d.messages.push_back(
            {"Error", "File open error!\nCheck the file name and the path are entered correctly",
             1});
        return d;
    }
    LineReader lines(f.get());
    MeasurementData d = readLines(lines, head);
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (!ec) {
        // The file clock's offset to the system clock, taken now (no clock_cast here yet).
        const auto sys = std::chrono::system_clock::now() +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(
                             when - std::filesystem::file_time_type::clock::now());
        d.modified = std::chrono::system_clock::to_time_t(sys);
    }
    return d;
}

MeasurementData parseMeasurementText(std::string_view bytes) {
    LineReader lines(bytes);
    return readLines(lines, bytes);
}

} // namespace kamsa::ana
