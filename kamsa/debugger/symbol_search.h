// The variable search over the symbol table, run on the 250 ms heartbeat: the rows whose name
// contains the search text (any case), with the status line and the result list's height.
#pragma once

#include "symbol_table.h"

#include <string>
#include <vector>

namespace kamsa::dbg {

struct SearchResult {
    std::string name;
    int row = 0; // index in the symbol table when the search ran
};

class SymbolSearch {
public:
    // The search box's text, as the user types it.
    std::string text;

    std::vector<SearchResult> results;
    std::string status; // "Search Result: %d matches found", "... - not found", "Nothing to Search"
    int visibleLines = 12;

    // Searches again when the text differs from the text of the last search, or when the table
    // was rebuilt since (its rows are others now). Returns true when it searched.
    bool tick(const SymbolTable &table);
    // The symbol table was rebuilt: the next tick searches again.
    void tableChanged() { stale_ = true; }

private:
    std::string searched_;
    bool stale_ = true;
};

// Whether `name` contains `text` without regard to case.
bool containsNoCase(const std::string &name, const std::string &text);

} // namespace kamsa::dbg
