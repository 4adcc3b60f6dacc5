// The connection to a broker behind a small interface: libmosquitto in the programs, a
// scripted fake in the tests of the queue and the reconnection. A client is used from one
// thread only (the publisher's), and one client serves one connection attempt: after a
// failure the publisher makes a new one.
#pragma once

#include "message.h"
#include "mqtt_config.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fleet {

// What happened during a turn of the client's network loop.
struct ClientEvent {
    enum class Kind {
        Connected, // the broker accepted the connection
        Refused,   // the broker answered the connection with a refusal (text: why)
        Lost,      // the connection ended or could not be made (text: why)
        Acked,     // the broker took message `id`
    };
    Kind kind = Kind::Lost;
    int id = 0;
    std::string text;
};

class BrokerClient {
public:
    virtual ~BrokerClient() = default;
    // Opens the connection to the broker of `c` and sends the connection request with `will`
    // as the last will, allowing `window` messages on their way at once. Returns "" when the
    // broker's answer is under way (it comes as an event of loop()), else why not.
    virtual std::string connect(const MqttConfig &c, const std::string &clientId,
                                const Message &will, int window) = 0;
    // Hands a QoS 1 message over. Returns its id (> 0; it comes back as Acked), -1 when the
    // connection cannot take it now, or kUnsendable for a message no broker would take.
    virtual int publish(const Message &m) = 0;
    // Runs the network for at most `timeoutSeconds`, appending what happened to `events`.
    virtual void loop(double timeoutSeconds, std::vector<ClientEvent> &events) = 0;
    // Ends the connection in order (the broker then sends no last will).
    virtual void disconnect() = 0;
};

inline constexpr int kUnsendable = -2;

using ClientFactory = std::function<std::unique_ptr<BrokerClient>()>;

// Clients over libmosquitto. In a build without it, every connection fails with a message.
ClientFactory mosquittoClientFactory();

} // namespace fleet
