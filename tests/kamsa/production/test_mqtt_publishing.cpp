// Publishing the network center's updates on Kamsa's core, a simulated bus and a manual
// clock, to a scripted broker: each state message against the logger line of the same
// update, availability when a device falls silent and comes back, the error counters, and a
// configuration file that cannot be used.
#include "kamsa/shell/kamsa_core.h"
#include "sim/inverter.h"
#include "tests/fleet/fake_broker.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

using Json = nlohmann::json;

// One rig per test: three inverters on a simulated bus, a core that reads them, and a broker that
// records what it is handed. Time moves only when a test advances the clock, so the order of
// updates is repeatable.
struct MqttRig : testsupport::ManualPlatform {
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::vector<std::shared_ptr<sim::Inverter>> inverters;
    std::unique_ptr<kamsa::KamsaCore> core;
    std::shared_ptr<testsupport::FakeBroker> broker = std::make_shared<testsupport::FakeBroker>();
    int updates = 0;

    MqttRig() {
        for (uint8_t id : {1, 2, 3}) {
            inverters.push_back(std::make_shared<sim::Inverter>(id));
            bus->add(inverters.back());
        }
        // The number must match link.comport below, or the core would look for the devices on a
        // port without a bus.
        port.attach(3, bus);
        core = std::make_unique<kamsa::KamsaCore>(platform(), port, cmn::BuildCodes{});
        // The second argument is ignored, so a failed update counts like a successful one; run()
        // relies on that when a device is silent. The lambda holds this, so the rig must stay
        // where it was built.
        core->network.onSlotUpdate = [this](int, bool) { ++updates; };
        core->hooks.createDataloggerControls();
        core->hooks.servicePanelInit();
        core->link.comport = 3;
        core->devices.max_netid = 4;
        core->link.searchWaitTime = 0.05;
        // The factory has to be in place before a test calls setOn, so that the clients made from
        // then on talk to the scripted broker.
        core->mqtt.clientFactory = testsupport::fakeClients(broker);
        // The station name comes back as the second part of the topics. A test may still replace
        // this file as long as it does so before setOn.
        dir.write("mqtt.cfg", "broker=mqtt://broker:1883\nstation=eol-1\n");
    }
    // A failing ASSERT in a helper returns from the helper only; the test that called it goes on.
    void connect() { ASSERT_EQ(core->connection.Connect(), 0); }
    // Heartbeats until `n` more slot updates have happened.
    void run(int n) {
        const int target = updates + n;
        // The guard stops after 1000 heartbeats, 250 simulated seconds, so a stalled rotation
        // fails the check below instead of hanging the test.
        for (int guard = 0; updates < target && guard < 1000; ++guard) {
            clock.advance(0.25);
            core->heartbeat();
        }
        // Equality also catches a heartbeat that makes more than one update and so overshoots the
        // target.
        ASSERT_EQ(updates, target);
    }
    std::vector<fleet::Message> sent(const std::string &leaf) {
        // The matching messages are copied under the broker's lock, so the caller can go through
        // them without holding it.
        std::lock_guard<std::mutex> lock(broker->mutex);
        std::vector<fleet::Message> out;
        // The length is compared first because the subtraction would wrap round for a topic
        // shorter than the ending. With "/state", the last six characters of the topic are
        // compared.
        for (const auto &m : broker->handedOver)
            if (m.topic.size() >= leaf.size() &&
                m.topic.compare(m.topic.size() - leaf.size(), leaf.size(), leaf) == 0)
                out.push_back(m);
        return out;
    }
    std::vector<std::string> loggerLines() {
        std::vector<std::string> lines;
        // The name follows from the manual clock, which starts in December 2026.
        std::istringstream in(dir.readText("datalogger_12_2026.csv"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }
};

// A field is stored only when its comma arrives, so "a,b," gives a and b. Text after the last
// comma would be dropped; logger lines end with a comma, so nothing is lost.
std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return f;
}

TEST(MqttPublishing, EachStateMessageCarriesTheLoggerValuesOfTheSameUpdate) {
    MqttRig r;
    r.connect();
    r.core->network.setLogger(true);
    // With interval 0 each successful update writes a line, which is what lets states and lines be
    // paired by position.
    r.core->network.setInterval(0.0);
    ASSERT_EQ(r.core->mqtt.setOn(true), 0);
    EXPECT_TRUE(r.core->mqtt.ctl.on);
    r.core->network.opennetwork();
    r.run(7);
    // Publishing has to be finished before the broker's record is read; otherwise the count of
    // states could come out short.
    ASSERT_TRUE(r.core->mqtt.finish(5.0));

    const auto states = r.sent("/state");
    const auto lines = r.loggerLines(); // the header, then a line per update
    ASSERT_EQ(states.size(), 7u);
    ASSERT_EQ(lines.size(), 8u);
    for (size_t k = 0; k < states.size(); ++k) {
        const Json s = Json::parse(states[k].payload);
        const int slot = s["slot"];
        const auto f = fields(lines[k + 1]);
        // Date and Time take the first two columns, then each slot has seven. Slot 1 with c = 2
        // gives 2 + 7 + 2 = 11, the Pac of the second device.
        const auto column = [&](int c) { return f[2 + 7 * static_cast<size_t>(slot) + c]; };
        EXPECT_EQ(states[k].topic,
                  "kamsa/eol-1/inverter/" + s["serial"].get<std::string>() + "/state");
        EXPECT_TRUE(states[k].retain);
        EXPECT_EQ(s["serial"], column(0)) << k;
        // The comparison is exact on purpose: the message must carry the number as the logger
        // wrote it, with no extra digits.
        EXPECT_EQ(s["values"]["Udc"]["value"].get<double>(), std::stod(column(1))) << k;
        EXPECT_EQ(s["values"]["Pac"]["value"].get<double>(), std::stod(column(2))) << k;
        EXPECT_EQ(s["values"]["mppstate"]["value"].get<double>(), std::stod(column(3))) << k;
        EXPECT_EQ(s["values"]["Energy"]["value"].get<double>(), std::stod(column(4))) << k;
        // The time of the line, with the offset of the clock's zone.
        EXPECT_EQ(s["time"].get<std::string>().substr(0, 10), "2026-12-15");
        // This holds because devices 1, 2 and 3 fill slots 0, 1 and 2 in that order.
        EXPECT_EQ(s["id"], slot + 1);
    }
    // Every device reported available once, not once per update.
    EXPECT_EQ(r.sent("/availability").size(), 3u);
}

TEST(MqttPublishing, SilentDeviceGoesOfflineOnceAndOnlineWhenItAnswersAgain) {
    MqttRig r;
    r.connect();
    ASSERT_EQ(r.core->mqtt.setOn(true), 0);
    r.core->network.opennetwork();
    r.run(4); // 1, 1, 2, 3
    // The vector counts from zero, so index 1 is device 2, with serial number 2002.
    r.inverters[1]->faults.silent = true;
    // Six updates are two full rounds. Two failures in a row with a single "offline" at the end
    // show that only the change is published, not every failure.
    r.run(6); // device 2 fails twice
    r.inverters[1]->faults.silent = false;
    r.run(3);
    ASSERT_TRUE(r.core->mqtt.finish(5.0));
    std::vector<std::string> device2;
    for (const auto &m : r.sent("/availability"))
        if (m.topic == "kamsa/eol-1/inverter/2002/availability")
            device2.push_back(m.payload);
    EXPECT_EQ(device2, (std::vector<std::string>{"online", "offline", "online"}));
}

TEST(MqttPublishing, DiscoveryGoesOutOncePerDevice) {
    MqttRig r;
    r.core->mqtt.haDiscovery = true;
    r.connect();
    ASSERT_EQ(r.core->mqtt.setOn(true), 0);
    r.core->network.opennetwork();
    // Seven updates reach device 1 three times and the other two twice, so a configuration sent
    // again on a later visit would show up as a repeated topic.
    r.run(7);
    ASSERT_TRUE(r.core->mqtt.finish(5.0));
    const auto configs = r.sent("/config");
    std::set<std::string> topics;
    for (const auto &m : configs)
        topics.insert(m.topic);
    EXPECT_EQ(topics.size(), configs.size()); // none twice
    size_t device1 = 0;
    // The comparison yields true or false, which is added as 1 or 0.
    for (const auto &t : topics)
        device1 += t.find("_2001_") != std::string::npos;
    EXPECT_GE(device1, 9u); // the logger's values, Uac, Temp, Freq, Usol and the state
}

TEST(MqttPublishing, ErrorCountersGoOutUnderTheSerialNumberReadFromTheDevice) {
    MqttRig r;
    r.connect();
    // Index 1 selects the second device, id 2. The rotation is not opened here, so the selection
    // stays where the test puts it.
    r.core->devices.netid_index = 1;
    ASSERT_EQ(r.core->mqtt.setOn(true), 0);
    ASSERT_EQ(r.core->service.Inline_ReadErrorCounters(), 0);
    ASSERT_TRUE(r.core->mqtt.finish(5.0));
    const auto errors = r.sent("/errors");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].topic, "kamsa/eol-1/inverter/2002/errors");
    const Json j = Json::parse(errors[0].payload);
    EXPECT_EQ(j["id"], 2);
    ASSERT_EQ(j["counters"].size(), 20u);
    // Label and value must agree at the same index: the message keeps the order of the service's
    // own arrays.
    for (size_t k = 0; k < 20; ++k) {
        EXPECT_EQ(j["counters"][k]["label"], r.core->service.labels[k]);
        EXPECT_EQ(j["counters"][k]["value"], r.core->service.counters[k]);
    }
}

TEST(MqttPublishing, FileThatCannotBeUsedKeepsPublishingOffAndSaysWhereOnce) {
    MqttRig r;
    // This replaces the usable file from the rig's constructor. The first line is still good, so
    // the reported line number has to come from the second, whose queue is not a number.
    r.dir.write("mqtt.cfg", "broker=mqtt://broker:1883\nqueue=lots\n");
    r.connect();
    std::string why;
    EXPECT_EQ(r.core->mqtt.setOn(true, &why), -1);
    EXPECT_NE(why.find("line 2: queue="), std::string::npos) << why;
    EXPECT_FALSE(r.core->mqtt.on());
    EXPECT_FALSE(r.core->mqtt.ctl.on);
    EXPECT_TRUE(r.core->mqtt.ctl.fault);
    EXPECT_TRUE(r.core->messageWindow.visible());
    EXPECT_NE(r.core->messageWindow.text().find("line 2"), std::string::npos);
    // The network center runs as before; nothing is published.
    r.core->network.opennetwork();
    r.run(3);
    // The refusal comes before the client factory is used: not even an unconnected client exists,
    // although the rotation has made three updates.
    EXPECT_EQ(r.broker->clientsMade, 0);
}

} // namespace
