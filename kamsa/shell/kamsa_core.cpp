/*
 * Builds the subsystems, ties them together with callbacks and takes them through start-up, a
 * periodic tick and shut-down. The callbacks capture `this`, so the core must stay at its address
 * for as long as one can be called. Saved values flow from the settings file through `settings`
 * into the subsystems in readSettings(), and back the same way in writeSettings(). A quit
 * requested during a scan is parked, and connection.onScanEnd calls it again once the scan is
 * over.
 */
#include "kamsa_core.h"

#include "platform/file_guard.h"

#include "panel_table.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace kamsa {

namespace {

// Calling an empty std::function throws std::bad_function_call, so an unset hook has to be tested
// first.
void run(const std::function<void()> &hook) {
    if (hook)
        hook();
}

// A program without windows (the command line) shows no panels.
plat::PanelDisplay &panelsOf(const plat::Platform &p) {
    // Static because a reference to it is returned and must stay valid after the call.
    static plat::NoPanels none;
    return p.panels ? *p.panels : none;
}

// Written when the working directory has no about file yet, so a change to this text does not
// reach a directory that already holds one.
const char *kAboutText =
    "Kamsa 1.60.1\n"
    "\n"
    "Control center for the inverters on an RS-485 bus (57,600 baud, 8N1).\n"
    "\n"
    "Connection icon: left click connects or disconnects, double or right click shows the\n"
    "connect panel with the search log and the devices found.\n"
    "Firmware-update icon: left click starts Burnix with the COM port and the selected\n"
    "device (linking it first when needed); right click chooses the Burnix program anew.\n"
    "About icon: left click shows the version, right click opens this text.\n"
    "\n"
    "Settings are kept in Kamsa.log in the working directory and written at quit.\n";

} // namespace

// Members are built in the order the class declares them, not in the order of this list, so a
// member that uses another in its constructor must be declared after it. `platform` comes first
// because the others take references into it. Its clock, dialogs, out, events and system pointers
// are dereferenced here and must be set, while a null `panels` is replaced by panelsOf().
KamsaCore::KamsaCore(plat::Platform p, plat::SerialPort &port, cmn::BuildCodes c)
    : platform(std::move(p)), codes(std::move(c)),
      link(port, *platform.clock, *platform.dialogs, *platform.out), commands(link, devices, codes),
      logs(*platform.clock),
      connection(link, devices, commands, *platform.events, messageWindow, panelsOf(platform)),
      plugin(*platform.dialogs, *platform.system, link, devices, platform.workDir),
      production(link, commands, devices, messageWindow, *platform.dialogs, *platform.clock,
                 panelsOf(platform)),
      service(link, commands, *platform.clock),
      network(link, devices, connection, production, messageWindow, *platform.dialogs,
              panelsOf(platform), *platform.system, *platform.clock, platform.workDir),
      mqtt(network, production, service, devices, commands, link, *platform.clock,
           platform.workDir),
      debugger({logs, messageWindow, *platform.dialogs, panelsOf(platform), *platform.system,
                *platform.clock, measurementGate, platform.workDir}),
      measurement({link, debugger, measurementGate, logs, messageWindow, *platform.clock,
                   *platform.events, *platform.dialogs, panelsOf(platform), *platform.system,
                   *platform.out, platform.workDir}),
      calibrator({link, commands, devices, logs, messageWindow, *platform.dialogs,
                  panelsOf(platform), *platform.system, *platform.clock, debugger, production,
                  platform.workDir, platform.events}),
      analyzer({messageWindow, *platform.dialogs, panelsOf(platform), platform.workDir}) {
    // The link is built before the logs and the connection manager, so it reaches them through
    // callbacks that are set once the whole core exists.
    link.LogCalib = [this](const std::string &t) { logs.LogCalib(t); };
    // Esc, Close or Quit during a search: the probe that waits ends at once.
    link.searchCancelled = [this] { return connection.abortFlag(); };
    link.onPortLost = [this](const std::string &why) {
        // The message about the port says it all: the cyclic reading stops without a second
        // "No Response" box.
        production.setCyclic(false);
        connection.portLost(why);
    };
    // The pending mark is cleared before the quit is called again, so quitPending() stops
    // reporting a wait. scanRunning() must be false by the time this runs, or the quit would park
    // itself once more.
    connection.onScanEnd = [this] {
        if (quitUi_) {
            ShellUi &ui = *quitUi_;
            quitUi_ = nullptr;
            Quit(ui);
        } else if (quitPendingCore_) {
            quitPendingCore_ = false;
            quit();
        }
    };
    // The path is looked up at the moment of the call, so a map file chosen later in the session
    // is seen too.
    plugin.mapFilePath = [this] { return debugger.mpfilename_cb; };
    wireProductionPanels();
    wireNetworkCenter();
    wireMeasurement();
    wireCalibrator();
    wireAnalyzer();
}

void KamsaCore::wireProductionPanels() {
    hooks.productionTimeTasks = [this] { production.Production_Time_Tasks(); };
    hooks.servicePanelInit = [this] { service.Service_Panel_Init(); };
    // After a successful scan the production panel shows the selected device.
    connection.readProductionData = [this] {
        production.Read_ProductionData_And_Update_controls();
    };
    connection.readConfiguration = [this] { production.Read_Configuration_And_Update_controls(); };
    connection.onConnected = [this] { production.openproduction(); };
    connection.onDeviceChange = [this] { production.clearOperatingValues(); };
    production.Connect = [this] { connection.Connect(); };
    production.highestIdField = [this] { return connection.panel.maxIdField; };
    // Setting the field does not redraw it; the connect panel shows the new number through its own
    // onChange, which may be unset.
    production.showHighestId = [this](int id) {
        connection.panel.maxIdField = id;
        if (connection.onChange)
            connection.onChange();
    };
}

void KamsaCore::wireNetworkCenter() {
    hooks.createDataloggerControls = [this] { network.Create_Datalogger_Controls(); };
    // Both quit paths run this hook before link.closePort(), so the port is still open while the
    // logger closes and the publishing gets its limited time to finish.
    hooks.closeDataLogger = [this] {
        network.Datalogger_close();
        mqtt.finish(kMqttQuitFlushSeconds);
    };
    production.Network_Timer_Task = [this] { network.Network_Timer_Task(); };
    production.networkCyclicReadingRuns = [this] { return network.networkActive; };
    // The publishing took the network center by reference in its constructor; the way back is this
    // pointer, set now that both exist.
    network.mqtt = &mqtt;
    service.onCountersRead = [this] { mqtt.countersRead(); };
    mqtt.onLog = [this](const std::string &line) { logs.LMessagePopup(line); };
    mqtt.onProblem = [this](const std::string &title, const std::string &text) {
        logs.LMessagePopup(title + ": " + text);
        messageWindow.CMessagePopup(title, text, 3);
    };
    // The switch and its state are shown on the network center.
    mqtt.onChange = [this] {
        if (network.onChange)
            network.onChange();
    };
}

// The measurement is built after the debugger and holds a reference to it, so calls in the other
// direction go through these callbacks.
void KamsaCore::wireMeasurement() {
    debugger.Measurement_ON_OFF = [this] { measurement.Measurement_ON_OFF(); };
    debugger.onClose = [this] { measurement.debuggerClosed(); };
    debugger.applyPlotSettings = [this] { measurement.graph.Inline_Scope_Settings(); };
    debugger.onListBuilt = [this] { measurement.graph.rebuild(); };
    hooks.stopDebuggerTimers = [this] { measurement.stopTimers(); };
    hooks.endMeasurementBroadcast = [this] { measurement.Check_Quit_Debugger(); };
}

void KamsaCore::wireCalibrator() {
    production.VariantSelect = [this] { calibrator.VariantSelect(); };
    hooks.closeCalibrator = [this] { calibrator.Claibrator_Close(); };
    production.windCalibration = [this] { calibrator.windcalib(); };
    production.cosPhiCalibration = [this] { calibrator.cosphicalib(); };
    calibrator.onFrameTrace = [this](bool on) { measurement.traceOn = on; };
}

void KamsaCore::wireAnalyzer() {
    hooks.setAnalyzerGraphColours = [this] { analyzer.Init_Graph_Colors(); };
    measurement.analyzer.load = [this](const std::string &path) {
        analyzer.loadFile(path);
        analyzer.openda();
    };
    measurement.analyzer.refresh = [this](const std::string &path) {
        analyzer.refreshRecording(path);
    };
}

// The path operator "/" adds a separator where one is needed. An absolute `name` would replace the
// working directory instead of being appended to it, so pass plain file names.
std::string KamsaCore::workPath(const std::string &name) const {
    return (std::filesystem::path(platform.workDir) / name).string();
}

std::string KamsaCore::settingsPath() const {
    return workPath(kSettingsFile);
}

// Copies the file's values into the subsystems that own them while the program runs. It must come
// before the steps of startup() that use them, such as restoring the debugger session and
// connecting.
void KamsaCore::readSettings() {
    std::string note;
    NV_READ(settingsPath(), settings, codes.enaSecure, &note);
    if (!note.empty())
        *platform.out << note << std::endl;
    link.Txshow = settings.Txshow;
    link.comport = settings.comport;
    link.searchWaitTime = settings.contout;
    devices.netid_index = settings.netwrokid;
    devices.max_netid = settings.maxnetwrokid;
    connection.panel.stopAtFirst = settings.Stopsearch != 0;
    connection.panel.comField = link.comport;
    connection.panel.maxIdField = devices.max_netid;
    plugin.BZ_Filepath = settings.BZ_Filepath;
    network.applySettings(settings.B_datalogger, settings.dataloggermeasrate,
                          settings.dataloggerfilename_cb);
    // Flags and paths are just copied here; startup() brings the debugger's session back later
    // through restoreSession().
    debugger.B_mpfileloaded = settings.B_mpfileloaded;
    debugger.mpfilename_cb = settings.mpfilename_cb;
    debugger.B_degfileloaded = settings.B_degfileloaded;
    debugger.degfilename_cb = settings.degfilename_cb;
    // A flag without a path counts as no file: B_gafileloaded=1 with an empty gafile_cb gives
    // false.
    analyzer.fileChosen = settings.B_gafileloaded != 0 && !settings.gafile_cb.empty();
    analyzer.currentFile = settings.gafile_cb;
    // The display rate as its field takes it.
    measurement.DispRate =
        std::isfinite(settings.DispRate)
            ? std::clamp(settings.DispRate, dbg::kMinDisplayRate, dbg::kMaxDisplayRate)
            : 0.5;
    if (measurement.onChange)
        measurement.onChange(dbg::measure_change::Running);
    calibrator.autosave = settings.Autosave != 0;
    // The secure-check switch shows only with the access code of the codes file.
    calibrator.secureSwitchVisible = codes.enaSecure >= 0 && settings.Ena_Secure == codes.enaSecure;
}

// Refreshes the fields of `settings` from their owners, then writes the whole record. Ena_Secure
// is not refreshed, so the value read at start-up goes back into the file unchanged. A new setting
// needs a line here and one in readSettings(), besides its key in the table.
void KamsaCore::writeSettings() {
    settings.Txshow = link.Txshow;
    settings.comport = link.comport;
    settings.contout = link.searchWaitTime;
    // While the network center rotates, the device of its last successful update.
    settings.netwrokid = network.settingsDeviceIndex();
    // The search never goes past 246, and that is what the next start finds.
    settings.maxnetwrokid = std::clamp(devices.max_netid, 0, kMaxNetId);
    settings.Stopsearch = connection.panel.stopAtFirst ? 1 : 0;
    settings.BZ_Filepath = plugin.BZ_Filepath;
    settings.B_datalogger = network.ctl.loggerOn ? 1 : 0;
    settings.dataloggermeasrate = network.ctl.interval;
    settings.dataloggerfilename_cb = network.dataloggerfilename_cb;
    settings.B_mpfileloaded = debugger.B_mpfileloaded;
    settings.B_gafileloaded = analyzer.fileChosen ? 1 : 0;
    settings.gafile_cb = analyzer.currentFile;
    settings.mpfilename_cb = debugger.mpfilename_cb;
    settings.B_degfileloaded = debugger.B_degfileloaded;
    settings.degfilename_cb = debugger.degfilename_cb;
    settings.DispRate = measurement.DispRate;
    settings.Autosave = calibrator.autosave ? 1 : 0;
    // The six values are taken by position, so their order here must match the one
    // configurationSelectors() returns.
    const auto selectors = production.configurationSelectors();
    settings.type = selectors[0];
    settings.volt = selectors[1];
    settings.pnom = selectors[2];
    settings.pgen = selectors[3];
    settings.pred = selectors[4];
    settings.phase = selectors[5];
    // A failed write is reported and nothing more, so a shut-down still runs to its end.
    if (std::string why; NV_WRITE(settingsPath(), settings, &why) != 0)
        *platform.out << "The settings were not saved: " << why << std::endl;
}

// Loads the panels, applies the settings, shows the main window and then connects. A panel that
// fails to load ends the sequence at once, before the settings are read and the window is shown.
int KamsaCore::startup(ShellUi &ui) {
    for (const auto &p : kamsaPanelTable()) {
        if (ui.loadPanel(p.resource) != 0)
            return -1;
        // A stateTarget of 0 marks a panel without a saved state to recall.
        if (p.stateTarget != 0)
            recallPanelState(p.stateTarget);
        if (p.resource == panel::Debugger)
            startHeartbeat(); // the debugger panel's 250 ms timer runs once it is loaded
    }
    run(hooks.setAnalyzerGraphColours);
    readSettings();
    ui.putMenuCheckMark();
    for (const auto &p : kamsaPanelTable())
        if (!p.title.empty())
            ui.setPanelTitle(p.resource, p.title);
    // The same values readSettings() put into the connect panel; this time onChange follows, so
    // the panel displays them before the main window appears.
    connection.panel.comField = link.comport;
    connection.panel.maxIdField = devices.max_netid;
    if (connection.onChange)
        connection.onChange();
    startupComplete = 0;
    ui.hideStartupControl();
    // These two hooks run after the settings are applied and before the main window is shown.
    run(hooks.createDataloggerControls);
    run(hooks.servicePanelInit);
    ui.showMainWindow();
    startupComplete = 1;
    // The debugger comes back with the map and .deg files of the last session.
    debugger.restoreSession();
    // The outcome of the attempt is not looked at: start-up counts as successful even when no
    // device answers.
    connection.Connect();
    return 0;
}

// A resource other than these two is ignored, so a table entry with a new stateTarget also needs a
// branch here.
void KamsaCore::recallPanelState(int resource) {
    if (resource == panel::CalibOptions)
        calibrator.loadOptions();
    else if (resource == panel::MeasurementOptions)
        debugger.recallOptionsAtStartup();
}

// Returning does not mean the program has quit: during a scan this just records the request and
// asks the search to stop.
void KamsaCore::Quit(ShellUi &ui) {
    if (connection.scanRunning()) {
        // The search stops after its current probe; the scan then restores the port that
        // worked before, and the quit sequence runs from its end.
        quitUi_ = &ui;
        connection.abortSearch();
        return;
    }
    // The order matters. Timers stop first so that no tick works on a subsystem being closed, and
    // the closing hooks run while the port is still open. The settings are gathered after those
    // hooks, so values they change are saved as well, and the event loop ends last.
    run(hooks.stopDebuggerTimers);
    stopHeartbeat();
    run(hooks.closeCalibrator);
    run(hooks.closeDataLogger);
    run(hooks.endMeasurementBroadcast);
    link.closePort();
    writeSettings();
    ui.endEventLoop();
}

// Waits for a scan in the same way as Quit(ui), but leaves out the debugger timer, calibrator and
// broadcast hooks and ends no event loop. While quitPending() is true, the port is not yet closed
// and nothing has been saved.
void KamsaCore::quit() {
    if (connection.scanRunning()) {
        quitPendingCore_ = true;
        connection.abortSearch();
        return;
    }
    stopHeartbeat();
    run(hooks.closeDataLogger);
    link.closePort();
    writeSettings();
}

void KamsaCore::About_Kamsa() {
    messageWindow.CMessagePopup("About Kamsa", std::string("SW_VERSION: ") + kKamsaVersion, 1);
}

void KamsaCore::aboutkamsaRightClick() {
    const std::string path = workPath(kAboutFile);
    std::error_code ec;
    // The error_code form of exists() does not throw; if the check itself fails it yields false
    // and the write is tried. A non-empty result from the write counts as failure, and then no
    // editor is opened.
    if (!std::filesystem::exists(path, ec) && !plat::writeFileDurably(path, kAboutText).empty())
        return;
    platform.system->openInEditor(path);
}

// The duties run one after another within the tick, so one that takes long delays those behind it.
// Tasks meant to run before the production panel's would have to go above its hook.
void KamsaCore::heartbeat() {
    run(hooks.productionTimeTasks);
    link.Timer_Task_Release_COM();
    calibrator.Calib_Lable_List_Timer();
    run(hooks.heartbeatExtras);
    analyzer.Triggered_Timer_Task();
    calibrator.transferCountdowns();
    debugger.heartbeat();
    link.indicatorTick();
    measurement.heartbeat();
    mqtt.tick();
}

void KamsaCore::startHeartbeat() {
    // The timer is created once and reused, so a start after a stop does not add a second one. The
    // interval is in seconds: 0.25 is the 250 ms tick.
    if (!heartbeatTimer_)
        heartbeatTimer_ = platform.events->createTimer([this] { heartbeat(); });
    heartbeatTimer_->start(0.25);
}

void KamsaCore::stopHeartbeat() {
    // There is no timer until the first start, and a quit may come before that.
    if (heartbeatTimer_)
        heartbeatTimer_->stop();
}

} // namespace kamsa
