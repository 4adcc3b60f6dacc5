#include "invsim_options.h"

#include <algorithm>

#include <cstdlib>
#include <sstream>

namespace sim {

bool parseIdList(const std::string &text, std::vector<int> &ids) {
    ids.clear();
    std::stringstream ss(text);
    std::string item;
    auto num = [](const std::string &s, int &v) {
        if (s.empty() || s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v = std::atoi(s.c_str());
        return v >= 0 && v <= 255;
    };
    while (std::getline(ss, item, ',')) {
        auto dash = item.find('-');
        int a = 0, b = 0;
        if (dash == std::string::npos) {
            if (!num(item, a))
                return false;
            ids.push_back(a);
        } else {
            if (!num(item.substr(0, dash), a) || !num(item.substr(dash + 1), b) || b < a)
                return false;
            for (int i = a; i <= b; ++i)
                ids.push_back(i);
        }
    }
    return !ids.empty();
}

std::pair<std::string, std::string> splitDevicePrefix(const std::string &text) {
    auto colon = text.find(':');
    if (colon == std::string::npos)
        return {"", text};
    std::string dev = text.substr(0, colon);
    bool number = !dev.empty() && dev.size() <= 3 &&
                  dev.find_first_not_of("0123456789") == std::string::npos;
    if (dev == "display" || number)
        return {dev, text.substr(colon + 1)};
    return {"", text};
}

const char *invsimUsage() {
    return "usage: invsim [--workdir DIR] [--com N] [--ids LIST] [--types LIST]\n"
           "              [--no-wire-timing] [--map FILE]\n"
           "              [--fault ID:SPEC]... [--display] [--flash-out [DEV:]FILE]...\n"
           "              [--boot-fault DEV:SPEC]...\n"
           "              [--mero | --zilo] [--console-fault SPEC]\n"
           "  --workdir DIR      register the pseudo-terminal in DIR/comports.cfg (default .)\n"
           "  --com N            COM number to register (0..254, default 1)\n"
           "  --ids LIST         network IDs of the simulated inverters, e.g. 1,5,12 or 1-40\n"
           "  --types LIST       their inverter types in the same order (1 solar, 2 wind,\n"
           "                     3 battery, 0 not configured; the last one repeats);\n"
           "                     default 1, 2, 3 in turn by network ID\n"
           "  --no-wire-timing   answer at once instead of at the pace of 57,600 baud\n"
           "  --map FILE         lay out the inverters' RAM from this .mp map file (default:\n"
           "                     the demo firmware's map, examples/demo_firmware.mp)\n"
           "  --fault ID:SPEC    misbehave: silent, late=SECONDS, crc, from=ADDR,\n"
           "                     stray=HEX,HEX.., drop=N, none (repeatable)\n"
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
           "  --debug-id ID|none the inverter that streams to the debugger (default: the\n"
           "                     first of --ids)\n"
           "  --stream-order big|little  byte order of its variables in RAM (default big)\n"
           "  --stream-fault SPEC  stream fault: stray=N (stray bytes after every N-th frame),\n"
           "                     corrupt=N (every N-th header corrupt), stopafter=N, none\n"
           "Commands on standard input: 'fault ID SPEC', 'bootfault DEV SPEC',\n"
           "'bootstate DEV', 'consolefault SPEC', 'ram ID VARIABLE|ADDRESS [WIDTH]',\n"
           "'stream' (the debugger stream's figures), 'streamfault SPEC', 'quit'.\n";
}

std::string parseInvsimOptions(int argc, char **argv, InvsimOptions &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--workdir") {
            if (!value(o.workDir))
                return "--workdir needs a folder";
        } else if (a == "--com") {
            if (!value(v) || v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
                v.size() > 3 || std::atoi(v.c_str()) > 254)
                return "--com needs a number 0..254";
            o.com = std::atoi(v.c_str());
        } else if (a == "--ids") {
            if (!value(v) || !parseIdList(v, o.ids))
                return "--ids needs a list of network IDs 0..255 such as 1,5,12 or 1-40";
        } else if (a == "--types") {
            if (!value(v) || !parseIdList(v, o.types) ||
                std::any_of(o.types.begin(), o.types.end(), [](int t) { return t > 3; }))
                return "--types needs a list of inverter types 0..3 such as 1,3,2";
        } else if (a == "--no-wire-timing") {
            o.wireTiming = false;
        } else if (a == "--wire-timing") {
            o.wireTiming = true;
        } else if (a == "--fault") {
            if (!value(v))
                return "--fault needs ID:SPEC";
            auto colon = v.find(':');
            if (colon == std::string::npos)
                return "--fault needs ID:SPEC";
            o.faults.emplace_back(std::atoi(v.substr(0, colon).c_str()), v.substr(colon + 1));
        } else if (a == "--map") {
            if (!value(o.mapFile) || o.mapFile.empty())
                return "--map needs a map file";
        } else if (a == "--display") {
            o.display = true;
        } else if (a == "--mero" || a == "--zilo") {
            if (!o.console.empty() && o.console != a.substr(2))
                return "only one of --mero and --zilo";
            o.console = a.substr(2);
        } else if (a == "--console-fault") {
            if (!value(o.consoleFault) || o.consoleFault.empty())
                return "--console-fault needs a fault spec";
        } else if (a == "--flash-out") {
            if (!value(v) || splitDevicePrefix(v).second.empty())
                return "--flash-out needs [DEV:]FILE";
            o.flashOut.push_back(splitDevicePrefix(v));
        } else if (a == "--boot-fault") {
            if (!value(v))
                return "--boot-fault needs DEV:SPEC";
            auto [dev, spec] = splitDevicePrefix(v);
            if (dev.empty() || spec.empty())
                return "--boot-fault needs DEV:SPEC";
            o.bootFaults.emplace_back(dev, spec);
        } else if (a == "--debug-id") {
            if (!value(v) ||
                (v != "none" && (v.empty() || v.size() > 3 ||
                                 v.find_first_not_of("0123456789") != std::string::npos ||
                                 std::atoi(v.c_str()) > 255)))
                return "--debug-id needs a network ID 0..255 or none";
            o.debugId = v == "none" ? -2 : std::atoi(v.c_str());
        } else if (a == "--stream-order") {
            if (!value(v) || (v != "big" && v != "little"))
                return "--stream-order needs big or little";
            o.streamLittleEndian = v == "little";
        } else if (a == "--stream-fault") {
            if (!value(v) || v.empty())
                return "--stream-fault needs a fault spec";
            o.streamFaults.push_back(v);
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

} // namespace sim
