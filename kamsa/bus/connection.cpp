/*
 * Finds devices on the serial ports and keeps the link, the device table and the connection panel
 * in step. Connect tries the remembered port first and then the others, running Search_Devices on
 * each port that opens until a device answers; connectTo takes a known port and ID without
 * searching. The search processes user events between probes, so Disconnect, closeconn or even
 * Connect can run in the middle of a scan. They leave their wishes in abort_ and
 * disconnectedInScan_, which the scan reads when control returns to it, while inScan_ blocks a
 * second scan.
 */
#include "connection.h"

#include "kamsa/panel_ids.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace kamsa {

namespace {

// Longer results are cut to 255 characters, which can happen with long device names or error
// texts.
std::string format(const char *fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int clampMaxId(int value) {
    return std::clamp(value, 0, kMaxNetId);
}

const std::string kDashes(48, '-');

} // namespace

std::string foundIdsText(const DeviceTable &devices) {
    std::string text;
    // Goes by netid_count, not by the table's content, since entries behind it may be left from an
    // earlier search. IDs 1 and 12 give "01, 12, " with the trailing comma.
    for (int i = 0; i < devices.netid_count; ++i)
        text += format("%02d, ", devices.netid_table[i]);
    return text;
}

ConnectionManager::ConnectionManager(BusLink &link, DeviceTable &devices, DeviceCommands &commands,
                                     plat::EventLoop &events, cmn::MessageWindow &messages,
                                     plat::PanelDisplay &panels)
    : link_(link), devices_(devices), commands_(commands), events_(events), messages_(messages),
      panels_(panels) {}

void ConnectionManager::log(const std::string &line) {
    panel.log.insertTop(line);
    if (onLogLine)
        onLogLine(line);
}

void ConnectionManager::logDashes() {
    log(kDashes);
}

void ConnectionManager::changed() {
    if (onChange)
        onChange();
}

void ConnectionManager::showPanel() {
    panels_.show(panel::Connect);
    changed();
}

std::string ConnectionManager::listPorts() {
    std::string text = "COM:";
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        // Opening is the test: 0 means the port exists and can be used now. It is closed at once
        // so that the next one can be tried.
        if (link_.openPort(port) == 0) {
            text += format(" %02d,", port);
            link_.closePort();
        }
    }
    return text;
}

int ConnectionManager::Search_Devices() {
    devices_.max_netid = clampMaxId(panel.maxIdField);
    panel.progressMax = devices_.max_netid;

    log(" ");
    log("Searching connected Devices (0...Max NetworkID)");
    link_.B_searching = true;
    // Copied once, because events handled during the search may change the panel's setting.
    const bool stopAtFirst = panel.stopAtFirst;
    int found = 0;
    panel.foundIds.clear(); // each found device shows as soon as it answers

    // The limit is included: a highest ID of 5 means six probes, 0 to 5.
    for (int id = 0; id <= devices_.max_netid; ++id) {
        log(" ");
        log(format("Look for Device address %02d", id));
        changed();
        // Let the user's clicks through, so that Esc, close and Disconnect can end the search.
        events_.processEvents();
        commands_.Quick_Report(static_cast<uint8_t>(id));
        if (abort_ || !link_.port().isOpen() || link_.searchCancelledNow())
            break; // aborted, the port went away under the search, or the program ends
        // A valid frame alone is not enough; a device counts as found when the first data byte is
        // 0xFF as well.
        if (link_.ModBus_Response.status == kFrameValid && link_.ModBus_Response.data[0] == 0xFF) {
            log("Response found!");
            // Finds beyond kMaxDevices are stored too, so that they can be named below. The table
            // therefore needs room for every ID searched.
            devices_.netid_table[found] = static_cast<uint8_t>(id);
            ++found;
            if (found <= kMaxDevices)
                panel.foundIds += format("%02d, ", id);
            if (stopAtFirst)
                break;
        } else {
            log("** No Response");
        }
        panel.progressValue = id;
        panel.deviceIdField = id;
        changed();
    }

    link_.B_searching = false;
    // The polled count is capped, while netid_found keeps the true total.
    devices_.netid_count = static_cast<uint8_t>(std::min(found, kMaxDevices));
    devices_.netid_found = found;
    if (found > kMaxDevices) {
        // Which ones the table leaves out, so that none is believed watched.
        std::string left;
        for (int k = kMaxDevices; k < found; ++k)
            left += format(k > kMaxDevices ? ", %02d" : "%02d", devices_.netid_table[k]);
        log("Not polled (the network table holds 31 devices): " + left);
        messages_.CMessagePopup("!!", "More than 31 devices found on network. Limiting to 31", 0);
    }

    log(" ");
    if (devices_.netid_count > 0) {
        if (stopAtFirst)
            log("Device found! Skip search when a device found");
        else
            log(format("Found %d device(s) out of total %d searched", found,
                       devices_.max_netid + 1));
        // Set here but never cleared here: the caller must clear it before searching. An aborted
        // search that had already found a device also counts as connected.
        link_.B_connected = true;
    }
    log(" ");
    changed();
    return devices_.netid_count;
}

// Returns 0 both when the port does not open and when nothing answers; previousPortSearched_ tells
// the two apart, so Connect knows whether the sweep may skip this port.
int ConnectionManager::Try_To_Connect_Previously_used_Comport() {
    previousPortSearched_ = false;
    logDashes();
    log(format("Attempting Previously used COM:%d", link_.comport));
    if (link_.openPort(link_.comport) != 0) {
        log("Unable to open previous COM");
        // Which device that is and why it did not open (no such device, no permission, ...).
        if (const std::string why = link_.port().errorText(); !why.empty())
            log(format("COM%d: %s", link_.comport, why.c_str()));
        logDashes();
        changed();
        return 0;
    }
    previousPortSearched_ = true;
    const int n = Search_Devices();
    if (n > 0) {
        log(format("Control Device connected to previous COM:%d with Device ID:%d", link_.comport,
                   devices_.netid_table[0]));
    } else {
        log("Unable to find any device in previous COM");
        logDashes();
    }
    changed();
    return n;
}

// Gives the lines in reading order, one per searched port and then the general hints; Connect
// inserts them in reverse.
std::vector<std::string> ConnectionManager::nothingFoundHelp(const std::vector<int> &searched) {
    std::vector<std::string> lines;
    if (searched.empty())
        lines.push_back("No COM port could be opened.");
    for (int port : searched) {
        const std::string device = link_.port().deviceOf(port);
        lines.push_back(device.empty() ? format("COM%d: no device answered", port)
                                       : format("COM%d (%s): no answer", port, device.c_str()));
    }
    lines.insert(lines.end(),
                 {"What usually helps:", "- comports.cfg in the working folder",
                  "  maps ports: COM1=/dev/ttyUSB0", "- the simulator: invsim --com 1, started",
                  "  in the working folder before Kamsa", "- access to the serial devices",
                  "  (on Linux the group dialout)",
                  format("- \"Highest ID\" (now %d) must reach", devices_.max_netid),
                  "  the device's ID; \"Stop search at the",
                  "  first device\" shortens the search"});
    return lines;
}

int ConnectionManager::Connect() {
    // Reached when an event during the search calls Connect again. Going on would close the port
    // under the running scan.
    if (inScan_)
        return -1; // a scan is already running further down the stack
    inScan_ = true;
    disconnectedInScan_ = false;

    panel.comField = link_.comport;
    panel.maxIdField = devices_.max_netid;
    panel.foundIds.clear();
    // Kept because the sweep overwrites link_.comport; without a find it is put back for the next
    // start.
    const int previousPort = link_.comport;
    // Disconnect and closeconn set the flag even when no scan runs, so a leftover would end this
    // one at its first probe.
    abort_ = false;
    link_.B_connected = false;
    link_.B_scanning = true;
    // Release the current port before listPorts opens and closes the ports one by one over the
    // same link.
    link_.closePort();
    if (onDeviceChange)
        onDeviceChange();
    showPanel();

    panel.portList = listPorts();
    changed();

    int found = Try_To_Connect_Previously_used_Comport();
    // The ports whose devices were searched, for the message when nothing answers.
    std::vector<int> searched;
    if (previousPortSearched_)
        searched.push_back(previousPort);

    // An abort during the search on the previous port ends the whole scan.
    if (found == 0 && !abort_) {
        showPanel();
        for (int port = kFirstPort; port <= kLastPort; ++port) {
            // The remembered port had its search already.
            if (previousPortSearched_ && port == previousPort)
                continue;
            if (link_.openPort(port) != 0)
                continue;
            searched.push_back(port);
            logDashes();
            log(format("Attempting COM:%d", port));
            // Set before the search so that log lines and the panel name the port in use; after a
            // find it simply stays as the remembered port.
            link_.comport = port;
            panel.comField = port;
            changed();
            found = Search_Devices();
            if (found > 0) {
                log(" ");
                log(format("Control Device connected to COM:%d with Device ID:%d", port,
                           devices_.netid_table[0]));
                break;
            }
            link_.closePort();
            if (abort_)
                break;
        }
    }

    // A Disconnect during the scan wins over what the search found before it.
    if (disconnectedInScan_)
        link_.B_connected = false;
    // Selects the first device found; an index from an earlier, longer table could point past the
    // new entries.
    devices_.netid_index = 0;
    // The callbacks below may change the link's flag, so the branch and the return value use this
    // copy.
    const bool connected = link_.B_connected;
    panel.comFieldColour = connected ? kComFieldGreen : kComFieldRed;
    panel.comField = link_.comport;
    link_.B_scanning = false;

    if (!connected) {
        // Newest on top: the help goes in last line first, so that it reads from the top under
        // the verdict.
        const auto help = nothingFoundHelp(searched);
        for (auto it = help.rbegin(); it != help.rend(); ++it)
            log(*it);
        log("\n****** Unable to find the device******\n");
        link_.closePort(); // nothing found: leave the port free
        link_.setComColour(kComRed);
        link_.comport = previousPort;
        panel.comField = previousPort; // the field shows the port the next start will try
        panel.foundIds = "Nothing found!";
        deviceControlsDimmed = true;
        changed();
    } else {
        panel.foundIds = foundIdsText(devices_);
        link_.setComColour(kComGreen);
        changed();
        // Runs with B_connected set and B_scanning cleared, and while the device controls are
        // still dimmed; they are released before the configuration is read.
        if (readProductionData)
            readProductionData();
        deviceControlsDimmed = false;
        changed();
        if (readConfiguration)
            readConfiguration();
        if (onConnected)
            onConnected();
    }

    // Handled after the result, so devices found before an abort stay connected unless Disconnect
    // was called. The note is then added under the found IDs.
    if (abort_) {
        log("user aborted...");
        panel.foundIds += panel.foundIds.empty() ? "user aborted..." : "\nuser aborted...";
        messages_.CMessagePopup(
            "Aborted", "Search Aborted !\n\nAll connected devices may not have detected.", 1);
        abort_ = false;
    }

    mainDeviceIdField = devices_.netid_table[0];
    panel.deviceIdField = devices_.netid_table[0];
    // Cleared this late so that callbacks and the popup above cannot start a nested scan;
    // onScanEnd comes after it and may call Connect.
    inScan_ = false;
    changed();
    if (onScanEnd)
        onScanEnd();
    return connected ? 0 : -1;
}

// Returns openPort's error code, or 0. The device itself is not asked for an answer: the given ID
// becomes the table's single, selected entry. On failure the old table and port number stay, but
// the link already counts as unconnected.
int ConnectionManager::connectTo(int port, uint8_t id) {
    link_.B_connected = false;
    const int opened = link_.openPort(port);
    if (opened != 0) {
        link_.setComColour(kComRed);
        return opened;
    }
    link_.comport = port;
    devices_.netid_table[0] = id;
    devices_.netid_count = 1;
    devices_.netid_index = 0;
    link_.B_connected = true;
    link_.release_countdown = kReleaseTicks; // the port is open: no re-open before the first frame
    link_.setComColour(kComGreen);
    panel.comField = port;
    panel.comFieldColour = kComFieldGreen;
    panel.foundIds = foundIdsText(devices_);
    mainDeviceIdField = id;
    panel.deviceIdField = id;
    deviceControlsDimmed = false;
    changed();
    return 0;
}

void ConnectionManager::Disconnect() {
    logDashes();
    log("COM disconnected!");
    logDashes();
    link_.closePort();
    link_.B_connected = false;
    link_.B_scanning = false;
    link_.setComColour(kComRed);
    panel.comFieldColour = kComFieldRed;
    deviceControlsDimmed = true;
    // Ends a search that is further down the stack; outside a scan the next Connect clears it.
    abort_ = true;
    // Clearing B_connected above is not enough during a scan: Search_Devices sets it again at its
    // end if it had already found a device. Connect uses this flag to undo that.
    if (inScan_)
        disconnectedInScan_ = true;
    if (onDeviceChange)
        onDeviceChange();
    changed();
}

// Reports the loss and dims the controls. The link is read for its port number but not changed
// here, so its state is up to the caller.
void ConnectionManager::portLost(const std::string &why) {
    logDashes();
    log(format("COM%d lost: %s", link_.comport, why.empty() ? "the port closed" : why.c_str()));
    logDashes();
    panel.comFieldColour = kComFieldRed;
    deviceControlsDimmed = true;
    if (onDeviceChange)
        onDeviceChange();
    changed();
    messages_.CMessagePopup("COM lost",
                            format("COM%d is gone: %s\n\nConnect again when the device is back.",
                                   link_.comport, why.empty() ? "the port closed" : why.c_str()),
                            3);
}

// During a scan B_connected is normally still false, so a click lands in Connect, which returns at
// once because of inScan_.
void ConnectionManager::openconnectpanelToggle() {
    if (link_.B_connected)
        Disconnect();
    else
        Connect();
}

void ConnectionManager::openconnectpanelShow() {
    showPanel();
}

void ConnectionManager::comportchanged(int value) {
    panel.comField = value;
    // Just remembers the number; no port is opened or closed until the next Connect.
    link_.comport = value;
    changed();
}

void ConnectionManager::maxidchanged(int comValue, int maxIdValue) {
    panel.comField = comValue;
    panel.maxIdField = maxIdValue;
    link_.comport = comValue;
    // The panel keeps the number as typed, while the search limit is clamped.
    devices_.max_netid = clampMaxId(maxIdValue);
    changed();
}

// Returns 0 when the entered ID was found by the last search and is now selected, else -1. The
// port and highest ID are taken over in both cases.
int ConnectionManager::nidchanged(int comValue, int maxIdValue, int enteredId) {
    maxidchanged(comValue, maxIdValue);
    // Only the devices of the last search count: the unused entries hold 0 or the IDs of an
    // earlier search, and device 0 must never become the selected device by accident.
    const int match = devices_.foundIndex(enteredId);
    if (match >= 0) {
        devices_.netid_index = match;
        mainDeviceIdField = enteredId;
        panel.deviceIdField = enteredId;
        changed();
        messages_.CMessagePopup(
            "Caution",
            "If you are using Calibrator, you must read the\nConfiguration (Production window) "
            "now so that the correct dataset \nis loaded to the selected Device configuration!",
            0);
        return 0;
    }
    // The fields fall back to 0, but netid_index is untouched, so the earlier selection still
    // receives the commands.
    mainDeviceIdField = 0;
    panel.deviceIdField = 0;
    changed();
    const std::string found = devices_.foundIdList();
    messages_.CMessagePopup("ID",
                            "Enter a valid Device ID from the list !\n\n" +
                                (found.empty() ? std::string("No device found yet: search with "
                                                             "Connect first.")
                                               : "Devices found: " + found),
                            0);
    return -1;
}

void ConnectionManager::closeconn() {
    // Asks a running scan to stop but closes no port; an existing connection lives on behind the
    // hidden panel.
    abort_ = true;
    panels_.hide(panel::Connect);
    changed();
}

} // namespace kamsa
