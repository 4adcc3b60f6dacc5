// The command-line flasher for production lines: the Flash command's sequence without a panel.
//   bzflash --com N --target qpx|display [--address A] FILE.hex
// Given several ports (or --json, --retries) it is a flashing station: see flash_station.h.
#pragma once

#include "flash_programmer.h"

#include <ostream>
#include <string>
#include <vector>

namespace bz {

struct BzflashArgs {
    int com = -1; // the first port given
    FlashTarget target = FlashTarget::None;
    int address = 1;
    std::string file;
    bool help = false;
    bool version = false;
    std::vector<int> coms{}; // every port given, in order, each once
    std::string json{};      // where the station writes its results ("-": standard output)
    int retries = 0;         // how often the station flashes a failed board again
    bool retriesGiven = false;
    bool mqtt = false;        // publish each board's result (--mqtt, --mqtt-config)
    std::string mqttConfig{}; // the MQTT configuration file; empty: mqtt.cfg

    // Several ports, or an option only the station has: run as a station.
    bool station() const { return coms.size() > 1 || !json.empty() || retriesGiven; }
};

inline constexpr int kMaxRetries = 10;

// Parses the arguments (without the program name). Returns "" or the problem.
std::string parseBzflashArgs(const std::vector<std::string> &args, BzflashArgs &out);
const char *bzflashUsage();

// Exit codes.
inline constexpr int kBzflashOk = 0;
inline constexpr int kBzflashFailed = 1;
inline constexpr int kBzflashBadArguments = 2;

// Flashes `args.file` into the target on port `args.com`, printing every log line to `out` as
// it is added and a progress line per page sent. Returns kBzflashOk after the success line,
// else kBzflashFailed after a line on `err` that names the failure (with its page and
// address when a page failed).
// `result` (when given) receives the run's result as the station reports a board's.
struct BoardResult;
int runBzflash(const BzflashArgs &args, const plat::Platform &platform, plat::SerialPort &port,
               const cmn::BuildCodes &codes, std::ostream &out, std::ostream &err,
               BoardResult *result = nullptr);

// The progress line printed after each page.
std::string bzflashProgressLine(int page, unsigned nextAddress);

} // namespace bz
