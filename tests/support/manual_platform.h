// Platform services on a manual clock, a scratch working folder and an in-process port:
// what a test needs to run a program's core or panels without real time or hardware.
#pragma once

#include "platform/event_loop.h"
#include "platform/fakes/recorded_panels.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/platform.h"
#include "sim/sim_port.h"
#include "tests/support/temp_dir.h"

#include <sstream>

namespace testsupport {

struct ManualPlatform {
    TempDir dir;
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    plat::RecordedPanels panels;
    std::ostringstream out;
    sim::SimPort port{clock};

    plat::Platform platform() {
        return plat::Platform{&clock, &events, &dialogs, &system, &out, dir.str(), &panels};
    }
};

} // namespace testsupport
