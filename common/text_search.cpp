#include "text_search.h"

namespace cmn {

int SEARCH_BETWEEN_STRING(SearchBuffers &b, const std::string &startMarker,
                          const std::string &endMarker) {
    b.result.clear();
    // The buffers are C strings in the file readers: text stops at the first NUL.
    const std::string text = b.text.substr(0, b.text.find('\0'));
    if (text.size() < 3)
        return 1;
    if (startMarker.empty())
        return 2;
    if (endMarker.empty())
        return 3;
    size_t s = text.find(startMarker);
    size_t e = text.find(endMarker);
    if (s == std::string::npos || e == std::string::npos)
        return 0;
    size_t from = s + startMarker.size();
    if (e < from)
        return 0;
    b.result = text.substr(from, e - from);
    return 0;
}

} // namespace cmn
