// The symbol table of a map file as a listing: the rows the debugger window shows (physical
// rows of the conversion file beside the map file on top), each field as the window shows it
// without surrounding blanks. kamsa-cli's symbols subcommand prints it.
#pragma once

#include "map_grammars.h"
#include "unit_conversion.h"

#include <optional>
#include <string>
#include <vector>

namespace kamsa::dbg {

// Reads the conversion file beside `mapPath` into `set` and puts its physical rows on top of
// `table`, as every load through the dispatcher does. A missing file gives no definitions.
ConversionReadResult applyConversionFile(const std::string &mapPath, SymbolTable &table,
                                         ConversionSet &set);

struct ListingRow {
    std::string name, address, size, bit, type;
};

struct SymbolListing {
    // 0: read, with rows; -1: the file cannot be read, its grammar found no identifying line,
    // markers or rows, or its path names no grammar.
    int status = 0;
    std::string error;
    MapGrammar grammar = MapGrammar::IccAvr;
    std::vector<ListingRow> rows;
    ConversionReadResult conversion;
};

// Reads `path` with `grammar`, or with the dispatcher's choice when none is given.
SymbolListing listSymbols(const std::string &path, std::optional<MapGrammar> grammar);

// The row as the window shows it: the name without its colour prefix, every field trimmed of
// blanks; tabs and line breaks inside a field become blanks so that a line stays a row.
ListingRow listingRow(const SymbolRow &row);

// "name\taddress\tsize\tbit\ttype"
std::string listingLine(const ListingRow &row);

// The grammar of a command-line name ("iccavr", "freescale", "ccs", "c30").
std::optional<MapGrammar> grammarFromName(const std::string &name);

} // namespace kamsa::dbg
