// A real mosquitto broker for end-to-end tests, started by the test on a free local port and
// stopped with it, and a subscriber over libmosquitto.
#pragma once

#include "tests/support/child_process.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// The broker program ("" when the build found none: every test that needs it fails).
std::string mosquittoBroker();
// Runs `program` (an absolute path) with `args` in `dir`, waits and returns its exit status;
// its standard output goes to `dir`/`logName`.
int runTool(const std::string &program, const std::vector<std::string> &args,
            const std::string &dir, const std::string &logName);

class MosquittoBroker {
public:
    // Writes a configuration into `dir` (a listener on 127.0.0.1 at a free port, then
    // `listenerLines` for it and `globalLines`) and starts the broker.
    MosquittoBroker(std::string dir, std::vector<std::string> listenerLines = {},
                    std::vector<std::string> globalLines = {});
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    int port() const { return port_; }
    bool running() const { return process_ != nullptr; }
    // Why it is not running ("" while it is).
    const std::string &problem() const { return problem_; }
    // Starts it (again) on the same port; waits until it takes connections (at most 10 s).
    bool start();
    // Ends it at once, as a crash would (SIGKILL).
    void kill();
    // Ends it in order (SIGTERM).
    void stop();

private:
    std::string dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    std::string problem_;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retain = false;
};

// Subscribes to `filter` on the broker at 127.0.0.1:`port` and keeps every message.
class MqttSubscriber {
public:
    MqttSubscriber(int port, const std::string &filter, const std::string &user = {},
                   const std::string &password = {});
    ~MqttSubscriber();
    // Waits (at most 10 s) until the subscription is confirmed.
    bool subscribed();
    std::vector<Received> messages() const;
    // Waits (at most `seconds`) until `done` holds for the messages received.
    bool waitFor(const std::function<bool(const std::vector<Received> &)> &done,
                 double seconds = 10.0);

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace testsupport
