// Publishing without ever blocking the caller: messages go into a bounded queue and one
// thread of the publisher's own connects, hands them to the broker (QoS 1) and reconnects
// with a growing pause after every failure. When the broker is away longer than the queue
// lasts, the oldest messages make room for the new ones and are counted. The broker shows
// the program's status "online" (retained) while it is connected, and "offline" once it
// ends or, as the connection's last will, once it is gone.
//
// PublishEngine is the logic, driven turn by turn with the time passed in (tests drive it
// with a scripted client); Publisher runs it on its thread.
#pragma once

#include "broker_client.h"
#include "message.h"
#include "mqtt_config.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace fleet {

// Messages handed to the broker and not yet taken.
inline constexpr int kWindow = 100;
// Seconds the broker has to accept a connection.
inline constexpr double kConnectTimeout = 10.0;
// The pause before the next attempt grows from the first to the last.
inline constexpr double kFirstRetry = 1.0;
inline constexpr double kLastRetry = 30.0;
// Longest wait in the client's network loop while connected (how soon a new message goes).
inline constexpr double kLoopWait = 0.02;

enum class LinkState { Off, Connecting, Connected, Waiting };

struct PublisherStatus {
    LinkState state = LinkState::Off;
    // "connected to mqtt://host:1883"; after a failure why it failed.
    std::string text;
    bool fault = false;       // the text tells of a failure
    double retryIn = 0.0;     // seconds to the next attempt (Waiting)
    size_t queued = 0;        // waiting for the broker
    size_t inFlight = 0;      // handed over, not yet taken
    uint64_t accepted = 0;    // messages given to publish()
    uint64_t delivered = 0;   // taken by the broker
    uint64_t dropped = 0;     // dropped from a full queue
    uint64_t connections = 0; // connections the broker accepted
};

// The pause before attempt `failures` + 1 after `failures` failures in a row, scaled by
// `jitter` (0.8..1.0), so that stations that lost the same broker do not return in step.
double retryDelay(int failures, double jitter);

class PublishEngine {
public:
    PublishEngine(MqttConfig config, std::string clientId, ClientFactory factory);

    const MqttConfig &config() const { return config_; }
    const std::string &clientId() const { return clientId_; }

    // --- any thread ---------------------------------------------------------------------
    // Queues a message; a full queue drops its oldest one first.
    void push(Message m);
    PublisherStatus status(double now) const;
    // The lines for the program's log since the last call ("MQTT: connected to ...").
    std::vector<std::string> takeNotes();

    // --- the publisher's thread ------------------------------------------------------------
    // One turn at time `now`: connects when an attempt is due, hands queued messages over and
    // runs the client's network loop for at most `maxWait` seconds. Returns how long nothing
    // is to be done (the pause before the next attempt), or 0.
    double step(double now, double maxWait);
    // Nothing is queued or on its way.
    bool drained() const;
    // Says "offline" on the status topic (within `budget` seconds of network turns) and ends
    // the connection in order.
    void goodbye(double now, double budget, const std::function<double()> &clock);

private:
    void fail(const std::string &text, double now);
    void note(const std::string &text);
    void handOver();
    void requeueInFlight();
    void dropToBound();

    MqttConfig config_;
    std::string clientId_;
    ClientFactory factory_;
    std::unique_ptr<BrokerClient> client_;

    mutable std::mutex mutex_;
    // Guarded by mutex_:
    std::deque<Message> control_; // the status messages, before any other and never dropped
    std::deque<Message> queue_;
    struct InFlight {
        int id = 0;
        Message message;
        bool control = false;
    };
    std::vector<InFlight> inFlight_; // in the order handed over
    LinkState state_ = LinkState::Off;
    std::string text_ = "off";
    bool fault_ = false;
    double nextAttempt_ = 0.0;
    double connectStarted_ = 0.0;
    int failures_ = 0;
    uint64_t accepted_ = 0, delivered_ = 0, dropped_ = 0, connections_ = 0;
    bool dropNoted_ = false;
    bool closing_ = false; // only the goodbye goes out
    std::string lastNote_;
    std::vector<std::string> notes_;
    std::minstd_rand jitter_;
};

class Publisher {
public:
    // `program` names the default client id ("kamsa-cli-bench-3-1a2b3c4d").
    Publisher(MqttConfig config, const std::string &program,
              ClientFactory factory = mosquittoClientFactory());
    ~Publisher();
    Publisher(const Publisher &) = delete;
    Publisher &operator=(const Publisher &) = delete;

    const MqttConfig &config() const;
    void publish(Message m);
    PublisherStatus status() const;
    std::vector<std::string> takeNotes();
    // Ends publishing: gives the queue up to `flushSeconds` to go out, says "offline" and
    // disconnects. Returns true when every message published reached the broker. Never waits
    // much longer than `flushSeconds`, even while a connection attempt hangs.
    bool stop(double flushSeconds);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

// A client id the broker can tell apart: "<program>-<station>-<8 hex digits>", letters,
// digits, '-' and '_' only, at most 64 characters.
std::string makeClientId(const std::string &program, const std::string &station);

} // namespace fleet
