// The connection manager: finds the bus among the COM ports, probes the network IDs with the
// presence query, keeps the IDs that answer and selects the first. Its window is the connect
// panel; the state of that panel's controls lives here and the panel only draws it.
#pragma once

#include "commands.h"
#include "common/messages.h"
#include "device_table.h"
#include "link.h"
#include "platform/event_loop.h"
#include "platform/panels.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kamsa {

inline constexpr int kFirstPort = 0;
inline constexpr int kLastPort = 254;
inline constexpr const char *kConnectPanelVersion = "1.4";
// Text colours of the connect panel's COM field.
inline constexpr uint32_t kComFieldGreen = 0x00A000;
inline constexpr uint32_t kComFieldRed = 0xD00000;

// The connect panel's controls.
struct ConnectPanelState {
    cmn::LogList log;     // newest line on top
    std::string foundIds; // found-IDs box
    std::string portList; // "COM: 01, 07,"
    int comField = 1;     // COM number field
    uint32_t comFieldColour = kComFieldRed;
    int maxIdField = kMaxNetId; // highest-ID field (may hold more than 246)
    int deviceIdField = 0;
    int progressMax = kMaxNetId;
    int progressValue = 0;
    bool stopAtFirst = false; // stop-at-first switch ("Stopsearch=")
};

class ConnectionManager {
public:
    ConnectionManager(BusLink &link, DeviceTable &devices, DeviceCommands &commands,
                      plat::EventLoop &events, cmn::MessageWindow &messages,
                      plat::PanelDisplay &panels);

    ConnectPanelState panel;

    // Main window's device-ID field and whether its device controls are dimmed.
    int mainDeviceIdField = 0;
    bool deviceControlsDimmed = true;

    bool abortFlag() const { return abort_; }
    bool scanRunning() const { return inScan_; }

    // After a successful scan the production side takes the selected device over: it reads
    // its production data and its configuration, and once both are read it shows the device
    // (onConnected; all set by the production panel's owner).
    std::function<void()> readProductionData;
    std::function<void()> readConfiguration;
    std::function<void()> onConnected;
    // Called after every change of the panel state (log line, fields, colours).
    std::function<void()> onChange;
    // Called when a connection scan has ended and unwound (the port it restored is set).
    std::function<void()> onScanEnd;
    // Called when the device table changes hands: a scan starts or the link is disconnected.
    // Values read from the previous device must not look live any more.
    std::function<void()> onDeviceChange;
    // Each line as it is added to the search log (programs without the panel print it).
    std::function<void(const std::string &)> onLogLine;

    // The connection scan. Returns 0 when a device was found, -1 otherwise.
    int Connect();
    void Disconnect();
    // The device search on the open port; returns the number of devices kept.
    int Search_Devices();
    // Tries the remembered port; returns the number of devices kept there.
    int Try_To_Connect_Previously_used_Comport();
    // Connects to a device known beforehand, without a search: opens `port` and makes `id`
    // the only device of the table, selected. Returns 0, or the port's failed open result
    // (the link is then left not connected).
    int connectTo(int port, uint8_t id);

    // Connection icon: left click toggles Connect/Disconnect; double or right click shows
    // the connect panel (below the main window, beside it when that place is taken).
    void openconnectpanelToggle();
    void openconnectpanelShow();

    void comportchanged(int value);
    void maxidchanged(int comValue, int maxIdValue);
    // Selects the device with the entered network ID. Returns 0 when found.
    int nidchanged(int comValue, int maxIdValue, int enteredId);
    // The device-ID fields' arrow keys: the found ID `steps` places from `current`.
    int stepDeviceId(int current, int steps) const { return devices_.stepFoundId(current, steps); }
    // Close button: ends a running search and hides the panel.
    void closeconn();
    // Esc during a search.
    void abortSearch() {
        if (inScan_)
            abort_ = true;
    }

    // The port list of the panel: " %02d," for every port that can be opened.
    std::string listPorts();
    // The link lost its port while connected (the adapter was unplugged): says so and shows
    // the not-connected state.
    void portLost(const std::string &why);

private:
    // What the log says after a search that found nothing: the ports searched with their
    // devices, and what usually helps. In reading order.
    std::vector<std::string> nothingFoundHelp(const std::vector<int> &searched);
    void log(const std::string &line);
    void logDashes();
    void changed();
    void showPanel();

    BusLink &link_;
    DeviceTable &devices_;
    DeviceCommands &commands_;
    plat::EventLoop &events_;
    cmn::MessageWindow &messages_;
    plat::PanelDisplay &panels_;
    bool abort_ = false;
    bool inScan_ = false;
    bool disconnectedInScan_ = false;
    bool previousPortSearched_ = false; // the remembered port opened and was searched
};

// "%02d, " for each of the first `count` IDs.
std::string foundIdsText(const DeviceTable &devices);

} // namespace kamsa
