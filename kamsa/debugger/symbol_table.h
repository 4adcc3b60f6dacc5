// The symbol table: one row per RAM variable of the firmware, as a map or symbol file lists it,
// plus the physical rows of the unit conversion at its top. Every address the debugger, the
// measurement and the calibrator use comes from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::dbg {

// Longest name a reader keeps.
inline constexpr size_t kMaxNameLength = 99;
// Bit column of rows that are no bit variable.
inline constexpr int kNoBit = 255;
// Bit column of physical rows: shown empty.
inline constexpr int kBitNone = -1;
// Size of a bit variable in bytes.
inline constexpr double kBitSize = 0.125;

struct SymbolRow {
    std::string name;     // as the file spells it; physical rows carry the colour prefix
    std::string address;  // as cut out of the file; read with xtoi
    double size = 0;      // bytes; 0.125 for a bit
    std::string sizeText; // as shown in the size column
    int bit = kNoBit;     // 0..7 for a bit, kNoBit, or kBitNone for a physical row
    std::string typeLabel;
    int conversion = 0; // 0: read from the map file; k: physical row of definition k
    bool selected = false;

    // Whole bytes the row occupies wherever sizes are added or cells are made. A size
    // computed below 0 (rows out of address order) counts as 0, so it can never shrink a sum
    // or reach the device.
    int64_t bytes() const;
    // The bit column's text: "%X", or empty for a physical row.
    std::string bitText() const;
    bool physical() const { return conversion > 0; }
};

using SymbolTable = std::vector<SymbolRow>;

// Reads at most 8 characters as a hexadecimal number from the right; characters other than
// hexadecimal digits are skipped without taking a weight. Empty: 0; longer than 8: 0xFFFF.
uint32_t xtoi(std::string_view text);

// The type label of a size: "Unknown", "Byte", "Word", "Array", "Long/Array" or "Bit".
// A negative size (rows out of address order) is "Unknown".
std::string typeLabelForSize(double size);

// "%0.0f" for sizes of a byte and more, "%0.3f" below.
std::string formatSize(double size);

// Sizes of rows that follow one another in memory: each row's size is the next row's address
// minus its own ("%d"); the last row gets 0, "Unknown".
void sizesFromAddressDifferences(SymbolTable &rows);

// The 9-character colour prefix of a list label: escape, "fg", six hexadecimal digits.
inline constexpr size_t kColourPrefixLength = 9;
bool hasColourPrefix(std::string_view label);
std::string colourPrefix(uint32_t rgb);
// A label without its colour prefix (unchanged when it has none).
std::string fgGetLabelFromIndex(std::string_view label);
// The label of table row `index` without its colour prefix; empty outside the table.
std::string fgGetLabelFromIndex(const SymbolTable &table, int index);

// Index of the first row whose name is exactly `name`, or -1.
int findRow(const SymbolTable &table, std::string_view name);

// Cuts a name to the longest a reader keeps.
std::string cutName(std::string_view name);

} // namespace kamsa::dbg
