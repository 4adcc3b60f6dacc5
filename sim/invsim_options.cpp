/*
 * Turns the command line into an InvsimOptions and supplies the usage text and device lists for
 * messages. parseInvsimOptions goes through the arguments once from left to right and returns the
 * text of the first problem, or an empty string. Fault specs are tried on throwaway records and
 * then stored as text, because the devices do not exist yet; main parses them again into the real
 * ones. Whether a named device is on the bus is also left to main. parseIdList and
 * splitDevicePrefix do the splitting for several options, and main uses parseIdList for its fault
 * command too.
 */
#include "invsim_options.h"

#include "boot_loader.h"
#include "calib_access.h"
#include "common/cli_args.h"
#include "debug_stream.h"
#include "modbus_slave.h"

#include <algorithm>

#include <cstdlib>
#include <sstream>

namespace sim {

// Keeps the order and any duplicates: "5,1-3" gives 5, 1, 2, 3. The old content is dropped first,
// so a second --ids replaces the first, and the default list as well. After a false return the
// vector may hold the items read before the bad one.
bool parseIdList(const std::string &text, std::vector<int> &ids) {
    ids.clear();
    std::stringstream ss(text);
    std::string item;
    auto num = [](const std::string &s, int &v) {
        // Digits only, so signs and spaces fail, and at most three of them, which keeps atoi far
        // from overflow. The range check then refuses values such as 300.
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return v >= 0 && v <= 255;
    };
    // An empty item between two commas, as in "1,,2", reaches num and fails the whole list.
    while (std::getline(ss, item, ',')) {
        auto dash = item.find('-');
        int a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!num(item, a))
                return false;
            ids.push_back(a);
        } else {
            // The split is at the first dash, so "-5" has an empty start and "1-2-3" has the end
            // "2-3"; both fail. Both ends belong to the range: 5-5 gives one ID, while 40-1 is
            // refused.
            if (!num(item.substr(0, dash), a) || !num(item.substr(dash + 1), b) || b < a)
                return false;
            for (int i = a; i <= b; ++i)
                ids.push_back(i);
        }
    }
    // Success means at least one ID, which lets callers use front() without a further check.
    return !ids.empty();
}

// A prefix counts only if it is "display" or one to three digits. "5:out.bin" gives "5" and
// "out.bin", whereas "flash:1.bin" comes back whole with an empty device, so file names may
// contain colons. The size of the number is not checked here; an ID such as 999 fails later, when
// main looks for the device.
std::pair<std::string, std::string> splitDevicePrefix(const std::string &text) {
    auto colon = text.find(':');
    if (colon == std::string::npos)
        return {"", text};
    std::string dev = text.substr(0, colon);
    bool number =
        !dev.empty() && dev.size() <= 3 && dev.find_first_not_of("0123456789") == std::string::npos;
    if (dev == "display" || number)
        return {dev, text.substr(colon + 1)};
    return {"", text};
}

// The ranges, defaults and exit statuses quoted here are plain text. A change to the checks in
// parseInvsimOptions, to the defaults in InvsimOptions or to the return values of main has to be
// repeated here.
const char *invsimUsage() {
    return "usage: invsim [--workdir DIR] [--com N] [--ids LIST] [--types LIST]\n"
           "              [--no-wire-timing] [--map FILE]\n"
           "              [--fault ID:SPEC]... [--display] [--flash-out [DEV:]FILE]...\n"
           "              [--boot-fault DEV:SPEC]...\n"
           "              [--mero | --zilo] [--console-fault SPEC]\n"
           "              [--kuro] [--kuro-fault SPEC] [--display-traffic SECONDS]\n"
           "              [--display-fault SPEC]\n"
           "  --workdir DIR      register the pseudo-terminal in DIR/comports.cfg (default:\n"
           "                     this folder when it holds comports.cfg, codes.cfg or the\n"
           "                     programs' settings, else ~/.config/kamsa-burnix, the folder\n"
           "                     Kamsa and Burnix use when started from the menu)\n"
           "  --com N            COM number to register (0..254, default 1)\n"
           "  --ids LIST         network IDs of the simulated inverters, e.g. 1,5,12 or 1-40\n"
           "  --types LIST       their inverter types in the same order (1 solar, 2 wind,\n"
           "                     3 battery, 0 not configured; the last one repeats);\n"
           "                     default 1, 2, 3 in turn by network ID\n"
           "  --no-wire-timing   answer at once instead of at the pace of 57,600 baud\n"
           "  --map FILE         lay out the inverters' RAM from this .mp map file (default:\n"
           "                     the demo firmware's map, examples/demo_firmware.mp)\n"
           "  --fault ID:SPEC    misbehave: silent, late=SECONDS, crc, from=ADDR,\n"
           "                     stray=HEX,HEX.., drop=N, none; calibration access:\n"
           "                     calib-size, calib-addr, calib-value, calib-func,\n"
           "                     calib-short, calib-silent, calib-nostore,\n"
           "                     nvrange=ADDR1,ADDR2, calib-none (repeatable)\n"
           "  --display          add a display board (restarts into its boot loader on the\n"
           "                     broadcast restart command)\n"
           "  --flash-out [DEV:]FILE  write the flash image of DEV (a network ID or\n"
           "                     'display'; default the first inverter) to FILE after every\n"
           "                     page and on exit\n"
           "  --boot-fault DEV:SPEC  boot-loader fault: silent, late=SECONDS, ident, echo,\n"
           "                     sum or none, optionally @PAGE (from that page on) and xN\n"
           "                     (only N answers), e.g. echo@3 or late=1.2@0x1\n"
           "  --mero, --zilo     add a MERO or ZILO inverter (legacy console protocol,\n"
           "                     CRC-8 frames to address 0xC0) to the bus\n"
           "  --console-fault SPEC  fault of that inverter (same specs as --fault)\n"
           "  --kuro             add a KURO inverter (CRC-8 frames to address 0xE0)\n"
           "  --kuro-fault SPEC  fault of the KURO inverter (same specs as --fault)\n"
           "  --display-traffic SECONDS  add a display board that talks with its inverter\n"
           "                     every SECONDS (for a monitor on the line); implies --display\n"
           "  --display-fault SPEC  fault of the display board (same specs as --fault)\n"
           "  --debug-id ID|none the inverter that streams to the debugger (default: the\n"
           "                     first of --ids)\n"
           "  --stream-order big|little  byte order of its variables in RAM (default big)\n"
           "  --stream-fault SPEC  stream fault: stray=N (stray bytes after every N-th frame),\n"
           "                     corrupt=N (every N-th header corrupt), stopafter=N, none\n"
           "  --help, --version\n"
           "Options also take the form --name=value. Commands on standard input:\n"
           "'fault ID SPEC', 'bootfault DEV SPEC', 'bootstate DEV', 'consolefault SPEC',\n"
           "'kurofault SPEC', 'displayfault SPEC', 'traffic SECONDS',\n"
           "'ram ID VARIABLE|ADDRESS [WIDTH]', 'stream' (the debugger stream's figures),\n"
           "'streamfault SPEC', 'quit'.\n"
           "Exit status: 0 after a stop (quit, SIGINT, SIGTERM), 1 when the pseudo-terminal\n"
           "cannot be set up, 2 bad arguments.\n";
}

// Works on top of the defaults already in o. A repeated single-valued option overrides the earlier
// one, while the fault and flash-out options add up. After an error o is only partly filled and
// must not be used. --help and --version do not end the loop, so a bad option after them is still
// reported.
std::string parseInvsimOptions(int argc, char **argv, InvsimOptions &o) {
    cmn::ArgReader in(std::vector<std::string>(argv + 1, argv + argc));
    while (in.next()) {
        const std::string &a = in.name();
        // A return inside the lambda leaves only the lambda, so the text goes into problem and is
        // checked at the end of the loop body.
        auto flag = [&](bool &field, bool value) {
            if (in.hasInlineValue())
                return a + " takes no value";
            field = value;
            return std::string();
        };
        std::string problem;
        if (a == "--help" || a == "-h") {
            problem = flag(o.help, true);
        } else if (a == "--version") {
            problem = flag(o.version, true);
        } else if (a == "--workdir") {
            const auto v = in.value();
            // An empty folder is refused because main takes an empty workDir to mean that the
            // option was not given.
            if (!v || v->empty())
                return "--workdir needs a folder";
            o.workDir = *v;
        } else if (a == "--com") {
            const auto v = in.value();
            // The digit and length tests come before atoi, so it sees at most three digits. 254
            // passes and 255 does not.
            if (!v || v->empty() || v->find_first_not_of("0123456789") != std::string::npos ||
                v->size() > 3 || std::atoi(v->c_str()) > 254)
                return "--com needs a number 0..254";
            o.com = std::atoi(v->c_str());
        } else if (a == "--ids") {
            const auto v = in.value();
            if (!v || !parseIdList(*v, o.ids))
                return "--ids needs a list of network IDs 0..255 such as 1,5,12 or 1-40";
        } else if (a == "--types") {
            const auto v = in.value();
            // Ranges work here too: "1-3" gives the types 1, 2, 3. The list parser allows up to
            // 255, hence the extra limit. The number of types need not match the number of IDs, as
            // main repeats the last one.
            if (!v || !parseIdList(*v, o.types) ||
                std::any_of(o.types.begin(), o.types.end(), [](int t) { return t > 3; }))
                return "--types needs a list of inverter types 0..3 such as 1,3,2";
        } else if (a == "--no-wire-timing") {
            problem = flag(o.wireTiming, false);
        } else if (a == "--wire-timing") {
            problem = flag(o.wireTiming, true);
        } else if (a == "--fault") {
            const auto v = in.value();
            // A missing value and a missing colon both end up as npos, so one test covers them.
            // Only the first colon splits. "1-3:silent" is refused because it names three devices;
            // each device needs its own --fault.
            const auto colon = v ? v->find(':') : std::string::npos;
            std::vector<int> one;
            if (colon == std::string::npos || !parseIdList(v->substr(0, colon), one) ||
                one.size() != 1)
                return "--fault needs ID:SPEC, such as 3:silent";
            const int id = one.front();
            const std::string spec = v->substr(colon + 1);
            ModbusFaults check;
            CalibFaults calibCheck;
            // Either kind of spec is enough. main asks the two parsers in the same order when it
            // applies the fault.
            if (!parseFault(spec, check) && !parseCalibFault(spec, calibCheck))
                return "--fault: '" + spec + "' is not a fault; valid: " + kFaultSpecs + "; " +
                       kCalibFaultSpecs;
            o.faults.emplace_back(id, spec);
        } else if (a == "--map") {
            const auto v = in.value();
            if (!v || v->empty())
                return "--map needs a map file";
            o.mapFile = *v;
        } else if (a == "--display") {
            problem = flag(o.display, true);
        } else if (a == "--mero" || a == "--zilo") {
            if (in.hasInlineValue())
                return a + " takes no value";
            // Giving the same option twice is harmless; only the other one conflicts. Dropping the
            // two dashes leaves "mero" or "zilo", the strings main compares and prints.
            if (!o.console.empty() && o.console != a.substr(2))
                return "only one of --mero and --zilo";
            o.console = a.substr(2);
        } else if (a == "--console-fault") {
            const auto v = in.value();
            ModbusFaults check;
            if (!v || v->empty())
                return "--console-fault needs a fault spec";
            if (!parseFault(*v, check))
                return "--console-fault: '" + *v + "' is not a fault; valid: " + kFaultSpecs;
            // Stored even when no console device was asked for; main reads it only after creating
            // one.
            o.consoleFault = *v;
        } else if (a == "--kuro") {
            problem = flag(o.kuro, true);
        } else if (a == "--kuro-fault" || a == "--display-fault") {
            // Both options share this branch, so the messages are built from the name and the
            // target field is picked at the end.
            const auto v = in.value();
            ModbusFaults check;
            if (!v || v->empty())
                return a + " needs a fault spec";
            if (!parseFault(*v, check))
                return a + ": '" + *v + "' is not a fault; valid: " + kFaultSpecs;
            (a == "--kuro-fault" ? o.kuroFault : o.displayFault) = *v;
        } else if (a == "--display-traffic") {
            const auto v = in.value();
            char *end = nullptr;
            if (!v || v->empty())
                return "--display-traffic needs seconds (0.1..60)";
            o.displayTraffic = std::strtod(v->c_str(), &end);
            // A trailing character, as in "5s", leaves end before the terminator and is refused.
            // The range is written as a negated "inside" test because strtod also accepts "nan":
            // comparisons with it are false, so the negation catches it.
            if (*end != '\0' || !(o.displayTraffic >= 0.1 && o.displayTraffic <= 60.0))
                return "--display-traffic needs seconds (0.1..60)";
            // Traffic needs a board to produce it, so the display is switched on without
            // --display.
            o.display = true;
        } else if (a == "--flash-out") {
            const auto v = in.value();
            // "5:" is refused because no file name is left. Without a prefix the device stays
            // empty, which main resolves to the first inverter.
            if (!v || splitDevicePrefix(*v).second.empty())
                return "--flash-out needs [DEV:]FILE";
            o.flashOut.push_back(splitDevicePrefix(*v));
        } else if (a == "--boot-fault") {
            const auto v = in.value();
            if (!v)
                return "--boot-fault needs DEV:SPEC";
            auto [dev, spec] = splitDevicePrefix(*v);
            // Unlike --flash-out, there is no default device here. A plain "echo@3" comes back
            // with an empty device and is refused, as is a prefix that is neither a number nor
            // "display".
            if (dev.empty() || spec.empty())
                return "--boot-fault needs DEV:SPEC, such as display:echo@3";
            BootFaults check;
            if (!parseBootFault(spec, check))
                return "--boot-fault: '" + spec +
                       "' is not a boot-loader fault; valid: " + kBootFaultSpecs;
            o.bootFaults.emplace_back(dev, spec);
        } else if (a == "--debug-id") {
            const auto v = in.value();
            // "none" is tested first so that the digit checks do not refuse it. It becomes -2,
            // while the default -1 stays only if the option is absent: a minus sign is not a digit
            // and cannot be entered.
            if (!v || (*v != "none" && (v->empty() || v->size() > 3 ||
                                        v->find_first_not_of("0123456789") != std::string::npos ||
                                        std::atoi(v->c_str()) > 255)))
                return "--debug-id needs a network ID 0..255 or none";
            o.debugId = *v == "none" ? -2 : std::atoi(v->c_str());
        } else if (a == "--stream-order") {
            const auto v = in.value();
            if (!v || (*v != "big" && *v != "little"))
                return "--stream-order needs big or little";
            o.streamLittleEndian = *v == "little";
        } else if (a == "--stream-fault") {
            const auto v = in.value();
            StreamFaults check;
            if (!v || v->empty())
                return "--stream-fault needs a fault spec";
            if (!parseStreamFault(*v, check))
                return "--stream-fault: '" + *v +
                       "' is not a stream fault; valid: stray=N, corrupt=N, stopafter=N, none";
            // Repeated options are collected, and main applies them in this order.
            o.streamFaults.push_back(*v);
        } else {
            return "unknown option " + a;
        }
        // Catches the texts returned by flag; the other branches return their errors directly.
        if (!problem.empty())
            return problem;
    }
    return {};
}

// IDs 1 and 5 with a display give "1, 5, display", and an empty bus gives "none". For --fault
// messages main passes false, since that option reaches inverters only.
std::string listOfIds(const std::vector<int> &ids, bool display) {
    std::string text;
    for (int id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    if (display)
        text += text.empty() ? "display" : ", display";
    return text.empty() ? "none" : text;
}

} // namespace sim
