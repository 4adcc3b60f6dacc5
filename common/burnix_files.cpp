/*
 * Builds each key table once, on first use. Each key includes its '=' because the store writes key
 * and value back to back.
 */
#include "burnix_files.h"

namespace cmn {

const std::vector<NvKey<BurnixNvValues>> &burnixNvKeys() {
    static const std::vector<NvKey<BurnixNvValues>> keys = {
        {"hexfilepath=", &BurnixNvValues::hexfilepath},
    };
    return keys;
}

const std::vector<NvKey<PluginHandOver>> &pluginKeys() {
    static const std::vector<NvKey<PluginHandOver>> keys = {
        {"bzcomport=", &PluginHandOver::bzcomport},
        {"deviceaddr=", &PluginHandOver::deviceaddr},
    };
    return keys;
}

} // namespace cmn
