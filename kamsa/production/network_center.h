// The network center: one slot per device of the bus with its latest operating values, read in
// turn by the production panel's cyclic reading (one device per second), and the data logger
// that appends the slots' values to a monthly CSV file. It has no timer of its own; its task
// runs at the end of every tick of the production panel's cyclic task.
#pragma once

#include "common/messages.h"
#include "kamsa/bus/connection.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "logger_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "platform/system.h"
#include "production_panel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kamsa {

class MqttPublishing;

inline constexpr const char *kNetworkCenterTitle = "Network Center 1.4";
// Value texts per slot (visible list and logger list).
inline constexpr int kNetworkEntries = 10;

// Colours of the slot labels.
inline constexpr uint32_t kSlotGreen = 0x00FF00;
inline constexpr uint32_t kSlotRed = 0xFF0000;
inline constexpr uint32_t kSlotGrey = 0xC0C0C0;

// The logging interval field, seconds.
inline constexpr double kLoggerIntervalMax = 86400.0;
inline constexpr double kLoggerIntervalDefault = 60.0;

inline constexpr const char *kStopAtFirstRefusal =
    "All devices must be searched for Network operation.\n\nIn Connection window, Please untick "
    "'Stop search when...' button and click 'connect' again!";
inline constexpr const char *kDeleteError =
    "Delete error! May be the file is in use or not there!!";

struct NetworkSlot {
    std::string label = "Device ID:--";
    uint32_t labelColour = kSlotGrey;
    bool dimmed = true;              // both lists of the slot
    std::vector<std::string> values; // the visible list
    std::vector<std::string> logger; // the hidden logger list
};

// The hidden logger lists made at start-up (they hold what the data logger writes).
struct LoggerListControl {
    std::string label;
    int top = 0;
    int left = 0;
    bool visible = true;
};

struct NetworkCenterControls {
    std::array<NetworkSlot, kNetworkSlots> deviceSlots;
    // data logger
    bool loggerOn = false;                    // "B_datalogger="
    double interval = kLoggerIntervalDefault; // seconds, "dataloggermeasrate="
    std::string statusText;
    std::string fileNameText;
};

class NetworkCenter {
public:
    NetworkCenter(BusLink &link, DeviceTable &devices, ConnectionManager &connection,
                  ProductionPanel &production, cmn::MessageWindow &messages, plat::Dialogs &dialogs,
                  plat::PanelDisplay &panels, plat::System &system, plat::Clock &clock,
                  std::string workDir);

    NetworkCenterControls ctl;
    std::array<LoggerListControl, kNetworkSlots> loggerLists;
    bool loggerListsCreated = false;

    // --- task state -------------------------------------------------------------------
    bool networkActive = false; // the network center is open
    int dwellCounter = 0;       // 0 after opening: the first device is read one second longer
    int savedDeviceIndex = 0;   // netid_index of the last successful update
    // The logger file's name in the working folder ("dataloggerfilename_cb=").
    std::string dataloggerfilename_cb;
    int linesWritten = 0; // data lines written since start

    // --- hooks --------------------------------------------------------------------------
    std::function<void()> onChange;
    // After each one-second update of slot `slot`: `updated` false when it was dimmed.
    std::function<void(int slot, bool updated)> onSlotUpdate;
    // Publishing to an MQTT broker, told of every slot update; its switch is shown here.
    MqttPublishing *mqtt = nullptr;

    // --- callbacks ----------------------------------------------------------------------
    void Create_Datalogger_Controls();
    void opennetwork();
    void closenetwork();
    void Network_Timer_Task();
    void Inline_Put_Network_values(int slot);
    void DataLogger();
    void Datalogger_close();
    void opendlfile();
    void deldlfile();
    void setLogger(bool on);
    void setInterval(double seconds);

    // The selected-device index the settings keep: while the network center is open, the
    // index of the last successful update, else the selected device.
    int settingsDeviceIndex() const;
    // Takes the logger's values from the settings as their fields would take them.
    void applySettings(int loggerSwitch, double interval, const std::string &fileName);

    bool loggerFileOpen() const { return file_.isOpen(); }
    std::string loggerPath() const;

private:
    void changed();
    void loggerFailed(const std::string &name, const std::string &why);
    void showSelectedDevice();

    BusLink &link_;
    DeviceTable &devices_;
    ConnectionManager &connection_;
    ProductionPanel &production_;
    cmn::MessageWindow &messages_;
    plat::Dialogs &dialogs_;
    plat::PanelDisplay &panels_;
    plat::System &system_;
    plat::Clock &clock_;
    std::string workDir_;

    bool previousActive_ = false;
    bool previousLoggerOn_ = false;
    bool loggerFailed_ = false; // the status shows why logging stopped until it is switched on
    double lastLineTime_ = 0.0;
    LoggerFile file_;
};

// "Device ID:%02d"
std::string slotLabel(int networkId);

} // namespace kamsa
