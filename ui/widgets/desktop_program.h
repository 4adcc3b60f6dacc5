// What Kamsa and Burnix do before their panels exist: the command line (--help, --version,
// Qt's own options), a display that must open, the QApplication, the folder it works in, the
// Qt platform services and the codes file.
#pragma once

#include "common/build_codes.h"
#include "platform/qt/qt_desktop_start.h"
#include "platform/qt/qt_platform.h"

#include <QApplication>

#include <optional>
#include <string>
#include <vector>

namespace ui {

class DesktopProgramStart {
public:
    // Reads the command line; when the program goes on, makes the application named
    // `applicationName`, the platform services and reads the codes.
    DesktopProgramStart(int argc, char **argv, const plat::DesktopProgram &program,
                        const char *applicationName);
    DesktopProgramStart(const DesktopProgramStart &) = delete;
    DesktopProgramStart &operator=(const DesktopProgramStart &) = delete;

    // -1 when the program goes on, else the status it ends with (after --help, --version, a
    // bad argument or without a display).
    int exitStatus() const { return exitStatus_; }

    QApplication &app() { return *app_; }
    plat::QtPlatform &qt() { return *qt_; }
    cmn::BuildCodes codes;

private:
    int exitStatus_ = -1;
    // In the order they are made; the application outlives the platform services and is
    // outlived by the words of its command line.
    std::vector<std::string> qtArgs_;
    std::optional<plat::QtArgv> qtArgv_;
    std::optional<QApplication> app_;
    std::optional<plat::QtPlatform> qt_;
};

} // namespace ui
