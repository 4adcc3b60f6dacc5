// network: the network center's rotation through the devices of one bus, on the production
// panel's cyclic reading, with the data logger's monthly file on request.
#include "session.h"

#include <cstdio>

namespace kamsa::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kDefaultWait = 0.1;
constexpr double kMinWait = 0.01;
constexpr double kMaxWait = 5.0;
constexpr double kTick = 0.25; // the program's heartbeat
constexpr long kMaxSeconds = 86400;
// Names and units are read with the same index as the strings of loggerValues, so all three must
// keep one order. Two columns share the name "Reserved", which is why a lookup by name would be
// ambiguous.
constexpr const char *kColumns[kLoggerColumns] = {"S/N",    "Udc",      "Pac",     "mppstate",
                                                  "Energy", "Reserved", "Reserved"};
constexpr const char *kUnits[kLoggerColumns] = {"", " V", " W", "", " Wh", "", ""};

// Pads to at least two digits and never cuts: 7 gives "07", 123 gives "123", and the -1 of an
// unknown ID stays "-1".
std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

// The seven values the logger writes for a slot.
std::vector<std::string> loggerValues(const NetworkSlot &slot) {
    std::vector<std::string> values;
    // A slot that holds fewer strings than there are columns, or an empty one, gets a single blank
    // in that place. The result therefore has kLoggerColumns entries whatever the slot holds, and
    // reportUpdate can index it without a check.
    for (size_t k = 0; k < kLoggerColumns; ++k)
        values.push_back(k < slot.logger.size() && !slot.logger[k].empty() ? slot.logger[k] : " ");
    return values;
}

// Turns one slot update into a JSON object appended to `updates` and one printed line. runNetwork
// calls it from the onSlotUpdate callback, so the time is that of the report and the values are
// those the slot holds at that moment.
void reportUpdate(Session &s, Json &updates, int slotIndex, bool updated) {
    KamsaCore &core = s.core();
    const int id =
        slotIndex >= 0 && slotIndex < kNetworkSlots ? core.devices.netid_table[slotIndex] : -1;
    const std::string time = core.platform.clock->timeStr();
    Json u = Json::object();
    u["time"] = time;
    u["slot"] = slotIndex;
    u["id"] = id;
    u["updated"] = updated;
    std::string line = time + " slot " + twoDigits(slotIndex) + " ID " + twoDigits(id) + ": ";
    if (updated) {
        const auto values = loggerValues(core.network.ctl.deviceSlots[slotIndex]);
        u["values"] = values;
        std::string text;
        // Stops after the five named columns; the two reserved ones appear only in the JSON array.
        // With the values "A1" and "350" in front, the text begins "S/N A1, Udc 350 V".
        for (size_t k = 0; k < 5; ++k)
            text += (k ? ", " : "") + std::string(kColumns[k]) + " " + values[k] + kUnits[k];
        line += text;
    } else {
        // Null instead of an array lets a reader of the JSON tell a device that gave no update
        // from one whose values are blank.
        u["values"] = nullptr;
        line += "--";
    }
    updates.push_back(u);
    s.print(line);
}

// Searches the bus, runs the rotation for the asked time, then closes it and chooses the exit
// status. Results are stored as soon as they are known, so a run that fails later still carries
// the ones set before.
int runNetwork(Session &s) {
    KamsaCore &core = s.core();
    const ParsedArgs &a = s.args();
    const int com = static_cast<int>(a.integer("com"));
    const int maxId = static_cast<int>(a.integer("max-id", kMaxNetId));
    const double seconds = static_cast<double>(a.integer("seconds"));
    const bool log = a.flag("log");
    const double interval = a.real("interval", 0.0);
    core.devices.max_netid = maxId;
    core.connection.panel.maxIdField = maxId;
    core.connection.panel.stopAtFirst = false; // the rotation needs every device
    core.link.searchWaitTime = a.real("wait", kDefaultWait);
    s.result()["com"] = com;
    s.result()["maxId"] = maxId;

    // The configuration is checked before the first frame goes out.
    if (s.mqttAsked() && s.startMqtt() != kExitOk)
        return kExitFailed;
    if (s.openPort(com) != kExitOk)
        return kExitFailed;
    // The count returned here is the part of netid_table that is listed as polled; netid_found may
    // be larger and is used below for the rest.
    const int found = core.connection.Search_Devices();
    Json ids = Json::array();
    std::string list;
    for (int k = 0; k < found; ++k) {
        ids.push_back(core.devices.netid_table[k]);
        list += (k ? ", " : "") + twoDigits(core.devices.netid_table[k]);
    }
    s.result()["devices"] = ids;
    // The network table holds 31 devices: those found past them are named, never polled.
    Json notPolled = Json::array();
    std::string left;
    // With 31 devices polled and 33 found, this visits entries 31 and 32. When netid_found is not
    // above `found`, the loop does nothing and "notPolled" is an empty array.
    for (int k = found; k < core.devices.netid_found; ++k) {
        notPolled.push_back(core.devices.netid_table[k]);
        left += (k > found ? ", " : "") + twoDigits(core.devices.netid_table[k]);
    }
    s.result()["notPolled"] = notPolled;
    // Tested before the empty result: a search cut short by a signal may have found nothing yet,
    // and that must not be reported as a bus without devices.
    if (s.stopping())
        return kExitOk; // a stop signal ended the search: nothing more to do
    if (found == 0)
        return s.fail("no device answered on " + s.portName(com) + " (network IDs 0.." +
                      std::to_string(maxId) + ")");
    s.print("Devices : " + list);
    if (!left.empty())
        s.print("Not polled (the network table holds " + std::to_string(kMaxDevices) +
                " devices): " + left);

    NetworkCenter &net = core.network;
    net.Create_Datalogger_Controls();
    if (log) {
        net.setInterval(interval);
        net.setLogger(true);
    } else if (a.has("interval")) {
        s.log("--interval is the data logger's: without --log nothing is logged");
    }
    Json updates = Json::array();
    int good = 0;
    // The callback holds references to `good` and `updates`, which live in this function, so it
    // has to be taken off again before the return. It is set before opennetwork so that the first
    // update is counted too.
    net.onSlotUpdate = [&](int slot, bool updated) {
        good += updated ? 1 : 0;
        reportUpdate(s, updates, slot, updated);
    };

    // A port that goes away (the adapter unplugged) ends the rotation at once: nothing more
    // can be read or logged.
    std::string lostWhy;
    bool lost = false;
    // `previous` copies the handler installed so far before the assignment replaces it, and the
    // new handler passes the loss on to it. Without the chain, whoever listened before would no
    // longer hear of a lost port.
    core.link.onPortLost = [&, previous = core.link.onPortLost](const std::string &why) {
        lost = true;
        lostWhy = why.empty() ? "the port closed" : why;
        if (previous)
            previous(why);
    };

    net.opennetwork();
    plat::Clock &clock = *core.platform.clock;
    // Beats are planned from this start time and not from the end of the last one, so a slow
    // heartbeat does not shift those after it; an overdue beat runs without a delay. For 10
    // seconds, `next` goes from 0.25 to 10.00 after the start, 40 beats, and the 1e-9 keeps
    // rounding from dropping the last.
    const double start = clock.seconds();
    // A stop signal ends the rotation as the end of its time does.
    for (double next = start + kTick; next - start <= seconds + 1e-9 && !lost && !s.stopping();
         next += kTick) {
        const double now = clock.seconds();
        if (next > now)
            clock.delay(next - now);
        core.heartbeat();
    }
    // The callback is removed only after the close, so an update reported while closing would
    // still be counted and printed.
    net.closenetwork();
    net.onSlotUpdate = nullptr;
    // Read before Datalogger_close, so that the close cannot change the answer. The logger was
    // switched on above, so finding it off here with --log means it did not stay on.
    const bool loggerFailed = log && !net.ctl.loggerOn;
    net.Datalogger_close();

    s.result()["seconds"] = seconds;
    s.result()["updates"] = updates;
    if (log) {
        Json l = Json::object();
        l["file"] = net.dataloggerfilename_cb;
        l["interval"] = net.ctl.interval;
        l["lines"] = net.linesWritten;
        s.result()["logger"] = l;
        s.print("Logger : " + net.dataloggerfilename_cb + ", " + std::to_string(net.linesWritten) +
                " line(s) written");
    }
    // Called ahead of the failure returns below, so publishing is finished even when the port was
    // lost or the logger failed. Its own status counts only when none of those failures applies.
    const int published = s.finishMqtt();
    if (lost)
        return s.fail(s.portName(com) + " lost: " + lostWhy);
    if (loggerFailed)
        return s.fail(net.ctl.statusText);
    // A run that a signal ended early may have had no time for a first reading, so zero good
    // updates is a failure only without a stop.
    if (good == 0 && !s.stopping())
        return s.fail("no device was read in " + std::to_string(a.integer("seconds")) +
                      " s (the first device is read after about a second)");
    return published;
}

} // namespace

// The description is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const Subcommand &networkSubcommand() {
    static const Subcommand command{
        "network",
        "rotate through the devices of a bus as the network center does; --log logs them",
        "Searches the port for devices (network IDs 0 to the highest ID), then runs the\n"
        "network center for the given time: the cyclic reading of operating values moves to\n"
        "the next device once per second (the first device gets two seconds) and each slot\n"
        "update is printed with the values the data logger writes, or \"--\" when the device\n"
        "did not answer. With --log the data logger appends a line after each successful\n"
        "update, at most one per interval, to the monthly file datalogger_MM_YYYY.csv in the\n"
        "working folder. With --mqtt every update is published to the broker of mqtt.cfg as\n"
        "the device's retained state (<prefix>/<station>/inverter/<serial>/state), with its\n"
        "availability when it stops answering and comes back; the run fails when a message\n"
        "did not reach the broker by its end. A port that goes away ends the run at once as a\n"
        "failure. Ctrl+C or SIGTERM ends the rotation as the end of its time does (summary,\n"
        "logger file and results written) and exits with 130 or 143.",
        withMqtt({comOption(true),
                  integerOption("max-id", "M", 0, kMaxNetId,
                                "highest network ID searched (default 246)"),
                  realOption("wait", "S", kMinWait, kMaxWait,
                             "seconds each ID is given to answer in the search (default 0.1)"),
                  integerOption("seconds", "T", 1, kMaxSeconds, "how long the rotation runs", true),
                  realOption("interval", "S", 0.0, kLoggerIntervalMax,
                             "with --log: least seconds between two logged lines (default 0)"),
                  flagOption("log", "write the data logger's monthly file")},
                 true),
        {},
        {"network --com 3 --max-id 10 --seconds 10",
         "network --com 3 --max-id 10 --seconds 3600 --log --interval 60",
         "network --com 3 --max-id 5 --seconds 6 --json",
         "network --com 3 --max-id 10 --seconds 3600 --mqtt --mqtt-config plant.cfg"},
        runNetwork};
    return command;
}

} // namespace kamsa::cli
