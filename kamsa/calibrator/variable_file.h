// The variable file: one record per firmware variable with its element width, raw and
// physical ranges, display precision and unit. Each lookup reads the file from the start.
#pragma once

#include <string>

namespace kamsa::cal {

inline constexpr const char *kVariableFileName = "variable.umr";
inline constexpr const char *kDatasetFileName = "DataSet.txt";

struct Variable_Details {
    std::string name;
    std::string longName;
    double datatype = 0; // element width in bytes
    double decmin = 0, decmax = 0;
    double phymin = 0, phymax = 0;
    double decpoint = 0;
    std::string unit;

    // The digits after the point: decpoint when it is 0..7, else 7.
    int precision() const;
    // The element width as a whole number of bytes (datatype 1..4), 0 for any other value.
    int width() const;
    // Raw values of this variable are unsigned when its raw range starts at 0 or above.
    bool isUnsigned() const { return decmin >= 0; }
    // The physical value of one raw step.
    double resolution() const { return (phymax - phymin) / (decmax - decmin); }
    // "Byte", "Word", "Long" or "undefined".
    std::string datatypeName() const;
};

struct VariableLookup {
    bool found = false; // a record with the name was found and read whole
    bool valid = false; // found, and its numbers make a usable description
    Variable_Details details;
    // What the user is shown when the lookup fails (empty when the file could not be opened,
    // which fails silently).
    std::string errorTitle;
    std::string errorText;
    bool ok() const { return found && valid; }
};

// Looks `name` up in the variable file at `path` (letters compared without regard to case).
// A record must carry all eight field tags. Beyond that, a description is usable only when
// its width is 1 to 4 bytes, its raw range is not empty and fits that width, and its physical
// range is finite: a window or a transfer never divides by it or writes a value the variable
// cannot hold.
VariableLookup Read_Variable_File(const std::string &path, const std::string &name);

} // namespace kamsa::cal
