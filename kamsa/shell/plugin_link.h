// Kamsa's side of the link to the flash programmer Burnix: where its program lives, the
// hand-over file with the COM port and the selected device, and starting it.
#pragma once

#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <functional>
#include <string>

namespace kamsa {

inline constexpr const char *kPluginTitle = "Burnix(BZ)";
inline constexpr const char *kPluginSelectTitle = "Please select the BZ installation Path";

class PluginLink {
public:
    PluginLink(plat::Dialogs &dialogs, plat::System &system, const BusLink &link,
               const DeviceTable &devices, std::string workDir);

    // Path of the flash-programmer program ("BZ_Filepath=", up to 299 characters).
    std::string BZ_Filepath;
    // Path of the loaded linker map file: the right click's dialog starts in its folder.
    std::function<std::string()> mapFilePath;

    // Writes the hand-over file: the COM port and the selected device's network ID.
    // 0 on success, -1 when the file cannot be written.
    int BZ_plugin_Interface();
    // Firmware-update icon, left click: start Burnix, linking it first when needed.
    void FWupdate();
    // Right click: choose the program anew and start it without a new hand-over file.
    void FWupdateRightClick();

    std::string handOverPath() const;

private:
    int select(const std::string &startFolder);
    void start();

    plat::Dialogs &dialogs_;
    plat::System &system_;
    const BusLink &link_;
    const DeviceTable &devices_;
    std::string workDir_;
};

// The folder part of a path, cut at its last separator ('/' or '\'); "" when it has none.
std::string folderOf(const std::string &path);

} // namespace kamsa
