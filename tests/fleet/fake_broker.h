// A scripted broker for the publisher's tests: clients that connect, are refused, take
// messages and lose the connection as a test says, recording everything they are given.
#pragma once

#include "fleet/broker_client.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct FakeBroker {
    std::mutex mutex;
    // What each new connection attempt gets: "" (the broker answers) or why it failed. Once
    // empty, every attempt reaches the broker.
    std::deque<std::string> connectFailures;
    // The broker's answer to a connection request: accepted, or refused with this text.
    std::optional<std::string> refusal;
    // Whether the broker answers a connection request at all.
    bool answers = true;
    // Messages are taken at once; otherwise they wait in `unacked` until ack().
    bool autoAck = true;
    // Messages to this topic can never be sent (as a client library refuses a bad topic).
    std::string unsendableTopic;

    int clientsMade = 0;
    int disconnects = 0;
    std::string lastClientId;
    fleet::Message lastWill;
    std::vector<fleet::Message> handedOver; // every publish(), in order
    std::vector<int> unacked;
    std::vector<fleet::ClientEvent> pending; // given out by the next loop()
    int nextId = 1;

    // Takes the `n` oldest messages still waiting (all of them for -1).
    void ack(int n = -1) {
        std::lock_guard<std::mutex> lock(mutex);
        while (!unacked.empty() && n-- != 0) {
            pending.push_back({fleet::ClientEvent::Kind::Acked, unacked.front(), {}});
            unacked.erase(unacked.begin());
        }
    }
    // The connection breaks: the next loop reports it.
    void drop(const std::string &why = "connection reset by peer") {
        std::lock_guard<std::mutex> lock(mutex);
        pending.push_back({fleet::ClientEvent::Kind::Lost, 0, why});
        unacked.clear();
    }
    std::vector<std::string> topics() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> t;
        for (const auto &m : handedOver)
            t.push_back(m.topic);
        return t;
    }
    std::vector<std::string> payloads() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> t;
        for (const auto &m : handedOver)
            t.push_back(m.payload);
        return t;
    }
};

class FakeClient : public fleet::BrokerClient {
public:
    explicit FakeClient(std::shared_ptr<FakeBroker> b) : b_(std::move(b)) {}
    std::string connect(const fleet::MqttConfig &, const std::string &clientId,
                        const fleet::Message &will, int) override {
        std::lock_guard<std::mutex> lock(b_->mutex);
        ++b_->clientsMade;
        b_->lastClientId = clientId;
        b_->lastWill = will;
        b_->pending.clear();
        if (!b_->connectFailures.empty()) {
            const std::string why = b_->connectFailures.front();
            b_->connectFailures.pop_front();
            if (!why.empty())
                return why;
        }
        if (b_->answers)
            b_->pending.push_back(
                b_->refusal ? fleet::ClientEvent{fleet::ClientEvent::Kind::Refused, 0, *b_->refusal}
                            : fleet::ClientEvent{fleet::ClientEvent::Kind::Connected, 0, {}});
        return {};
    }
    int publish(const fleet::Message &m) override {
        std::lock_guard<std::mutex> lock(b_->mutex);
        if (m.topic == b_->unsendableTopic)
            return fleet::kUnsendable;
        const int id = b_->nextId++;
        b_->handedOver.push_back(m);
        if (b_->autoAck)
            b_->pending.push_back({fleet::ClientEvent::Kind::Acked, id, {}});
        else
            b_->unacked.push_back(id);
        return id;
    }
    void loop(double, std::vector<fleet::ClientEvent> &events) override {
        std::lock_guard<std::mutex> lock(b_->mutex);
        events.insert(events.end(), b_->pending.begin(), b_->pending.end());
        b_->pending.clear();
    }
    void disconnect() override {
        std::lock_guard<std::mutex> lock(b_->mutex);
        ++b_->disconnects;
    }

private:
    std::shared_ptr<FakeBroker> b_;
};

inline fleet::ClientFactory fakeClients(std::shared_ptr<FakeBroker> b) {
    return [b] { return std::make_unique<FakeClient>(b); };
}

} // namespace testsupport
