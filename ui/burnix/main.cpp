// Burnix: the flash programmer for the inverters' control boards and display boards.
#include "burnix_app.h"
#include "common/package_version.h"
#include "platform/qt/qt_signals.h"
#include "ui/widgets/desktop_program.h"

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
    ui::DesktopProgramStart start(argc, argv, {"burnix", cmn::kPackageVersion, kHelp}, "Burnix");
    if (start.exitStatus() >= 0)
        return start.exitStatus();
    plat::QtPlatform &qt = start.qt();

    ui::BurnixApp burnix(qt.bundle(), qt.port, start.codes);
    bool quit = false;
    burnix.onQuit = [&quit] {
        quit = true;
        QCoreApplication::quit();
    };
    qt.dialogs.setParent(&burnix.flashPanel());
    // Ctrl+C, kill and a desktop logout end the program as its close button does (a run in
    // progress ends when its port closes).
    // Open message boxes close with their cautious answer first.
    plat::quitOnStopSignals([&burnix, &qt] {
        qt.dialogs.endAll();
        burnix.shell().CloseBZ();
    });
    burnix.start();
    if (quit)
        return 0;
    return start.app().exec();
}
