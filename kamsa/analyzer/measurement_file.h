// The measurement file reader: a description block between "/*Des_Start" and "Des_End*/",
// a heading line that names "Time" and the signals, then one data line per frame. The data
// become a table of up to 34 columns by 65,535 rows of doubles, column 0 the time.
//
// Separators: a heading holding a comma splits at commas, and so do its data lines. A heading
// without a comma splits at the character after "Time" when that is a semicolon or a blank;
// its data lines split at commas (the recorder always writes one after the time) and at that
// character. In a blank-separated heading a token starting with "[" or "(" belongs to the
// name before it: the recorder writes array elements as "name [k]" and physical values as
// "target (source)".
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

inline constexpr const char *kDescriptionStart = "/*Des_Start";
inline constexpr const char *kDescriptionEnd = "Des_End*/";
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

// The description text between the first start marker and the first end marker of `head`.
std::string descriptionOf(std::string_view head);

// Splits a heading line (without its line end) into its names with their columns, as the
// table is filled. `secondSeparator` gets the character besides the comma (or 0).
std::vector<HeadingName> splitHeading(std::string_view heading, char &secondSeparator,
                                      int &leftOut);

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
