// The Qt platform services of a desktop program, owned together, with the working
// directory the program was started in.
#pragma once

#include "../platform.h"
#include "qt_dialogs.h"
#include "qt_event_loop.h"
#include "qt_serial_port.h"

#include <QCoreApplication>
#include <QDir>

#include <iostream>
#include <string>

namespace plat {

struct QtPlatform {
    QtPlatform() : workDir(QDir::currentPath().toStdString()), port(workDir) {}

    std::string workDir;
    RealClock clock;
    QtEventLoop events;
    QtDialogs dialogs;
    QtSystem system;
    QtSerialPort port;

    Platform bundle(std::ostream &out = std::cout) {
        Platform p;
        p.clock = &clock;
        p.events = &events;
        p.dialogs = &dialogs;
        p.system = &system;
        p.out = &out;
        p.workDir = workDir;
        return p;
    }
    // Folder of the running program (where the build puts codes.cfg).
    static std::string programDir() { return QCoreApplication::applicationDirPath().toStdString(); }
};

} // namespace plat
