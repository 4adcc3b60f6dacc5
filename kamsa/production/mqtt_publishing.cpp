/*
 * Turns slot updates and counter readings into messages and hands them to a publisher that exists
 * just while the switch is on. setOn() loads the configuration and creates it, tick() mirrors its
 * state into ctl, and finish() stops it and keeps its final counts. slotUpdated() remembers the
 * serial number seen at each network ID, so that a device that stops answering can still be
 * reported offline. The sets of announced serials hold back repeats, and tick() empties them after
 * a reconnection.
 */
#include "mqtt_publishing.h"

#include "decoders.h"
#include "fleet/topics.h"
#include "network_center.h"
#include "platform/host_name.h"
#include "production_panel.h"
#include "service_panel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace kamsa {

namespace {

// A value as the panel shows it: `decimals` after the point, then back to a number.
double shown(double v, int decimals) {
    char buf[64];
    // Rounding goes through the text, so 49.96 with one decimal becomes "50.0" and is published as
    // 50.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return std::strtod(buf, nullptr);
}

} // namespace

fleet::InverterState inverterState(int slot, int id, const std::vector<std::string> &logger,
                                   const ProductionPanel &production) {
    fleet::InverterState s;
    s.slot = slot;
    s.id = id;
    // A list that is too short reads as empty texts, so a missing serial number shows up as an
    // empty s.serial.
    auto entry = [&logger](size_t k) { return k < logger.size() ? logger[k] : std::string(); };
    s.serial = entry(0);
    // The logger's columns, from the very texts the CSV line is written from.
    struct Column {
        size_t entry;
        const char *name;
        const char *unit;
    };
    // `entry` is the position in the logger list; position 0, the serial number, was taken above.
    static const Column kColumns[] = {
        {1, "Udc", "V"}, {2, "Pac", "W"}, {3, "mppstate", ""}, {4, "Energy", "Wh"}};
    for (const Column &c : kColumns) {
        const std::string text = entry(c.entry);
        char *end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // The whole text must be a number: an empty text, a single space or "12a" adds no value,
        // rather than a false 0.
        if (!text.empty() && end && *end == '\0')
            s.values.push_back({c.name, v, c.unit});
    }
    // These readings belong to the device the production panel read last, so the call must come
    // before they are cleared for the next device. Without them the AC values are left out and
    // charging and statusWord keep their defaults.
    if (const auto &v1 = production.networkOpValues1) {
        s.values.push_back({"Uac", shown(prod::acVoltage(v1->uacByte), 0), "V"});
        s.values.push_back({"Temp", shown(prod::temperatureCelsius(v1->temperatureRaw), 0),
                            "\xC2\xB0"
                            "C"});
        s.values.push_back({"Freq", shown(prod::frequencyHz(v1->frequencyRaw), 1), "Hz"});
        // The raw solar voltage can be scaled only with a known voltage class; otherwise Usol is
        // left out.
        if (const auto factor = prod::voltageClassFactor(production.lastVoltageClass))
            s.values.push_back({"Usol", shown(v1->usolRaw * *factor, 1), "V"});
        s.charging = prod::isCharging(v1->powerRaw);
        s.statusWord = v1->statusWord;
    }
    s.state = production.ctl.stateText;
    return s;
}

MqttPublishing::MqttPublishing(NetworkCenter &network, ProductionPanel &production,
                               ServicePanel &service, DeviceTable &devices,
                               DeviceCommands &commands, BusLink &link, plat::Clock &clock,
                               std::string workDir)
    : network_(network), production_(production), service_(service), devices_(devices),
      commands_(commands), link_(link), clock_(clock), workDir_(std::move(workDir)) {
    configPath = (std::filesystem::path(workDir_) / fleet::kMqttConfigFile).string();
}

MqttPublishing::~MqttPublishing() {
    // Stops without waiting for the queue. finish() is the call that gives messages time to go
    // out; here no hook is called.
    if (publisher_)
        publisher_->stop(0.0);
}

void MqttPublishing::log(const std::string &line) {
    if (onLog)
        onLog(line);
}

void MqttPublishing::changed() {
    if (onChange)
        onChange();
}

int MqttPublishing::setOn(bool on, std::string *why) {
    if (!on) {
        finish(0.0);
        return 0;
    }
    // Already on: the configuration is not read again. A changed file takes effect after switching
    // off and on.
    if (publisher_)
        return 0;
    fleet::MqttConfig config;
    const std::string problem = fleet::loadMqttConfig(configPath, plat::hostName(), config);
    if (!problem.empty()) {
        const std::string text = "Publishing stays off: " + problem;
        if (onProblem)
            onProblem("MQTT", text);
        else
            log("MQTT: " + text);
        ctl = {};
        ctl.stateText = "MQTT off: " + problem;
        ctl.fault = true;
        changed();
        if (why)
            *why = problem;
        return -1;
    }
    // The member can add discovery to what the file asks for, but cannot turn it off.
    config.haDiscovery = config.haDiscovery || haDiscovery;
    // A new publisher starts with nothing announced, so each device sends its discovery and
    // availability again with its next good update.
    serials_.clear();
    available_.clear();
    discovered_.clear();
    connections_ = 0;
    publisher_ = std::make_unique<fleet::Publisher>(std::move(config), program, clientFactory);
    log("MQTT: publishing to " + publisher_->config().broker + " under " +
        fleet::stationTopic(publisher_->config()) + "/");
    ctl = {};
    ctl.on = true;
    // Fills in the connection text at once; the fresh ctl would otherwise show "MQTT off" while
    // the switch is on.
    tick();
    changed();
    return 0;
}

bool MqttPublishing::finish(double flushSeconds) {
    if (!publisher_)
        return true;
    // The order matters: stop() first, so that the counts and notes are final, then both are read
    // before the publisher is destroyed.
    const bool all = publisher_->stop(flushSeconds);
    const fleet::PublisherStatus st = publisher_->status();
    finalStatus = st;
    for (const std::string &line : publisher_->takeNotes())
        log(line);
    if (!all) {
        // The counts are unsigned; min() keeps the difference from wrapping should delivered
        // exceed accepted. With 10 accepted and 7 delivered, 3 are missing.
        const uint64_t missing = st.accepted - std::min(st.accepted, st.delivered);
        log("MQTT: " + std::to_string(missing) + " of " + std::to_string(st.accepted) +
            " message(s) did not reach the broker (" + std::to_string(st.dropped) +
            " dropped from the full queue)");
    }
    publisher_.reset();
    ctl.on = false;
    ctl.stateText = "MQTT off";
    ctl.fault = false;
    changed();
    return all;
}

void MqttPublishing::tick() {
    if (!publisher_)
        return;
    for (const std::string &line : publisher_->takeNotes())
        log(line);
    const fleet::PublisherStatus st = publisher_->status();
    // A broker that comes back may have lost what it kept (no persistence): after a new
    // connection every device's availability and discovery go out again with its next update.
    if (st.connections != connections_) {
        // The first connection (count 0 to 1) has nothing to repeat. From 1 to 2 the sets are
        // emptied, while serials_ stays because the devices are still the same.
        if (st.connections > 1) {
            available_.clear();
            discovered_.clear();
        }
        connections_ = st.connections;
    }
    // Rounded up, so 2.3 seconds show as 3, and 0 appears only when no wait is left.
    const int retryIn =
        st.state == fleet::LinkState::Waiting ? static_cast<int>(std::ceil(st.retryIn)) : -1;
    // tick() runs on every heartbeat; the display is notified only when something it shows has
    // changed.
    if (st.text == ctl.stateText && st.dropped == ctl.dropped && st.queued == ctl.queued &&
        st.fault == ctl.fault && retryIn == ctl.retryIn)
        return;
    ctl.stateText = st.text;
    ctl.fault = st.fault;
    ctl.dropped = st.dropped;
    ctl.queued = st.queued;
    ctl.retryIn = retryIn;
    changed();
}

void MqttPublishing::setAvailability(const std::string &serial, bool online) {
    // Only a change is published. A serial not yet in the map counts as a change, whichever state
    // it has. The callers have already checked that publisher_ exists.
    const auto it = available_.find(serial);
    if (it != available_.end() && it->second == online)
        return;
    available_[serial] = online;
    publisher_->publish(fleet::availabilityMessage(publisher_->config(), serial, online));
}

void MqttPublishing::slotUpdated(int slot, bool updated) {
    if (!publisher_ || slot < 0 || slot >= kNetworkSlots || slot >= devices_.netid_count)
        return;
    const int id = devices_.netid_table[slot];
    const fleet::MqttConfig &c = publisher_->config();
    if (!updated) {
        // A device whose serial number was never read has no topic yet.
        if (const auto it = serials_.find(id); it != serials_.end())
            setAvailability(it->second, false);
        return;
    }
    // The slot's logger list must already hold this update's values; the network center fills it
    // before calling here.
    const fleet::InverterState s = inverterState(
        slot, id, network_.ctl.deviceSlots[static_cast<size_t>(slot)].logger, production_);
    if (s.serial.empty())
        return;
    // A new device at this ID (another board put in): the old serial number is gone.
    if (const auto it = serials_.find(id); it != serials_.end() && it->second != s.serial)
        setAvailability(it->second, false);
    serials_[id] = s.serial;
    // insert() reports true only for a serial not yet in the set, so discovery goes out once per
    // serial and connection, ahead of the state it describes.
    if (c.haDiscovery && discovered_.insert(s.serial).second)
        for (fleet::Message &m : fleet::discoveryMessages(c, s))
            publisher_->publish(std::move(m));
    // The state is queued before the availability, so a device is not announced online ahead of
    // its first values.
    publisher_->publish(fleet::stateMessage(c, s, clock_.localTime()));
    setAvailability(s.serial, true);
}

void MqttPublishing::countersRead() {
    if (!publisher_ || !service_.countersValid)
        return;
    const int id = devices_.selected();
    // The serial number names the topic: read from the same device, right now.
    commands_.ReadProductionData();
    std::optional<prod::ProductionData> pd;
    // The command leaves its reply in the shared link. It counts only if the frame was valid and
    // its data can be decoded.
    if (link_.ModBus_Response.status == kFrameValid)
        pd = prod::decodeProductionData(link_.ModBus_Response.data, link_.ModBus_Response.count);
    if (!pd) {
        log("MQTT: the error counters of device " + std::to_string(id) +
            " are not published: its serial number could not be read");
        return;
    }
    char serial[16];
    // Padded to at least four digits: 37 becomes "0037".
    std::snprintf(serial, sizeof serial, "%04d", pd->serialNumber);
    fleet::ErrorReport r;
    r.id = id;
    r.serial = serial;
    // Labels and counters are paired by position, so labels needs at least as many entries as
    // counters.
    for (size_t k = 0; k < service_.counters.size(); ++k)
        r.counters.emplace_back(service_.labels[k], service_.counters[k]);
    publisher_->publish(fleet::errorsMessage(publisher_->config(), r, clock_.localTime()));
}

} // namespace kamsa
