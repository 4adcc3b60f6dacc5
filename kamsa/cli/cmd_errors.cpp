// errors: the twenty error counters of one device, read (and cleared) by the service panel's
// core.
#include "session.h"

#include <cstdio>

namespace kamsa::cli {

namespace {

// The counters reach the JSON and the text only after a successful read; each earlier failure
// returns first, so a failed run carries no "counters" entry.
int runErrors(Session &s) {
    // The configuration is checked before the first frame goes out.
    if (s.mqttAsked() && s.startMqtt() != kExitOk)
        return kExitFailed;
    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    ServicePanel &service = s.core().service;
    service.Service_Panel_Init();

    const bool clear = s.args().flag("clear");
    s.result()["cleared"] = false;
    if (clear) {
        // One call clears and reads again. -1 means the clear itself failed; another non-zero
        // value means the clear went through but the read after it did not. "cleared" is therefore
        // set before the second check, and a run that fails there still reports the clear.
        const int cleared = service.Clearerrorcounter();
        if (cleared == -1)
            return s.failedRequest("clear error counters");
        s.result()["cleared"] = true;
        char line[80];
        std::snprintf(line, sizeof line, "Error counters cleared; read again after %g s",
                      kClearReadBackDelay);
        s.log(line);
        if (cleared != 0)
            return s.failedRequest("error counters");
    } else if (service.Inline_ReadErrorCounters() != 0) {
        return s.failedRequest("error counters");
    }

    auto counters = nlohmann::ordered_json::array();
    // Labels and counters are paired by index, so the panel must hold a label for each counter.
    for (size_t k = 0; k < service.counters.size(); ++k) {
        counters.push_back({{"label", service.labels[k]}, {"value", service.counters[k]}});
        s.print(service.labels[k] + " : " + std::to_string(service.counters[k]));
    }
    s.result()["counters"] = counters;
    // The exit status is the one this call returns: with the counters already printed, the run can
    // still fail here.
    return s.finishMqtt();
}

} // namespace

const Subcommand &errorsSubcommand() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const Subcommand command{
        "errors",
        "the error counters of a device; --clear clears them",
        "Reads the twenty error counters of one device and prints them with their labels.\n"
        "With --clear the counters are cleared first and read again 0.5 s after the device\n"
        "confirmed the clear. With --mqtt the counters are also published to the broker of\n"
        "mqtt.cfg at <prefix>/<station>/inverter/<serial>/errors (the serial number is read\n"
        "from the device first).",
        withMqtt({comOption(true), idOption(),
                  flagOption("clear", "clear the counters, then read them")},
                 false),
        {},
        {"errors --com 3 --id 1", "errors --com 3 --id 1 --clear --json",
         "errors --com 3 --id 1 --mqtt"},
        runErrors};
    return command;
}

} // namespace kamsa::cli
