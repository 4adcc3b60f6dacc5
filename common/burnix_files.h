// The settings files that Burnix keeps with the same routines, and their keys.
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

struct NvFileKeys {
    const char *file; // default file name ("" for a file the user chooses)
    std::vector<std::string> intKeys;
    std::vector<std::string> realKeys;
    std::vector<std::string> textKeys;
};

// "Merocon.log" / "Zilocon.log": console settings (same keys).
const NvFileKeys &consoleSettingsFile(bool zilo);
// MERO protection-parameter export ("MERO_Parameter.txt").
const NvFileKeys &meroParameterFile();
// ZILO threshold backup ("ZILO_parameter.txt").
const NvFileKeys &ziloParameterFile();
// Service settings export ("MERO_Einstellungen.txt").
const NvFileKeys &serviceSettingsFile();

} // namespace cmn
