#include "session.h"

#include "fleet/topics.h"
#include "kamsa/debugger/symbol_table.h"
#include "kamsa/inspector/frame_view.h"
#include "platform/file_guard.h"
#include "platform/port_map.h"

#include <cstdio>
#include <filesystem>

namespace kamsa::cli {

namespace {

// A message box's text on one log line: its line breaks become single blanks.
std::string oneLine(const std::string &title, const std::string &text) {
    std::string line = title + ": ";
    // A break is only remembered and becomes a blank when another character follows. "a\n\nb"
    // gives "a b", and breaks at the end vanish.
    bool blank = false;
    for (char c : text) {
        if (c == '\n') {
            blank = true;
            continue;
        }
        if (blank && line.back() != ' ')
            line += ' ';
        blank = false;
        line += c;
    }
    return line;
}

} // namespace

// Control characters other than tab become visible escapes, so a line feed inside a text shows as
// \x0A and cannot split the output line.
std::string printable(const std::string &text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test, so
        // UTF-8 letters would be escaped.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            shown += buf;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string labelColour(const std::string &label) {
    // Must come first: substr(3, 6) relies on the prefix being there and throws on a text shorter
    // than 3 characters.
    if (!dbg::hasColourPrefix(label))
        return {};
    // Escape and "fg" come first, then the six digits.
    return "#" + label.substr(3, 6);
}

std::string whyUnreadable(const std::string &path) {
    const std::string reason = plat::notRegularFileReason(path);
    // The result is ready to be appended to a message: empty, or the reason in brackets with a
    // leading blank.
    return reason.empty() ? std::string() : " (" + reason + ")";
}

// Message boxes of the core become log lines; a question is answered with its last button
// (the cautious one: "Cancel" wherever the core asks), unless the run was told to proceed.
class Session::Dialogs : public plat::Dialogs {
public:
    explicit Dialogs(Session &s) : s_(s) {}
    void messagePopup(const std::string &title, const std::string &text) override {
        s_.log(oneLine(title, text));
    }
    int genericMessagePopup(const std::string &title, const std::string &text,
                            const std::string &button1, const std::string &button2,
                            const std::string &button3, std::string *, int) override {
        s_.log(oneLine(title, text));
        // The title must match exactly. The return value is the button's number from 1: with two
        // buttons named and the third empty, the cautious answer is 2.
        if (s_.proceedTitles_.count(title) != 0) {
            s_.log("Answered: " + button1);
            return 1;
        }
        return !button3.empty() ? 3 : !button2.empty() ? 2 : 1;
    }
    int fileSelectPopup(const plat::FileSelectRequest &, std::string &) override { return 0; }

private:
    Session &s_;
};

// A command line starts no other program.
class Session::System : public plat::System {
public:
    int launchExecutable(const std::string &, const std::vector<std::string> &) override {
        return -1;
    }
    // The run names the file in its summary instead of opening it.
    int openInEditor(const std::string &) override { return 0; }
};

// args is moved from, so the flags are read from args_. Members are initialised in the order the
// class declares them, which means args_ has to be declared before json_ and trace_.
Session::Session(Environment &env, const Subcommand &command, ParsedArgs args)
    : env_(env), command_(command), args_(std::move(args)), json_(args_.flag("json")),
      trace_(args_.flag("trace")), dialogs_(std::make_unique<Dialogs>(*this)),
      system_(std::make_unique<System>()) {
    plat::Platform p;
    p.clock = env.clock;
    p.events = env.events;
    // The platform gets plain pointers; dialogs_ and system_ keep the ownership and must exist
    // before the core is built.
    p.dialogs = dialogs_.get();
    p.system = system_.get();
    p.out = env.err; // the frame trace
    p.workDir = env.workDir;
    core_ = std::make_unique<KamsaCore>(p, *env.port, env.codes);

    KamsaCore &c = *core_;
    c.link.Txshow = trace_ ? 1 : 0;
    // This callback and those below capture `this` or the core by reference, so the session must
    // not move while the core is in use.
    c.connection.onLogLine = [this](const std::string &line) { log(line); };
    c.messageWindow.onChange = [this, &c] {
        if (!c.messageWindow.visible())
            return;
        // Title and text are copied into the line before PopupClose() ends the message.
        const std::string line = oneLine(c.messageWindow.title(), c.messageWindow.text());
        c.messageWindow.PopupClose(); // no one closes it here: let the next message through
        log(line);
    };
    // A command line shows no panels (its platform has none) and reads nothing on its own
    // after a search.
    c.connection.readProductionData = nullptr;
    c.connection.readConfiguration = nullptr;
    c.measurement.analyzer = {};
    // Publishing reports through the run's log; a file it cannot use fails the run instead.
    c.mqtt.onLog = [this](const std::string &line) { log(line); };
    c.mqtt.onProblem = [](const std::string &, const std::string &) {};
    // A stop signal ends a search at once: its probe wait included.
    c.link.searchCancelled = [this] { return stopping(); };
}

plat::StopSignals Session::stopSignals() const {
    return env_.stopSignals ? env_.stopSignals() : plat::StopSignals{};
}

// Covers a run that ends without finish(). After finish() this closes the port a second time.
Session::~Session() {
    if (core_)
        core_->link.closePort();
}

void Session::log(const std::string &line) {
    // Kept as it came, since printable() applies only to the stream. With --json nothing is
    // printed here, so standard output holds the JSON object alone.
    log_.push_back(line);
    if (!json_)
        *env_.out << printable(line) << std::endl;
}

// Unlike log(), the line is not kept, so whatever the JSON should show must also go into result_.
void Session::print(const std::string &line) {
    // Flushed: a program reading the pipe sees each line (a network update) when it happens.
    if (!json_)
        *env_.out << printable(line) << std::endl;
}

// Goes to standard error even with --json, and leaves error_ and the exit status alone.
void Session::warn(const std::string &message) {
    log_.push_back(message);
    *env_.err << kProgramName << ": " << command_.name << ": " << printable(message) << std::endl;
}

int Session::fail(const std::string &message) {
    // The first message stays as the JSON "error"; later ones appear on standard error only.
    if (error_.empty())
        error_ = message;
    if (trace_)
        *env_.err << '\n'; // the trace leaves its last line open
    *env_.err << kProgramName << ": " << command_.name << ": " << printable(message) << std::endl;
    // Lets callers write "return s.fail(...)"; one that needs another status ignores this value,
    // as runSwitch does for bad arguments.
    return kExitFailed;
}

std::string Session::portName(int com) const {
    const std::string path = plat::resolvePort(com, env_.portMapDir());
    return "COM" + std::to_string(com) + " (" + (path.empty() ? "no device" : path) + ")";
}

int Session::openPort(int com) {
    KamsaCore &c = *core_;
    if (c.link.openPort(com) != 0)
        return fail("cannot open " + portName(com));
    // Set only once the port is open; deviceName() reads it for its messages.
    c.link.comport = com;
    return kExitOk;
}

int Session::connectDevice(int com, int id) {
    // The cast keeps the low 8 bits, so id must lie in 0..255. The --id option allows 0..246.
    if (core_->connection.connectTo(com, static_cast<uint8_t>(id)) != 0)
        return fail("cannot open " + portName(com));
    return kExitOk;
}

int Session::connectDevice() {
    const int com = static_cast<int>(args_.integer("com"));
    const int id = static_cast<int>(args_.integer("id"));
    // Recorded before connecting, so the JSON of a failed connection still names port and device.
    result_["com"] = com;
    result_["id"] = id;
    return connectDevice(com, id);
}

std::string Session::deviceName() const {
    return "device " + std::to_string(core_->devices.selected()) + " on COM" +
           std::to_string(core_->link.comport);
}

std::string Session::exchangeProblem(const std::string &request) const {
    // Holds the latest exchange, so ask before the next request replaces it.
    const auto &r = core_->link.ModBus_Response;
    const std::string answer = "the answer to the " + request + " request ";
    switch (r.status) {
    case kFrameNothing:
        return "no answer to the " + request + " request";
    case kFrameShort:
        return answer + "has fewer than 5 bytes";
    case kFrameCrc:
        return answer + "has a CRC error";
    case kFrameCount:
        return answer + "has a byte count that does not match its length";
    case kFrameAddress:
        return answer + "came from address " + std::to_string(r.addr);
    // This function is meant for a request that failed, so a frame that is itself valid is
    // reported as carrying too little data.
    case kFrameValid:
        return answer + "is too short (" + std::to_string(r.count) + " data bytes)";
    default:
        return answer + "has frame status " + std::to_string(r.status);
    }
}

int Session::failedRequest(const std::string &request) {
    return fail(deviceName() + ": " + exchangeProblem(request));
}

bool Session::mqttAsked() const {
    // Any one of the three is enough. For a subcommand that does not offer them the parser stores
    // none, and the answer is false.
    return args_.flag("mqtt") || args_.has("mqtt-config") || args_.flag("ha-discovery");
}

int Session::startMqtt() {
    MqttPublishing &m = core_->mqtt;
    m.program = kProgramName;
    // An explicit file wins over the settings folder, and a relative name is taken from the
    // working folder. If there is neither, configPath stays as the core has it.
    if (args_.has("mqtt-config")) {
        std::filesystem::path file(args_.text("mqtt-config"));
        if (file.is_relative())
            file = std::filesystem::path(env_.workDir) / file;
        m.configPath = file.string();
    } else if (!env_.configDir.empty()) {
        // mqtt.cfg sits with comports.cfg and the other settings.
        m.configPath = (std::filesystem::path(env_.configDir) / fleet::kMqttConfigFile).string();
    }
    m.haDiscovery = args_.flag("ha-discovery");
    if (env_.mqttClients)
        m.clientFactory = env_.mqttClients;
    std::string why;
    // Comes after the path, the discovery flag and the client factory are set, so that switching
    // on finds them in place.
    if (m.setOn(true, &why) != 0)
        return fail("mqtt: " + why);
    return kExitOk;
}

int Session::finishMqtt() {
    MqttPublishing &m = core_->mqtt;
    // Makes the call harmless for a run that does not publish; no "mqtt" entry appears in the
    // results then.
    if (!m.on())
        return kExitOk;
    // Broker and topic are copied before m.finish(); after it the figures come from finalStatus,
    // and publisher() is not needed again.
    const std::string broker = m.publisher()->config().broker;
    const std::string topic = fleet::stationTopic(m.publisher()->config()) + "/";
    const bool all = m.finish(kMqttFlushSeconds);
    const fleet::PublisherStatus &st = m.finalStatus;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["broker"] = broker;
    o["topics"] = topic;
    o["published"] = st.accepted;
    o["delivered"] = st.delivered;
    o["dropped"] = st.dropped;
    o["ok"] = all;
    result_["mqtt"] = o;
    if (all) {
        log("MQTT: " + std::to_string(st.delivered) + " message(s) published to " + broker);
        return kExitOk;
    }
    // With 10 accepted and 7 delivered this reports 3 of 10. std::min keeps the difference at 0
    // should delivered ever exceed accepted.
    return fail("mqtt: " + std::to_string(st.accepted - std::min(st.accepted, st.delivered)) +
                " of " + std::to_string(st.accepted) + " message(s) did not reach " + broker +
                (st.fault ? " (" + st.text + ")" : std::string()));
}

int Session::finish(int status) {
    core_->link.closePort();
    const plat::StopSignals stop = stopSignals();
    if (stop.count > 0) {
        // What was done is in the results and the log; the exit status tells the signal.
        const std::string name = plat::stopSignalName(stop.first);
        log_.push_back("Stopped by " + name);
        *env_.err << kProgramName << ": " << command_.name << ": stopped by " << name << std::endl;
        result_["stopped"] = name;
        // Replaces the subcommand's own status, even a success. A frame file that cannot be
        // written still turns it into kExitFailed below.
        status = plat::stopExitStatus(stop.first);
    }
    if (trace_)
        *env_.err << std::endl;
    if (args_.has("frames")) {
        // A relative name is taken from the working folder, like the run's other files.
        std::filesystem::path file(args_.text("frames"));
        if (file.is_relative())
            file = std::filesystem::path(env_.workDir) / file;
        // Written before the JSON is built, so that the frame count or the error can go into it.
        const std::string problem = inspect::writeCsvFile(file.string(), core_->link.frames);
        if (!problem.empty())
            status = fail("frames: " + problem);
        else
            result_["frames"] = core_->link.frames.size();
    }
    if (json_) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["command"] = command_.name;
        o["ok"] = status == kExitOk;
        if (!error_.empty())
            o["error"] = error_;
        // Results join the top level of the object, so a key named "command", "ok" or "error"
        // would overwrite the entry above, and "log" would be overwritten below.
        for (auto it = result_.begin(); it != result_.end(); ++it)
            o[it.key()] = it.value();
        // The dump replaces invalid UTF-8, for which the library's default handler would throw and
        // lose the whole output.
        o["log"] = log_;
        *env_.out << o.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    }
    // Buffered output may fail only when it is flushed, so the stream is tested after this. A
    // closed pipe then ends in kExitFailed, whatever the status was.
    env_.out->flush();
    if (!*env_.out) {
        *env_.err << kProgramName << ": " << command_.name
                  << ": cannot write the results to standard output" << std::endl;
        return kExitFailed;
    }
    return status;
}

} // namespace kamsa::cli
