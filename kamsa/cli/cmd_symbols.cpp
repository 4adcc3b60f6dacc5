// symbols: the symbol table of a map or symbol file as the debugger reads it, one row per
// line (name, address, size, bit, type, separated by tabs).
#include "kamsa/debugger/symbol_listing.h"
#include "session.h"

namespace kamsa::cli {

namespace {

int runSymbols(Session &s) {
    const std::string path = s.args().positionals().front();
    std::optional<dbg::MapGrammar> grammar;
    if (s.args().has("grammar")) {
        grammar = dbg::grammarFromName(s.args().text("grammar"));
        if (!grammar) {
            s.fail("--grammar must be iccavr, freescale, ccs or c30");
            return kExitBadArguments;
        }
    }
    s.result()["file"] = path;
    const dbg::SymbolListing l = dbg::listSymbols(path, grammar);
    if (l.status != 0)
        return s.fail(path + ": " + l.error);
    s.result()["grammar"] = dbg::grammarName(l.grammar);
    // A conversion file beside the map that the reader stopped at is worth a word.
    if (!l.conversion.messageTitle.empty())
        s.log(l.conversion.messageTitle + ": " + l.conversion.messageText);
    auto rows = nlohmann::ordered_json::array();
    for (const auto &r : l.rows) {
        s.print(dbg::listingLine(r));
        rows.push_back({{"name", r.name},
                        {"address", r.address},
                        {"size", r.size},
                        {"bit", r.bit},
                        {"type", r.type}});
    }
    s.result()["symbols"] = rows;
    return kExitOk;
}

} // namespace

const Subcommand &symbolsSubcommand() {
    static const Subcommand command{
        "symbols",
        "the symbol table of a map or symbol file",
        "Reads MAPFILE as the debugger does and prints one line per row of the symbol table,\n"
        "in table order: name, address, size, bit and type, separated by tabs. Physical\n"
        "variables of an umrechnung.txt beside the file come first. Without --grammar the\n"
        "grammar follows the file name: \".mp\" anywhere in it, then \".map\", then \".sym\".\n"
        "A file that cannot be read, or that lacks the lines its grammar starts from, is a\n"
        "failure; a readable file with an empty symbol block lists no rows.",
        {textOption("grammar", "iccavr|freescale|ccs|c30", "the file's grammar")},
        {{"MAPFILE", "the map (.mp, .map) or symbol (.sym) file"}},
        {"symbols firmware.mp", "symbols build/app.map --grammar c30 --json"},
        runSymbols};
    return command;
}

} // namespace kamsa::cli
