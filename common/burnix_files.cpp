#include "burnix_files.h"

namespace cmn {

const NvFileKeys &burnixNvFile() {
    static const NvFileKeys k{"BZnv.log", {}, {}, {"hexfilepath="}};
    return k;
}

const NvFileKeys &burnixPluginFile() {
    static const NvFileKeys k{"BZplugin.log", {"bzcomport=", "deviceaddr="}, {}, {}};
    return k;
}

} // namespace cmn
