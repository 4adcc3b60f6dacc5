// The debugger list: the flat list of memory cells of 1, 2 or 4 bytes that the ticked symbol
// rows make, arrays expanded in place; the byte budget of a measurement raster; the selection
// statistics; and the layout rule of the watch window.
#pragma once

#include "symbol_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kamsa::dbg {

// Largest variable the debugger takes; 5 to 32 bytes are arrays.
inline constexpr int kLargestVariable = 32;

struct DebuggerEntry {
    std::string name;     // the row's name, or "%s [%d]" for an array element
    std::string sizeText; // the row's size text, or "1", "2", "4" for an element
    int bytes = 0;        // whole bytes of the cell (a size below 0 counts 0)
    uint32_t address = 0;
    std::string addressText; // "%X"
    int conversion = 0;      // 0: raw value
    // A bit variable (size 0.125): its byte travels in the stream and the bit is shown; `bit`
    // is 0..7, or not a bit number for a physical row of one (the whole byte is shown).
    bool bitVariable = false;
    int bit = kNoBit;

    // Written by the measurement: the value column's text ("%0.Nf %s" with the unit), the
    // number and decimals for the watch window, and whether the value comes from a stream
    // that still runs (a value that no longer comes from the device never looks live).
    std::string value;
    double number = 0;
    int decimals = 0;
    bool live = false;
};

// The byte limit of a raster: 1 ms 1, 10 ms 10, 100 ms 20, 200 ms and above 32; any other
// raster keeps the limit found for the previous one (2 before any raster was seen).
class ByteLimit {
public:
    int forRaster(int rasterMs);
    int last() const { return last_; }

private:
    int last_ = 2;
};

struct SelectionStatistics {
    int rows = 0;
    int64_t allBytes = 0;
    int ticked = 0;
    int64_t selectedBytes = 0;
    int64_t largestTicked = 0;
    int raster = 0;
    int limit = 0;
};

SelectionStatistics computeStatistics(const SymbolTable &table, int rasterMs, int limit);
std::string statisticsText(const SelectionStatistics &s);

// Element size of an array by its name: 1 for "_uc", 2 for "_uw" or "_w", 4 for "_ul"
// (tested in this order, case-sensitive); 0 when none matches.
int arrayElementSize(const std::string &name);

// How the debugger list build ended.
struct ListBuild {
    std::vector<DebuggerEntry> entries;
    // A ticked row larger than the largest variable stopped the build (entries made before it
    // stay); its name.
    bool stoppedAtLargeRow = false;
    std::string largeRowName;
};

// Asks for the element size (1, 2 or 4) of an array whose name tells none; 0 adds no element.
using ArrayTypeQuestion = std::function<int(const SymbolRow &row)>;

// The cells of the ticked rows in table order.
ListBuild buildDebuggerList(const SymbolTable &table, const ArrayTypeQuestion &askType);

// Strips an element suffix: from the blank before "[" on, when the name ends in "]".
std::string withoutElementSuffix(const std::string &name);

// --- watch window ------------------------------------------------------------------------

inline constexpr int kWatchColumnWidth = 150;
inline constexpr int kWatchRowsPerColumn = 5;

struct WatchCellPlace {
    int top = 0;
    int companionLeft = 0;
    int displayLeft = 0;
};

struct WatchLayout {
    int width = kWatchColumnWidth;
    int height = 100;
    int columns = 1;
    std::vector<WatchCellPlace> cells;
};

// One cell per entry, at most `byteLimit` cells; columns of five, 150 wide; 100, 175, 250,
// 325 or 400 high for one to five cells, 400 with more. An empty window is one column wide.
WatchLayout watchWindowLayout(size_t entries, int byteLimit);

} // namespace kamsa::dbg
