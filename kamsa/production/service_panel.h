// The service panel: the device's twenty error counters, read and cleared on request.
#pragma once

#include "decoders.h"
#include "kamsa/bus/commands.h"
#include "kamsa/bus/link.h"
#include "platform/clock.h"

#include <array>
#include <functional>
#include <string>

namespace kamsa {

inline constexpr const char *kServicePanelTitle = "Service";
// Pause between a cleared answer and reading the counters back.
inline constexpr double kClearReadBackDelay = 0.5;

class ServicePanel {
public:
    ServicePanel(BusLink &link, DeviceCommands &commands, plat::Clock &clock)
        : link_(link), commands_(commands), clock_(clock) {}

    std::array<std::string, prod::kErrorCounterCount> labels;
    std::array<uint16_t, prod::kErrorCounterCount> counters{};
    // Whether `counters` hold what the device answered to the last read. Until a read
    // succeeds, and after one failed, the fields are empty: zeros would read as "no faults".
    bool countersValid = false;
    // One line under the fields: when the counters were read, or that a read or clear failed.
    std::string statusText;
    bool statusIsError = false;

    std::function<void()> onChange;
    // After every successful read of the counters (publishing).
    std::function<void()> onCountersRead;

    // Start-up: labels the twenty counter fields.
    void Service_Panel_Init();
    void Readerrorcounter() { Inline_ReadErrorCounters(); }
    // Reads the counters. A failed (or short) answer empties the fields and says so.
    // Returns 0 when the fields were updated, -1 otherwise.
    int Inline_ReadErrorCounters();
    // Clears the counters in the device and, when that was answered, reads them back; an
    // unanswered clear says so and leaves the fields as they are. Returns 0 when the counters
    // were cleared and read back, -1 when the clear was not answered, -2 when the reading
    // after it failed.
    int Clearerrorcounter();

private:
    void changed();
    BusLink &link_;
    DeviceCommands &commands_;
    plat::Clock &clock_;
};

} // namespace kamsa
