#include "console_core.h"

#include <filesystem>

namespace bz::con {

namespace {

constexpr double kQuietWait = 0.2;

// The platform with the console's trace as its standard output.
plat::Platform printingTo(plat::Platform p, std::ostream &out) {
    p.out = &out;
    return p;
}

} // namespace

ConsoleCore::ConsoleCore(plat::Platform platform, plat::SerialPort &port, const LinkFamily &family,
                         cmn::BurnixMessageWindow &messages, const char *deviceName)
    : trace(platform.out), link(printingTo(platform, trace), port, family),
      p_(printingTo(platform, trace)), messages_(messages), deviceName_(deviceName) {
    link.message = [this](const std::string &t, const std::string &x) { message(t, x); };
    link.flashing = [this] { return flashing && flashing(); };
    link.showPort = [this](int n) {
        view.portField = n;
        changed();
    };
    link.showProgress = [this](int percent) {
        view.progress = percent;
        changed();
    };
}

ConsoleCore::~ConsoleCore() = default;

void ConsoleCore::changed() {
    if (onChange)
        onChange();
}

bool ConsoleCore::tryBegin() {
    if (busy_ || link.exchangeRunning || !running_)
        return false;
    busy_ = true;
    view.busy = true;
    changed();
    return true;
}

void ConsoleCore::end() {
    busy_ = false;
    view.busy = false;
    changed();
    if (quitPending_) {
        quitPending_ = false;
        quit();
    }
}

void ConsoleCore::message(const std::string &title, const std::string &text) {
    messages_.CMessagePopup(title, text);
}

void ConsoleCore::PopupClose() {
    messages_.PopupClose();
}

void ConsoleCore::failed(const std::string &what, uint8_t command) {
    message(what, std::string("Keine gültige Antwort vom ") + deviceName_ + " auf Befehl " +
                      commandText(command) + ".\nBitte Verbindung prüfen.");
}

void ConsoleCore::reportAnswer(const std::string &what, uint8_t command) {
    const bool answered = link.answerTo(command).has_value();
    view.status = view.timeText + "  " + what +
                  (answered ? std::string(": vom ") + deviceName_ + " bestätigt"
                            : std::string(": keine Antwort vom ") + deviceName_ + " auf Befehl " +
                                  commandText(command));
    changed();
}

bool ConsoleCore::runCommand(Line line, const std::function<void()> &command) {
    Busy busy(*this);
    if (!busy)
        return false;
    if (line == Line::Quiet)
        quietLine();
    command();
    return true;
}

std::optional<FrameView> ConsoleCore::exchange(const std::string &what, uint8_t command,
                                               const std::vector<uint8_t> &parameters,
                                               size_t minLength) {
    clearRequest();
    link.send(command, parameters);
    auto a = link.answerTo(command, minLength);
    if (!a)
        failed(what, command);
    return a;
}

void ConsoleCore::sendSet(const std::string &what, uint8_t command,
                          const std::vector<uint8_t> &parameters, size_t frameLength) {
    clearRequest();
    if (link.sendFrame(frameLength ? frameLength : link.family().requestLength, command,
                       parameters) == 0)
        reportAnswer(what, command);
}

void ConsoleCore::setCommand(const std::string &what, uint8_t command,
                             const std::vector<uint8_t> &parameters) {
    runCommand(Line::Quiet, [&] { sendSet(what, command, parameters); });
}

void ConsoleCore::setTraceOption(bool on) {
    view.traceOption = on;
    changed();
}

void ConsoleCore::setFastRecoveryOption(bool on) {
    view.fastRecoveryOption = on;
    changed();
}

void ConsoleCore::showHelp(const std::string &tag) {
    view.helpTag = tag;
    view.helpLines = Inline_HelpFile_String_Between_Search(
        (std::filesystem::path(p_.workDir) / kHelpFile).string(), tag);
    view.helpVisible = !view.helpLines.empty();
    changed();
}

void ConsoleCore::HelpPopupClose() {
    view.helpVisible = false;
    changed();
}

// ---------------------------------------------------------------------------------------------
// Start, end, hand-over

void ConsoleCore::beginStart(double beforeConnect, double afterConnect, double beforeHide,
                             const std::function<void()> &connect) {
    running_ = true;
    busy_ = true;
    view.busy = true;
    view.connectionPanelVisible = true;
    view.searching = true;
    changed();
    p_.events->processEvents();
    p_.clock->delay(beforeConnect);
    connect();
    view.searching = false;
    changed();
    p_.clock->delay(afterConnect);
    view.mainVisible = true;
    changed();
    p_.events->processEvents();
    p_.clock->delay(beforeHide);
    view.connectionPanelVisible = false;
}

void ConsoleCore::reconnect(const std::function<void()> &afterConnect) {
    runCommand(Line::AsIs, [&] {
        endLiveView(false);
        view.searching = true;
        changed();
        if (link.connect() && afterConnect)
            afterConnect();
        view.searching = false;
    });
}

bool ConsoleCore::mayQuitNow() {
    if (!running_)
        return false;
    if (busy_ || link.exchangeRunning) {
        quitPending_ = true; // ends once the running operation is done
        link.abortSearch = true;
        return false;
    }
    return true;
}

void ConsoleCore::closeDown() {
    stopTimers();
    link.closePort();
    running_ = false;
    busy_ = false;
    view.mainVisible = false;
    view.connectionPanelVisible = false;
    view.helpVisible = false;
    hideWindows();
    changed();
    if (onQuit)
        onQuit();
}

void ConsoleCore::handOverPort(ConsoleKind kind) {
    // Leave the line quiet for the flash programmer.
    if (link.connected && link.broadcastOn)
        link.BROADCAST_OFF();
    endLiveView(false);
    stopTimers();
    link.closePort();
    link.connected = false;
    link.connecting = false;
    running_ = false;
    view.mainVisible = false;
    view.helpVisible = false;
    hideWindows();
    changed();
    if (handOver)
        handOver(kind, link.portNumber);
}

void ConsoleCore::quietLine() {
    if (!link.broadcastOn)
        return;
    link.BROADCAST_OFF();
    p_.clock->delay(kQuietWait);
    if (!link.broadcastOn)
        endLiveView(false);
}

// ---------------------------------------------------------------------------------------------
// Fast timer

void ConsoleCore::countLamps() {
    if (link.txLamp > 0)
        --link.txLamp;
    if (link.rxLamp > 0)
        --link.rxLamp;
    view.txLamp = link.txLamp > 0;
    view.rxLamp = link.rxLamp > 0;
}

bool ConsoleCore::followPage(bool portFree) {
    if (view.page == lastPage_)
        return false;
    const bool leaveBroadcast = link.broadcastOn && view.page != Page::Measurement;
    if (leaveBroadcast && !portFree)
        return false; // next tick
    if (leaveBroadcast) {
        busy_ = true;
        if (link.BROADCAST() == 0)
            endLiveView(false);
        busy_ = false;
    }
    view.helpVisible = false;
    lastPage_ = view.page;
    return true;
}

bool ConsoleCore::fastRecoveryDue(bool portFree) {
    if (fastRecoveryTicks_ > kFastRecoveryEvery && link.connected && view.fastRecoveryOption) {
        if (!portFree)
            return false;
        fastRecoveryTicks_ = 0;
        return true;
    }
    ++fastRecoveryTicks_;
    return false;
}

} // namespace bz::con
