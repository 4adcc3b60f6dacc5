// switch: PWM and the inverter of one device switched on or off, as the production panel's
// switches do; for a scripted line that continues after read-all or compare.
#include "session.h"

namespace kamsa::cli {

namespace {

// "on" or "off" of the option `name`: 1, 0, or -1 when it is not given.
int onOff(Session &s, const std::string &name, bool &bad) {
    if (!s.args().has(name))
        return -1;
    const std::string v = s.args().text(name);
    if (v == "on")
        return 1;
    if (v == "off")
        return 0;
    bad = true;
    return -1;
}

int runSwitch(Session &s) {
    bool bad = false;
    const int pwm = onOff(s, "pwm", bad);
    const int inverter = onOff(s, "inverter", bad);
    if (bad) {
        s.fail("--pwm and --inverter take on or off");
        return kExitBadArguments;
    }
    if (pwm < 0 && inverter < 0) {
        s.fail("nothing to switch: give --pwm on|off and/or --inverter on|off");
        return kExitBadArguments;
    }
    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    DeviceCommands &cmd = s.core().commands;
    // PWM first, then the inverter, on and off alike: the calibrator's order.
    struct Step {
        int wanted;
        const char *key;  // in the JSON
        const char *name; // in the summary
        int8_t (DeviceCommands::*on)();
        int8_t (DeviceCommands::*off)();
    };
    const Step steps[] = {{pwm, "pwm", "PWM", &DeviceCommands::ResumePWM, &DeviceCommands::PWMOff},
                          {inverter, "inverter", "inverter", &DeviceCommands::InverterStart,
                           &DeviceCommands::InverterStop}};
    std::string done;
    for (const Step &st : steps) {
        if (st.wanted < 0)
            continue;
        const std::string word = st.wanted ? "on" : "off";
        (cmd.*(st.wanted ? st.on : st.off))();
        if (s.core().link.ModBus_Response.status != 0)
            return s.fail(s.deviceName() + ": " +
                          s.exchangeProblem(std::string(st.name) + " " + word) +
                          (done.empty() ? "" : " (done: " + done + ")"));
        s.result()[st.key] = word;
        done += (done.empty() ? "" : ", ") + std::string(st.name) + " " + word;
    }
    s.print(s.deviceName() + ": " + done);
    return kExitOk;
}

} // namespace

const Subcommand &switchSubcommand() {
    static const Subcommand command{
        "switch",
        "switch PWM and the inverter of a device on or off",
        "Switches the PWM and the inverter of one device on or off, as the production panel's\n"
        "switches do. The calibrator's whole-dataset operations leave both off; a scripted\n"
        "line switches them on again with --pwm on --inverter on. Switching off stops PWM\n"
        "before the inverter, switching on resumes PWM before starting the inverter. Each\n"
        "command must be confirmed by the device; the first one that is not fails the run.",
        {comOption(true), idOption(), textOption("pwm", "on|off", "switch the PWM on or off"),
         textOption("inverter", "on|off", "start or stop the inverter")},
        {},
        {"switch --com 3 --id 1 --pwm on --inverter on", "switch --com 3 --id 1 --pwm=off --json"},
        runSwitch};
    return command;
}

} // namespace kamsa::cli
