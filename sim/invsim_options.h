// Command line of invsim.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sim {

struct InvsimOptions {
    // The folder of comports.cfg; empty: the one the programs use (cmn::chooseWorkFolder).
    std::string workDir;
    int com = 1;
    std::vector<int> ids{1};
    bool wireTiming = true;
    std::vector<std::pair<int, std::string>> faults; // device id, fault spec
    bool help = false;
    bool version = false;
    bool display = false; // a display board on the bus
    // A legacy console device (family address 0xC0): "", "mero" or "zilo".
    std::string console;
    std::string consoleFault; // fault spec for it
    bool kuro = false;        // a KURO inverter (family address 0xE0)
    std::string kuroFault;    // fault spec for it
    std::string displayFault; // fault spec of the display board
    // Seconds between the display's bursts of traffic with its inverter (0: none).
    double displayTraffic = 0.0;
    // Flash images written to files: device ("display" or a network ID, "" for the first
    // inverter) and file name.
    std::vector<std::pair<std::string, std::string>> flashOut;
    // Boot-loader faults: device and fault spec.
    std::vector<std::pair<std::string, std::string>> bootFaults;
    // Inverter types of the devices in the order of `ids` (the last one repeats; 0: not
    // configured). Empty: 1, 2, 3 in turn by network ID.
    std::vector<int> types;
    // The ".mp" map file whose variables lay out every inverter's RAM; empty: the demo
    // firmware's map.
    std::string mapFile;
    // The inverter that answers the debugger's stream frames (-1: the first of `ids`, -2: none),
    // the byte order of its moving variables, and the stream's fault specs.
    int debugId = -1;
    bool streamLittleEndian = false;
    std::vector<std::string> streamFaults;
};

// Splits "[DEVICE:]REST" where DEVICE is "display" or a number; DEVICE is "" when absent.
std::pair<std::string, std::string> splitDevicePrefix(const std::string &text);

// Parses "1,5,12" and ranges "1-40" (0..255). False on a malformed list.
bool parseIdList(const std::string &text, std::vector<int> &ids);

// Returns an empty string on success, else the problem.
std::string parseInvsimOptions(int argc, char **argv, InvsimOptions &o);

const char *invsimUsage();

// "1, 5, 12, display" for messages about a device that is not on the bus.
std::string listOfIds(const std::vector<int> &ids, bool display);

} // namespace sim
