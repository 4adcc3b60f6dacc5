// The measurement's start and stop, its frames to the device, the COM timer and the
// heartbeat duties. The COM task is in measurement_stream.cpp, saving in measurement_save.cpp.
#include "measurement.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kamsa::dbg {

StatusDisplay statusDisplay(bool measuring, bool synchronised, bool recording, bool blinkShown) {
    if (!measuring)
        return {" ", kStatusGrey};
    const uint32_t colour = recording ? kStatusRed : kStatusGreen;
    if (!synchronised)
        return {"Syncing...", colour};
    if (!blinkShown)
        return {" ", kStatusGrey};
    return {recording ? "Recording..." : "Measurement\n   Running..", colour};
}

Measurement::Measurement(Services services)
    : graph(services.debugger, services.logs, services.panels), s_(std::move(services)) {
    // Stream frames go into the link's frame ring like every other frame on the port: a good
    // one as valid, one with a refused header (the rest of its read is dropped) as refused.
    decoder_.observer = [this](const FrameEvent &e) {
        FrameRecord r;
        r.protocol = FrameProtocol::Framed;
        r.direction = FrameDirection::Received;
        r.device = kDeviceAddress;
        r.function = kStreamCommand;
        r.outcome = e.outcome == FrameOutcome::Good ? 0 : kFrameRefused;
        r.at = s_.clock.seconds();
        r.bytes = e.bytes;
        r.length = e.length;
        s_.link.frames.record(r);
    };
}

Measurement::~Measurement() {
    if (comTimer_)
        comTimer_->stop();
    recorder_.close();
}

void Measurement::changed(unsigned what) {
    if (onChange)
        onChange(what);
}

std::string Measurement::resolve(const std::string &path) const {
    return s_.debugger.resolve(path);
}

std::string Measurement::tempRecordingPath() const {
    return recordingPath.empty() ? s_.debugger.workPath(kTempRecording) : recordingPath;
}

// ---------------------------------------------------------------------------------------
// Frames to the device

void Measurement::traceFrame(const DebuggerFrame &f) {
    if (!traceOn)
        return;
    if (traceCountdown_ == 0) {
        s_.trace << "\n\n@ " << s_.clock.timeStr();
        traceCountdown_ = 2;
    }
    s_.trace << "\n-->";
    char buf[8];
    for (uint8_t b : f) {
        std::snprintf(buf, sizeof buf, "%02x ", b);
        s_.trace << buf;
    }
    s_.trace << std::flush;
}

void Measurement::sendFrame(const DebuggerFrame &f) {
    // The port may have been released since the last tick: a frame never goes to a closed one.
    s_.link.Engage_COM();
    s_.link.port().write(f.data(), static_cast<int>(f.size()));
    FrameRecord r;
    r.protocol = FrameProtocol::Framed;
    r.direction = FrameDirection::Sent;
    r.device = kDeviceAddress;
    r.function = f[5]; // STX, destination, source, count, 0, command
    r.outcome = kFrameSentOnly;
    r.at = s_.clock.seconds();
    r.bytes = f.data();
    r.length = f.size();
    s_.link.frames.record(r);
    traceFrame(f);
    debuggerTx = kDebuggerIndicatorTicks;
    changed(measure_change::Indicators);
    s_.clock.delay(kFrameWait);
    if (s_.link.port().outputQueueLength() > 0)
        s_.clock.delay(kQueueWait);
}

void Measurement::Debugger_Brodcast_on_off(int on) {
    sendFrame(broadcastFrame(on != 0, opts_.raster));
    if (on)
        log("COM:Sent Broadcast on request..");
    s_.link.Engage_COM();
}

void Measurement::sendbroffcmd() {
    s_.gate.broadcastOffCounter = kBroadcastOffFrames;
    startComTimer();
}

// ---------------------------------------------------------------------------------------
// Start and stop

void Measurement::refuse(const std::string &title, const std::string &text, int priority) {
    refusal = title + ": " + text;
    s_.messages.CMessagePopup(title, text, static_cast<int8_t>(priority));
}

void Measurement::Measurement_ON_OFF() {
    if (traceOn)
        s_.trace << "\n-----------------------------------------\n" << std::flush;
    s_.logs.LMessagePopup("0");
    log("Measurement ON/OFF pressed by user...");
    refusal.clear();
    if (!s_.link.B_connected) {
        log("***Not connected****");
        return refuse("Error", "***Not Connected yet...", 1);
    }
    if (s_.debugger.list.empty())
        return refuse("No Variables", "No variable is transfered to debugger list!!", 3);
    // The off frames of a stop are still going out, or the cells are being loaded.
    if (s_.gate.broadcastOffCounter > 0 || s_.gate.loading)
        return;
    if (s_.gate.requested) {
        stopReason = StopReason::User;
        s_.gate.requested = false;
        log("Measurement off requested by user...");
        changed(measure_change::Running);
        return;
    }
    // A new recording would replace the one the save window still offers.
    if (saveWindow.visible)
        return refuse("Error",
                      "The last measurement has not been saved yet.\n\nSave it or close the save "
                      "window first.",
                      1);
    start();
}

bool Measurement::checkFrameBudget() {
    const auto &list = s_.debugger.list;
    if (list.empty()) {
        refuse("No Variables", "No variable is transfered to debugger list!!", 3);
        return false;
    }
    const size_t n = frameDataBytes(list);
    if (n == 0) {
        refuse("No Variables",
               "None of the variables in the debugger list has a size the device can send.\n\n"
               "Nothing to measure!",
               3);
        return false;
    }
    // A bit travels as its whole byte, so the frame may be longer than the selected bytes.
    const int limit = s_.debugger.byteLimit.forRaster(s_.debugger.options.raster);
    if (n > static_cast<size_t>(limit)) {
        const std::string text =
            "You have selected " + std::to_string(n) +
            " bytes of variables.\n\nAllowed limit for " +
            std::to_string(s_.debugger.options.raster) + "ms raster is " + std::to_string(limit) +
            " bytes.\n\nSolution:\nUntick few variables\nOR\nGo to <Edit> <Measure Option> "
            "<Measure Rate> and change!";
        log(text);
        refuse("Error", text, 3);
        return false;
    }
    std::string sizeless;
    for (const auto &e : list)
        if (cellWidth(e) == 0)
            sizeless += "\n" + e.name;
    if (!sizeless.empty()) {
        const std::string text = "These variables have no size the device can send:" + sizeless +
                                 "\n\nUntick them or correct their size in the map file.";
        log(text);
        refuse("Error", text, 3);
        return false;
    }
    return true;
}

// The raster the device is given and whether the selection's frames fit in it: both are told
// (log and status line) and the measurement goes on.
void Measurement::tellRaster() {
    rasterWarning_.clear();
    const int raster = deviceRaster(opts_.raster);
    if (raster != opts_.raster)
        log("Measure raster " + std::to_string(opts_.raster) + " ms is above what the device " +
            "takes: it measures at " + std::to_string(raster) + " ms");
    const size_t n = frameDataBytes(s_.debugger.list);
    if (rastersPerFrame(n, raster) > 1) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "A frame of %zu bytes takes %0.2f ms on the line, longer than the %d ms "
                      "raster: frames will be skipped (shortest raster for all frames: %d ms)",
                      n + kStreamOverhead, frameWireSeconds(n) * 1000.0, raster, shortestRaster(n));
        log(buf);
        rasterWarning_ = buf;
    }
}

void Measurement::start() {
    s_.link.Engage_COM();
    log("Config the previously used com port..");
    if (!s_.link.B_connected) {
        log("unable to open COM!");
        refusal = "unable to open COM!";
        return;
    }
    // The measurement uses the selection last saved by a transfer.
    s_.debugger.Debugger_Refresh();
    if (saveDegAtStart)
        s_.debugger.SAVE_deg_FILE();
    if (!checkFrameBudget())
        return;
    opts_ = s_.debugger.options;
    tellRaster();
    s_.gate.loading = true;
    loadingAborted_ = false;
    startDimmed = true;
    changed(measure_change::Running);
    log("-------Start of Measuremenr---------");
    log("Measurement requested...");
    log("Ask for Stop Broadcast as precaution..");
    Debugger_Brodcast_on_off(0);
    loadCells();
    s_.gate.loading = false;
    startDimmed = false;
    if (loadingAborted_) {
        changed(measure_change::Running);
        return;
    }
    // Whatever waits now is stale: emptied before the device starts, so that the stream's
    // first frame is the first byte that arrives.
    decoder_.reset(frameDataBytes(s_.debugger.list));
    held_.clear();
    s_.link.port().flushInput();
    log("Flush Inq..Ready for sync..");
    Debugger_Brodcast_on_off(1);
    // The stream is timed from its on frame: its frames wait for the first tick.
    startTime_ = s_.clock.seconds();
    s_.gate.requested = true;
    firstTick_ = true;
    stopReason = StopReason::None;
    changed(measure_change::Running);
    startComTimer();
}

void Measurement::loadCells() {
    const double gap = opts_.txGap / 1000.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "Tx gap=%0.02f sec between the packets", gap);
    log(buf);
    const auto &list = s_.debugger.list;
    const auto &companions = s_.debugger.watch.companions;
    uint8_t slot = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const DebuggerEntry &e = list[i];
        uint32_t address = e.address;
        const int companion = i < companions.size() ? companions[i] : 0;
        // The log shows the name as text: a physical variable's colour prefix stays in the list.
        log("COM:Loading variable " + fgGetLabelFromIndex(e.name) + " to target hardware......");
        for (int b = 0; b < cellWidth(e); ++b) {
            sendFrame(loadFrame(slot, address, companion));
            ++address;
            slot = static_cast<uint8_t>(slot + 2);
            s_.clock.delay(std::max(gap, kMinTxGap));
            if (s_.link.port().outputQueueLength() > 0)
                s_.clock.delay(kQueueWait);
        }
        s_.events.processEvents();
        s_.link.Engage_COM();
        if (!s_.link.B_connected) {
            log("unable to open COM!");
            loadingAborted_ = true;
        }
        if (loadingAborted_)
            return;
    }
}

void Measurement::startComTimer() {
    if (!comTimer_)
        comTimer_ = s_.events.createTimer([this] { timer(); });
    const double interval = timerInterval();
    if (!comTimer_->isActive() || comTimer_->interval() != interval)
        comTimer_->start(interval);
}

void Measurement::stopTimers() {
    if (comTimer_)
        comTimer_->stop();
}

double Measurement::timerInterval() const {
    const int off = s_.gate.broadcastOffCounter;
    if (off > 5)
        return kOffStreamSlow;
    if (off >= 3)
        return kOffStreamFast;
    return std::clamp(DispRate, kMinDisplayRate, kMaxDisplayRate);
}

void Measurement::timer() {
    startComTimer(); // takes the interval the current state asks for
    COM_timer_task();
    // Nothing left to do: the timer rests until the next start.
    if (idle() && activityLamp == 0 && comTimer_)
        comTimer_->stop();
}

void Measurement::stop(StopReason why) {
    stopReason = why;
    s_.gate.requested = false;
    changed(measure_change::Running);
}

void Measurement::clearLive() {
    bool any = false;
    for (auto &e : s_.debugger.list) {
        any = any || e.live;
        e.live = false;
    }
    if (any && s_.debugger.onChange)
        s_.debugger.onChange(change::Values);
}

void Measurement::debuggerClosed() {
    if (s_.gate.requested)
        Check_Quit_Debugger();
    graph.closegraph();
    if (saveWindow.visible)
        savemeasclose();
}

void Measurement::Check_Quit_Debugger() {
    if (s_.gate.loading)
        loadingAborted_ = true; // the start sequence stops after the entry it is loading
    if (s_.gate.requested) {
        // The recording is saved before anything else: the next start would delete it.
        if (recording_) {
            closeRecording();
            if (recorder_.dataLines() > 0) {
                const std::string name =
                    opts_.saveMode == 1 ? std::string(kAutoSaveName)
                                        : proposeMeasureName(saveWindow.name, s_.clock.localTime());
                const std::string path = resolve(name + measureFileExtension(opts_.fileType));
                std::string error;
                if (saveRecording(path, saveWindow.comment, error) == 0)
                    log("Measurement saved as " + path);
                else
                    log("Measurement could not be saved: " + error + "; it stays in " +
                        tempRecordingPath());
            }
        }
        s_.messages.CMessagePopup("Broadcast off",
                                  "Sending Broadcast off command as the application closed !", 1);
        s_.clock.delay(1.0);
        s_.gate.broadcastOffCounter = 0;
        for (int i = 0; i < kBroadcastOffFrames; ++i) {
            s_.clock.delay(0.01);
            Debugger_Brodcast_on_off(0);
        }
        stopReason = StopReason::Closed;
        s_.gate.requested = false;
        prevRequested_ = false;
        firstTick_ = false;
        clearLive();
    } else if (s_.gate.broadcastOffCounter > 0) {
        // A stop whose off frames are still going out: send the rest now, the timer ends.
        while (s_.gate.broadcastOffCounter > 0) {
            --s_.gate.broadcastOffCounter;
            s_.clock.delay(0.01);
            Debugger_Brodcast_on_off(0);
        }
    }
    stopTimers();
    changed(measure_change::Running | measure_change::Status);
}

// ---------------------------------------------------------------------------------------
// Heartbeat

void Measurement::heartbeat() {
    if (traceCountdown_ > 0)
        --traceCountdown_;
    if (!s_.gate.requested) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d ms", s_.debugger.options.raster);
        if (rasterText != buf) {
            rasterText = buf;
            changed(measure_change::Raster);
        }
    }
    const bool txWas = debuggerTx > 0, rxWas = debuggerRx > 0;
    if (debuggerTx > 0)
        --debuggerTx;
    if (debuggerRx > 0)
        --debuggerRx;
    if (txWas != (debuggerTx > 0) || rxWas != (debuggerRx > 0))
        changed(measure_change::Indicators);
    blink_ = (blink_ + 1) % 4; // 500 ms shown, 500 ms blank
    const StatusDisplay now =
        statusDisplay(s_.gate.requested, decoder_.synchronised(), recording_, blink_ < 2);
    if (!(now == status)) {
        status = now;
        changed(measure_change::Status);
    }
}

} // namespace kamsa::dbg
