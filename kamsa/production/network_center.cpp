/*
 * Steps through the devices on the bus, shows each one's readings in its slot and logs them.
 * Network_Timer_Task() drives it: once per second of cyclic reading it judges the selected
 * device's data, updates the slot, tells the publisher and selects the next device. A good update
 * passes through Inline_Put_Network_values() to DataLogger(), which opens, changes or extends the
 * monthly file. The selected index is shared with the device table and moves while the center is
 * open, so savedDeviceIndex keeps the last one that answered.
 */
#include "network_center.h"

#include "kamsa/panel_ids.h"
#include "mqtt_publishing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace kamsa {

namespace {

// Month first: 7 March 2025 gives "03-07-2025".
std::string fmtDate(const plat::LocalTime &t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
    return buf;
}

std::string fmtTime(const plat::LocalTime &t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

} // namespace

std::string slotLabel(int networkId) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "Device ID:%02d", networkId);
    return buf;
}

NetworkCenter::NetworkCenter(BusLink &link, DeviceTable &devices, ConnectionManager &connection,
                             ProductionPanel &production, cmn::MessageWindow &messages,
                             plat::Dialogs &dialogs, plat::PanelDisplay &panels,
                             plat::System &system, plat::Clock &clock, std::string workDir)
    : link_(link), devices_(devices), connection_(connection), production_(production),
      messages_(messages), dialogs_(dialogs), panels_(panels), system_(system), clock_(clock),
      workDir_(std::move(workDir)) {}

void NetworkCenter::changed() {
    if (onChange)
        onChange();
}

std::string NetworkCenter::loggerPath() const {
    // Joined with an empty name, the result would be the working folder itself, so callers get an
    // empty path to test for.
    if (dataloggerfilename_cb.empty())
        return {};
    return (std::filesystem::path(workDir_) / dataloggerfilename_cb).string();
}

int NetworkCenter::settingsDeviceIndex() const {
    // The rotation moves netid_index every second; saving it would store whichever device happened
    // to have its turn.
    return networkActive ? savedDeviceIndex : devices_.netid_index;
}

void NetworkCenter::applySettings(int loggerSwitch, double interval, const std::string &fileName) {
    ctl.loggerOn = loggerSwitch != 0;
    // std::clamp() does not catch NaN, hence the separate test. From the settings, -5 becomes 0,
    // 100000 becomes 86400 and NaN becomes 60.
    ctl.interval = std::isfinite(interval) ? std::clamp(interval, 0.0, kLoggerIntervalMax)
                                           : kLoggerIntervalDefault;
    // Only a name the logger makes itself: the file it appends to and deletes stays its own.
    dataloggerfilename_cb = isLoggerFileName(fileName) ? fileName : std::string();
    ctl.fileNameText = dataloggerfilename_cb;
    changed();
}

// Also empties the slots' logger lists. The controls lie side by side, 100 apart: slot 3 has left
// = 310.
void NetworkCenter::Create_Datalogger_Controls() {
    for (int slot = 0; slot < kNetworkSlots; ++slot) {
        LoggerListControl &l = loggerLists[static_cast<size_t>(slot)];
        l.label = "DataLogger";
        l.top = 100;
        l.left = 10 + 100 * slot;
        l.visible = false;
        ctl.deviceSlots[static_cast<size_t>(slot)].logger.clear();
    }
    loggerListsCreated = true;
}

// ---------------------------------------------------------------------------------------
// Opening and closing

void NetworkCenter::opennetwork() {
    // The rotation needs the complete device list, which a search that stops at the first device
    // does not give. Nothing has been changed yet at this point.
    if (connection_.panel.stopAtFirst) {
        dialogs_.messagePopup("Connect window", kStopAtFirstRefusal);
        return;
    }
    for (int slot = 0; slot < kNetworkSlots; ++slot) {
        NetworkSlot &s = ctl.deviceSlots[static_cast<size_t>(slot)];
        const bool present = slot < devices_.netid_count;
        s.label = present ? slotLabel(devices_.netid_table[slot]) : "Device ID:--";
        s.labelColour = kSlotGrey;
        s.dimmed = !present;
        // Values of an earlier opening are not this opening's readings.
        s.values.clear();
        s.logger.clear();
    }
    // The rotation starts with a whole second of fresh readings of the selected device.
    production_.clearNetworkValues();
    // Counter and flag restart together with the cleared values; a flag left over from earlier
    // reading would trigger an update before the device was read.
    production_.phaseCounter = 0;
    production_.oneSecondFlag = false;
    // Gives settingsDeviceIndex() a valid answer until the first successful update.
    savedDeviceIndex = devices_.netid_index;

    // The network center takes the production panel's place below the main window.
    panels_.show(panel::NetworkCenter);
    production_.closeprod();
    connection_.deviceControlsDimmed = true;
    networkActive = true;
    if (connection_.onChange)
        connection_.onChange();
    changed();
}

void NetworkCenter::closenetwork() {
    panels_.hide(panel::NetworkCenter);
    // previousActive_ is still true, so the next Network_Timer_Task() sees the closing and does
    // the rest: it stops cyclic reading and resets the rotation.
    networkActive = false;
    // Nothing is logged until it opens again: the file is free meanwhile.
    Datalogger_close();
    production_.openproduction();
    // Without a device the connection keeps the device controls dimmed.
    connection_.deviceControlsDimmed = !link_.B_connected;
    if (connection_.onChange)
        connection_.onChange();
    changed();
}

// ---------------------------------------------------------------------------------------
// Rotation

void NetworkCenter::showSelectedDevice() {
    const int id = devices_.selected();
    if (connection_.mainDeviceIdField == id)
        return;
    connection_.mainDeviceIdField = id;
    if (connection_.onChange)
        connection_.onChange();
}

void NetworkCenter::Network_Timer_Task() {
    // True for a single tick, since previousActive_ catches up at the end of this method.
    const bool justClosed = previousActive_ && !networkActive;

    // Cyclic reading is forced on while the center is open and connected, and off without a
    // connection or on closing. On later ticks with the center closed and a connection present, it
    // is left as it is.
    if (!link_.B_connected || justClosed) {
        if (production_.ctl.cyclicOn)
            production_.setCyclic(false);
    } else if (networkActive && !production_.ctl.cyclicOn) {
        production_.setCyclic(true);
    }

    // The flag is consumed only when the update can run.
    if (production_.oneSecondFlag && networkActive && link_.B_connected) {
        production_.oneSecondFlag = false;
        const int index = devices_.netid_index;
        // A slot is updated only from a whole second of its own device: the last exchange
        // succeeded and both readings came in since the device was selected.
        const bool ok =
            link_.ModBus_Response.status == kFrameValid && production_.networkValuesComplete();
        if (index >= 0 && index < kNetworkSlots) {
            NetworkSlot &s = ctl.deviceSlots[static_cast<size_t>(index)];
            if (ok) {
                // Set before the values are stored, because that call may write a log line at
                // once, and a dimmed slot would appear there as "--".
                s.dimmed = false;
                Inline_Put_Network_values(index);
                savedDeviceIndex = index;
            } else {
                // The old values stay in the slot. No line is written for this update; lines
                // written on other devices' updates show "--" here until the slot recovers.
                s.dimmed = true;
            }
        }
        for (int slot = 0; slot < kNetworkSlots; ++slot) {
            NetworkSlot &s = ctl.deviceSlots[static_cast<size_t>(slot)];
            // The address of the last request picks the slot to colour. The others turn grey, so
            // the colour also marks whose turn it was.
            const bool asked = slot < devices_.netid_count &&
                               devices_.netid_table[slot] == link_.ModBus_Request.addr;
            s.labelColour = !asked ? kSlotGrey : ok ? kSlotGreen : kSlotRed;
        }
        // Must stay ahead of clearNetworkValues() below: the publisher takes voltage, temperature
        // and frequency from the production panel's current readings.
        if (mqtt)
            mqtt->slotUpdated(index, ok);
        if (onSlotUpdate)
            onSlotUpdate(index, ok);

        // The first update after opening only raises the counter, so the first device gets a
        // second turn. With three devices, starting at index 0, the order is 0, 0, 1, 2, 0. Failed
        // updates move on too, so a silent device does not hold up the rest.
        if (dwellCounter < 1) {
            ++dwellCounter;
        } else {
            const int next = devices_.netid_index + 1;
            devices_.netid_index = next >= devices_.netid_count ? 0 : next;
            dwellCounter = 1;
            // Leftover readings would let networkValuesComplete() pass and put this device's
            // values into the next one's slot.
            production_.clearNetworkValues();
        }
        changed();
    }

    // Prepares the next opening and returns the selection to the first device;
    // showSelectedDevice() below then puts its ID into the main window.
    if (justClosed) {
        dwellCounter = 0;
        devices_.netid_index = 0;
    }
    if (networkActive || justClosed)
        showSelectedDevice();
    previousActive_ = networkActive;
}

void NetworkCenter::Inline_Put_Network_values(int slot) {
    if (slot < 0 || slot >= kNetworkSlots)
        return;
    NetworkSlot &s = ctl.deviceSlots[static_cast<size_t>(slot)];
    s.values.assign(production_.networkTexts.begin(), production_.networkTexts.end());
    s.logger.assign(production_.networkLogValues.begin(), production_.networkLogValues.end());
    // Logging is driven by successful slot updates, so without an answering device no line is
    // written, whatever the interval.
    DataLogger();
}

// ---------------------------------------------------------------------------------------
// Data logger

void NetworkCenter::setLogger(bool on) {
    // Switching on opens nothing yet; DataLogger() does that at the next successful update.
    ctl.loggerOn = on;
    // Switched off, the file is let go at once, not only at the next update (which does not
    // come while the devices are silent or the network center is closed).
    if (!on)
        Datalogger_close();
    changed();
}

void NetworkCenter::setInterval(double seconds) {
    // 0 makes DataLogger() write a line at every successful update.
    ctl.interval = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLoggerIntervalMax) : 0.0;
    changed();
}

void NetworkCenter::loggerFailed(const std::string &name, const std::string &why) {
    file_.close();
    ctl.loggerOn = false;
    // Switching on again then counts as a fresh start, while loggerFailed_ keeps the reason on
    // display instead of the plain "DataLogger OFF".
    previousLoggerOn_ = false;
    loggerFailed_ = true;
    ctl.statusText = "DataLogger OFF: cannot write " + name + " (" + why + ")";
    messages_.CMessagePopup("DataLogger",
                            "Cannot write the logger file " + name + ":\n" + why +
                                "\n\nThe data logger is switched off.",
                            3);
    changed();
}

void NetworkCenter::DataLogger() {
    const bool on = ctl.loggerOn;
    const double interval = ctl.interval;

    if (!on) {
        if (previousLoggerOn_) {
            Datalogger_close();
            previousLoggerOn_ = false;
        } else if (!loggerFailed_) {
            ctl.statusText = "DataLogger OFF";
        }
        changed();
        return;
    }

    // One sample of the date: file name, date and time of the line agree at midnight.
    const plat::LocalTime now = clock_.localTime();
    const std::string name = loggerFileName(now.month, now.year);
    // At a month's end the name changes, for example from datalogger_03_2025.csv to
    // datalogger_04_2025.csv; the old file is closed and the new one opened below. A name from the
    // settings is replaced in the same way.
    if (name != dataloggerfilename_cb) {
        Datalogger_close();
        dataloggerfilename_cb = name;
    }
    ctl.fileNameText = name;

    // Runs once per switching on. The interval counts from here, so at 60 seconds the first data
    // line comes about a minute later, although the file is opened right away.
    if (!previousLoggerOn_) {
        file_.close();
        previousLoggerOn_ = true;
        loggerFailed_ = false;
        lastLineTime_ = clock_.seconds();
    }

    // Also reached after a change of month, a deletion or a reopening of the center. The interval
    // then goes on running, as previousLoggerOn_ is still set.
    if (!file_.isOpen()) {
        bool created = false;
        std::string why;
        if (file_.open(loggerPath(), created, why) != 0) {
            loggerFailed(name, why);
            return;
        }
        // Only a new file gets the header. An existing one is continued under the header it has,
        // even if the network IDs have changed since.
        if (created) {
            if (file_.write(loggerHeader(devices_), why) != 0) {
                loggerFailed(name, why);
                return;
            }
            ctl.statusText = "Datalogger on: File Created";
        } else {
            ctl.statusText = "Datalogger on: File append - Ready!";
        }
    }

    const double t = clock_.seconds();
    // With interval 60 and the last line at 100.0, an update at 159.5 waits and one at 160.0
    // writes. Lines fall on slot updates, so the real spacing can be somewhat longer.
    if (t - lastLineTime_ < interval) {
        changed();
        return;
    }
    lastLineTime_ = t;

    // The row points at the slots' own lists instead of copying them, so it is valid only while
    // those lists stay unchanged. It holds the latest values of all slots, not just the one
    // updated now.
    std::array<LoggerSlot, kNetworkSlots> row;
    for (size_t k = 0; k < row.size(); ++k)
        row[k] = {ctl.deviceSlots[k].dimmed, &ctl.deviceSlots[k].logger};
    std::string why;
    if (file_.write(loggerLine(fmtDate(now), fmtTime(now), row), why) != 0) {
        loggerFailed(name, why);
        return;
    }
    ++linesWritten;
    ctl.statusText = "Recent File update @: " + fmtTime(now);
    changed();
}

void NetworkCenter::Datalogger_close() {
    // Without an open file the status text stays, so a failure message is not overwritten by a
    // later close.
    if (!file_.isOpen())
        return;
    file_.close();
    ctl.statusText = "Closing file..";
    changed();
}

void NetworkCenter::opendlfile() {
    const std::string path = loggerPath();
    // notRegularFileReason() returns an empty text for a regular file. The path is tested first,
    // so an empty one never reaches it.
    if (path.empty() || !plat::notRegularFileReason(path).empty()) {
        dialogs_.messagePopup("DataLogger",
                              "There is no logger file " + (dataloggerfilename_cb.empty()
                                                                ? std::string("yet.")
                                                                : dataloggerfilename_cb + " yet."));
        return;
    }
    if (system_.openInEditor(path) != 0)
        dialogs_.messagePopup("DataLogger", "Cannot open " + path + " in the text editor.");
}

void NetworkCenter::deldlfile() {
    // The open file goes first: a file held open cannot be deleted everywhere.
    Datalogger_close();
    const std::string path = loggerPath();
    bool removed = false;
    if (!path.empty() && plat::notRegularFileReason(path).empty()) {
        std::error_code ec;
        // remove() returns false without an error when the file is already gone, so both results
        // are needed. If the logger is still on, the next successful update creates the file again
        // with a header.
        removed = std::filesystem::remove(path, ec) && !ec;
    }
    if (!removed)
        dialogs_.messagePopup("Error", kDeleteError);
    changed();
}

} // namespace kamsa
