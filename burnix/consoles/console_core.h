// What every legacy console does around its own commands: the link with its trace, the main
// panel's header, one operation at a time, the start with its connection panel, the end, the
// hand-over of the port to the flash programmer, the lamps, the page change that ends the
// broadcast, the fast-recovery count, the help topics and the status line of set commands.
#pragma once

#include "burnix/flash/console_handover.h"
#include "common/messages.h"
#include "console_common.h"
#include "console_link.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

class ConsoleCore {
public:
    ConsoleCore(plat::Platform platform, plat::SerialPort &port, const LinkFamily &family,
                cmn::BurnixMessageWindow &messages, const char *deviceName);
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

    bool running() const { return running_; }
    void cancelSearch() { link.abortSearch = true; }
    void setTraceOption(bool on);
    void setFastRecoveryOption(bool on);
    void showHelp(const std::string &tag);
    void HelpPopupClose();
    virtual void PopupClose();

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
    virtual void message(const std::string &title, const std::string &text);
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
    // The update button: line quiet, timers stopped, port closed and handed over.
    void handOverPort(ConsoleKind kind);
    // Commands that need a quiet line switch a running broadcast off first.
    void quietLine();

    // --- pieces of the fast timer ---
    void countLamps();
    // A page change is taken when the port is free or no broadcast must end for it; leaving
    // the measurement page switches the broadcast off and hides the help. True when taken.
    bool followPage(bool portFree);
    // True when the fast recovery is due now (its count starts again).
    bool fastRecoveryDue(bool portFree);

    virtual void quit() = 0; // the console's own end
    virtual void stopTimers() = 0;
    virtual void hideWindows() {}
    virtual void endLiveView(bool lost) {}

    plat::Platform p_;
    cmn::BurnixMessageWindow &messages_;
    const char *deviceName_; // "Gerät", "Display"
    bool busy_ = false;
    bool running_ = false;
    bool quitPending_ = false;
    Page lastPage_ = Page::Production;
    int fastRecoveryTicks_ = 0;
};

} // namespace bz::con
