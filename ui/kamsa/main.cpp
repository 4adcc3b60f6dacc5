// Kamsa: the control center for the inverters on an RS-485 bus.
#include "common/package_version.h"
#include "platform/qt/qt_signals.h"
#include "platform/signals.h"
#include "ui/kamsa/shell/kamsa_app.h"
#include "ui/widgets/desktop_program.h"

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
    ui::DesktopProgramStart start(argc, argv, {"kamsa", cmn::kPackageVersion, kHelp}, "Kamsa");
    if (start.exitStatus() >= 0)
        return start.exitStatus();
    plat::QtPlatform &qt = start.qt();

    ui::KamsaApp kamsa(qt.bundle(), qt.port, start.codes);
    // exit() rather than quit(): quit() first asks every window to close, and the main
    // window turns a close into the quit command instead of closing.
    kamsa.onQuit = [] { QCoreApplication::exit(0); };
    kamsa.onMainWindowShown = [&] { qt.dialogs.setParent(&kamsa.mainWindow()); };
    // Ctrl+C, kill and a desktop logout run the quit command, so the settings are written:
    // open message boxes close with their cautious answer first (the code that opened one
    // goes on, a search among it), and a search's probe wait ends at once.
    plat::quitOnStopSignals([&kamsa, &qt] {
        qt.dialogs.endAll();
        kamsa.quit();
    });
    kamsa.core().link.searchCancelled = [&kamsa, previous = kamsa.core().link.searchCancelled] {
        return plat::stopRequested() || (previous && previous());
    };
    if (kamsa.start() != 0)
        return -1;
    if (kamsa.quitting()) // quit while the start-up connection attempt ran
        return 0;
    return start.app().exec();
}
