/*
 * Turns the ticked rows of the symbol table into the cells that a measurement reads, and works out
 * the figures shown around them. buildDebuggerList walks the table in order, copies small
 * variables as single cells and splits larger ones into elements, asking the caller when the name
 * gives no element size. The statistics are counted from the same table, and the watch layout
 * needs only the number of cells and a byte limit. Apart from ByteLimit, which remembers its last
 * answer, the functions keep no state.
 */
#include "debugger_list.h"

#include <algorithm>
#include <cstdio>

namespace kamsa::dbg {

// The answer can depend on the call before: 50 ms gives 10 after a 10 ms raster, but 20 after a
// 100 ms one.
int ByteLimit::forRaster(int rasterMs) {
    if (rasterMs == 1)
        last_ = 1;
    else if (rasterMs == 10)
        last_ = 10;
    else if (rasterMs == 100)
        last_ = 20;
    else if (rasterMs >= 200)
        last_ = 32;
    return last_;
}

SelectionStatistics computeStatistics(const SymbolTable &table, int rasterMs, int limit) {
    SelectionStatistics s;
    s.rows = static_cast<int>(table.size());
    s.raster = rasterMs;
    s.limit = limit;
    for (const auto &row : table) {
        const int64_t b = row.bytes();
        s.allBytes += b;
        if (!row.selected)
            continue;
        ++s.ticked;
        // A bit travels as the byte it occupies, as the measurement's frame carries it.
        const int64_t sent = row.size == kBitSize ? std::max<int64_t>(b, 1) : b;
        // Three ticked bits and one ticked two-byte variable therefore add up to 5 bytes.
        s.selectedBytes += sent;
        s.largestTicked = std::max(s.largestTicked, sent);
    }
    return s;
}

std::string statisticsText(const SelectionStatistics &s) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "Total Declared Variables=%d \n\nTotal RAM (bytes)=%lld \n\nSelected "
                  "Variables=%d \n\nSelected Variables(bytes)=%lld \n\n\nMaximum Allowed "
                  "bytes=%d\nfor %dms measure raster",
                  s.rows, static_cast<long long>(s.allBytes), s.ticked,
                  static_cast<long long>(s.selectedBytes), s.limit, s.raster);
    return buf;
}

int arrayElementSize(const std::string &name) {
    // The mark may stand anywhere in the name, so "_width" also matches "_w" and gives 2.
    if (name.find("_uc") != std::string::npos)
        return 1;
    if (name.find("_uw") != std::string::npos || name.find("_w") != std::string::npos)
        return 2;
    if (name.find("_ul") != std::string::npos)
        return 4;
    return 0;
}

namespace {
std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}
} // namespace

ListBuild buildDebuggerList(const SymbolTable &table, const ArrayTypeQuestion &askType) {
    ListBuild b;
    for (const auto &row : table) {
        if (!row.selected)
            continue;
        const int64_t s = row.bytes();
        const uint32_t start = xtoi(row.address);
        // 32 bytes still pass; 33 end the build, and ticked rows further down are not reached.
        if (s > kLargestVariable) {
            b.stoppedAtLargeRow = true;
            b.largeRowName = row.name;
            return b;
        }
        if (s <= 4) {
            DebuggerEntry e;
            e.name = row.name;
            e.sizeText = row.sizeText;
            e.bytes = static_cast<int>(s);
            e.address = start;
            e.addressText = hex(start);
            e.conversion = row.conversion;
            e.bitVariable = row.size == kBitSize;
            e.bit = row.bit;
            b.entries.push_back(std::move(e));
            continue;
        }
        int element = arrayElementSize(row.name);
        if (element == 0)
            element = askType ? askType(row) : 0;
        if (element != 1 && element != 2 && element != 4)
            continue; // the question was closed: no element
        // Six bytes at 100 hex with element size 2 give [0] at 100, [1] at 102 and [2] at 104.
        for (int64_t j = 0; j < s; j += element) {
            DebuggerEntry e;
            e.name = row.name + " [" + std::to_string(j / element) + "]";
            e.sizeText = std::to_string(element);
            e.bytes = element;
            e.address = start + static_cast<uint32_t>(j);
            e.addressText = hex(e.address);
            e.conversion = row.conversion;
            b.entries.push_back(std::move(e));
        }
    }
    return b;
}

std::string withoutElementSuffix(const std::string &name) {
    if (name.empty() || name.back() != ']')
        return name;
    // The last " [" is taken, so "tbl [3]" becomes "tbl" and an earlier bracket in the name
    // survives.
    const size_t blank = name.rfind(" [");
    return blank == std::string::npos ? name : name.substr(0, blank);
}

WatchLayout watchWindowLayout(size_t entries, int byteLimit) {
    WatchLayout l;
    // A negative limit is raised to 0 first, as the cast to size_t would turn it into a huge
    // number.
    const size_t cells = std::min(entries, static_cast<size_t>(std::max(0, byteLimit)));
    for (size_t i = 0; i < cells; ++i) {
        // Cells fill a column downwards: index 7 lands in column 1, row 2, at top 180 with lefts
        // 155 and 170.
        const int column = static_cast<int>(i / kWatchRowsPerColumn);
        const int row = static_cast<int>(i % kWatchRowsPerColumn);
        l.cells.push_back(
            {40 + 70 * row, kWatchColumnWidth * column + 5, kWatchColumnWidth * column + 20});
    }
    // Rounds up, so 11 cells need 3 columns.
    l.columns =
        std::max<int>(1, static_cast<int>((cells + kWatchRowsPerColumn - 1) / kWatchRowsPerColumn));
    l.width = kWatchColumnWidth * l.columns;
    const int rows = static_cast<int>(std::min<size_t>(std::max<size_t>(cells, 1), 5));
    l.height = 100 + 75 * (rows - 1);
    return l;
}

} // namespace kamsa::dbg
