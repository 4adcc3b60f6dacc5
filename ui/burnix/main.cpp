// Burnix: the flash programmer for the inverters' control boards and display boards.
#include "burnix_app.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"

#include <QApplication>
#include <QDir>

#include <iostream>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Burnix");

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

    const cmn::BuildCodes codes =
        cmn::loadBuildCodes(workDir, QCoreApplication::applicationDirPath().toStdString());

    ui::BurnixApp burnix(p, port, codes);
    bool quit = false;
    burnix.onQuit = [&quit] {
        quit = true;
        QCoreApplication::quit();
    };
    dialogs.setParent(&burnix.flashPanel());
    burnix.start();
    if (quit)
        return 0;
    return app.exec();
}
