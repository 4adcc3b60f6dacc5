// Kamsa: the control center for the inverters on an RS-485 bus.
#include "kamsa_app.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"

#include <QApplication>
#include <QDir>

#include <iostream>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Kamsa");

    const std::string workDir = QDir::currentPath().toStdString();
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::QtDialogs dialogs;
    plat::QtSystem system;
    plat::QtSerialPort port(workDir);

    plat::Platform p;
    p.clock = &clock;
    p.events = &events;
    p.dialogs = &dialogs;
    p.system = &system;
    p.out = &std::cout;
    p.workDir = workDir;

    cmn::BuildCodes codes =
        cmn::loadBuildCodes(workDir, QCoreApplication::applicationDirPath().toStdString());

    ui::KamsaApp kamsa(p, port, codes);
    // exit() rather than quit(): quit() first asks every window to close, and the main
    // window turns a close into the quit command instead of closing.
    kamsa.onQuit = [] { QCoreApplication::exit(0); };
    kamsa.onMainWindowShown = [&] { dialogs.setParent(&kamsa.mainWindow()); };
    if (kamsa.start() != 0)
        return -1;
    if (kamsa.quitting()) // quit while the start-up connection attempt ran
        return 0;
    return app.exec();
}
