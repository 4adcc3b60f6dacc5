// Unit conversion: up to ten linear raw-to-physical mappings read from "umrechnung.txt" beside
// the map file. Each definition whose source variable is in the symbol table becomes a
// physical row at the table's top that points to the same memory and carries the conversion.
#pragma once

#include "symbol_table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kamsa::dbg {

inline constexpr const char *kConversionFile = "umrechnung.txt";
inline constexpr const char *kConversionHelpFile = "sample umrechnung.txt";
inline constexpr int kMaxConversions = 10;
inline constexpr size_t kMaxUnitLength = 99;
// Colour of physical rows in the symbol table.
inline constexpr uint32_t kPhysicalRowColour = 0x0000FF;

struct ConversionDefinition {
    std::string source;
    std::string target;
    double x1val = 0, x2val = 0, y1val = 0, y2val = 0;
    std::string unit;
    double decpoint = 0;

    // The physical value of a raw value: the two-point curve, clamped to its end values.
    double convert(double raw) const;
    // Decimals shown: decpoint cut to a whole number.
    int decimals() const;
};

// Definitions 1..10; index 0 means no conversion.
struct ConversionSet {
    std::vector<ConversionDefinition> definitions; // index k is definitions[k - 1]

    const ConversionDefinition *find(int k) const;
    void clear() { definitions.clear(); }
    size_t size() const { return definitions.size(); }
};

// What reading a conversion file did: the lines it logged, the message it showed (empty
// title: none) and the definitions it stored with their physical rows.
struct ConversionReadResult {
    bool fileRead = false;
    std::vector<std::string> log;
    std::string messageTitle, messageText;
    int messageLine = 0; // the line number the error message names
};

// Reads the definitions of `text` into `set` (emptied first) and inserts a physical row at
// the top of `table` for every definition whose source is found. The source is looked for only
// among the rows read from the map file, never among physical rows inserted before.
ConversionReadResult readConversionText(std::string_view text, SymbolTable &table,
                                        ConversionSet &set);

// The physical row of definition `k` for source row `source`.
SymbolRow physicalRow(const ConversionDefinition &d, int k, const SymbolRow &source);

// The text of the help file "sample umrechnung.txt".
std::string conversionHelpText();

// Formats a value with 0 to 4 decimals ("%0.Nf"), any other count with 5, followed by a blank
// and the unit ("%0.2f %s").
std::string formatValueWithUnit(double value, int decimals, const std::string &unit);
// The value alone with the same decimals rule.
std::string formatValue(double value, int decimals);

// The calculator panel: physical and raw limits, the resolution between them, and the lines
// for a variable file.
struct ConversionCalculator {
    double phymin = 0, phymax = 0;
    int decmin = 0, decmax = 0;
    double resolution = 0;
    bool freeze = false;
    double physicalStep = 1.0; // step of the physical fields
    bool resolutionDimmed = false;
    std::string output;

    void phychange();
    void decchange();
    void reschange();
    void freez(bool on);
    void put_umr();

private:
    void notComputable();
};

inline constexpr const char *kNotComputable = "not computable";

} // namespace kamsa::dbg
