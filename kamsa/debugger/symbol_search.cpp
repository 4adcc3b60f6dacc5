/*
 * Keeps the result list in step with the search text. A tick costs one comparison until the text
 * changes or tableChanged marks the rows stale; then the whole table is searched again.
 */
#include "symbol_search.h"

#include <algorithm>
#include <cctype>

namespace kamsa::dbg {

bool containsNoCase(const std::string &name, const std::string &text) {
    auto it = std::search(name.begin(), name.end(), text.begin(), text.end(), [](char a, char b) {
        // tolower is undefined for negative values, hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != name.end() || text.empty();
}

bool SymbolSearch::tick(const SymbolTable &table) {
    if (!stale_ && text == searched_)
        return false;
    stale_ = false;
    searched_ = text;
    results.clear();
    if (text.empty()) {
        status = "Nothing to Search";
        visibleLines = 12;
        return true;
    }
    for (size_t i = 0; i < table.size(); ++i)
        if (containsNoCase(fgGetLabelFromIndex(table[i].name), text))
            results.push_back({table[i].name, static_cast<int>(i)});
    if (results.empty())
        status = "Search Result: " + text + " - not found";
    else
        status = "Search Result: " + std::to_string(results.size()) + " matches found";
    // Between 10 and 28 lines: 3 matches give 10, 40 give 28.
    visibleLines = static_cast<int>(std::clamp<size_t>(results.size(), 10, 28));
    return true;
}

} // namespace kamsa::dbg
