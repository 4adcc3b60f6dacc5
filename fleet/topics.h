// Topics: everything is published under <prefix>/<station>/. Names that come from devices
// or users (the station, serial numbers, ports) become one topic level each, escaped so that
// no name can open another level or a wildcard.
#pragma once

#include "mqtt_config.h"

#include <string>
#include <string_view>

namespace fleet {

// One topic level from any text: '/', '+', '#', '%', control bytes and bytes that are not
// UTF-8 become %XX (two upper-case hex digits); every other byte stays. Distinct texts give
// distinct levels; the empty text gives "%".
std::string escapeTopicLevel(std::string_view text);

// <prefix>/<station>
std::string stationTopic(const MqttConfig &c);
// <prefix>/<station>/status: "online", and "offline" as the last will.
std::string statusTopic(const MqttConfig &c);
// <prefix>/<station>/inverter/<serial>/<leaf>: leaf "state", "availability", "errors".
std::string inverterTopic(const MqttConfig &c, std::string_view serial, std::string_view leaf);
// <prefix>/<station>/flash/<port>
std::string flashTopic(const MqttConfig &c, std::string_view port);

// Home Assistant's discovery prefix and its ids (letters, digits, '_' and '-' only).
inline constexpr const char *kDiscoveryPrefix = "homeassistant";
std::string discoveryId(std::string_view text);
// homeassistant/sensor/<node>/<object>/config
std::string discoveryTopic(std::string_view node, std::string_view object);

} // namespace fleet
