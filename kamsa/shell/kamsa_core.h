// Kamsa's core: the subsystem states, created once by the program and handed to the panels.
// Everything here is plain C++; the panels only render it and forward user actions.
#pragma once

#include "common/build_codes.h"
#include "common/messages.h"
#include "kamsa/bus/link.h"
#include "kamsa/shell/nv_settings.h"
#include "platform/platform.h"

#include <memory>
#include <string>

namespace kamsa {

inline constexpr const char *kKamsaVersion = "Kamsa 1.60.1";

class KamsaCore {
public:
    KamsaCore(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);

    plat::Platform platform;
    cmn::BuildCodes codes;
    BusLink link;
    cmn::MessageWindow messageWindow;
    cmn::LogOutlets logs;
    KamsaSettings settings;

    // Reads "Kamsa.log" (creating it on the first start) and applies the values.
    void readSettings();
    // Gathers the current values and writes "Kamsa.log".
    void writeSettings();

    // One tick of the 250 ms heartbeat.
    void heartbeat();
    // Starts the heartbeat timer on the platform's event loop.
    void startHeartbeat();
    void stopHeartbeat();

    // The quit sequence's own steps: close the port, write the settings.
    void quit();

    std::string settingsPath() const;

private:
    std::unique_ptr<plat::Timer> heartbeatTimer_;
};

} // namespace kamsa
