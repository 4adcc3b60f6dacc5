// The bundle of platform services a program's core is given at start.
#pragma once

#include "clock.h"
#include "dialogs.h"
#include "event_loop.h"
#include "panels.h"
#include "serial_port.h"
#include "system.h"

#include <ostream>

namespace plat {

struct Platform {
    Clock *clock = nullptr;
    EventLoop *events = nullptr;
    Dialogs *dialogs = nullptr;
    System *system = nullptr;
    // The program's standard-output window (frame traces).
    std::ostream *out = nullptr;
    // Working directory of the program (settings files, comports.cfg).
    std::string workDir = ".";
    // The program's panels; none for a program without windows.
    PanelDisplay *panels = nullptr;
};

} // namespace plat
