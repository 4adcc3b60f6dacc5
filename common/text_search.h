#pragma once

#include <string>

namespace cmn {

// The shared text buffer and the result buffer of SEARCH_BETWEEN_STRING.
struct SearchBuffers {
    std::string text;
    std::string result;
};

// Puts into `result` the text after the first occurrence of `startMarker` up to the first
// occurrence of `endMarker`; empty when a marker is missing or the end marker comes first.
// Returns 1 when the text is shorter than 3 characters, 2 for an empty start marker,
// 3 for an empty end marker, else 0.
int SEARCH_BETWEEN_STRING(SearchBuffers &buffers, const std::string &startMarker,
                          const std::string &endMarker);

} // namespace cmn
