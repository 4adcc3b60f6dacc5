// The measurement: loads the debugger list's cells into the device, switches its broadcast
// on, collects the stream on the COM timer, decodes each frame into the debugger list, the
// watch window, the real-time graph and the temporary recording, stops on the user's request,
// a size or time limit or missing data, switches the broadcast off again and offers the
// recording for saving as a measurement file.
//
// Run states: idle -> loading (the start sequence loads the cells; events run between the
// entries) -> requested, unsynchronised <-> synchronised -> stop edge -> off stream (ten off
// frames, one per COM tick) -> idle. The MeasurementGate tells the debugger while a
// measurement holds its tables.
#pragma once

#include "common/messages.h"
#include "kamsa/bus/link.h"
#include "kamsa/debugger/debugger.h"
#include "kamsa/debugger/measurement_gate.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/system.h"
#include "real_time_graph.h"
#include "recorder.h"
#include "stream_protocol.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kamsa::dbg {

inline constexpr int kBroadcastOffFrames = 10;
// No data: more than this many ticks, and at least kNoDataSeconds and kNoDataRasters rasters.
inline constexpr int kNoDataTicks = 10;
inline constexpr double kNoDataSeconds = 1.0;
inline constexpr int kNoDataRasters = 3;
inline constexpr double kMinDisplayRate = 0.01;
inline constexpr double kMaxDisplayRate = 1.0;
inline constexpr double kOffStreamSlow = 0.05;  // COM tick while more than 5 off frames remain
inline constexpr double kOffStreamFast = 0.005; // ... while 3 to 5 remain
inline constexpr double kMinTxGap = 0.01;       // least pause after a load frame
inline constexpr double kFrameWait = 0.02;      // pause after every debugger frame
inline constexpr double kQueueWait = 0.1;       // further pause while bytes still wait to go out
inline constexpr int kDebuggerIndicatorTicks = 2;
inline constexpr int kActivityLampTicks = 5;
inline constexpr size_t kMaxPlotValues = 10000;

// Colours of the status display.
inline constexpr uint32_t kStatusGrey = 0xA0A0A0;
inline constexpr uint32_t kStatusRed = 0xFF0000;
inline constexpr uint32_t kStatusGreen = 0x00FF00;

// What changed, for the windows to redraw only that.
namespace measure_change {
inline constexpr unsigned Status = 1u << 0;     // status display (blink included)
inline constexpr unsigned Figures = 1u << 1;    // counters, file size, rate
inline constexpr unsigned Running = 1u << 2;    // start button dimmed, measuring or not
inline constexpr unsigned SaveWindow = 1u << 3; // the save window's fields or visibility
inline constexpr unsigned Indicators = 1u << 4; // the debugger's Tx/Rx and activity lamps
inline constexpr unsigned Raster = 1u << 5;     // the raster shown beside the debugger
} // namespace measure_change

// The figures shown while (and after) a measurement runs.
struct MeasurementFigures {
    int64_t fileSizeKb = 0;
    int64_t frameErrors = 0;
    int64_t goodFrames = 0;
    int64_t decodedBytes = 0;
    int ticksWithoutData = 0;
    // Rasters the time column stepped over: frames the device did not send (the line was
    // still busy) or that were lost on the way.
    int64_t lostFrames = 0;
    double elapsed = 0;
    int64_t measuredRate = 0; // ms per good frame (rounded), 0 before the first
};

struct StatusDisplay {
    std::string text = " ";
    uint32_t colour = kStatusGrey;
    bool operator==(const StatusDisplay &) const = default;
};
// The status display: grey space when not measuring; "Syncing..." steadily while not
// synchronised; "Recording..." or "Measurement\n   Running.." when synchronised, shown only
// in the blink's shown half. Red while recording, green otherwise.
StatusDisplay statusDisplay(bool measuring, bool synchronised, bool recording, bool blinkShown);

// The start/stop button of the measure bar and the watch window: "Stop" while a measurement
// is requested, "Start" otherwise; dimmed while a press would be ignored (the cells load, the
// off frames of a stop go out).
struct StartStopButton {
    std::string label = "Start";
    bool enabled = true;
    bool operator==(const StartStopButton &) const = default;
};

// Why the last measurement stopped.
enum class StopReason { None, User, NoData, FileSize, Time, Closed };

struct SaveWindowState {
    bool visible = false;
    std::string name;    // the name box (without extension)
    std::string comment; // the comment box
};

// Where the data analyzer takes part. Unset hooks are skipped.
struct AnalyzerHooks {
    // Makes `path` the analyzer's current file and loads it.
    std::function<void(const std::string &path)> load;
    // Reloads the analyzer's current file `path` (a growing recording) keeping its ticks.
    std::function<void(const std::string &path)> refresh;
};

class Measurement {
public:
    struct Services {
        BusLink &link;
        Debugger &debugger;
        MeasurementGate &gate;
        cmn::LogOutlets &logs;
        cmn::MessageWindow &messages;
        plat::Clock &clock;
        plat::EventLoop &events;
        plat::Dialogs &dialogs;
        plat::PanelDisplay &panels;
        plat::System &system;
        std::ostream &trace;
        std::string workDir;
    };
    explicit Measurement(Services services);
    ~Measurement();
    Measurement(const Measurement &) = delete;
    Measurement &operator=(const Measurement &) = delete;

    RealTimeGraph graph;

    // --- panel state ---------------------------------------------------------------------
    double DispRate = 0.5;    // the display rate field (s), the COM tick while measuring
    bool traceOn = false;     // the debugger's traffic trace switch
    bool startDimmed = false; // the start button, while the cells load
    MeasurementFigures figures;
    StatusDisplay status;
    std::string rasterText;             // the raster shown beside the debugger
    double fileSizeGaugeMax = 0;        // kbytes
    int64_t fileSizeGauge = 0;          // kbytes
    int debuggerTx = 0, debuggerRx = 0; // 250 ms ticks left
    int activityLamp = 0;               // COM ticks left
    SaveWindowState saveWindow;
    std::string lastSavedPath;
    std::string lastComment;
    bool savedSinceStart = false;
    StopReason stopReason = StopReason::None;
    // The message of the last refused start ("title: text"), for callers without a window.
    std::string refusal;

    AnalyzerHooks analyzer;
    std::function<void(unsigned what)> onChange;

    // --- commands ------------------------------------------------------------------------
    // Start, or stop a running measurement.
    void Measurement_ON_OFF();
    // Sends the broadcast on (1) or off (0) frame with the measure raster.
    void Debugger_Brodcast_on_off(int on);
    // Arms the off stream: ten off frames, one per COM tick.
    void sendbroffcmd();
    // The debugger closes or the program quits: a running measurement ends at once (its
    // recording saved first), the device is told ten times to stop.
    void Check_Quit_Debugger();
    // The debugger window closes: Check_Quit_Debugger while a measurement runs, then the graph
    // and the save window close (a recording the save window offered stays in the temporary
    // file, as its Close button leaves it).
    void debuggerClosed();
    // The COM timer's callback: sets the timer's interval and runs the COM task.
    void timer();
    void COM_timer_task();
    // The measurement's share of the 250 ms tick: trace header countdown, raster shown while
    // idle, the debugger's indicators, the status display and its blink.
    void heartbeat();
    // Stops the COM timer (quit).
    void stopTimers();

    // --- saving --------------------------------------------------------------------------
    // At the stop edge: saves at once in save mode 1, else opens the save window.
    void Open_Measuresave_window();
    // Saves the recording under the save window's name with the file type's extension.
    // 0 saved, 1 not saved (save mode 0, or the user kept an existing file), -1 failed.
    int Create_measure_file();
    void savemeasok();
    void savemeasclose();
    void savemeasoldcomment();
    void viewmeasuredatafile();
    void openGraph();
    // Writes the last recording with its description block as `path`, replacing a file of
    // that name. 0, or -1 with the reason in `error`.
    int saveRecording(const std::string &path, const std::string &comment, std::string &error);

    // --- state ---------------------------------------------------------------------------
    bool requested() const { return s_.gate.requested; }
    StartStopButton startStopButton() const {
        return {requested() ? "Stop" : "Start", !startDimmed && (requested() || idle())};
    }
    bool synchronised() const { return decoder_.synchronised(); }
    bool recording() const { return recording_; }
    // Neither loading, measuring nor sending off frames.
    bool idle() const { return !s_.gate.busy() && !firstTick_ && !prevRequested_; }
    double timerInterval() const;
    int64_t recordedLines() const { return recorder_.dataLines(); }
    // Why the last recording did not start or stopped ("path: reason"); empty when it ran.
    const std::string &recordingError() const { return recorder_.error; }
    // Where the recording goes: `recordingPath` when set (a command line records beside its
    // output file), else the temporary recording of the working folder.
    std::string tempRecordingPath() const;
    std::string recordingPath;
    // The start saves the selection as the .deg file (the debugger's way); a caller for whom
    // the .deg file is an input turns that off.
    bool saveDegAtStart = true;
    // The stream decoder (a frame inspector may set its observer).
    StreamDecoder &decoder() { return decoder_; }
    const MeasureOptions &runOptions() const { return opts_; }

private:
    void changed(unsigned what);
    void log(const std::string &text) { s_.logs.LMessagePopup(text); }
    void sendFrame(const DebuggerFrame &f);
    void traceFrame(const DebuggerFrame &f);
    void refuse(const std::string &title, const std::string &text, int priority);
    bool checkFrameBudget();
    void tellRaster();
    void start();
    void loadCells();
    void startComTimer();
    void firstTick();
    void requestedTick();
    void onGoodFrame(const uint8_t *cells, bool first);
    double frameTime();
    void endOfTick();
    void stopEdge();
    void limits();
    void showFigures();
    void stop(StopReason why);
    void clearLive();
    void closeRecording();
    std::string resolve(const std::string &path) const;
    MeasureDescription description(const std::string &path, const std::string &comment) const;

    Services s_;
    MeasureOptions opts_;
    std::unique_ptr<plat::Timer> comTimer_;
    StreamDecoder decoder_;
    TempRecording recorder_;
    bool recording_ = false;
    bool firstTick_ = false;
    bool prevRequested_ = false;
    bool loadingAborted_ = false;
    bool fileWarned_ = false;
    // The time column: the raster the device was given, the rasters at least between two
    // frames, the raster index of the last recorded frame, and the arrival clock's estimate of
    // when the frame at index 0 arrived (never earlier than it did).
    int raster_ = 0;
    int stepRasters_ = 1;
    int64_t gridIndex_ = -1;
    double anchor_ = 0;
    // This tick's read: when it was made and the bytes waiting after the read's end; the
    // previous tick's time and the bytes then waiting (frames beyond them arrived after it).
    double tickAt_ = 0;
    size_t waitingAfterRead_ = 0;
    double prevTickAt_ = 0;
    size_t prevWaiting_ = 0;
    double startTime_ = 0;
    double lastDataAt_ = 0;
    double lastRefresh_ = 0;
    int traceCountdown_ = 0;
    int blink_ = 0;
    std::vector<uint8_t> held_; // read from the port, not yet taken by the decoder
    std::vector<int> widths_;
    std::vector<double> frameTimes_;
    std::vector<double> plotValues_;
    std::string line_;
    std::string rasterWarning_; // shown on the status line while the measurement runs
};

} // namespace kamsa::dbg
