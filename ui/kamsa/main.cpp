// Kamsa: the control center for the inverters on an RS-485 bus.
#include "common/package_version.h"
#include "common/work_folder.h"
#include "kamsa_app.h"
#include "platform/qt/qt_desktop_start.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qt_signals.h"

#include <QApplication>

#include <iostream>
#include <optional>

namespace {

const char *const kHelp =
    "usage: kamsa [--help] [--version] [Qt options such as -platform NAME, -style NAME]\n"
    "Kamsa, the control center for the inverters on an RS-485 bus. It reads its settings\n"
    "(Kamsa.log) and the map of COM numbers to devices (comports.cfg) from the folder it is\n"
    "started in when that folder holds one of them (or codes.cfg or Burnix's settings), else\n"
    "from ~/.config/kamsa-burnix ($XDG_CONFIG_HOME/kamsa-burnix), which the first start\n"
    "makes. It works in that folder and writes the settings there when it quits.\n";

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> qtArgs;
    const plat::DesktopProgram program{"kamsa", cmn::kPackageVersion, kHelp};
    if (const int rc = plat::desktopStart(argc, argv, program, qtArgs, std::cout, std::cerr);
        rc >= 0)
        return rc;
    plat::QtArgv qtArgv(qtArgs);
    std::optional<plat::DisplayStartGuard> displayGuard(std::in_place, program.name);
    QApplication app(qtArgv.argc, qtArgv.argv());
    displayGuard.reset();
    app.setApplicationName("Kamsa");
    app.setDesktopFileName("kamsa");
    // Started outside a folder that holds its files (from the menu), it works in the per-user
    // folder.
    cmn::enterWorkFolder(program.name, plat::QtPlatform::programDir(), std::cerr);

    plat::QtPlatform qt;
    plat::Platform p = qt.bundle();
    auto &port = qt.port;
    auto &dialogs = qt.dialogs;

    cmn::BuildCodes codes = cmn::loadBuildCodes(qt.workDir, plat::QtPlatform::programDir());

    ui::KamsaApp kamsa(p, port, codes);
    // exit() rather than quit(): quit() first asks every window to close, and the main
    // window turns a close into the quit command instead of closing.
    kamsa.onQuit = [] { QCoreApplication::exit(0); };
    kamsa.onMainWindowShown = [&] { dialogs.setParent(&kamsa.mainWindow()); };
    // Ctrl+C, kill and a desktop logout run the quit command, so the settings are written.
    plat::quitOnStopSignals([&kamsa] { kamsa.quit(); });
    if (kamsa.start() != 0)
        return -1;
    if (kamsa.quitting()) // quit while the start-up connection attempt ran
        return 0;
    return app.exec();
}
