// kamsa-cli: Kamsa's device jobs from the command line, over the same core as the program.
//   kamsa-cli SUBCOMMAND [OPTIONS]      (kamsa-cli --help lists the subcommands)
// Results go to standard output as text or, with --json, as one JSON object; errors go to
// standard error. Exit status 0 success, 1 a device or file failure, 2 bad arguments.
#pragma once

#include "common/build_codes.h"
#include "fleet/broker_client.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/serial_port.h"
#include "platform/signals.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace kamsa::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitBadArguments = 2;
inline constexpr const char *kProgramName = "kamsa-cli";

struct Subcommand;

// What a run works with: time, events, the working folder (the files a run reads and
// writes), the folder of comports.cfg, the serial port, the build codes and the two output
// streams. Message boxes and program starts are the run's own (they become log lines;
// questions are answered with their last button).
struct Environment {
    plat::Clock *clock = nullptr;
    plat::EventLoop *events = nullptr;
    std::string workDir = ".";
    // Where comports.cfg is read: the per-user folder when the working folder holds no
    // configuration (cmn::chooseWorkFolder); empty: the working folder.
    std::string configDir;
    const std::string &portMapDir() const { return configDir.empty() ? workDir : configDir; }
    plat::SerialPort *port = nullptr;
    cmn::BuildCodes codes;
    std::ostream *out = nullptr;
    std::ostream *err = nullptr;
    // Broker clients for --mqtt (unset: libmosquitto's).
    fleet::ClientFactory mqttClients;
    // The stop signals (SIGINT, SIGTERM) that have arrived so far; unset: none ever comes.
    // The first ends the job as its own end would, a second ends it at once; either way the
    // run exits with 128 + the first signal's number.
    std::function<plat::StopSignals()> stopSignals;
};

// What --mqtt gives the broker at the end of a run.
inline constexpr double kMqttFlushSeconds = 5.0;

// Runs the command line `args` (without the program name); returns the exit status.
int runCli(const std::vector<std::string> &args, Environment &env);

std::string versionText();
std::string overviewHelp();
std::string subcommandHelp(const Subcommand &command);

} // namespace kamsa::cli
