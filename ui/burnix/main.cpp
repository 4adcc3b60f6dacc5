// Burnix: the flash programmer for the inverters' control boards and display boards.
#include "burnix_app.h"
#include "common/package_version.h"
#include "common/work_folder.h"
#include "platform/qt/qt_desktop_start.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_signals.h"

#include <QApplication>

#include <iostream>
#include <optional>

namespace {

const char *const kHelp =
    "usage: burnix [--help] [--version] [Qt options such as -platform NAME, -style NAME]\n"
    "Burnix, the flash programmer for the control board and the display board. It reads the\n"
    "hand-over file of Kamsa (BZplugin.log), its last HEX file (BZnv.log) and the map of COM\n"
    "numbers to devices (comports.cfg) from the folder it is started in when that folder\n"
    "holds one of them (or codes.cfg or Kamsa's settings), else from ~/.config/kamsa-burnix\n"
    "($XDG_CONFIG_HOME/kamsa-burnix), which the first start makes. For production lines,\n"
    "bzflash flashes from the command line.\n";

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> qtArgs;
    const plat::DesktopProgram program{"burnix", cmn::kPackageVersion, kHelp};
    if (const int rc = plat::desktopStart(argc, argv, program, qtArgs, std::cout, std::cerr);
        rc >= 0)
        return rc;
    plat::QtArgv qtArgv(qtArgs);
    std::optional<plat::DisplayStartGuard> displayGuard(std::in_place, program.name);
    QApplication app(qtArgv.argc, qtArgv.argv());
    displayGuard.reset();
    app.setApplicationName("Burnix");
    app.setDesktopFileName("burnix");
    // Started outside a folder that holds its files (from the menu), it works in the per-user
    // folder.
    cmn::enterWorkFolder(program.name, plat::QtPlatform::programDir(), std::cerr);

    plat::QtPlatform qt;
    plat::Platform p = qt.bundle();
    auto &port = qt.port;
    auto &dialogs = qt.dialogs;

    const cmn::BuildCodes codes = cmn::loadBuildCodes(qt.workDir, plat::QtPlatform::programDir());

    ui::BurnixApp burnix(p, port, codes);
    bool quit = false;
    burnix.onQuit = [&quit] {
        quit = true;
        QCoreApplication::quit();
    };
    dialogs.setParent(&burnix.flashPanel());
    // Ctrl+C, kill and a desktop logout end the program as its close button does (a run in
    // progress ends when its port closes).
    plat::quitOnStopSignals([&burnix] { burnix.shell().CloseBZ(); });
    burnix.start();
    if (quit)
        return 0;
    return app.exec();
}
