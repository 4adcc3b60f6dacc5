#include "measurement_file.h"

#include "kamsa/debugger/measurement/measurement_format.h"
#include "platform/file_guard.h"
#include "platform/memory.h"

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

// Lines of a file or of a text, without their line end (LF, CR LF or a lone CR). A line
// longer than kMaxLineLength is cut there and the rest skipped; a last line without a line
// end is a line like any other.
class LineReader {
public:
    // `bytes`: the file's size, so a small file gets a small buffer (it must hold more than a
    // longest line).
    LineReader(std::FILE *file, size_t bytes)
        : file_(file), buf_(std::clamp(bytes + 1, 2 * kMaxLineLength + 2, kReadChunk)) {}
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view &line) {
        for (;;) {
            const char *base = data();
            const void *nl = std::memchr(base + pos_, '\n', end_ - pos_);
            // A CR ends a line too unless an LF follows it (a CR at the end of what was read
            // waits for the next byte).
            const size_t scanEnd =
                nl ? static_cast<size_t>(static_cast<const char *>(nl) - base) : end_;
            const void *cr = std::memchr(base + pos_, '\r', scanEnd - pos_);
            if (cr && (static_cast<const char *>(cr) + 1 < base + scanEnd || (!nl && eof_))) {
                const size_t len = static_cast<size_t>(static_cast<const char *>(cr) - base) - pos_;
                line = emit(std::string_view(base + pos_, len));
                pos_ += len + 1;
                return true;
            }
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

// A plain decimal number ("-12.345", "7", ".5") from `p` on: its digits as a whole number
// divided by a power of ten, one correctly rounded division, so the value is the one strtod
// gives. `p` is left after the number. False when there are no digits or more than 15 (the
// general reader takes those).
inline bool readPlainDecimal(const char *&p, const char *e, double &value, int &decimals) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool negative = false;
    if (p < e && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    uint64_t digits = 0;
    int count = 0, after = 0;
    while (p < e && static_cast<unsigned>(*p - '0') < 10u) {
        digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
        ++count;
    }
    if (p < e && *p == '.') {
        ++p;
        while (p < e && static_cast<unsigned>(*p - '0') < 10u) {
            digits = digits * 10 + static_cast<uint64_t>(*p++ - '0');
            ++count;
            ++after;
        }
    }
    if (count == 0 || count > 15)
        return false;
    value = static_cast<double>(digits) / kPow10[after];
    value = negative ? -value : value;
    decimals = std::min(after, kMaxDecimals);
    return true;
}

// A field without the blanks around it and without the quotes around that.
std::string_view unquoted(std::string_view f) {
    const size_t b = f.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    f = f.substr(b, f.find_last_not_of(' ') - b + 1);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
        f = f.substr(1, f.size() - 2);
    return f;
}

class TableBuilder {
public:
    explicit TableBuilder(MeasurementData &d) : d_(d) {}

    // Rows the file will likely give, so the columns grow once.
    size_t rowsHint = 0;

    // Data lines whose fields are more or fewer than the heading's, and the first such count.
    int64_t mismatchedLines = 0;
    int mismatchedFields = 0;
    int headingFields = 0;

    // One pass over the line: each field ends at a comma or the second separator; fields past
    // column 33 all land in column 33. Blank-separated lines take a run of blanks as one
    // separator; in ';' and tab-separated lines a comma is a decimal mark, but the one the
    // recorder writes after its time column.
    void addLine(std::string_view line, char second) {
        if (second == 0)
            second = ','; // a NUL in a field separates nothing
        if (second == ';' || second == '\t')
            line = withDecimalPoints(line);
        const bool blanks = second == ' ';
        std::array<double, kMaxColumns> row{};
        int width = 0;
        int fields = 0;
        const char *p = line.data();
        const char *const e = p + line.size();
        if (blanks)
            while (p < e && *p == ' ')
                ++p;
        int c = 0;
        for (;;) {
            // Plain decimal numbers are read while the field is scanned; anything else goes
            // through the general reader.
            const char *const start = p;
            double value = 0;
            int decimals = 0;
            if (!readPlainDecimal(p, e, value, decimals) || (p != e && *p != ',' && *p != second)) {
                p = start;
                if (p < e && *p == '"') // a quoted field ends at its closing quote
                    if (const void *q = std::memchr(p + 1, '"', static_cast<size_t>(e - p - 1)))
                        p = static_cast<const char *>(q) + 1;
                while (p < e && *p != ',' && *p != second)
                    ++p;
                const std::string_view field = unquoted({start, static_cast<size_t>(p - start)});
                value = fieldValue(field);
                decimals = fieldDecimals(field);
            }
            row[static_cast<size_t>(c)] = value;
            int &dec = d_.decimals[static_cast<size_t>(c)];
            dec = std::max(dec, decimals);
            width = std::max(width, c + 1);
            ++fields;
            if (p >= e)
                break;
            if (*p++ == ' ')
                while (p < e && *p == ' ')
                    ++p;
            // A separator that ends the line starts no further field.
            if (p >= e)
                break;
            c = std::min(c + 1, kLastColumn);
        }
        if (fields != headingFields && mismatchedLines++ == 0)
            mismatchedFields = fields;
        const size_t r = static_cast<size_t>(d_.rows);
        while (static_cast<int>(d_.columns.size()) < width) {
            d_.columns.emplace_back(r, 0.0);
            std::vector<double> &column = d_.columns.back();
            column.reserve(std::max(rowsHint, r + 1));
            // The reserved room in one call instead of a page fault per page as rows arrive (a
            // full table is some 18 MB, and page faults are dear under virtualisation).
            plat::prefaultForWriting(column.data() + column.size(),
                                     column.data() + column.capacity());
        }
        for (size_t k = 0; k < d_.columns.size(); ++k)
            d_.columns[k].push_back(row[k]);
        if (r > 0 && d_.columns[0][r] < d_.columns[0][r - 1])
            d_.timeSorted = false;
        ++d_.rows;
    }

private:
    // The line with its decimal commas as points (the comma after a time column written with
    // a point stays).
    std::string_view withDecimalPoints(std::string_view line) {
        size_t i = 0;
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i < line.size() && (line[i] == '-' || line[i] == '+'))
            ++i;
        const size_t digits = i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9')
            ++i;
        size_t keep = std::string_view::npos;
        if (i > digits && i < line.size() && line[i] == '.') {
            ++i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9')
                ++i;
            if (i < line.size() && line[i] == ',')
                keep = i;
        }
        const size_t first = line.find(',');
        if (first == std::string_view::npos ||
            (first == keep && line.find(',', keep + 1) == std::string_view::npos))
            return line;
        scratch_.assign(line);
        for (size_t k = 0; k < scratch_.size(); ++k)
            if (scratch_[k] == ',' && k != keep)
                scratch_[k] = '.';
        return scratch_;
    }

    MeasurementData &d_;
    std::string scratch_;
};

MeasurementData readLines(LineReader &lines, std::string_view head, size_t rowsHint) {
    MeasurementData d;
    d.description = dbg::descriptionOf(head.substr(0, kDescriptionBytes));
    // CR LF and a lone CR both end a line.
    std::string lf;
    lf.reserve(d.description.size());
    for (size_t i = 0; i < d.description.size(); ++i)
        if (d.description[i] != '\r')
            lf += d.description[i];
        else if (i + 1 == d.description.size() || d.description[i + 1] != '\n')
            lf += '\n';
    d.description = std::move(lf);

    lines.rewind();
    std::string_view line;
    bool marker = false;
    while (lines.next(line))
        if (dbg::endsDescription(line)) {
            marker = true;
            break;
        }
    if (!marker)
        lines.rewind();

    if (!lines.next(line) || !dbg::namesTime(line)) {
        d.result = kReadNoTime;
        d.messages.push_back({"Error!", "Missing 'Time' variable syntax.Can not proceed", 1});
        return d;
    }
    d.secondSeparator = dbg::secondSeparatorOf(line);
    std::vector<std::string> fields = dbg::headingFields(line, d.secondSeparator);
    TableBuilder table(d);
    table.headingFields = static_cast<int>(fields.size());
    d.names = tableNames(std::move(fields), d.leftOutNames);

    table.rowsHint = rowsHint;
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
    if (table.mismatchedLines > 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "The heading names %d columns (Time included) but %lld data lines carry "
                      "another number of fields (the first %d): the values may not stand under "
                      "their names.",
                      table.headingFields, static_cast<long long>(table.mismatchedLines),
                      table.mismatchedFields);
        d.messages.push_back({"Warning!", text, 1});
    }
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

std::vector<HeadingName> tableNames(std::vector<std::string> fields, int &leftOut) {
    leftOut = 0;
    // Column 33 takes every field past it, so with more names than columns it is nobody's.
    const int usable = static_cast<int>(fields.size()) > kMaxColumns ? kLastColumn : kMaxColumns;
    std::vector<HeadingName> names;
    for (int k = 0; k < static_cast<int>(fields.size()); ++k) {
        if (fields[static_cast<size_t>(k)].empty())
            continue;
        if (k >= usable) {
            ++leftOut;
            continue;
        }
        names.push_back({std::move(fields[static_cast<size_t>(k)]), k});
    }
    return names;
}

MeasurementData CsvFileRead(const std::string &path) {
    std::string head;
    plat::FilePtr f;
    if (plat::readRegularFile(path, kDescriptionBytes, head) != 0 ||
        !(f = plat::openRegularFile(path, "rb"))) {
        MeasurementData d;
        d.result = kReadOpenError;
        d.messages.push_back(
            {"Error", "File open error!\nCheck the file name and the path are entered correctly",
             1});
        return d;
    }
    // Rows the file holds if its lines are as long as those at its start.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    const size_t lineBreaks = static_cast<size_t>(
        std::max<std::ptrdiff_t>(1, std::count(head.begin(), head.end(), '\n')));
    const size_t rowsHint =
        ec ? 0
           : std::min<size_t>(
                 kMaxRows,
                 static_cast<size_t>(bytes) / std::max<size_t>(1, head.size() / lineBreaks) + 16);
    LineReader lines(f.get(), ec ? kReadChunk : static_cast<size_t>(bytes));
    MeasurementData d = readLines(lines, head, rowsHint);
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
    return readLines(lines, bytes, 0);
}

} // namespace kamsa::ana
