/*
 * Loads map files whole, picks their grammar and derives the paths that depend on their folder.
 * Choosing is separate from reading, so a caller can ask with empty text first and load the file
 * only when its lines matter.
 */
#include "map_files.h"

#include "platform/file_guard.h"
#include "unit_conversion.h"

#include <algorithm>
#include <cctype>

namespace kamsa::dbg {

int readMapFile(const std::string &path, std::string &text, std::string &why) {
    bool truncated = false;
    const int rc = plat::readRegularFile(path, kMaxMapFileBytes, text, &why, &truncated);
    if (rc != 0)
        return -1;
    if (truncated) {
        // Drops the partial text, so a caller that carries on after the failure parses no rows
        // from it.
        text.clear();
        why = "larger than " + std::to_string(kMaxMapFileBytes >> 20) + " MiB";
        return -1;
    }
    return 0;
}

std::optional<MapGrammar> dispatchGrammar(const std::string &path, std::string_view text) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find(".mp") != std::string::npos)
        return MapGrammar::IccAvr;
    if (lower.find(".map") != std::string::npos) {
        // With both headings present, or with empty text, the choice stays Freescale.
        if (text.find(kFreescaleObjectList) == std::string_view::npos &&
            text.find(kC30ByAddress) != std::string_view::npos)
            return MapGrammar::C30;
        return MapGrammar::Freescale;
    }
    if (lower.find(".sym") != std::string::npos)
        return MapGrammar::Ccs;
    return std::nullopt;
}

std::string folderOf(const std::string &path) {
    const size_t cut = path.find_last_of("/\\");
    // The separator is kept, so a file name can be appended directly.
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string conversionFilePath(const std::string &mapPath) {
    return folderOf(mapPath) + kConversionFile;
}

} // namespace kamsa::dbg
