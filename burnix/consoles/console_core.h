// What every legacy console does around its own commands: the link with its trace, the main
// panel's header, one command at a time, the start with its connection panel, the end, the
// hand-over of the port to the flash programmer, the help topics and the status line of set
// commands. InverterConsole adds what the consoles of the inverter families (MERO, ZILO, KURO)
// share: the production page, the 50 ms and clock timers and the live measurement view.
#pragma once

#include "burnix/flash/console_handover.h"
#include "common/messages.h"
#include "console_common.h"
#include "console_link.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

class ConsoleCore {
public:
    ConsoleCore(plat::Platform platform, plat::SerialPort &port, ConsoleKind kind,
                cmn::BurnixMessageWindow &messages);
    virtual ~ConsoleCore();
    ConsoleCore(const ConsoleCore &) = delete;
    ConsoleCore &operator=(const ConsoleCore &) = delete;

    TraceOutput trace; // declared before the link, which prints to it
    ConsoleLink link;
    ConsoleView view;

    // --- hooks --------------------------------------------------------------------------
    std::function<void()> onChange;
    std::function<void()> onQuit;
    // The console's port goes to the flash programmer.
    std::function<void(ConsoleKind kind, int port)> handOver;
    std::function<bool()> flashing;

    ConsoleKind kind() const { return kind_; }
    bool running() const { return running_; }
    void cancelSearch() { link.abortSearch = true; }
    void setTraceOption(bool on);
    void setFastRecoveryOption(bool on);
    bool offersHelp(HelpTopic topic) const { return !helpTag(kind_, topic).empty(); }
    void showHelp(HelpTopic topic);
    void HelpPopupClose();
    virtual void PopupClose();
    // The update button: the port goes to the flash programmer.
    void updateFirmware();
    // The console's own end (its quit button, its window closed); after a running command.
    virtual void quit() = 0;

protected:
    // What a button's command does first with a running broadcast.
    enum class Line {
        AsIs,  // leaves it (the command switches the broadcast itself, or needs no line)
        Quiet, // switches it off (reading and writing data, clock, errors)
    };
    // A button's command: refused (false, nothing done) while another one or an exchange runs;
    // with Line::Quiet a running broadcast is switched off first. The console is busy
    // meanwhile, and a quit asked for meanwhile follows when it ends.
    bool runCommand(Line line, const std::function<void()> &command);
    // One exchange of `command`: its answer when one came whole with `minLength` bytes;
    // without one the message window says so under the title `what`.
    std::optional<FrameView> exchange(const std::string &what, uint8_t command,
                                      const std::vector<uint8_t> &parameters = {},
                                      size_t minLength = kMinFrame);
    // A set command whose answer serves nothing else: the status line says whether the
    // device confirmed it (without a port the message window has said so). `frameLength` 0
    // is the family's request length.
    void sendSet(const std::string &what, uint8_t command, const std::vector<uint8_t> &parameters,
                 size_t frameLength = 0);
    // The whole button of such a set command: runCommand(Line::Quiet) around sendSet().
    void setCommand(const std::string &what, uint8_t command,
                    const std::vector<uint8_t> &parameters);
    // Called before each request of a command (the KURO console clears its request buffer).
    virtual void clearRequest() {}

    using Busy = OperationGuard<ConsoleCore>;
    friend class OperationGuard<ConsoleCore>;
    bool tryBegin();
    void end(); // also ends the start-up; a quit asked for meanwhile follows
    void changed();
    void message(const std::string &title, const std::string &text);
    // "Keine gültige Antwort vom Gerät auf Befehl 0x13. ..." in the message window.
    void failed(const std::string &what, uint8_t command);
    // The status line: whether the device confirmed `command` in the last exchange.
    void reportAnswer(const std::string &what, uint8_t command);

    // The start: the connection panel, `connect` between the waits, then the console. The
    // console is running and busy afterwards; end() finishes the start-up.
    void beginStart(double beforeConnect, double afterConnect, double beforeHide,
                    const std::function<void()> &connect);
    // The connect button: search again, then `afterConnect` when found.
    void reconnect(const std::function<void()> &afterConnect);
    // False while an operation runs: the quit then follows when it ends.
    bool mayQuitNow();
    // Timers stopped, port closed, windows hidden, the program told to end.
    void closeDown();
    // Line quiet, timers stopped, port closed and handed over with the console's kind.
    void handOverPort();
    // Commands that need a quiet line switch a running broadcast off first.
    void quietLine();

    virtual void stopTimers() = 0;
    virtual void hideWindows() {}
    virtual void endLiveView(bool lost) {}

    plat::Platform p_;
    cmn::BurnixMessageWindow &messages_;
    bool busy_ = false;
    bool running_ = false;
    bool quitPending_ = false;

private:
    ConsoleKind kind_;
    const char *deviceName_; // "Gerät", "Display"
};

// The consoles of the inverter families. Their 50 ms timer counts the lamps down, closes a
// message whose countdown ran out, follows the page change (leaving the measurement page ends
// the broadcast), sends the fast recovery when due and reads the broadcast frames; their clock
// timer keeps the production page's clock fields at the PC's time. A console adds its own
// steps and the reading of its frames through the hooks below.
class InverterConsole : public ConsoleCore {
public:
    // The broadcast frames a console reads: their lengths, and whether the trace prints each
    // on a line of its own.
    struct LiveFrames {
        size_t shortest;
        size_t longest;
        bool traceOnOwnLine;
    };
    InverterConsole(plat::Platform platform, plat::SerialPort &port, ConsoleKind kind,
                    cmn::BurnixMessageWindow &messages, LiveFrames frames);
    ~InverterConsole() override;

    void selectPage(Page page);
    void setnf(); // a clock field was committed: pause the refresh
    void setDeviceData(int serial, int day, int month, int year, int valueA);
    void setClockFields(int hour, int minute, int day, int month, int year);
    void setSummerTime(bool on);
    void PopupClose() override;

protected:
    virtual ProductionPage &productionPage() = 0;
    virtual LiveView &liveView() = 0;
    // After every connection (the start and the connect button): the device's data.
    virtual void readDevice() = 0;
    virtual void sendFastRecovery() = 0;
    // Takes one broadcast frame of an accepted length; false when it is no measurement frame.
    virtual bool takeLiveFrame(const uint8_t *frame, size_t length) = 0;
    // The console's own steps of the 50 ms tick, after the page change.
    virtual void tickSteps(bool pageChanged) {}
    // What the windows show of those steps (the windows are redrawn when the tick changed it).
    virtual void tickState(std::vector<long long> &state) const {}
    // The console's own steps of the clock tick, before the clock fields.
    virtual void clockSteps() {}
    // The live view ended: what the console shows of it besides the live view's record.
    virtual void liveViewEnded() {}

    // The start: today's date in the production page, the connection panel and the search
    // (then readDevice()), `beforeTimers`, the timers.
    void startConsole(const std::function<void()> &beforeTimers = {});
    // The end: a running broadcast switched off, `save`, the console closed down.
    void quitConsole(const std::function<void()> &save = {});
    void connectAgain();
    void toggleBroadcast();
    void fastTick();
    void clockTick();
    // A message that closes itself after 3 s unless the user closed it first.
    void autoClosingMessage(const std::string &title, const std::string &text);
    void endLiveView(bool lost) final;
    void stopTimers() final;

private:
    void countLamps();
    // A page change is taken when the port is free or no broadcast must end for it; leaving
    // the measurement page switches the broadcast off and hides the help. True when taken.
    bool followPage(bool portFree);
    // True when the fast recovery is due now (its count starts again).
    bool fastRecoveryDue(bool portFree);
    void countDownMessage();
    void pollBroadcast();
    std::vector<long long> shownByTick();

    LiveFrames frames_;
    std::unique_ptr<plat::Timer> fastTimer_;
    std::unique_ptr<plat::Timer> clockTimer_;
    Page lastPage_ = Page::Production;
    int fastRecoveryTicks_ = 0;
    double messageCountdown_ = 0.0;
    std::string autoCloseText_; // the message the countdown belongs to
};

} // namespace bz::con
