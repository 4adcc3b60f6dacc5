// Map and symbol files (.mp, .map, .sym) as the debugger and `kamsa-cli symbols` list them:
// the first byte picks the file name's ending and whether the grammar is named, the rest is
// the file. The rows then go through the symbol table's helpers.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/debugger/map_grammars.h"
#include "kamsa/debugger/symbol_listing.h"
#include "kamsa/debugger/symbol_table.h"

using namespace kamsa::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t control = in.byte();
    static const char *const kEndings[] = {".mp", ".map", ".sym", ".MAP"};
    const std::string_view text = in.rest();
    const std::string path = fuzz::writeFile(text, std::string("input") + kEndings[control & 3]);
    std::optional<MapGrammar> grammar;
    if (control & 4)
        grammar = static_cast<MapGrammar>((control >> 3) & 3);

    const SymbolListing listing = listSymbols(path, grammar);
    for (const ListingRow &row : listing.rows) {
        const std::string line = listingLine(row);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
    }

    // The same text through the grammar directly, and the rows through the table helpers.
    GrammarResult r = parseMap(grammar.value_or(MapGrammar::IccAvr), text);
    for (const SymbolRow &row : r.rows) {
        FUZZ_CHECK(row.name.size() <= kMaxNameLength);
        (void)xtoi(row.address);
        (void)formatSize(row.size);
        (void)typeLabelForSize(row.size);
        FUZZ_CHECK(row.bytes() >= 0);
        (void)fgGetLabelFromIndex(row.name);
    }
    sizesFromAddressDifferences(r.rows);
    if (!r.rows.empty()) {
        const int last = static_cast<int>(r.rows.size()) - 1;
        FUZZ_CHECK(findRow(r.rows, r.rows[last].name) <= last);
        (void)fgGetLabelFromIndex(r.rows, last + 1);
    }
    return 0;
}
