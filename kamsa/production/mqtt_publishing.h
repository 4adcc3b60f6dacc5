// Publishing to an MQTT broker: every network-center slot update as the device's retained
// state (the values of its logger line and more), the devices' availability when a slot
// turns red and back, the error counters the service panel reads, and Home Assistant
// discovery on request. The switch sits on the network center beside the data logger; the
// CSV logger is unchanged. Publishing never blocks the heartbeat: the messages go into the
// publisher's queue and its own thread takes them to the broker.
#pragma once

#include "fleet/payloads.h"
#include "fleet/publisher.h"
#include "kamsa/bus/commands.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kamsa {

// At quit the queue gets this long to reach the broker.
inline constexpr double kMqttQuitFlushSeconds = 1.0;

class NetworkCenter;
class ProductionPanel;
class ServicePanel;

// What the network center shows of publishing.
struct MqttControls {
    bool on = false;
    std::string stateText = "MQTT off"; // the connection, or why there is none
    bool fault = false;                 // stateText tells of a failure
    uint64_t dropped = 0;               // messages dropped from the full queue
    size_t queued = 0;
    int retryIn = -1; // whole seconds to the next connection attempt; -1: none is waited for
};

class MqttPublishing {
public:
    MqttPublishing(NetworkCenter &network, ProductionPanel &production, ServicePanel &service,
                   DeviceTable &devices, DeviceCommands &commands, BusLink &link,
                   plat::Clock &clock, std::string workDir);
    ~MqttPublishing();

    MqttControls ctl;
    // The configuration file: mqtt.cfg in the working folder unless set.
    std::string configPath;
    // Home Assistant discovery whatever the file says (--ha-discovery).
    bool haDiscovery = false;
    // Names the default client id.
    std::string program = "kamsa";
    fleet::ClientFactory clientFactory = fleet::mosquittoClientFactory();

    std::function<void()> onChange;
    // A line for the program's log.
    std::function<void(const std::string &)> onLog;
    // A problem the user must see now (a configuration that cannot be used): title, text.
    std::function<void(const std::string &, const std::string &)> onProblem;

    // The switch. On reads the configuration file; a file that cannot be used is reported
    // once (with its line) and the switch stays off. 0, or -1 with the problem in `why`.
    int setOn(bool on, std::string *why = nullptr);
    // Switches publishing off after giving the queue `flushSeconds` to go out. True when
    // every message published since the switch went on reached the broker.
    bool finish(double flushSeconds);
    bool on() const { return publisher_ != nullptr; }
    // The publisher's counts when finish() ended it.
    fleet::PublisherStatus finalStatus;
    // The publisher while the switch is on.
    fleet::Publisher *publisher() { return publisher_.get(); }

    // The network center's one-second update of `slot`; `updated` false when it turned red.
    void slotUpdated(int slot, bool updated);
    // The service panel read the error counters of the selected device.
    void countersRead();
    // Every heartbeat tick: the publisher's state into ctl, its notes into the log.
    void tick();

private:
    void log(const std::string &line);
    void changed();
    void setAvailability(const std::string &serial, bool online);

    NetworkCenter &network_;
    ProductionPanel &production_;
    ServicePanel &service_;
    DeviceTable &devices_;
    DeviceCommands &commands_;
    BusLink &link_;
    plat::Clock &clock_;
    std::string workDir_;
    std::unique_ptr<fleet::Publisher> publisher_;
    std::map<int, std::string> serials_;    // network ID -> serial number of its last update
    std::map<std::string, bool> available_; // serial -> availability last published
    std::set<std::string> discovered_;      // serials whose discovery went out
    uint64_t connections_ = 0;              // the publisher's connections seen by tick()
};

// The state message's content for a slot update: the logger's values (as the CSV line has
// them), the AC voltage, temperature, frequency and solar voltage as the panel shows them,
// and the state text.
fleet::InverterState inverterState(int slot, int id, const std::vector<std::string> &logger,
                                   const ProductionPanel &production);

} // namespace kamsa
