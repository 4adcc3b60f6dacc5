// Map and symbol files on disk: reading one (regular files only, the whole file up to a cap
// far above any real map file), the dispatcher's choice of grammar by the path, and where the
// unit-conversion file lies.
#pragma once

#include "map_grammars.h"

#include <optional>
#include <string>
#include <string_view>

namespace kamsa::dbg {

// Larger files are refused rather than read in part: a part would silently lose the rows
// behind the cut.
inline constexpr size_t kMaxMapFileBytes = size_t{64} << 20;
inline constexpr size_t kMaxConversionFileBytes = size_t{1} << 20;

// Reads the whole file. 0, or -1 with the reason in `why`.
int readMapFile(const std::string &path, std::string &text, std::string &why);

// The grammar for a path: ".mp" anywhere in it (any case) first, then ".map", then ".sym";
// none for other paths. A ".map" file that lacks the Freescale object list but holds the C30
// list of external symbols by address is a C30 map: read as Freescale it would give nothing.
std::optional<MapGrammar> dispatchGrammar(const std::string &path, std::string_view text);

// "umrechnung.txt" in the map file's folder (the path cut after its last '/' or '\').
std::string conversionFilePath(const std::string &mapPath);
// The folder part of a path ("" when it has none).
std::string folderOf(const std::string &path);

} // namespace kamsa::dbg
