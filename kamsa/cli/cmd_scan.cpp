// scan: the connection manager's device search on one port, or its whole port scan.
#include "session.h"

#include <cstdio>

namespace kamsa::cli {

namespace {

// The connect panel's default wait per network ID, and its field's range.
constexpr double kDefaultWait = 0.1;
constexpr double kMinWait = 0.01;
constexpr double kMaxWait = 5.0;

// Both ways of searching leave their IDs at the front of netid_table and their number in `found`,
// so the report below is shared. The panel fields and the wait time are set first because the
// search starts right after.
int runScan(Session &s) {
    KamsaCore &core = s.core();
    const ParsedArgs &a = s.args();
    const int maxId = static_cast<int>(a.integer("max-id", kMaxNetId));
    core.devices.max_netid = maxId;
    core.connection.panel.maxIdField = maxId;
    core.connection.panel.stopAtFirst = a.flag("stop-at-first");
    core.link.searchWaitTime = a.real("wait", kDefaultWait);

    int found = 0;
    if (a.has("com")) {
        const int com = static_cast<int>(a.integer("com"));
        if (s.openPort(com) != kExitOk)
            return kExitFailed;
        found = core.connection.Search_Devices();
    } else {
        // netid_count is taken only when Connect returns 0; after a failed scan the count is 0,
        // whatever the table still holds.
        found = core.connection.Connect() == 0 ? core.devices.netid_count : 0;
    }

    // Read back from the link after the search, since without --com the port is not known until
    // the scan has ended.
    const int com = core.link.comport;
    // A scan of the ports that found nothing has no port to name, so "com" is null then. A port
    // given with --com is reported even when no device answered on it.
    s.result()["com"] = a.has("com") || found > 0 ? nlohmann::ordered_json(com) : nullptr;
    s.result()["maxId"] = maxId;
    auto ids = nlohmann::ordered_json::array();
    for (int k = 0; k < found; ++k)
        ids.push_back(core.devices.netid_table[k]);
    s.result()["devices"] = ids;

    // Checked after the results are filled in, so a failed search still reports the port, the
    // highest ID and an empty device list.
    if (found == 0)
        return s.fail(a.has("com") ? "no device answered on " + s.portName(com) +
                                         " (network IDs 0.." + std::to_string(maxId) + ")"
                                   : "no device answered on any port (network IDs 0.." +
                                         std::to_string(maxId) + ")");
    s.print("COM : " + std::to_string(com));
    std::string list;
    for (int k = 0; k < found; ++k) {
        char id[8];
        // IDs below ten get a leading zero and longer ones stay whole: 3, 12 and 246 are listed as
        // "03, 12, 246".
        std::snprintf(id, sizeof id, "%02d", core.devices.netid_table[k]);
        list += (k ? ", " : "") + std::string(id);
    }
    s.print("Devices : " + list);
    return kExitOk;
}

} // namespace

// Built once, on the first call, and kept for the rest of the program; callers may hold on to the
// reference.
const Subcommand &scanSubcommand() {
    static const Subcommand command{
        "scan",
        "find the devices on the bus",
        "Probes the network IDs 0 to the highest ID with the presence query on one port, or,\n"
        "without --com, scans the ports 0 to 254 as Kamsa's connect panel does (COM1 first)\n"
        "and stops at the first port with a device. Prints the search log and the IDs found.\n"
        "Each ID costs the wait time: 247 IDs at 0.1 s take about 25 s.",
        {comOption(false),
         integerOption("max-id", "M", 0, kMaxNetId, "highest network ID probed (default 246)"),
         realOption("wait", "S", kMinWait, kMaxWait,
                    "seconds each ID is given to answer (default 0.1)"),
         flagOption("stop-at-first", "stop the search at the first device that answers")},
        {},
        {"scan --com 3 --max-id 20", "scan --com 3 --stop-at-first --json", "scan --max-id 5"},
        runScan};
    return command;
}

} // namespace kamsa::cli
