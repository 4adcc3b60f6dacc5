// The connection manager on simulated buses: port order, the search and its log, the
// limits, aborting, selecting a device, and the failure path.
#include "kamsa/bus/connection.h"
#include "kamsa/panel_ids.h"
#include "platform/fakes/recorded_panels.h"
#include "platform/fakes/scripted_dialogs.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// The order of the members matters, as each takes references to those above it: the clock comes
// first and the connection manager after everything it works on. The link, the port and the event
// loop share the one manual clock, so a search runs without real waiting.
struct ConnectRig {
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    plat::ScriptedDialogs dialogs;
    std::ostringstream trace;
    sim::SimPort port{clock};
    kamsa::BusLink link{port, clock, dialogs, trace};
    kamsa::DeviceTable devices;
    cmn::BuildCodes codes;
    kamsa::DeviceCommands commands{link, devices, codes};
    cmn::MessageWindow messages;
    plat::RecordedPanels panels;
    kamsa::ConnectionManager conn{link, devices, commands, events, messages, panels};
    std::vector<std::string> hookCalls;
    std::vector<std::string> shownMessages;

    ConnectRig() {
        // The hooks only note their names, which lets a test compare both which ones ran and in
        // what order.
        conn.readProductionData = [this] { hookCalls.push_back("production"); };
        conn.readConfiguration = [this] { hookCalls.push_back("configuration"); };
        conn.onConnected = [this] { hookCalls.push_back("connected"); };
        // A change can also mean that the window was closed, so a message is noted only while the
        // window is visible.
        messages.onChange = [this] {
            if (messages.visible())
                shownMessages.push_back(messages.title() + "|" + messages.text());
        };
    }
    // A port with an empty ID list can be opened but nobody answers on it, while a port that was
    // never attached cannot be opened at all. The tests need both kinds of failure.
    std::shared_ptr<sim::SimBus> busOn(int number, std::vector<int> ids) {
        auto bus = std::make_shared<sim::SimBus>();
        for (int id : ids)
            bus->add(std::make_shared<sim::Inverter>(static_cast<uint8_t>(id)));
        port.attach(number, bus);
        return bus;
    }
    // Ports tried after the port list was made (the list opens every port once).
    std::vector<int> portsTried() const {
        const auto &a = port.openAttempts;
        // Drops the first 255 attempts, which belong to the listing. The min keeps the start
        // within the vector when fewer attempts were made. After 262 attempts, for example, the
        // last 7 are left.
        return std::vector<int>(a.begin() + std::min<size_t>(255, a.size()), a.end());
    }
    // Network IDs probed, in order.
    std::vector<int> probes() const {
        std::vector<int> ids;
        // A presence query has six bytes: address, 0x23, count, one data byte and the CRC. The
        // size is checked first, so f[1] is not read from a shorter frame. An address asked twice
        // appears twice, so a repeat would show.
        for (const auto &f : port.written)
            if (f.size() == 6 && f[1] == 0x23)
                ids.push_back(f[0]);
        return ids;
    }
    // The log from oldest to newest line.
    std::vector<std::string> logOldestFirst() const {
        // The log keeps its newest line at the front, so it is copied backwards.
        const auto &l = conn.panel.log.lines();
        return std::vector<std::string>(l.rbegin(), l.rend());
    }
    // Compares whole lines, so the text given must match to the last character, including line
    // breaks inside an entry.
    bool logHas(const std::string &line) const {
        const auto &l = conn.panel.log.lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

} // namespace

TEST(Connection, PreviousPortIsTriedFirstAndAFindEndsTheScan) {
    ConnectRig r;
    r.busOn(2, {});
    r.busOn(7, {4, 9});
    // Connect takes the port set here as the previously used one. Port 2 can be opened too, but
    // must not be tried before it.
    r.link.comport = 7;
    r.devices.max_netid = 12;
    // The found devices show while the search is still running.
    std::string foundWhileSearching;
    r.conn.onChange = [&] {
        // When the search announces address 06, device 4 has answered and device 9 has not been
        // asked, so the field must hold just "04, ".
        if (r.conn.panel.log.newest() == "Look for Device address 06")
            foundWhileSearching = r.conn.panel.foundIds;
    };
    EXPECT_EQ(r.conn.Connect(), 0);
    EXPECT_EQ(foundWhileSearching, "04, ");

    // The list names both ports that can be opened, although the search itself opens only port 7.
    EXPECT_EQ(r.conn.panel.portList, "COM: 02, 07,");
    EXPECT_EQ(r.portsTried(), std::vector<int>{7});
    EXPECT_TRUE(r.link.B_connected);
    EXPECT_FALSE(r.link.B_scanning);
    EXPECT_FALSE(r.link.B_searching);
    EXPECT_TRUE(r.port.isOpen());
    EXPECT_EQ(r.link.comport, 7);
    EXPECT_EQ(r.devices.netid_count, 2);
    // The first device found becomes the selected one, which is why both ID fields show 4.
    EXPECT_EQ(r.devices.netid_index, 0);
    EXPECT_EQ(r.conn.panel.foundIds, "04, 09, ");
    EXPECT_EQ(r.conn.panel.comFieldColour, kamsa::kComFieldGreen);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComGreen);
    EXPECT_FALSE(r.conn.deviceControlsDimmed);
    EXPECT_EQ(r.conn.mainDeviceIdField, 4);
    EXPECT_EQ(r.conn.panel.deviceIdField, 4);
    // The comparison fixes the order as well: production data, then configuration, then the
    // connected hook, each once.
    EXPECT_EQ(r.hookCalls, (std::vector<std::string>{"production", "configuration", "connected"}));
    EXPECT_TRUE(r.panels.visible(kamsa::panel::Connect)); // the search log stays up

    const auto log = r.logOldestFirst();
    const std::vector<std::string> head = {std::string(48, '-'),
                                           "Attempting Previously used COM:7",
                                           " ",
                                           "Searching connected Devices (0...Max NetworkID)",
                                           " ",
                                           "Look for Device address 00",
                                           "** No Response"};
    // Fatal, since the next line copies seven entries and would run past the end of a shorter log.
    ASSERT_GE(log.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 7), head);
    EXPECT_TRUE(r.logHas("Response found!"));
    // Both ends of the range count: 0 to 12 makes 13 addresses.
    EXPECT_TRUE(r.logHas("Found 2 device(s) out of total 13 searched"));
    EXPECT_EQ(r.conn.panel.log.newest(),
              "Control Device connected to previous COM:7 with Device ID:4");
    // Every address 0..12 was probed once, in order.
    std::vector<int> expected(13);
    for (int i = 0; i < 13; ++i)
        expected[i] = i;
    EXPECT_EQ(r.probes(), expected);
    EXPECT_EQ(r.conn.panel.progressMax, 12);
    // The progress shows the address reached and not the number of probes, so it ends at 12, equal
    // to its maximum.
    EXPECT_EQ(r.conn.panel.progressValue, 12);
}

TEST(Connection, ScanGoesThroughThePortsInOrderAfterThePreviousOne) {
    ConnectRig r;
    r.busOn(2, {});      // opens, nobody there
    r.busOn(5, {1});     // the bus
    r.busOn(9, {3});     // never reached
    r.link.comport = 40; // cannot be opened
    r.devices.max_netid = 4;
    EXPECT_EQ(r.conn.Connect(), 0);

    // Port 40 fails to open, then the scan starts at 0. Ports 0, 1, 3 and 4 do not exist, port 2
    // opens without an answer, and port 5 has device 1, so port 9 is not opened again.
    EXPECT_EQ(r.portsTried(), (std::vector<int>{40, 0, 1, 2, 3, 4, 5}));
    // A successful scan replaces the remembered port 40 with the port where the device was found.
    EXPECT_EQ(r.link.comport, 5);
    EXPECT_EQ(r.port.number(), 5);
    EXPECT_EQ(r.conn.panel.comField, 5);
    EXPECT_TRUE(r.logHas("Unable to open previous COM"));
    EXPECT_TRUE(r.logHas("COM40: no such device")); // the port says why
    EXPECT_TRUE(r.logHas("Attempting COM:2"));
    EXPECT_TRUE(r.logHas("Attempting COM:5"));
    EXPECT_FALSE(r.logHas("Attempting COM:9"));
    EXPECT_EQ(r.conn.panel.log.newest(), "Control Device connected to COM:5 with Device ID:1");
    EXPECT_EQ(r.conn.panel.foundIds, "01, ");
}

TEST(Connection, NetworkIdZeroIsProbedLikeAnyOther) {
    ConnectRig r;
    r.busOn(1, {0});
    r.devices.max_netid = 2;
    EXPECT_EQ(r.conn.Connect(), 0);
    EXPECT_EQ(r.probes().front(), 0);
    // The count is the real proof here: an unused table entry also holds 0, so the entry alone
    // could not tell a found device 0 from none.
    EXPECT_EQ(r.devices.netid_count, 1);
    EXPECT_EQ(r.devices.netid_table[0], 0);
    EXPECT_EQ(r.conn.panel.foundIds, "00, ");
}

TEST(Connection, StopAtFirstEndsTheSearchAtTheFirstAnswer) {
    ConnectRig r;
    // Port 1 is the link's default, so it is searched as the previous port without being set. The
    // highest ID also stays at its default of 246.
    r.busOn(1, {3, 8});
    r.conn.panel.stopAtFirst = true;
    EXPECT_EQ(r.conn.Connect(), 0);
    // Device 8 is not asked any more once 3 has answered.
    EXPECT_EQ(r.probes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(r.devices.netid_count, 1);
    EXPECT_TRUE(r.logHas("Device found! Skip search when a device found"));
    // A search cut short this way does not log the usual summary. A full one would count 247
    // addresses, 0 to 246.
    EXPECT_FALSE(r.logHas("Found 1 device(s) out of total 247 searched"));
    // The progress and the device-ID field are not moved to the found ID by the search.
    EXPECT_EQ(r.conn.panel.progressValue, 2);
}

TEST(Connection, FortyDevicesAreLimitedToThirtyOne) {
    ConnectRig r;
    std::vector<int> ids;
    for (int i = 1; i <= 40; ++i)
        ids.push_back(i);
    // Nine more devices than the limit of 31, with addresses 1 to 40 all below the highest ID of
    // 45.
    r.busOn(1, ids);
    r.devices.max_netid = 45;
    EXPECT_EQ(r.conn.Connect(), 0);
    // The count stops at 31 while the table and netid_found go on to 40. Code that walks the table
    // must therefore stop at netid_count.
    EXPECT_EQ(r.devices.netid_count, 31);
    std::string expected;
    // IDs below 10 get a leading zero, and the separator also follows the last one, as in "09, 10,
    // ".
    for (int i = 1; i <= 31; ++i)
        expected += (i < 10 ? "0" : "") + std::to_string(i) + ", ";
    EXPECT_EQ(r.conn.panel.foundIds, expected);
    EXPECT_TRUE(r.logHas("Found 40 device(s) out of total 46 searched"));
    EXPECT_EQ(r.devices.netid_table[39], 40); // kept beyond the count
    // Those left out are named, so that none is believed watched.
    EXPECT_EQ(r.devices.netid_found, 40);
    EXPECT_TRUE(r.logHas("Not polled (the network table holds 31 devices): 32, 33, 34, 35, 36, "
                         "37, 38, 39, 40"));
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(r.shownMessages.empty());
    EXPECT_EQ(r.shownMessages.front(), "!!|More than 31 devices found on network. Limiting to 31");
}

TEST(Connection, HighestIdAbove246IsSearchedAs246AndTheFieldKeepsIt) {
    ConnectRig r;
    r.busOn(1, {246});
    r.conn.panel.maxIdField = 300;
    r.conn.Connect(); // shows max_netid (246) in the field first
    // Connect writes the current limit into the field before searching, so the 300 entered above
    // is lost. The limit itself is therefore tested below by calling Search_Devices directly.
    EXPECT_EQ(r.conn.panel.maxIdField, 246);

    // Clears the frames of the first search, so that probes() shows only those of the second.
    r.port.written.clear();
    r.link.B_searching = false;
    r.conn.panel.maxIdField = 300;
    r.link.openPort(1);
    r.conn.Search_Devices();
    // The field keeps what was typed and only the limit used for searching is cut to 246.
    EXPECT_EQ(r.conn.panel.maxIdField, 300);
    EXPECT_EQ(r.devices.max_netid, 246);
    EXPECT_EQ(r.probes().back(), 246);
    EXPECT_EQ(r.devices.netid_table[0], 246);
}

TEST(Connection, FailedScanRestoresThePreviousPort) {
    ConnectRig r;
    r.busOn(2, {});
    r.busOn(6, {});
    r.link.comport = 4; // gone
    r.devices.max_netid = 3;
    EXPECT_EQ(r.conn.Connect(), -1);

    // The scan opened other ports on its way, yet after a failure the link and the field must show
    // 4 again, so the next Connect starts from the same port.
    EXPECT_EQ(r.link.comport, 4);
    EXPECT_EQ(r.conn.panel.comField, 4);
    EXPECT_FALSE(r.link.B_connected);
    EXPECT_FALSE(r.link.B_scanning);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.conn.panel.foundIds, "Nothing found!");
    EXPECT_EQ(r.conn.panel.comFieldColour, kamsa::kComFieldRed);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComRed);
    EXPECT_TRUE(r.conn.deviceControlsDimmed);
    // The line breaks are part of this single log entry.
    EXPECT_TRUE(r.logHas("\n****** Unable to find the device******\n"));
    EXPECT_TRUE(r.logHas("Attempting COM:6"));
    // None of the hooks may run without a device, since they stand for reading from it.
    EXPECT_TRUE(r.hookCalls.empty());
}

TEST(Connection, ASearchThatFindsNothingSearchesEachPortOnceAndSaysWhatHelps) {
    ConnectRig r;
    r.busOn(2, {});
    r.busOn(6, {});
    r.link.comport = 2;
    r.devices.max_netid = 3;
    EXPECT_EQ(r.conn.Connect(), -1);
    // The remembered port had its search; the scan does not search it again.
    const auto tried = r.portsTried();
    // Port 2 is opened as the previous port and must not come up again when the scan passes its
    // number.
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 2), 1);
    EXPECT_EQ(std::count(tried.begin(), tried.end(), 6), 1);
    // Two ports with four addresses each, 0 to 3, make 8 probes. A second search of port 2 would
    // make it 12.
    EXPECT_EQ(r.probes().size(), 8u);
    // Newest on top: the verdict, then the ports searched and the help, reading downwards.
    const auto &l = r.conn.panel.log.lines();
    const std::vector<std::string> top(l.begin(), l.begin() + 4);
    // As new lines go on top, the text that reads downwards has to be added from its last line to
    // its first, with the verdict added last.
    EXPECT_EQ(top, (std::vector<std::string>{"\n****** Unable to find the device******\n",
                                             "COM2: no device answered", "COM6: no device answered",
                                             "What usually helps:"}));
    // The hint shows the limit in use, here the 3 set above.
    EXPECT_TRUE(r.logHas("- \"Highest ID\" (now 3) must reach"));
}

TEST(Connection, NoPortAtAllLeavesTheProgramUsable) {
    ConnectRig r;
    EXPECT_EQ(r.conn.Connect(), -1);
    // Stands right below the verdict, in the place where the searched ports would be named.
    EXPECT_EQ(r.conn.panel.log.lines()[1], "No COM port could be opened.");
    EXPECT_EQ(r.conn.panel.portList, "COM:");
    EXPECT_EQ(r.conn.panel.foundIds, "Nothing found!");
    // The port stays at its default of 1 after the scan has failed on every number.
    EXPECT_EQ(r.link.comport, 1);
}

TEST(Connection, AbortStopsTheSearchAfterTheCurrentProbe) {
    // Each way to abort comes with Connect's result, the addresses that reached the line and the
    // final text of the found field.
    struct Case {
        const char *how;
        std::function<void(kamsa::ConnectionManager &)> act;
        int result;
        std::vector<int> probes;
        const char *found;
    };
    // Close and Esc keep what was found; a Disconnect leaves the program disconnected (and
    // its port closed, so the last probe never reaches the line).
    const Case cases[] = {
        {"close button",
         [](auto &c) { c.closeconn(); },
         0,
         {0, 1, 2, 3, 4},
         "02, \nuser aborted..."},
        {"Esc", [](auto &c) { c.abortSearch(); }, 0, {0, 1, 2, 3, 4}, "02, \nuser aborted..."},
        {"Disconnect",
         [](auto &c) { c.Disconnect(); },
         -1,
         {0, 1, 2, 3},
         "Nothing found!\nuser aborted..."},
    };
    for (const auto &k : cases) {
        ConnectRig r;
        r.busOn(1, {2});
        r.busOn(3, {5});
        r.link.comport = 1;
        int probesSeen = 0;
        // The idle hook runs once for each probe, before it goes out. The fifth call therefore
        // belongs to address 04, as the search starts at 0. Closing the panel still lets that
        // probe be sent, while Disconnect has closed the port by then, so its list ends at 3.
        r.events.setIdleHook([&] {
            if (++probesSeen == 5) // while the search looks for address 04
                k.act(r.conn);
        });
        EXPECT_EQ(r.conn.Connect(), k.result) << k.how; // ID 2 was found before the abort
        EXPECT_EQ(r.probes(), k.probes) << k.how;
        // Port 3 has a device, but an abort must not lead on to the port scan.
        EXPECT_EQ(r.portsTried(), std::vector<int>{1}) << k.how;
        EXPECT_TRUE(r.logHas("user aborted...")) << k.how;
        EXPECT_EQ(r.conn.panel.foundIds, k.found) << k.how;
        // With something found before the abort, Connect still completes and returns 0. After a
        // Disconnect it must stay disconnected even though device 2 had answered.
        EXPECT_EQ(r.link.B_connected, k.result == 0) << k.how;
        ASSERT_FALSE(r.shownMessages.empty());
        EXPECT_EQ(r.shownMessages.back(),
                  "Aborted|Search Aborted !\n\nAll connected devices may not have detected.")
            << k.how;
        EXPECT_EQ(r.messages.priority(), 1);
        // Connect leaves the flag cleared, whichever way the abort came.
        EXPECT_FALSE(r.conn.abortFlag()) << k.how;
    }
}

TEST(Connection, AbortOnThePreviousPortScansNoFurtherPort) {
    ConnectRig r;
    r.busOn(1, {});
    r.busOn(3, {5});
    r.link.comport = 1;
    int n = 0;
    r.events.setIdleHook([&] {
        // The third call belongs to address 02, so three probes go out. Nothing was found by then,
        // and the result is -1.
        if (++n == 3)
            r.conn.closeconn();
    });
    EXPECT_EQ(r.conn.Connect(), -1);
    EXPECT_EQ(r.portsTried(), std::vector<int>{1});
    EXPECT_EQ(r.probes().size(), 3u);
    // The panel closes here, unlike after a successful search, where it stays open with the log.
    EXPECT_FALSE(r.panels.visible(kamsa::panel::Connect));
    EXPECT_EQ(r.conn.panel.foundIds, "Nothing found!\nuser aborted...");
}

TEST(Connection, AConnectClickDuringTheScanIsIgnored) {
    ConnectRig r;
    r.busOn(1, {1});
    r.devices.max_netid = 3;
    int nested = 0;
    r.events.setIdleHook([&] {
        // The second idle call starts another Connect from inside the running one. The
        // post-increment makes the condition true only once.
        if (nested++ == 1) {
            EXPECT_EQ(r.conn.Connect(), -1);
        }
    });
    EXPECT_EQ(r.conn.Connect(), 0);
    // Addresses 0 to 3 give 4 probes. A nested search would have added its own.
    EXPECT_EQ(r.probes().size(), 4u);
}

TEST(Connection, DisconnectClosesTheLink) {
    ConnectRig r;
    r.busOn(1, {1});
    r.devices.max_netid = 2;
    r.conn.Connect();
    ASSERT_TRUE(r.link.B_connected);
    r.conn.Disconnect();
    EXPECT_FALSE(r.link.B_connected);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComRed);
    EXPECT_EQ(r.conn.panel.comFieldColour, kamsa::kComFieldRed);
    const auto &l = r.conn.panel.log.lines();
    // The newest line is on top, so the message stands between two rules of dashes.
    EXPECT_EQ(l[0], std::string(48, '-'));
    EXPECT_EQ(l[1], "COM disconnected!");
    EXPECT_EQ(l[2], std::string(48, '-'));
    // The connection icon's left click toggles.
    r.conn.openconnectpanelToggle();
    EXPECT_TRUE(r.link.B_connected);
    r.conn.openconnectpanelToggle();
    EXPECT_FALSE(r.link.B_connected);
}

TEST(Connection, SelectingADeviceById) {
    ConnectRig r;
    r.busOn(1, {3, 8});
    r.devices.max_netid = 9;
    r.conn.Connect();
    // Drops whatever the search showed, so the size check below counts only the message caused by
    // the selection.
    r.shownMessages.clear();

    // The third argument is the wanted ID. The search filled the table with 3 and 8, so 8 is found
    // at index 1.
    EXPECT_EQ(r.conn.nidchanged(1, 9, 8), 0);
    EXPECT_EQ(r.devices.netid_index, 1);
    EXPECT_EQ(r.devices.selected(), 8);
    EXPECT_EQ(r.conn.mainDeviceIdField, 8);
    ASSERT_EQ(r.shownMessages.size(), 1u);
    EXPECT_EQ(r.shownMessages[0].substr(0, 8), "Caution|");
    r.messages.PopupClose();

    // An ID that is not in the list leaves the selection alone but sets both ID fields to 0, and
    // the message names the IDs to choose from.
    EXPECT_EQ(r.conn.nidchanged(1, 9, 5), -1);
    EXPECT_EQ(r.devices.netid_index, 1); // unchanged
    EXPECT_EQ(r.conn.mainDeviceIdField, 0);
    EXPECT_EQ(r.conn.panel.deviceIdField, 0);
    EXPECT_EQ(r.shownMessages.back(),
              "ID|Enter a valid Device ID from the list !\n\nDevices found: 3, 8");

    // Unused entries (0) and leftovers of an earlier search past the count never match:
    // device 0 is not selected by accident.
    r.devices.netid_table[20] = 5;
    EXPECT_EQ(r.conn.nidchanged(1, 9, 0), -1);
    EXPECT_EQ(r.conn.nidchanged(1, 9, 5), -1);
    EXPECT_EQ(r.devices.netid_index, 1);
    // Found twice: the last entry wins.
    r.devices.netid_table[r.devices.netid_count++] = 3;
    // The table now begins 3, 8, 3 with a count of 3, so the match is at index 2 and not at 0.
    EXPECT_EQ(r.conn.nidchanged(1, 9, 3), 0);
    EXPECT_EQ(r.devices.netid_index, 2);
}

TEST(Connection, SelectingWithoutAnyDeviceFoundSaysToSearchFirst) {
    ConnectRig r;
    // With a count of 0 even ID 0 is refused, though the unused entries hold that value.
    EXPECT_EQ(r.conn.nidchanged(1, 9, 0), -1);
    EXPECT_EQ(r.shownMessages.back(), "ID|Enter a valid Device ID from the list !\n\nNo device "
                                      "found yet: search with Connect first.");
}

TEST(DeviceTable, ArrowKeysStepBetweenTheFoundIds) {
    kamsa::DeviceTable t;
    // The IDs are out of order on purpose: a step goes to the next higher or lower ID and not to
    // the neighbour in the table.
    for (uint8_t id : {8, 1, 3})
        t.netid_table[t.netid_count++] = id;
    t.netid_table[10] = 2; // leftover past the count
    struct Case {
        int current, steps, expected;
    };
    // In order the found IDs are 1, 3 and 8. A step from an ID that was not found goes to the
    // nearest one in that direction, so 2 goes up to 3 and down to 1. Steps past either end stop
    // there, as 1 by 10 gives 8, and no step leaves even an unknown 5 as it is. From 1 upwards the
    // result is 3, since the leftover 2 does not count.
    for (const Case c : {Case{1, 1, 3}, Case{3, 1, 8}, Case{8, 1, 8}, Case{3, -1, 1},
                         Case{1, -1, 1}, Case{2, 1, 3}, Case{2, -1, 1}, Case{0, 1, 1},
                         Case{200, -1, 8}, Case{1, 10, 8}, Case{5, 0, 5}})
        EXPECT_EQ(t.stepFoundId(c.current, c.steps), c.expected) << c.current << " by " << c.steps;
    // Without a found device the current value comes back unchanged.
    EXPECT_EQ(kamsa::DeviceTable{}.stepFoundId(4, 1), 4);
}

TEST(Connection, FieldCommitsSetPortAndHighestId) {
    ConnectRig r;
    r.conn.comportchanged(12);
    EXPECT_EQ(r.link.comport, 12);
    // This commit carries the port as well, so the 12 set before gives way to 3. The highest ID is
    // cut to 246 for the search while the field keeps the 250.
    r.conn.maxidchanged(3, 250);
    EXPECT_EQ(r.link.comport, 3);
    EXPECT_EQ(r.devices.max_netid, 246);
    EXPECT_EQ(r.conn.panel.maxIdField, 250);
}

TEST(Connection, SearchUsesTheSearchWaitAndNoRetry) {
    ConnectRig r;
    r.busOn(1, {});
    r.link.searchWaitTime = 0.5;
    r.devices.max_netid = 3;
    const double t0 = r.clock.seconds();
    r.conn.Connect();
    // Four probes on the previous port, one wait each; the port scan leaves that port out.
    EXPECT_EQ(r.probes().size(), 4u);
    // Four waits of 0.5 s make 2 s. One retry per address, or a second search of port 1, would
    // double it. The small tolerance is for floating-point sums.
    EXPECT_NEAR(r.clock.seconds() - t0, 4 * 0.5, 1e-6);
}
