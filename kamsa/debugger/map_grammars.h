// The four map and symbol file grammars, as pure functions of the file's bytes. Each returns
// the rows in file order (no sorting, no removal of duplicates) and whether the file carried
// the lines that identify its grammar. Lines may end in CR LF or LF alike: a CR before the
// LF is never part of a name or field.
#pragma once

#include "symbol_table.h"

#include <string_view>

namespace kamsa::dbg {

enum class MapGrammar { IccAvr, Freescale, Ccs, C30 };

struct GrammarResult {
    SymbolTable rows;
    // ICCAVR: both bss markers, the end behind the start. Freescale and C30: the identifying
    // line. CCS: always true (the file has no identifying line).
    bool identified = false;
};

// Markers and identifying lines.
inline constexpr std::string_view kBssStart = "__bss_start";
inline constexpr std::string_view kBssEnd = "__bss_end";
// Where in the end marker's name the block ends.
inline constexpr std::string_view kBssEndTail = "ss_end";
inline constexpr std::string_view kFreescaleObjectList = "OBJECT LIST SORTED BY ADDRESS";
inline constexpr std::string_view kCcsRomAllocation = "ROM Allocation:";
inline constexpr std::string_view kC30ByAddress = "External Symbols in Data Memory (by address):";
inline constexpr std::string_view kC30ByName = "External Symbols in Data Memory (by name):";

// Line lengths that count in the line-based grammars.
inline constexpr size_t kMapLineLength = 1000;
inline constexpr size_t kSymLineLength = 10000;

// ICCAVR ".mp": the text between the "__bss_start" line and the "__bss_end" line after it
// (each name standing alone at its line's end), columns 7..10 the
// address and 13.. the name; sizes from address differences. When the line directly above
// "__bss_start" holds a variable at the same address (a name not beginning with "__"), that
// variable is the first row: newer tool versions print it there instead of below the marker.
GrammarResult parseIccAvrMap(std::string_view text);

// Freescale ".map": the symbol lines after "OBJECT LIST SORTED BY ADDRESS" and its two
// heading lines, up to a run of 93 asterisks.
GrammarResult parseFreescaleMap(std::string_view text);

// CCS ".sym": from the top up to "ROM Allocation:" or the first blank line; lines starting
// with an address (020 byte, 021-022 range, 02A.3 bit) followed by the name as last word.
GrammarResult parseCcsSym(std::string_view text);

// C30 ".map": the lines after "External Symbols in Data Memory (by address):" up to the
// "(by name):" list, address columns 22..25 and the name from column 45 on.
GrammarResult parseC30Map(std::string_view text);

// `text` with every line ending in a line feed: CR LF stays, a lone CR becomes LF.
std::string withLineFeeds(std::string_view text);

// Reads `text` with `grammar`; CR LF, LF and lone CR all end lines.
GrammarResult parseMap(MapGrammar grammar, std::string_view text);

// Name of a grammar for messages and the command line ("iccavr", "freescale", "ccs", "c30").
const char *grammarName(MapGrammar grammar);

} // namespace kamsa::dbg
