// The editing windows of the calibrator as plain data: where their fields stand, the texts
// they show, the group edit that changes a whole series at once, and the details box of one
// field. The windows' widgets only draw what these give.
#pragma once

#include "calib_values.h"
#include "variable_file.h"

#include <string>
#include <string_view>

namespace kamsa::cal {

// The most curve windows and the most map windows open at one time.
inline constexpr int kMaxItemWindows = 99;
// The parameter window lays out this many positions; further fields share the last one.
inline constexpr int kMaxParameterPositions = 50;
inline constexpr int kParametersPerColumn = 5;
inline constexpr int kParameterRowPitch = 80;     // pixels between two parameters of a column
inline constexpr int kParameterColumnPitch = 120; // pixels between two columns
inline constexpr int kElementPitch = 90;          // pixels between two fields of a row
inline constexpr int kCascadeStep = 20;           // each new window this far right and down

struct Position {
    int column = 0; // parameter window: column; curve and map: column of the grid
    int row = 0;
    bool operator==(const Position &) const = default;
};

// Column and row of the index-th parameter (from 0): five to a column, and the fiftieth
// position for every one from there on.
Position parameterPosition(int index);
// Columns the parameter window holds once it shows `fields` parameters.
int parameterColumns(int fields);
// Grid place of element k of a map's values: column k div ny, row k mod ny.
Position mapValuePosition(int k, int ny);

// Window texts.
std::string curveXText(const CalibWindow &w); // "X=%s[%d]"
std::string curveYText(const CalibWindow &w); // "Y=%s[%d]"
std::string mapHeaderText(const CalibWindow &w);
inline constexpr const char *kWindowHelpText = "( Write:ctrl+W   Read:ctrl+R   GroupEdit:Ctrl+A )";
inline constexpr const char *kSeparatorText =
    "-----------------------------------------------------------------------------------------";

// The group-edit prompt.
inline constexpr const char *kGroupEditTitle = "Enter the Math function you would like to perform";
extern const char *const kGroupEditPrompt;
inline constexpr int kGroupEditAnswerMax = 50;

struct GroupEditResult {
    bool changed = false;    // the target series got new values
    int series = 0;          // the target series
    std::string why;         // why nothing changed, when that is not what the answer asked
    int values = 0;          // values of the target series that were set
    int limited = 0;         // of those, the ones the answer took beyond their range
    double min = 0, max = 0; // the range of the target series
};
// "3 of 12 values limited to 0..100", or empty when no value was limited.
std::string limitedText(const GroupEditResult &r);

// Applies a group-edit answer to the window's fields (nothing is written anywhere else).
// The target is the x grid for "x=", the y grid for "y=" (and in a window without a third
// series), else the map values. "=" fills with the number that follows it, sign included;
// otherwise "+", "-", "*", "/" or "%" pick the operation (a later one wins), and a bare
// number fills. Two numbers spread the series evenly from the first to the second. An answer
// without a number, a division by zero, or two numbers for a series of one element change
// nothing and say why.
GroupEditResult applyGroupEdit(CalibWindow &window, std::string_view answer);

// The details box of a field: its title and text.
inline constexpr const char *kDetailsTitle = "Label-->Variable Details";
std::string detailsText(const Variable_Details &d, int index, double increment, int startAddress,
                        int size);

} // namespace kamsa::cal
