// One message for the broker: its topic, its JSON (or plain) text and whether the broker
// keeps it for later subscribers. Every message goes out with QoS 1 (at least once).
#pragma once

#include <string>

namespace fleet {

struct Message {
    std::string topic;
    std::string payload;
    bool retain = false;
};

} // namespace fleet
