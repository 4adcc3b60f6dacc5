// The settings files of Burnix's flash programmer, and their keys (the consoles' files have
// their key tables in burnix/consoles/mero_files.h).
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

} // namespace cmn
