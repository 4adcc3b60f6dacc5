// Topics and payloads: names that would break a topic are escaped, and every message is
// built from its values and the time it is given.
#include "fleet/payloads.h"
#include "fleet/topics.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

using Json = nlohmann::json;

// The prefix has two levels on purpose: its slash must come through in the topics, while a slash
// in the station or a serial number must be escaped.
fleet::MqttConfig config() {
    fleet::MqttConfig c;
    c.broker = "mqtt://h";
    c.host = "h";
    c.prefix = "plant/kamsa";
    c.station = "bench-3";
    return c;
}

// A level must never hold what opens another level or subscribes to many, nor anything a
// broker refuses in a topic.
bool safeLevel(const std::string &level) {
    return !level.empty() && level.find_first_of("/+#") == std::string::npos &&
           fleet::validUtf8(level) && std::none_of(level.begin(), level.end(), [](char c) {
               // char may be signed. Without the cast every byte of a UTF-8 letter, such as 0xC3,
               // would be negative, count as below 0x20 and make "Prüfstand" fail.
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

TEST(TopicLevels, NamesThatWouldBreakATopicAreEscaped) {
    struct Case {
        const char *why;
        std::string in, out;
    };
    // Each byte that is not allowed becomes % and two hex digits, so the overlong 0xC0 0xAF turns
    // into %C0%AF and no lenient decoder can read it as a slash. The NUL case gives its length
    // because a plain literal would end at the NUL. An empty name becomes a lone %, which no other
    // name can produce, since a real % is written %25.
    const Case cases[] = {
        {"a serial number stays as it is", "2001", "2001"},
        {"a slash would open a level", "COM3/../x", "COM3%2F..%2Fx"},
        {"plus is a one-level wildcard", "a+b", "a%2Bb"},
        {"hash is the many-level wildcard", "#", "%23"},
        {"the escape character escapes itself", "100%", "100%25"},
        {"a line break", "a\nb", "a%0Ab"},
        {"a NUL byte (brokers refuse topics with it)", std::string("a\0b", 3), "a%00b"},
        {"DEL", "a\x7f", "a%7F"},
        {"a byte that is not UTF-8", "a\xff", "a%FF"},
        {"a UTF-8 sequence cut short", "\xc3", "%C3"},
        {"an overlong form of '/'", "\xc0\xaf", "%C0%AF"},
        {"UTF-8 letters stay", "Prüfstand", "Prüfstand"},
        {"blanks stay", "Line 2 bench", "Line 2 bench"},
        {"empty is one level of its own", "", "%"},
    };
    for (const Case &c : cases) {
        const std::string level = fleet::escapeTopicLevel(c.in);
        EXPECT_EQ(level, c.out) << c.why;
        EXPECT_TRUE(safeLevel(level)) << c.why;
    }
}

TEST(TopicLevels, DistinctNamesStayDistinct) {
    // Two devices must never share a topic: the escaping is reversible.
    const std::vector<std::string> names = {"a/b", "a%2Fb", "a%b", "a%25b", "", "%", "+", "%2B"};
    // A set keeps equal levels once, so a smaller size would mean a collision. The names are pairs
    // that clash if % itself is left alone: "a/b" gives a%2Fb, and the name "a%2Fb" must then give
    // a%252Fb. In the same way "" gives % and "%" gives %25.
    std::set<std::string> levels;
    for (const auto &n : names)
        levels.insert(fleet::escapeTopicLevel(n));
    EXPECT_EQ(levels.size(), names.size());
}

TEST(Topics, EverythingIsUnderPrefixAndEscapedStation) {
    fleet::MqttConfig c = config();
    c.station = "hall/2 #1";
    // The station's slash and hash are escaped and its blank is kept, so it stays one level; the
    // slash in the prefix still separates two.
    EXPECT_EQ(fleet::statusTopic(c), "plant/kamsa/hall%2F2 %231/status");
    EXPECT_EQ(fleet::inverterTopic(c, "20+01", "state"),
              "plant/kamsa/hall%2F2 %231/inverter/20%2B01/state");
    EXPECT_EQ(fleet::flashTopic(c, "COM3"), "plant/kamsa/hall%2F2 %231/flash/COM3");
}

TEST(Payloads, TimesCarryTheirOffset) {
    EXPECT_EQ(fleet::isoTime({2026, 12, 15, 8, 0, 5, 60}), "2026-12-15T08:00:05+01:00");
    EXPECT_EQ(fleet::isoTime({2026, 7, 1, 23, 59, 59, 120}), "2026-07-01T23:59:59+02:00");
    // The last field is the offset from UTC in minutes. -330 is 5 hours 30 minutes behind: plain
    // division and remainder give -5 and -30, so the sign has to be written once and taken off
    // both parts.
    EXPECT_EQ(fleet::isoTime({2026, 1, 2, 3, 4, 5, -330}), "2026-01-02T03:04:05-05:30");
    EXPECT_EQ(fleet::isoTime({2026, 1, 2, 3, 4, 5, 0}), "2026-01-02T03:04:05+00:00");
}

fleet::InverterState state() {
    fleet::InverterState s;
    s.id = 5;
    s.slot = 1;
    s.serial = "2005";
    // The degree sign is cut off from the C because a hex escape takes every hex digit that
    // follows: "\xB0C" would be read as one number. Whole numbers and fractions are mixed, and
    // mppstate has no unit.
    s.values = {{"Udc", 368.5, "V"},
                {"Pac", 415, "W"},
                {"mppstate", 3, ""},
                {"Energy", 1537.18, "Wh"},
                {"Temp", 41,
                 "\xC2\xB0"
                 "C"}};
    s.state = "MPP search ongoing..";
    s.statusWord = 0x0007;
    return s;
}

TEST(Payloads, StateIsRetainedWithValuesAndUnits) {
    const fleet::Message m = fleet::stateMessage(config(), state(), {2026, 12, 15, 8, 0, 1, 60});
    EXPECT_EQ(m.topic, "plant/kamsa/bench-3/inverter/2005/state");
    EXPECT_TRUE(m.retain);
    // The payload is parsed rather than compared as text, so the order of the keys and the spacing
    // may change without breaking the test.
    const Json j = Json::parse(m.payload);
    EXPECT_EQ(j["time"], "2026-12-15T08:00:01+01:00");
    EXPECT_EQ(j["station"], "bench-3");
    EXPECT_EQ(j["id"], 5);
    EXPECT_EQ(j["slot"], 1);
    EXPECT_EQ(j["serial"], "2005");
    EXPECT_EQ(j["values"]["Udc"]["value"], 368.5);
    EXPECT_EQ(j["values"]["Udc"]["unit"], "V");
    EXPECT_EQ(j["values"]["Energy"]["value"], 1537.18);
    EXPECT_EQ(j["values"]["Temp"]["unit"], "\xC2\xB0"
                                           "C");
    // A value without a unit has no "unit" key at all, rather than an empty one.
    EXPECT_FALSE(j["values"]["mppstate"].contains("unit"));
    EXPECT_EQ(j["state"], "MPP search ongoing..");
    EXPECT_EQ(j["status"], 7);
}

TEST(Payloads, TextsThatAreNotUtf8NeverBreakAPayload) {
    fleet::InverterState s = state();
    s.state = "bad \xff text";
    // JSON has no form for NaN, so it must arrive as null. The bad byte above matters as well:
    // nlohmann::json by default throws when it writes a string that is not UTF-8, so such text has
    // to be made valid or replaced first.
    s.values.push_back({"NaN", std::nan(""), ""});
    const fleet::Message m = fleet::stateMessage(config(), s, {});
    const Json j = Json::parse(m.payload); // valid JSON
    EXPECT_TRUE(j["values"]["NaN"]["value"].is_null());
    EXPECT_EQ(j["state"].get<std::string>().find('\xff'), std::string::npos);
}

TEST(Payloads, AvailabilityAndStatusArePlainRetainedTexts) {
    const auto c = config();
    const fleet::Message off = fleet::availabilityMessage(c, "2005", false);
    EXPECT_EQ(off.topic, "plant/kamsa/bench-3/inverter/2005/availability");
    // The payload is the bare word, not JSON, so it can be compared directly.
    EXPECT_EQ(off.payload, "offline");
    EXPECT_TRUE(off.retain);
    const fleet::Message on = fleet::statusMessage(c, true);
    EXPECT_EQ(on.topic, "plant/kamsa/bench-3/status");
    EXPECT_EQ(on.payload, "online");
    EXPECT_TRUE(on.retain);
}

TEST(Payloads, ErrorCountersKeepEveryCounterInOrder) {
    fleet::ErrorReport r;
    r.id = 5;
    r.serial = "2005";
    // Two counters share a label. In an object keyed by label one would replace the other, so the
    // counters travel as an array of label and value.
    r.counters = {{"AC Max", 300}, {"Reserved", 1}, {"Reserved", 2}};
    const fleet::Message m = fleet::errorsMessage(config(), r, {2026, 12, 15, 8, 0, 0, 60});
    EXPECT_EQ(m.topic, "plant/kamsa/bench-3/inverter/2005/errors");
    const Json j = Json::parse(m.payload);
    ASSERT_EQ(j["counters"].size(), 3u); // repeated labels are not merged
    EXPECT_EQ(j["counters"][0]["label"], "AC Max");
    EXPECT_EQ(j["counters"][0]["value"], 300);
    EXPECT_EQ(j["counters"][2]["value"], 2);
}

TEST(Payloads, FlashResultPerBoard) {
    fleet::FlashReport r;
    r.port = "COM4";
    r.target = "display";
    r.file = "fw.hex";
    r.imageBytes = 10240;
    r.pagesSent = 3;
    r.attempts = 2;
    r.result = "failed";
    r.code = 518;
    r.text = "(518) Programmierfehler, Seite 3, Adresse 0x0180";
    r.failedPage = 3;
    r.failedAddress = 0x180;
    r.start = plat::LocalTime{2026, 12, 15, 8, 0, 0, 60};
    r.end = plat::LocalTime{2026, 12, 15, 8, 0, 2, 60};
    r.seconds = 1.23456;
    const fleet::Message m = fleet::flashMessage(config(), r, {2026, 12, 15, 8, 0, 2, 60});
    EXPECT_EQ(m.topic, "plant/kamsa/bench-3/flash/COM4");
    // A flash result is an event, not a state. Retained, it would be given to each new subscriber
    // as if it had just happened.
    EXPECT_FALSE(m.retain);
    const Json j = Json::parse(m.payload);
    EXPECT_TRUE(j["address"].is_null()); // the display board has none
    EXPECT_EQ(j["code"], 518);
    EXPECT_EQ(j["failedPage"], 3);
    EXPECT_EQ(j["failedAddress"], 0x180);
    EXPECT_EQ(j["start"], "2026-12-15T08:00:00+01:00");
    // Seconds are rounded to three decimals: 1.23456 becomes 1.235.
    EXPECT_EQ(j["seconds"], 1.235);

    r.result = "ok";
    r.code = 527;
    // -1 stands for "no page failed" and must not reach the payload as a page number, so the key
    // is left out. The address, null for the display, is a number for this target.
    r.failedPage = -1;
    r.target = "qpx";
    r.address = 1;
    const Json ok = Json::parse(fleet::flashMessage(config(), r, {}).payload);
    EXPECT_EQ(ok["address"], 1);
    EXPECT_FALSE(ok.contains("failedPage"));
}

TEST(Payloads, DiscoveryGivesOneSensorPerValueWithItsClass) {
    const auto c = config();
    const auto messages = fleet::discoveryMessages(c, state());
    // One message for each of the five values and one for the state text, six in all.
    ASSERT_EQ(messages.size(), state().values.size() + 1); // and the state text
    std::set<std::string> ids;
    std::map<std::string, Json> byName;
    for (const auto &m : messages) {
        EXPECT_TRUE(m.retain);
        // The slash of the prefix becomes an underscore here, because Home Assistant allows only
        // letters, digits, _ and - in this part of a discovery topic.
        EXPECT_EQ(m.topic.rfind("homeassistant/sensor/plant_kamsa_bench-3/", 0), 0u) << m.topic;
        const Json j = Json::parse(m.payload);
        ids.insert(j["unique_id"]);
        EXPECT_EQ(j["state_topic"], "plant/kamsa/bench-3/inverter/2005/state");
        // Two topics tell whether a sensor is available: the station's status, which covers the
        // whole program, and the inverter's own, which covers a single device.
        EXPECT_EQ(j["availability"][0]["topic"], "plant/kamsa/bench-3/status");
        EXPECT_EQ(j["availability"][1]["topic"], "plant/kamsa/bench-3/inverter/2005/availability");
        byName[j["name"]] = j;
    }
    // The unique_id is how Home Assistant tells sensors apart, so two values with the same one
    // would collide. The set would then be smaller than the list.
    EXPECT_EQ(ids.size(), messages.size());
    EXPECT_EQ(byName["Udc"]["device_class"], "voltage");
    EXPECT_EQ(byName["Pac"]["device_class"], "power");
    EXPECT_EQ(byName["Energy"]["device_class"], "energy");
    // An energy meter only counts up, and this class lets Home Assistant take a fall in the value
    // as a new start of the count.
    EXPECT_EQ(byName["Energy"]["state_class"], "total_increasing");
    EXPECT_EQ(byName["Energy"]["unit_of_measurement"], "Wh");
    EXPECT_EQ(byName["Temp"]["device_class"], "temperature");
    EXPECT_FALSE(byName["mppstate"].contains("device_class"));
    // Brackets are needed: in a Jinja template value_json.values could be taken for the
    // dictionary's own values method instead of the key.
    EXPECT_EQ(byName["Udc"]["value_template"], "{{ value_json['values'][\"Udc\"]['value'] }}");
    EXPECT_EQ(byName["State"]["value_template"], "{{ value_json['state'] }}");
}

} // namespace
