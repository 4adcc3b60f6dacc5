// Kamsa's core: the subsystem states, created once by the program and handed to the panels.
// Everything here is plain C++; the panels only render it and forward user actions.
#pragma once

#include "common/build_codes.h"
#include "common/messages.h"
#include "kamsa/analyzer/analyzer.h"
#include "kamsa/bus/commands.h"
#include "kamsa/bus/connection.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "kamsa/calibrator/calibrator.h"
#include "kamsa/debugger/debugger.h"
#include "kamsa/debugger/measurement/measurement.h"
#include "kamsa/debugger/measurement_gate.h"
#include "kamsa/production/mqtt_publishing.h"
#include "kamsa/production/network_center.h"
#include "kamsa/production/production_panel.h"
#include "kamsa/production/service_panel.h"
#include "kamsa/shell/kamsa_version.h"
#include "kamsa/shell/nv_settings.h"
#include "kamsa/shell/plugin_link.h"
#include "kamsa/shell/shell_ui.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <string>

namespace kamsa {

inline constexpr const char *kAboutFile = "AboutKamsa.txt";

// Start-up and shut-down routines of the subsystems that the shell calls in its fixed order.
// Unset hooks are skipped.
struct ShellHooks {
    // Start-up
    std::function<void()> setAnalyzerGraphColours;  // step 3
    std::function<void()> createDataloggerControls; // step 9
    std::function<void()> servicePanelInit;         // step 9
    // Heartbeat: the production panel's timed tasks run first on every tick.
    std::function<void()> productionTimeTasks;
    // Further heartbeat duties (calibrator and analyzer countdowns, variable search).
    std::function<void()> heartbeatExtras;
    // Quit
    std::function<void()> stopDebuggerTimers;      // step 1
    std::function<void()> closeCalibrator;         // step 2 (final autosave)
    std::function<void()> closeDataLogger;         // step 3
    std::function<void()> endMeasurementBroadcast; // step 4
};

class KamsaCore {
public:
    KamsaCore(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);

    plat::Platform platform;
    cmn::BuildCodes codes;
    BusLink link;
    DeviceTable devices;
    DeviceCommands commands;
    cmn::MessageWindow messageWindow;
    cmn::LogOutlets logs;
    KamsaSettings settings;
    ConnectionManager connection;
    PluginLink plugin;
    ProductionPanel production;
    ServicePanel service;
    NetworkCenter network;
    // Publishing the network center's updates and the error counters to an MQTT broker.
    MqttPublishing mqtt;
    // Set by the measurement while it holds the debugger's tables.
    dbg::MeasurementGate measurementGate;
    dbg::Debugger debugger;
    // Streaming, recording and the real-time graph.
    dbg::Measurement measurement;
    cal::Calibrator calibrator;
    // The data analyzer: measurement files in graphs with cursors.
    ana::DataAnalyzer analyzer;
    ShellHooks hooks;

    // 0 until the main window is shown, then 1.
    int startupComplete = 0;

    // The start-up sequence from loading the panels to the connection attempt. Returns 0,
    // or -1 when a panel cannot be loaded.
    int startup(ShellUi &ui);
    // The quit sequence; ends with the end of the event loop. During a connection scan it
    // first lets the scan stop and unwind (it restores the previous port when it found
    // nothing), then runs, so that the port saved is the one the next start should try.
    void Quit(ShellUi &ui);
    // Recalls the saved state of panel `resource` (the calibrator's options from
    // "Caliboption.hdl", the measure options from "MesoptHandle.hdl").
    void recallPanelState(int resource);
    // A quit waits for a running scan to unwind.
    bool quitPending() const { return quitUi_ != nullptr || quitPendingCore_; }

    // Reads "Kamsa.log" (creating it on the first start) and applies the values.
    void readSettings();
    // Gathers the current values and writes "Kamsa.log".
    void writeSettings();

    // The About box.
    void About_Kamsa();
    // About icon, right click: opens the about text in the system's editor (written first
    // when the working directory has none).
    void aboutkamsaRightClick();

    // One tick of the 250 ms heartbeat.
    void heartbeat();
    // Starts the heartbeat timer on the platform's event loop.
    void startHeartbeat();
    void stopHeartbeat();

    // Closes the port and writes the settings (the core's own quit steps, without a UI).
    void quit();

    std::string settingsPath() const;
    std::string workPath(const std::string &name) const;

private:
    // Hooks between the production and service panels and the shell and connection manager.
    void wireProductionPanels();
    // The network center rides on the production panel's cyclic task.
    void wireNetworkCenter();
    // The measurement serves the debugger's start/stop and quit, and the chart its settings.
    void wireMeasurement();
    // The production panel's variant selects the calibrator's dataset.
    void wireCalibrator();
    // The measurement hands its recordings to the analyzer.
    void wireAnalyzer();
    std::unique_ptr<plat::Timer> heartbeatTimer_;
    ShellUi *quitUi_ = nullptr;    // Quit(ui) waiting for the scan to end
    bool quitPendingCore_ = false; // quit() waiting for the scan to end
};

} // namespace kamsa
