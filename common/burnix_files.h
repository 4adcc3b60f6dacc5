// The settings files that Burnix keeps with the same routines, and their keys.
#pragma once

#include <string>
#include <vector>

namespace cmn {

struct NvFileKeys {
    const char *file; // default file name ("" for a file the user chooses)
    std::vector<std::string> intKeys;
    std::vector<std::string> realKeys;
    std::vector<std::string> textKeys;
};

// "BZnv.log": the last HEX file.
const NvFileKeys &burnixNvFile();
// "BZplugin.log": COM port and device address handed over by Kamsa.
const NvFileKeys &burnixPluginFile();
// "Merocon.log" / "Zilocon.log": console settings (same keys).
const NvFileKeys &consoleSettingsFile(bool zilo);
// MERO protection-parameter export ("MERO_Parameter.txt").
const NvFileKeys &meroParameterFile();
// ZILO threshold backup ("ZILO_parameter.txt").
const NvFileKeys &ziloParameterFile();
// Service settings export ("MERO_Einstellungen.txt").
const NvFileKeys &serviceSettingsFile();

} // namespace cmn
