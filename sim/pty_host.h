// Serves a simulated bus on a pseudo-terminal, in real time.
#pragma once

#include "sim_bus.h"

#include <functional>
#include <string>

namespace sim {

class PtyHost {
public:
    PtyHost() = default;
    ~PtyHost();
    PtyHost(const PtyHost &) = delete;
    PtyHost &operator=(const PtyHost &) = delete;

    // Creates the pseudo-terminal; 0 on success. slavePath() is the device path to open.
    int create();
    const std::string &slavePath() const { return slavePath_; }

    // Runs until `stop()` returns true. `onLine` gets each line typed on `commandFd` (-1: none).
    void run(SimBus &bus, const std::function<bool()> &stop, int commandFd,
             const std::function<void(const std::string &)> &onLine);

    static double now();

private:
    int master_ = -1;
    int slave_ = -1; // kept open so that the line stays up while programs open and close it
    std::string slavePath_;
};

} // namespace sim
