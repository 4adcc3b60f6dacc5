/*
 * Reads and clears the device's error counters, judging each exchange by the answer left in
 * link_.ModBus_Response rather than by a return value of the command. A successful clear runs on
 * into a read, so both requests end in the same fields, status line and onChange call.
 */
#include "service_panel.h"

namespace kamsa {

void ServicePanel::changed() {
    if (onChange)
        onChange();
}

void ServicePanel::Service_Panel_Init() {
    const auto &names = prod::errorCounterLabels();
    for (size_t k = 0; k < labels.size(); ++k)
        labels[k] = names[k];
    changed();
}

int ServicePanel::Inline_ReadErrorCounters() {
    commands_.ReadErrorCounters();
    const auto &r = link_.ModBus_Response;
    std::optional<std::array<uint16_t, prod::kErrorCounterCount>> decoded;
    if (r.status == kFrameValid)
        decoded = prod::decodeErrorCounters(r.data, r.count);
    if (!decoded) {
        countersValid = false;
        statusText = "Read failed: no valid answer from the device";
        statusIsError = true;
        changed();
        return -1;
    }
    counters = *decoded;
    countersValid = true;
    statusText = "Read at " + clock_.timeStr();
    statusIsError = false;
    changed();
    if (onCountersRead)
        onCountersRead();
    return 0;
}

int ServicePanel::Clearerrorcounter() {
    commands_.ClearErrorCounters();
    if (link_.ModBus_Response.status != kFrameValid) {
        statusText = "Clear failed: no answer from the device";
        statusIsError = true;
        changed();
        return -1;
    }
    clock_.delay(kClearReadBackDelay);
    // The read has already set its own status text, so a failure is just recoded from -1 to -2.
    return Inline_ReadErrorCounters() == 0 ? 0 : -2;
}

} // namespace kamsa
