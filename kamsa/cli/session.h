// One run of a subcommand: Kamsa's core on the run's platform, the run's log, its results
// for the text and the JSON output, and the helpers the device subcommands share.
#pragma once

#include "cli.h"
#include "kamsa/shell/kamsa_core.h"
#include "options.h"
#include "subcommand.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kamsa::cli {

// " (no such file)", " (is a directory)": why `path` is no file to read, or "" for a regular
// file (that then failed to read for another reason).
std::string whyUnreadable(const std::string &path);

// `text` as a terminal may show it: control bytes (an escape, a carriage return, a bell; a
// tab stays) become "\xHH", so that nothing read from a file or a device can drive the
// terminal.
std::string printable(const std::string &text);

// A list label's colour ("#RRGGBB") when it starts with a colour prefix, else "".
std::string labelColour(const std::string &label);

class Session {
public:
    Session(Environment &env, const Subcommand &command, ParsedArgs args);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const ParsedArgs &args() const { return args_; }
    const Subcommand &command() const { return command_; }
    KamsaCore &core() { return *core_; }
    bool json() const { return json_; }

    // A line of the run's log (the core's search log, its messages, steps of the run):
    // printed at once in text mode, kept for the "log" array of the JSON object.
    void log(const std::string &line);
    // A line of the text result (left out with --json).
    void print(const std::string &line);
    // The result fields of the JSON object.
    nlohmann::ordered_json &result() { return result_; }

    // Questions titled `title` are answered with their first, proceeding button ("Ja",
    // "Yes") instead of the cautious last one; the answer is logged.
    void proceedOn(const std::string &title) { proceedTitles_.insert(title); }

    // A warning on standard error (the run goes on); also a line of the JSON log.
    void warn(const std::string &message);
    // Reports a failure on standard error (and as "error" in the JSON object); returns
    // kExitFailed. The first failure of a run is the one reported as its error.
    int fail(const std::string &message);

    // "COM9 (/dev/pts/4)", or "COM0 (no device)" when nothing is mapped to the number.
    std::string portName(int com) const;
    // Opens COM `com` for the link (a search then runs on it). 0, or a reported failure.
    int openPort(int com);
    // Opens COM `com` and makes device `id` the one every command goes to. 0, or a
    // reported failure.
    int connectDevice(int com, int id);
    // The same with the subcommand's --com and --id, which also go into the results.
    int connectDevice();
    // "device 2 on COM9"
    std::string deviceName() const;
    // Why the last exchange, the `request` ("production data"), gave nothing usable: no
    // answer, a corrupt one, or a valid frame too short for its record.
    std::string exchangeProblem(const std::string &request) const;
    // Reports that `request` failed on the selected device; returns kExitFailed.
    int failedRequest(const std::string &request);

    // Whether the run was asked to publish (--mqtt, --mqtt-config, --ha-discovery).
    bool mqttAsked() const;
    // Starts publishing with the configuration of --mqtt-config, or mqtt.cfg of the working
    // folder. 0, or a reported failure (before any frame goes out).
    int startMqtt();
    // Ends publishing after giving the queue a few seconds to reach the broker; the "mqtt"
    // result fields. 0, or a reported failure when a message did not reach the broker.
    int finishMqtt();

    // The stop signals that arrived so far. A job looks at stopping() where it waits, ends as
    // its Stop would and returns; finish() then gives the signal's exit status.
    plat::StopSignals stopSignals() const;
    bool stopping() const { return stopSignals().count > 0; }
    // A second signal: the job ends at once (after what keeps the device safe).
    bool stoppingAtOnce() const { return stopSignals().count > 1; }

    // Ends the run: closes the port, ends the trace, prints the JSON object. Returns the
    // exit status (kExitFailed when standard output could not take the results; 130/143
    // when a stop signal ended the job).
    int finish(int status);

private:
    class Dialogs;
    class System;

    Environment &env_;
    const Subcommand &command_;
    ParsedArgs args_;
    bool json_ = false;
    bool trace_ = false;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<System> system_;
    std::unique_ptr<KamsaCore> core_;
    std::vector<std::string> log_;
    nlohmann::ordered_json result_ = nlohmann::ordered_json::object();
    std::string error_;
    std::set<std::string> proceedTitles_;
};

} // namespace kamsa::cli
