/*
 * Turns plain values into MQTT messages, each a topic, a payload and a retain flag. The JSON
 * builders fill an ordered object, so keys appear in the order written, and pass it through
 * dump(), while availability and status go out as bare words. Discovery takes its topics from the
 * same helpers as the state, availability and status messages, which keeps the announced sensors
 * pointing at what is really published. Nothing here keeps state between calls.
 */
#include "payloads.h"

#include "topics.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fleet {

namespace {

using Json = nlohmann::ordered_json;

// The -1 puts everything on one line, and the false leaves characters such as the degree sign as
// UTF-8 instead of escaping them.
std::string dump(const Json &j) {
    // Texts from devices and files are replaced where they are not UTF-8, never thrown on.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A finite number as it is; anything else as null (JSON has no NaN).
Json number(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

struct SensorKind {
    const char *deviceClass; // nullptr: none
    const char *stateClass;
};

// Units match exactly, so "kWh" or an empty unit ends at the last line: no device class, but still
// a measurement.
SensorKind sensorKind(const std::string &unit) {
    if (unit == "V")
        return {"voltage", "measurement"};
    if (unit == "W")
        return {"power", "measurement"};
    if (unit == "Wh")
        return {"energy", "total_increasing"};
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // C would be read as part of the escape.
    if (unit == "\xC2\xB0"
                "C")
        return {"temperature", "measurement"};
    if (unit == "Hz")
        return {"frequency", "measurement"};
    return {nullptr, "measurement"};
}

} // namespace

// The sign is written apart from the magnitude: -90 gives a = 90 and "-01:30", and -30 gives
// "-00:30", where a plain division would lose the minus.
std::string isoTime(const plat::LocalTime &t) {
    const int off = t.utcOffsetMinutes;
    const int a = std::abs(off);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, off < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

Message stateMessage(const MqttConfig &c, const InverterState &s, const plat::LocalTime &now) {
    Json values = Json::object();
    // Readings are keyed by name, so a repeated name keeps only its last value. A value that is
    // not finite stays in the object as null.
    for (const Reading &r : s.values) {
        Json v = Json::object();
        v["value"] = number(r.value);
        if (!r.unit.empty())
            v["unit"] = r.unit;
        values[r.name] = std::move(v);
    }
    Json j = Json::object();
    j["time"] = isoTime(now);
    j["station"] = c.station;
    j["id"] = s.id;
    j["slot"] = s.slot;
    j["serial"] = s.serial;
    j["values"] = std::move(values);
    j["state"] = s.state;
    j["charging"] = s.charging;
    j["status"] = s.statusWord;
    return {inverterTopic(c, s.serial, "state"), dump(j), true};
}

Message availabilityMessage(const MqttConfig &c, const std::string &serial, bool online) {
    return {inverterTopic(c, serial, "availability"), online ? kOnline : kOffline, true};
}

Message statusMessage(const MqttConfig &c, bool online) {
    return {statusTopic(c), online ? kOnline : kOffline, true};
}

Message errorsMessage(const MqttConfig &c, const ErrorReport &r, const plat::LocalTime &now) {
    Json counters = Json::array();
    // An array of label and value pairs, because labels may repeat and an object would keep just
    // one of each.
    for (const auto &[label, value] : r.counters)
        counters.push_back({{"label", label}, {"value", value}});
    Json j = Json::object();
    j["time"] = isoTime(now);
    j["station"] = c.station;
    j["id"] = r.id;
    j["serial"] = r.serial;
    j["counters"] = std::move(counters);
    return {inverterTopic(c, r.serial, "errors"), dump(j), true};
}

Message flashMessage(const MqttConfig &c, const FlashReport &r, const plat::LocalTime &now) {
    Json j = Json::object();
    j["time"] = isoTime(now);
    j["station"] = c.station;
    j["port"] = r.port;
    j["target"] = r.target;
    // Missing optionals are written as null, so the key is there in every report.
    j["address"] = r.address ? Json(*r.address) : Json(nullptr);
    j["file"] = r.file;
    j["imageBytes"] = r.imageBytes;
    j["pagesSent"] = r.pagesSent;
    j["attempts"] = r.attempts;
    j["result"] = r.result;
    j["code"] = r.code ? Json(*r.code) : Json(nullptr);
    j["text"] = r.text;
    // Page 0 is a real page; only a negative number means that no page failed, and then both keys
    // are left out.
    if (r.failedPage >= 0) {
        j["failedPage"] = r.failedPage;
        j["failedAddress"] = r.failedAddress;
    }
    j["start"] = r.start ? Json(isoTime(*r.start)) : Json(nullptr);
    j["end"] = r.end ? Json(isoTime(*r.end)) : Json(nullptr);
    // Rounded to milliseconds: 12.34567 becomes 12346 / 1000 = 12.346.
    j["seconds"] = number(std::round(r.seconds * 1000.0) / 1000.0);
    return {flashTopic(c, r.port), dump(j), false};
}

std::vector<Message> discoveryMessages(const MqttConfig &c, const InverterState &s) {
    // With prefix "fleet", station "bench 3" and serial "A/1", node is "fleet_bench_3" and
    // deviceId "fleet_bench_3_A_1".
    const std::string node = discoveryId(c.prefix + "_" + c.station);
    const std::string deviceId = node + "_" + discoveryId(s.serial);
    Json device = Json::object();
    // Every sensor carries this same identifier, by which Home Assistant groups them under one
    // device.
    device["identifiers"] = Json::array({deviceId});
    device["name"] = "Inverter " + s.serial + " (" + c.station + ")";
    Json availability = Json::array();
    availability.push_back({{"topic", statusTopic(c)}});
    availability.push_back({{"topic", inverterTopic(c, s.serial, "availability")}});
    const std::string stateTopic = inverterTopic(c, s.serial, "state");

    std::vector<Message> out;
    auto sensor = [&](const std::string &key, const std::string &name, const std::string &unit,
                      const std::string &valueTemplate, bool numeric) {
        const std::string object = deviceId + "_" + discoveryId(key);
        Json j = Json::object();
        j["name"] = name;
        j["unique_id"] = object;
        j["object_id"] = object;
        j["state_topic"] = stateTopic;
        j["value_template"] = valueTemplate;
        // The state text gets no unit or state class, since Home Assistant expects numbers from
        // sensors that have one.
        if (numeric) {
            const SensorKind kind = sensorKind(unit);
            if (!unit.empty())
                j["unit_of_measurement"] = unit;
            if (kind.deviceClass)
                j["device_class"] = kind.deviceClass;
            j["state_class"] = kind.stateClass;
        }
        j["availability"] = availability;
        // Both topics must say "online"; these are also Home Assistant's default availability
        // texts, so none are configured here.
        j["availability_mode"] = "all";
        j["device"] = device;
        out.push_back({discoveryTopic(node, object), dump(j), true});
    };
    for (const Reading &r : s.values) {
        // The name is a key of the payload: quoted in the template, whatever it holds.
        sensor(r.name, r.name, r.unit,
               "{{ value_json['values'][" + dump(Json(r.name)) + "]['value'] }}", true);
    }
    sensor("state", "State", "", "{{ value_json['state'] }}", false);
    return out;
}

} // namespace fleet
