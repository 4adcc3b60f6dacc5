// Jobs that each drive a serial port of their own side by side (a flashing station's boards):
// every job runs on a thread of its own with platform services of its own, since a clock's
// waits, an event loop and a port belong to the thread that uses them.
#pragma once

#include "platform.h"
#include "serial_port.h"

#include <functional>

namespace plat {

class PortWorkers {
public:
    // The job gets its thread's services: a clock, an event loop and the working folder in
    // the platform bundle (no dialogs), and a closed serial port.
    using Job = std::function<void(const Platform &, SerialPort &)>;

    virtual ~PortWorkers() = default;
    // Starts `job` on a new thread and returns at once.
    virtual void start(Job job) = 0;
    // Returns once every job started so far has returned.
    virtual void waitAll() = 0;
};

} // namespace plat
