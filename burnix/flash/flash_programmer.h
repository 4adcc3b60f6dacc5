// The flash programmer: the HEX file choice, the Flash command with the page sequences of
// the control board and the display board, the panel tick and the remaining-time estimate.
// Everything the flash panel shows lives in FlashPanel; the panel only renders it.
#pragma once

#include "boot_link.h"
#include "common/build_codes.h"
#include "common/messages.h"
#include "hex_reader.h"
#include "pc_time.h"
#include "platform/platform.h"

#include <functional>
#include <memory>
#include <string>

namespace bz {

inline constexpr const char *kBurnixVersion = "1.30";
inline constexpr const char *kPluginPrefix = "Plug-in:";
inline constexpr const char *kPluginName = "QPX_Burnix";
inline constexpr const char *kSuccessLine = "(527) Flashprogrammierung erfolgreich beendet";
inline constexpr const char *kPortHint =
    "Please verify the COM port connection and also Geräteadresse";

// Where the flash programmer was opened from and for what; at most one is set.
struct TargetFlags {
    bool mero = false;
    bool controlBoard = false;
    bool displayBoard = false;
    bool kuro = false;
    bool zilo = false;
};

enum class FlashTarget { None, ControlBoard, DisplayBoard };

// Ranges of the flash panel's port and address fields; values from the hand-over file are
// taken within them, so that the panel and the run use the same value.
inline constexpr int kFlashPortMin = 0;
inline constexpr int kFlashPortMax = 254;
inline constexpr int kDeviceAddrMin = 0;
inline constexpr int kDeviceAddrMax = 255;

// What the status line says about the last run.
enum class RunOutcome { None, Running, Passed, Failed };

// Title of the flash panel (and its first log line after the two version lines).
std::string flashPanelTitle(const TargetFlags &flags);

// What the flash panel shows.
struct FlashPanel {
    std::string title;
    cmn::LogList log;
    int selectedLogIndex = 0;
    int selectionSerial = 0; // grows with every request to select a log entry
    void selectLogEntry(int index) {
        selectedLogIndex = index;
        ++selectionSerial;
    }
    int progress = 0;
    int progressMax = 255;
    bool addressVisible = false;
    std::string addressText;
    std::string finishText = "-------";
    // While a run is busy: the remaining-time estimate. Afterwards: the outcome of the run
    // ("(527) ..." or the failure with its page), shown green or red.
    std::string statusText;
    RunOutcome outcome = RunOutcome::None;
    bool flashDimmed = false;
    bool loadDimmed = false; // "Hex-Datei laden" while a run holds the image
    bool portDimmed = false;
    int port = 1;       // port control
    int deviceAddr = 1; // address control
    bool deviceAddrDimmed = false;
    std::string portList; // "COM: 1, 5,"
    bool rxLamp = false;
    bool txLamp = false;
    bool updateMarkerVisible = false; // shown when a console opened the programmer

    std::function<void()> onChange;
    void changed() {
        if (onChange)
            onChange();
    }
};

// Values of "BZnv.log" and "BZplugin.log"; a file that is missing leaves its flag clear.
struct NvDatas {
    bool nvFound = false;
    std::string hexfilepath;
    bool pluginFound = false;
    int bzcomport = 0;
    int deviceaddr = 0;
};

class FlashProgrammer {
public:
    FlashProgrammer(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes);
    ~FlashProgrammer();
    FlashProgrammer(const FlashProgrammer &) = delete;
    FlashProgrammer &operator=(const FlashProgrammer &) = delete;

    // --- state ---
    FlashImage image{};
    bool imageLoaded = false;
    uint32_t byteTotal = 0;
    std::string hexfilepath; // last HEX file chosen
    bool busy = false;       // a page sequence runs
    bool flashing = false;   // the Flash command works with the port
    int pageNumber = 0;
    unsigned imageIndex = 0;
    unsigned bytesDone = 0;
    TargetFlags targets;
    int consolePort = 0; // port of the legacy consoles
    int displayPort = 0; // port of the display console
    PcTime startTime;    // clock sample taken when the program started
    BootLink link;
    FlashPanel panel;
    // 0 when the last Flash command ended with success, 1 when it failed, -1 before any.
    int lastRunResult = -1;
    // Why the last run failed: the message, and the page and its address when a page failed
    // (-1 otherwise).
    struct Failure {
        std::string text;
        int page = -1;
        unsigned address = 0;
        bool stopped = false; // the run was stopped on request before its end
    };
    Failure lastFailure;
    // True from the moment Flash is pressed until the run ends: no file may be loaded then.
    bool runActive() const { return running_; }

    // Text of a failed run for people: the message with its page and address.
    static std::string failureText(const Failure &f);

    // Every log line as it is added (oldest first), for tools that print the log.
    std::function<void(const std::string &)> onLog;
    // After each page that went through: its number and the address after it.
    std::function<void(int page, unsigned nextAddress)> onPageSent;
    // Asked before the restart, between pages and while the link waits (a program that is
    // being stopped): true ends the run at once, failed with Failure::stopped set and no
    // log line of its own; the port is closed as after any run. Unset: never.
    std::function<bool()> stopRequested;
    // Reads the HEX file when Flash is pressed. Unset: readHexFile on hexfilepath. A flashing
    // station sets it so that every board and every attempt takes the image it read once.
    std::function<HexReadResult(const std::string &path, FlashImage &image, const LogSink &log)>
        readHex;

    FlashTarget target() const;

    // --- the panel tick (100 ms) ---
    void setTickEnabled(bool on);
    bool tickEnabled() const { return tickOn_; }
    void Time1();
    int BZ_ESTIMATION_TMR_1s();

    // --- file ---
    int HEX_FILE_READ();
    int loadHex();

    // --- Flash command and page sequences ---
    int Flash();
    int BURNIX_AVR_644_QPX();
    int BURNIX_AVR_DISP();

    // --- panel set-up, port control, settings ---
    void BZFUNCTIONS_INI();
    void COM_List();
    void bzcomchange(int port);
    NvDatas GET_NV_DATAS();
    void PUT_NV_DATAS();

    // Adds a line on top of the log list.
    void log(const std::string &line);

private:
    struct PageFormat {
        unsigned pageSize;
        uint8_t command;
        uint8_t byte2;
        bool portHint;
    };
    int pageSequence(const PageFormat &f);
    int runOnPort(FlashTarget t);
    void fail(const std::string &text, int page = -1, unsigned address = 0);
    bool stopping() const { return stopRequested && stopRequested(); }
    int failStopped(int page = -1, unsigned address = 0);
    std::string file(const char *name) const;

    plat::Platform p_;
    cmn::BuildCodes codes_;
    std::unique_ptr<plat::Timer> tick_;
    bool tickOn_ = false;
    int tickCount_ = 0;
    bool running_ = false;
    std::string hexError_; // the reader's error line of the last read
    int estimationSeconds_ = 0;
    long long remainingSeconds_ = 0;
};

} // namespace bz
