// The messages the programs publish, built from plain values: no broker, no clock of their
// own (the caller passes the time), so that each payload is a pure function of its input.
// Payloads are JSON objects in UTF-8 with ISO 8601 times that carry their UTC offset;
// availability messages are the plain texts "online" and "offline".
#pragma once

#include "message.h"
#include "mqtt_config.h"
#include "platform/clock.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fleet {

inline constexpr const char *kOnline = "online";
inline constexpr const char *kOffline = "offline";

// "2026-12-15T08:00:00+01:00" ("Z" is not used: the offset is always written).
std::string isoTime(const plat::LocalTime &t);

// One value of a device with its unit ("" for a count or a code).
struct Reading {
    std::string name;
    double value = 0.0;
    std::string unit;
};

// A network-center slot update: the device and the values of its logger line and more.
struct InverterState {
    int id = 0;   // network ID
    int slot = 0; // the network center's slot
    std::string serial;
    std::vector<Reading> values;
    std::string state; // the state text
    bool charging = false;
    int statusWord = 0;
};

// <...>/inverter/<serial>/state, retained.
Message stateMessage(const MqttConfig &c, const InverterState &s, const plat::LocalTime &now);
// <...>/inverter/<serial>/availability: "online" or "offline", retained.
Message availabilityMessage(const MqttConfig &c, const std::string &serial, bool online);
// <...>/status: "online" or "offline" (the last will), retained.
Message statusMessage(const MqttConfig &c, bool online);

// The error counters of a device as the service panel read them.
struct ErrorReport {
    int id = 0;
    std::string serial;
    std::vector<std::pair<std::string, int>> counters; // label, value (labels repeat)
};
// <...>/inverter/<serial>/errors, retained (the counters as last read).
Message errorsMessage(const MqttConfig &c, const ErrorReport &r, const plat::LocalTime &now);

// The result of flashing one board.
struct FlashReport {
    std::string port;           // "COM3"
    std::string target;         // "qpx" or "display"
    std::optional<int> address; // none for the display board (restarted by broadcast)
    std::string file;
    unsigned long imageBytes = 0;
    int pagesSent = 0;
    int attempts = 0;
    std::string result; // "ok", "failed", "unfinished"
    std::optional<int> code;
    std::string text;
    int failedPage = -1;
    unsigned failedAddress = 0;
    std::optional<plat::LocalTime> start, end;
    double seconds = 0.0;
};
// <...>/flash/<port>, not retained: each run's result is an event.
Message flashMessage(const MqttConfig &c, const FlashReport &r, const plat::LocalTime &now);

// Home Assistant discovery for a device: one retained sensor configuration per value (with
// its unit, device class and state class) and one for the state text, all reading the state
// topic and available while both the program and the device are.
std::vector<Message> discoveryMessages(const MqttConfig &c, const InverterState &s);

} // namespace fleet
