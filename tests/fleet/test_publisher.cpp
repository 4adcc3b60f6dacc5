// The publisher's queue and reconnection on a scripted broker, turn by turn with the time
// passed in: the bound and what it drops, the order of the messages across a lost
// connection, the pause before each attempt, the status and the notes for the log.
#include "fleet/payloads.h"
#include "fleet/publisher.h"
#include "tests/fleet/fake_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace {

using testsupport::FakeBroker;

fleet::MqttConfig config(size_t queue = 10000) {
    fleet::MqttConfig c;
    c.broker = "mqtt://broker:1883";
    c.host = "broker";
    c.station = "bench-3";
    c.username = "kamsa";
    c.password = "hunter2-secret";
    c.queue = queue;
    return c;
}

fleet::Message data(int n) {
    return {"kamsa/bench-3/inverter/" + std::to_string(n) + "/state", "m" + std::to_string(n),
            true};
}

struct EngineRig {
    std::shared_ptr<FakeBroker> broker = std::make_shared<FakeBroker>();
    fleet::PublishEngine engine;
    double now = 100.0;
    explicit EngineRig(size_t queue = 10000)
        : engine(config(queue), "kamsa-test", testsupport::fakeClients(broker)) {}
    // Turns until nothing changes any more or the engine waits for its next attempt.
    double run(int turns = 5) {
        double idle = 0.0;
        for (int i = 0; i < turns; ++i)
            idle = engine.step(now, 0.0);
        return idle;
    }
    fleet::PublisherStatus status() { return engine.status(now); }
    // The payloads handed to the broker, status messages left out.
    std::vector<std::string> dataPayloads() {
        std::vector<std::string> out;
        for (const auto &p : broker->payloads())
            if (p != "online" && p != "offline")
                out.push_back(p);
        return out;
    }
};

TEST(PublishEngine, ConnectsSaysOnlineFirstAndDeliversInOrder) {
    EngineRig r;
    for (int n = 1; n <= 3; ++n)
        r.engine.push(data(n));
    r.run();
    EXPECT_EQ(r.broker->clientsMade, 1);
    EXPECT_EQ(r.broker->lastClientId, "kamsa-test");
    // The last will: "offline", retained, on the status topic.
    EXPECT_EQ(r.broker->lastWill.topic, "kamsa/bench-3/status");
    EXPECT_EQ(r.broker->lastWill.payload, "offline");
    EXPECT_TRUE(r.broker->lastWill.retain);
    const auto payloads = r.broker->payloads();
    ASSERT_EQ(payloads.size(), 4u);
    EXPECT_EQ(payloads[0], "online");
    EXPECT_EQ(r.dataPayloads(), (std::vector<std::string>{"m1", "m2", "m3"}));
    const auto st = r.status();
    EXPECT_EQ(st.state, fleet::LinkState::Connected);
    EXPECT_EQ(st.delivered, 3u); // the status message is not one of the caller's
    EXPECT_EQ(st.accepted, 3u);
    EXPECT_TRUE(r.engine.drained());
    EXPECT_EQ(r.engine.takeNotes(),
              (std::vector<std::string>{"MQTT: connected to mqtt://broker:1883"}));
}

TEST(PublishEngine, FullQueueDropsTheOldestAndCountsThem) {
    EngineRig r(3);
    r.broker->connectFailures = {"Connection refused"};
    r.run(1); // the broker is away
    for (int n = 1; n <= 7; ++n)
        r.engine.push(data(n));
    auto st = r.status();
    EXPECT_EQ(st.queued, 3u);
    EXPECT_EQ(st.dropped, 4u);
    r.now += fleet::kFirstRetry;
    r.run();
    // Only the newest three went out, in their order; nothing was lost beyond the bound.
    EXPECT_EQ(r.dataPayloads(), (std::vector<std::string>{"m5", "m6", "m7"}));
    st = r.status();
    EXPECT_EQ(st.delivered + st.dropped, st.accepted);
    const auto notes = r.engine.takeNotes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[1].find("queue of 3 messages full"), std::string::npos);
}

TEST(PublishEngine, UnconfirmedMessagesGoAgainAfterALostConnection) {
    EngineRig r;
    r.broker->autoAck = false;
    for (int n = 1; n <= 4; ++n)
        r.engine.push(data(n));
    r.run();
    r.broker->ack(3); // "online", m1 and m2
    r.run(1);
    r.broker->drop();
    r.engine.push(data(5));
    r.run(1);
    auto st = r.status();
    EXPECT_EQ(st.state, fleet::LinkState::Waiting);
    EXPECT_EQ(st.delivered, 2u);
    EXPECT_EQ(st.queued, 3u); // m3, m4 (unconfirmed) and m5
    r.broker->autoAck = true;
    r.now += fleet::kFirstRetry;
    r.run();
    const auto payloads = r.broker->payloads();
    // After the new connection: "online" again, then m3 and m4 before m5.
    const std::vector<std::string> tail(payloads.end() - 4, payloads.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"online", "m3", "m4", "m5"}));
    st = r.status();
    EXPECT_EQ(st.delivered, 5u);
    EXPECT_EQ(st.dropped, 0u);
}

TEST(PublishEngine, PauseBeforeEachAttemptGrowsToItsLimitAndStartsAgainAfterSuccess) {
    EXPECT_DOUBLE_EQ(fleet::retryDelay(1, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(fleet::retryDelay(2, 1.0), 2.0);
    EXPECT_DOUBLE_EQ(fleet::retryDelay(5, 1.0), 16.0);
    EXPECT_DOUBLE_EQ(fleet::retryDelay(6, 1.0), 30.0);
    EXPECT_DOUBLE_EQ(fleet::retryDelay(60, 1.0), 30.0);
    EXPECT_DOUBLE_EQ(fleet::retryDelay(3, 0.8), 3.2); // jitter shortens by at most a fifth
    EXPECT_DOUBLE_EQ(fleet::retryDelay(3, 0.1), 3.2);

    EngineRig r;
    r.broker->connectFailures = {"Connection refused", "Connection refused", "Connection refused"};
    std::vector<double> pauses;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double idle = r.engine.step(r.now, 0.0);
        pauses.push_back(idle);
        // Before the pause is over no new attempt is made.
        const int made = r.broker->clientsMade;
        EXPECT_NEAR(r.engine.step(r.now + idle * 0.5, 0.0), idle * 0.5, 1e-9);
        EXPECT_EQ(r.broker->clientsMade, made);
        r.now += idle;
    }
    EXPECT_GE(pauses[0], 0.8);
    EXPECT_LE(pauses[0], 1.0);
    EXPECT_GE(pauses[1], 1.6);
    EXPECT_LE(pauses[2], 4.0);
    EXPECT_GE(pauses[2], 3.2);
    r.run();
    EXPECT_EQ(r.status().state, fleet::LinkState::Connected);
    r.broker->drop();
    const double idle = r.engine.step(r.now, 0.0);
    EXPECT_LE(idle, 1.0); // the pause starts small again
}

TEST(PublishEngine, RefusalIsReportedOnceAndRetried) {
    EngineRig r;
    r.broker->refusal = "not authorised (check username=, password_file=)";
    r.engine.push(data(1));
    for (int attempt = 0; attempt < 4; ++attempt) {
        r.now += r.run(1);
    }
    EXPECT_EQ(r.broker->clientsMade, 4); // it keeps trying
    const auto st = r.status();
    EXPECT_TRUE(st.fault);
    EXPECT_EQ(st.text, "mqtt://broker:1883 refused the connection: not authorised (check "
                       "username=, password_file=)");
    const auto notes = r.engine.takeNotes();
    ASSERT_EQ(notes.size(), 1u); // not once per attempt
    EXPECT_EQ(notes[0], "MQTT: " + st.text);
    EXPECT_EQ(st.queued, 1u);
    // Nothing that is said carries the password.
    EXPECT_EQ(st.text.find("hunter2"), std::string::npos);
    EXPECT_EQ(notes[0].find("hunter2"), std::string::npos);
}

TEST(PublishEngine, BrokerThatNeverAnswersTheConnectionIsGivenUpAndTriedAgain) {
    EngineRig r;
    r.broker->answers = false;
    r.run(1);
    EXPECT_EQ(r.status().state, fleet::LinkState::Connecting);
    r.now += fleet::kConnectTimeout + 0.1;
    r.run(1);
    const auto st = r.status();
    EXPECT_EQ(st.state, fleet::LinkState::Waiting);
    EXPECT_NE(st.text.find("did not answer"), std::string::npos) << st.text;
}

TEST(PublishEngine, MessageThatCanNeverBeSentIsDroppedInsteadOfHoldingUpTheQueue) {
    EngineRig r;
    r.broker->unsendableTopic = data(1).topic;
    for (int n = 1; n <= 3; ++n)
        r.engine.push(data(n));
    r.run();
    EXPECT_EQ(r.dataPayloads(), (std::vector<std::string>{"m2", "m3"}));
    const auto st = r.status();
    EXPECT_EQ(st.dropped, 1u);
    EXPECT_TRUE(r.engine.drained());
    const auto notes = r.engine.takeNotes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[1].find(data(1).topic + " cannot be sent"), std::string::npos) << notes[1];
}

TEST(PublishEngine, AtMostAWindowIsOnItsWay) {
    EngineRig r;
    r.broker->autoAck = false;
    for (int n = 0; n < fleet::kWindow * 2; ++n)
        r.engine.push(data(n));
    r.run();
    EXPECT_EQ(r.broker->handedOver.size(), static_cast<size_t>(fleet::kWindow));
    r.broker->ack(10);
    r.run();
    EXPECT_EQ(r.broker->handedOver.size(), static_cast<size_t>(fleet::kWindow + 10));
}

TEST(PublishEngine, GoodbyeSaysOfflineAndDisconnects) {
    EngineRig r;
    r.engine.push(data(1));
    r.run();
    r.engine.goodbye(r.now, 1.0, [&] { return r.now; });
    const auto payloads = r.broker->payloads();
    EXPECT_EQ(payloads.back(), "offline");
    EXPECT_TRUE(r.broker->handedOver.back().retain);
    EXPECT_EQ(r.broker->handedOver.back().topic, "kamsa/bench-3/status");
    EXPECT_EQ(r.broker->disconnects, 1);
    EXPECT_EQ(r.status().state, fleet::LinkState::Off);
}

// The publisher's thread: publish() never waits for the broker, even while a connection
// attempt hangs, and stop() comes back even then.
TEST(Publisher, NeverBlocksTheCallerWhileTheBrokerHangs) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<bool> entered{false};
    };
    auto gate = std::make_shared<Gate>();
    class HangingClient : public fleet::BrokerClient {
    public:
        explicit HangingClient(std::shared_ptr<Gate> g) : g_(std::move(g)) {}
        std::string connect(const fleet::MqttConfig &, const std::string &, const fleet::Message &,
                            int) override {
            g_->entered = true;
            std::unique_lock<std::mutex> lock(g_->m);
            g_->cv.wait(lock, [&] { return g_->open; });
            return "gave up";
        }
        int publish(const fleet::Message &) override { return -1; }
        void loop(double, std::vector<fleet::ClientEvent> &) override {}
        void disconnect() override {}

    private:
        std::shared_ptr<Gate> g_;
    };
    {
        fleet::Publisher p(config(50), "test",
                           [gate] { return std::make_unique<HangingClient>(gate); });
        while (!gate->entered)
            std::this_thread::yield();
        for (int n = 0; n < 10000; ++n) // would hang here if publishing waited for the broker
            p.publish(data(n));
        const auto st = p.status();
        EXPECT_EQ(st.queued, 50u);
        EXPECT_EQ(st.dropped, 10000u - 50u);
        EXPECT_FALSE(p.stop(0.0)); // returns although the attempt still hangs
    }
    {
        std::lock_guard<std::mutex> lock(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
}

TEST(Publisher, DeliversAndStopsCleanly) {
    auto broker = std::make_shared<FakeBroker>();
    fleet::Publisher p(config(), "kamsa-cli", testsupport::fakeClients(broker));
    for (int n = 1; n <= 20; ++n)
        p.publish(data(n));
    EXPECT_TRUE(p.stop(10.0));
    const auto payloads = broker->payloads();
    ASSERT_GE(payloads.size(), 22u);
    EXPECT_EQ(payloads.front(), "online");
    EXPECT_EQ(payloads.back(), "offline");
    EXPECT_EQ(broker->disconnects, 1);
    // A made client id: program, station and a tag.
    EXPECT_EQ(broker->lastClientId.rfind("kamsa-cli-bench-3-", 0), 0u) << broker->lastClientId;
}

} // namespace
