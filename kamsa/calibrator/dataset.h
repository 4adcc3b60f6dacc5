// The item table of a dataset file and its loader: one row per calibration item, in file
// order; the row index is the item's identity everywhere in the calibrator.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::cal {

enum ItemKind : int { KindNone = 0, PARA = 1, CURVE = 2, MAP = 3, SPACE = 4 };

// What the columns of unused sources and data show.
inline constexpr const char *kUnusedColumn = "------";
inline constexpr const char *kSpaceColumn = "        "; // eight blanks

struct Calib_Item {
    std::string Label;
    std::string type; // as written in the file
    int kind = KindNone;
    std::string LongName;
    std::string Secure;
    std::string function;
    std::string source1, source2, source3;
    std::string data1, data2, data3;

    // State of the item list: the tick that marks items to transfer, and the lock that
    // greys the label (evaluated after every load).
    bool ticked = false;
    bool locked = false;

    const std::string &source(int series) const;
    std::string &data(int series);
    const std::string &data(int series) const;
};

// The tag lines a record of each kind holds, counted with <Label>= and <type>=.
int tagCountOfKind(int kind);
// The kind named in a <type>= value ("PARA", "CURVE", "MAP" or "SPACE", searched in this order
// without regard to case); KindNone when none is named.
int kindOfTypeText(std::string_view text);

// The outcome of reading a dataset file.
struct DatasetLoadResult {
    std::vector<Calib_Item> items; // the rows read (also those before an error)
    bool loaded = false;           // the whole file was read without error
    // The first error, as the user is shown it.
    std::string errorTitle;
    std::string errorText;
    int errorLine = 0;
    bool fileOpened = false;
};

// Reads a dataset file (regular files only) with the rules of the item records. A line longer
// than the line limit is an error: its record could not be read whole.
DatasetLoadResult readDatasetFile(const std::string &path);
// The same over text held in memory.
DatasetLoadResult readDatasetText(std::string_view text);

// The first PARA, CURVE or MAP row whose label is also another row's label; -1 when all are
// distinct.
int firstRepeatedLabel(const std::vector<Calib_Item> &items);
// The text shown for a repeated label.
std::string repeatedLabelText(const std::string &label);

// The distinct function names in first-occurrence order, without the SPACE filler.
std::vector<std::string> functionNames(const std::vector<Calib_Item> &items);

// Whether an item may be changed: its lock level (the first number of Secure, 0 when none)
// is negative or one of 0, 1, 2, 3, 4.
bool editableLevel(const std::string &secure);

// A data list's numbers (the number-list rules).
std::vector<double> dataNumbers(const std::string &text);

} // namespace kamsa::cal
