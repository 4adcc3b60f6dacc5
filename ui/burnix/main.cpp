// Burnix: the flash programmer for the inverters' control boards and display boards.
#include "burnix_app.h"
#include "platform/qt/qt_platform.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Burnix");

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
    burnix.start();
    if (quit)
        return 0;
    return app.exec();
}
