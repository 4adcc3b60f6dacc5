// The settings files of Burnix's flash programmer, and their keys (the consoles' files have
// their key tables in burnix/consoles/mero_files.h).
#pragma once

#include "settings_store.h"

#include <string>
#include <vector>

namespace cmn {

// "BZnv.log": the last HEX file.
inline constexpr const char *kBurnixNvFile = "BZnv.log";
struct BurnixNvValues {
    std::string hexfilepath;
};
const std::vector<NvKey<BurnixNvValues>> &burnixNvKeys();

// "BZplugin.log": the COM port and the device's network ID that Kamsa hands over to Burnix
// when it starts it.
inline constexpr const char *kPluginFile = "BZplugin.log";
struct PluginHandOver {
    int bzcomport = 0;
    int deviceaddr = 0;
};
const std::vector<NvKey<PluginHandOver>> &pluginKeys();

} // namespace cmn
