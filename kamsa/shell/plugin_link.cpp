/*
 * Lets the user pick an external program, writes a file with the COM port and selected device for
 * it, and starts it. Both click handlers share the path in BZ_Filepath: the left click asks for it
 * only when it names no regular file, the right click asks every time. On a left click the file is
 * written before the start, so the new process can read the current values.
 */
#include "plugin_link.h"

#include "common/burnix_files.h"

#include <filesystem>

namespace kamsa {

std::string folderOf(const std::string &path) {
    auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Four of the arguments are kept as references and must outlive this object. Port and device are
// therefore read when the file is written, not here.
PluginLink::PluginLink(plat::Dialogs &dialogs, plat::System &system, const BusLink &link,
                       const DeviceTable &devices, std::string workDir)
    : dialogs_(dialogs), system_(system), link_(link), devices_(devices),
      workDir_(std::move(workDir)) {}

std::string PluginLink::handOverPath() const {
    return (std::filesystem::path(workDir_) / cmn::kPluginFile).string();
}

int PluginLink::BZ_plugin_Interface() {
    return cmn::writeNvFile(handOverPath(), cmn::PluginHandOver{link_.comport, devices_.selected()},
                            cmn::pluginKeys());
}

// BZ_Filepath changes only after a choice is made; a cancelled dialog returns 0 and keeps the old
// path.
int PluginLink::select(const std::string &startFolder) {
    plat::FileSelectRequest r;
    r.title = kPluginSelectTitle;
    r.defaultDirectory = startFolder;
    r.defaultFile = "*.exe";
    r.filter = "*.exe";
    r.restrictExtension = true;
    r.allowCancel = true;
    r.executables = true; // off Windows programs carry no extension
    std::string chosen;
    if (dialogs_.fileSelectPopup(r, chosen) == 0)
        return 0;
    BZ_Filepath = chosen;
    return 1;
}

void PluginLink::start() {
    // Started without arguments and without waiting; a failed start is not reported.
    system_.launchExecutable(BZ_Filepath, {});
}

void PluginLink::FWupdate() {
    std::error_code ec;
    // With the error code a file-system error yields false instead of an exception, and the user
    // is asked for the path again.
    if (!BZ_Filepath.empty() && std::filesystem::is_regular_file(BZ_Filepath, ec)) {
        BZ_plugin_Interface();
        start();
        return;
    }
    dialogs_.messagePopup(kPluginTitle,
                          "The file path of BZ plugin has to be selected.\nPlease choose the BZ "
                          "installed folder and select the .exe \n\nIf you have not yet "
                          "installed BZ plugin, then please install and try again");
    if (select(folderOf(BZ_Filepath)) == 0)
        return;
    dialogs_.messagePopup(kPluginTitle,
                          "The BZ plugin has been linked!.\nBZ will be invoked automatically "
                          "from now.\n\nTo change the path, right click on the icon");
    if (!BZ_Filepath.empty()) {
        BZ_plugin_Interface();
        start();
    }
}

void PluginLink::FWupdateRightClick() {
    // The callback may be unset; the dialog then gets an empty start folder.
    const std::string mapFile = mapFilePath ? mapFilePath() : std::string();
    if (select(folderOf(mapFile)) == 0)
        return;
    if (!BZ_Filepath.empty())
        start();
}

} // namespace kamsa
