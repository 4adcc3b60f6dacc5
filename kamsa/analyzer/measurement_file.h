// The measurement file reader: the file the recorder writes (its rules, separators included,
// are in kamsa/debugger/measurement/measurement_format.h) becomes a table of up to 34 columns
// by 65,535 rows of doubles, column 0 the time.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::ana {

inline constexpr int kMaxColumns = 34;
inline constexpr int kLastColumn = kMaxColumns - 1;
inline constexpr int kMaxRows = 65535;
// Bytes read raw for the description.
inline constexpr size_t kDescriptionBytes = 100000;
// Longest line taken; the rest of a longer line is skipped.
inline constexpr size_t kMaxLineLength = 10000;
// Most decimals a value is shown with.
inline constexpr int kMaxDecimals = 5;

inline constexpr const char *kNoDescription = "No Description available on data file...";

// CsvFileRead's results.
inline constexpr int kReadOk = 0;
inline constexpr int kReadOpenError = 1;
inline constexpr int kReadNoTime = -1;

struct ReaderMessage {
    std::string title;
    std::string text;
    int priority = 1;
};

// A name of the heading and the table column it heads.
struct HeadingName {
    std::string name;
    int column = 0;
};

// Everything one read gives.
struct MeasurementData {
    int result = kReadOpenError;
    std::vector<ReaderMessage> messages;
    std::string description; // between the markers (empty without them)
    // The heading's non-empty names that fit the table, in order, with their columns.
    std::vector<HeadingName> names;
    int leftOutNames = 0; // non-empty names that did not fit
    // Column-major: columns[c][r]. Every column holds `rows` values.
    std::vector<std::vector<double>> columns;
    int rows = 0;
    // Most decimals seen in each column's fields (0 to kMaxDecimals).
    std::array<int, kMaxColumns> decimals{};
    char secondSeparator = 0; // ';' or ' ' besides the comma, or 0
    bool timeSorted = true;   // the time column never falls
    std::time_t modified = 0; // the file's modification time (0 when not from a file)

    bool loaded() const { return result == kReadOk; }
    // Column c's value at row r (0 for a column the file never filled).
    double value(int column, int row) const;
    int columnCount() const { return static_cast<int>(columns.size()); }
};

// The heading's fields (in order, "Time" first) as the table takes them: the non-empty names
// with their columns. With more fields than columns, column 33 takes all the rest and is
// nobody's; `leftOut` counts the names that do not fit.
std::vector<HeadingName> tableNames(std::vector<std::string> fields, int &leftOut);

// Reads the measurement file `path`. Regular files only.
MeasurementData CsvFileRead(const std::string &path);
// The same over the bytes of a file.
MeasurementData parseMeasurementText(std::string_view bytes);

// A field as the table takes it: leading blanks skipped, a number read from the start, 0 when
// there is none or it is not finite.
double fieldValue(std::string_view field);
// Digits after the decimal point of a field's number (0 to kMaxDecimals).
int fieldDecimals(std::string_view field);

} // namespace kamsa::ana
