/*
 * Turns a map file into printable rows. listSymbols reads the text, settles on a grammar, parses,
 * and lets the conversion file beside the map put physical rows on top before the rows are copied
 * out through listingRow. A stage that fails returns at once with status -1 and an error text, so
 * rows are filled only on success.
 */
#include "symbol_listing.h"

#include "map_files.h"
#include "platform/file_guard.h"

namespace kamsa::dbg {

ConversionReadResult applyConversionFile(const std::string &mapPath, SymbolTable &table,
                                         ConversionSet &set) {
    std::string text;
    const bool read =
        plat::readRegularFile(conversionFilePath(mapPath), kMaxConversionFileBytes, text) == 0;
    // An unreadable file is handed on as empty text rather than skipped, so the set is still
    // cleared and physical rows of an earlier reading still leave the table.
    return readConversionText(read ? text : "", table, set);
}

namespace {
std::string field(std::string text) {
    // Tabs and line breaks become blanks before the trim, so they are also cut at the ends:
    // "\tab\n" gives "ab".
    for (char &c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    const size_t b = text.find_first_not_of(' ');
    // A field of blanks only has no first character; substr would throw on npos.
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}
} // namespace

ListingRow listingRow(const SymbolRow &row) {
    return {field(fgGetLabelFromIndex(row.name)), field(row.address), field(row.sizeText),
            field(row.bitText()), field(row.typeLabel)};
}

std::string listingLine(const ListingRow &r) {
    return r.name + '\t' + r.address + '\t' + r.size + '\t' + r.bit + '\t' + r.type;
}

std::optional<MapGrammar> grammarFromName(const std::string &name) {
    for (auto g : {MapGrammar::IccAvr, MapGrammar::Freescale, MapGrammar::Ccs, MapGrammar::C30})
        if (name == grammarName(g))
            return g;
    return std::nullopt;
}

SymbolListing listSymbols(const std::string &path, std::optional<MapGrammar> grammar) {
    SymbolListing l;
    std::string text, why;
    if (readMapFile(path, text, why) != 0) {
        l.status = -1;
        l.error = "cannot read " + path + ": " + why;
        return l;
    }
    if (!grammar)
        grammar = dispatchGrammar(path, text);
    if (!grammar) {
        l.status = -1;
        l.error = "unknown file type.. (" + path +
                  " is no .mp, .map or .sym file; name the "
                  "grammar with --grammar)";
        return l;
    }
    l.grammar = *grammar;
    GrammarResult r = parseMap(*grammar, text);
    if (!r.identified) {
        l.status = -1;
        switch (*grammar) {
        case MapGrammar::Freescale:
            l.error = "Unable to find the identifier line 'OBJECT LIST SORTED BY ADDRESS'";
            break;
        case MapGrammar::C30:
            l.error =
                "Unable to find the identifier line 'External Symbols in Data Memory (by address)'";
            break;
        default:
            l.error = "Unable to find '__bss_start' followed by 'ss_end'";
        }
        return l;
    }
    if (r.rows.empty()) {
        l.status = -1;
        l.error = "no variables found in " + path + ": it is no " + grammarName(*grammar) +
                  " map file the reader knows";
        return l;
    }
    ConversionSet set;
    // Must run before the copy below, because it inserts the physical rows into r.rows.
    l.conversion = applyConversionFile(path, r.rows, set);
    for (const auto &row : r.rows)
        l.rows.push_back(listingRow(row));
    return l;
}

} // namespace kamsa::dbg
