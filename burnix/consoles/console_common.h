// What the legacy consoles share around their commands: the pages of the main panel, the
// header and production records the windows render, the device data and clock fields, the
// help topics, the trace output and the guard that lets one operation run at a time.
#pragma once

#include "burnix/flash/console_handover.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace bz {
struct PcTime;
}

namespace bz::con {

// The pages of a console's main panel (KURO: configuration, diagnostics, measurement,
// production; the ZILO console adds its display test).
enum class Page : int {
    Protection = 0,
    Diagnostics = 1,
    Measurement = 2,
    Production = 3,
    DisplayTest = 4
};

inline constexpr double kFastTimerInterval = 0.05;
inline constexpr double kClockTimerInterval = 1.0;
inline constexpr int kMissingFrameLimit = 20;
inline constexpr int kClockPauseTicks = 10;
inline constexpr int kFastRecoveryEvery = 15; // sent once the tick counter has passed this

// The main panel around the pages.
struct ConsoleView {
    std::string title;           // "MERO Konsole"
    std::string connectionTitle; // of the connection panel
    bool connectionPanelVisible = false;
    bool mainVisible = false;
    bool searching = false;
    int portField = 1;
    int progress = 0; // port search, then the save indicator (percent)
    std::string dateText, timeText;
    bool txLamp = false, rxLamp = false;
    bool traceOption = false; // "Ena_Show"
    bool fastRecoveryOption = false;
    Page page = Page::Production;
    bool busy = false; // an operation runs: the buttons are dimmed
    bool helpVisible = false;
    std::string helpTag;   // the topic's tag in the help file
    std::string helpTitle; // "Hilfe: Messwerte"
    std::vector<std::string> helpLines;
    // What the last set command came to (its answer is not needed for anything else).
    std::string status;
};

struct ProductionPage {
    // device data (editable for the write, except firmware and value B)
    int firmware = 0;
    int serial = 9999;
    int day = 1, month = 1, year = 2000;
    int valueA = 0;
    int valueB = 0;
    bool deviceDataRead = false; // the fields hold what the device answered last
    // clock fields, kept at the PC's time by the clock timer unless paused
    int clockHour = 0, clockMinute = 0, clockDay = 1, clockMonth = 1, clockYear = 2000;
    bool summerTime = true;
    bool liveMarker = false;
    bool liveMarkerVisible = true;
    int clockPause = 0;
    int nightOff = 0, nightOn = 0; // night-shutdown times
    bool calibrationEnabled = false;
};

// The device data (answer to the identification, MERO, ZILO and KURO alike).
inline constexpr size_t kDeviceDataLength = 18;
struct DeviceData {
    int firmware = 0; // 0..99
    int serial = 0;
    int day = 0, month = 0, year = 0;
    int valueA = 0; // 16-bit, writable
    int valueB = 0; // 8-bit, read only
};
std::optional<DeviceData> decodeDeviceData(const uint8_t *f, size_t length);

// The live measurement view of a broadcast.
struct LiveView {
    bool live = false; // values come from the running broadcast
    bool lost = false; // the broadcast stopped sending
    int missingFrames = 0;
    long framesShown = 0; // frames taken since the console started
};

// The clock fields for the PC time `t`: with the summer-time option the device clock runs an
// hour behind, taken from the whole date and time (00:30 on the 15th is 23:30 on the 14th).
struct ClockFields {
    int hour = 0, minute = 0, day = 1, month = 1, year = 2000;
    bool operator==(const ClockFields &) const = default;
};
ClockFields consoleClock(const PcTime &t, bool summerTime);
// The device data of an answer on the production page.
void showDeviceData(ProductionPage &p, const DeviceData &d);
// The editable device data as their fields take them.
void setDeviceFields(ProductionPage &p, int serial, int day, int month, int year, int valueA);
// The clock fields as the user set them; their refresh pauses.
void setClockFieldValues(ProductionPage &p, int hour, int minute, int day, int month, int year);
// Fills the production page's clock fields and toggles its live marker, unless a commit in a
// clock field paused the refresh (then the pause counts down and the marker hides).
void refreshClockFields(ProductionPage &p, const PcTime &now);

// The live view's broadcast button and the state beside it.
struct BroadcastTexts {
    const char *button; // "Messwerte ein", "Messwerte aus"
    const char *state;  // "aus", "wartet auf Messwerte", "läuft", "keine Messwerte mehr – aus"
};
BroadcastTexts broadcastTexts(bool broadcastOn, const LiveView &live);

// Help topics in "helpfile.txt": one per page, not every console has every topic.
enum class HelpTopic {
    Adjustable,    // "Verstellen": the adjustable protection parameters (MERO)
    Measurement,   // "Messwerte"
    Display,       // "LCD": the display of the inverter (MERO, ZILO)
    Diagnostics,   // "Diagnose"
    Production,    // "Produktion"
    Configuration, // "Konfig"
};
// "Messwerte"
const char *helpTopicName(HelpTopic topic);
// The topic's tag ("<Tag_Mero_Messwerte>", "<Tag_ZILO_LCD>", "<Tag_KURO_Konfig>"); empty when
// the console has no such topic.
std::string helpTag(ConsoleKind kind, HelpTopic topic);
inline constexpr const char *kHelpFile = "helpfile.txt";
inline constexpr size_t kHelpLineMax = 1000;
// The lines of the topic `tag` (after the first line holding it, up to the next line
// holding it); empty when the file or the tag is missing.
std::vector<std::string> Inline_HelpFile_String_Between_Search(const std::string &path,
                                                               const std::string &tag);

// A button's operation: refused while another one (or an exchange) runs. `Console` has
// tryBegin() and end().
template <class Console> class OperationGuard {
public:
    explicit OperationGuard(Console &c) : c_(c), ok_(c.tryBegin()) {}
    ~OperationGuard() {
        if (ok_)
            c_.end();
    }
    OperationGuard(const OperationGuard &) = delete;
    OperationGuard &operator=(const OperationGuard &) = delete;
    explicit operator bool() const { return ok_; }

private:
    Console &c_;
    bool ok_;
};

// The console's standard output: everything goes on to the program's standard output and is
// also kept, line by line (the newest `maxLines`), for the console's trace window. A carriage
// return starts the current line again, as on a terminal.
class TraceOutput : public std::ostream {
public:
    // A line that runs on longer than this (frames printed without line ends) is kept in
    // pieces of this length; what goes on to `forward` is unchanged.
    static constexpr size_t kMaxLineLength = 1024;

    explicit TraceOutput(std::ostream *forward, size_t maxLines = 5000);
    // Lines completed since the start (also those no longer kept).
    size_t lineCount() const { return buf_.first + buf_.lines.size(); }
    // Number of the oldest line still kept.
    size_t firstKept() const { return buf_.first; }
    // Completed line `number` (firstKept() <= number < lineCount()).
    const std::string &line(size_t number) const { return buf_.lines[number - buf_.first]; }
    // The line being written (not ended yet).
    const std::string &currentLine() const { return buf_.current; }
    // Everything kept, lines joined with "\n", the current line last.
    std::string text() const;

private:
    struct Buffer : std::streambuf {
        std::ostream *forward = nullptr;
        size_t maxLines = 0;
        std::deque<std::string> lines;
        size_t first = 0;
        std::string current;
        bool carriageReturn = false;
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char *s, std::streamsize n) override;
        int sync() override;
        void put(char c);
    };
    Buffer buf_;
};

// " 02 c0 f0 ..." for a run of bytes.
std::string hexBytes(const uint8_t *data, size_t length);

} // namespace bz::con
