/*
 * Carries a console from its start to its quit or the hand-over of its port, and lets one
 * operation at a time use the link. Button commands pass through runCommand(), whose guard sets
 * busy_; the fast tick reads the same flag and leaves the port alone while a command is using it.
 * beginStart() leaves the console busy, so end() has to follow before a command is accepted. With
 * a broadcast running, the fast tick reads its frames, and too many ticks without one end the live
 * view. State is written into the view records first and announced with changed() afterwards.
 */
#include "console_core.h"

#include "burnix/flash/pc_time.h"

#include <filesystem>
#include <tuple>

namespace bz::con {

namespace {

constexpr double kQuietWait = 0.2;
constexpr double kBeforeConnect = 0.2;
constexpr double kAfterConnect = 0.5;
constexpr double kBeforeHide = 0.5;
// Counted down by kFastTimerInterval: 3.0 / 0.05 makes 60 fast ticks.
constexpr double kAutoCloseSeconds = 3.0;

const LinkFamily &familyOf(ConsoleKind kind) {
    switch (kind) {
    case ConsoleKind::Mero:
        return meroFamily();
    case ConsoleKind::Zilo:
        return ziloFamily();
    case ConsoleKind::Kuro:
        return kuroFamily();
    case ConsoleKind::Display:
        break;
    }
    return displayFamily();
}

const char *titleOf(ConsoleKind kind) {
    switch (kind) {
    case ConsoleKind::Mero:
        return "MERO Konsole";
    case ConsoleKind::Zilo:
        return "ZILO Konsole";
    case ConsoleKind::Kuro:
        return "KURO Konsole";
    case ConsoleKind::Display:
        break;
    }
    return "Display Konsole";
}

// The ZILO console speaks English about its connection.
const char *connectionSuffix(ConsoleKind kind) {
    return kind == ConsoleKind::Zilo ? " - Connect" : " - Verbindung";
}

// The platform with the console's trace as its standard output.
plat::Platform printingTo(plat::Platform p, std::ostream &out) {
    // `p` is a copy, so the caller's platform keeps its own output, which is the one the trace
    // forwards to.
    p.out = &out;
    return p;
}

} // namespace

// Members are built in the order of their declaration, so the link is given the parameter `kind`:
// kind_ comes later and is not set yet. The message window is held by reference and must outlive
// the console.
ConsoleCore::ConsoleCore(plat::Platform platform, plat::SerialPort &port, ConsoleKind kind,
                         cmn::BurnixMessageWindow &messages)
    : trace(platform.out), link(printingTo(platform, trace), port, familyOf(kind)),
      p_(printingTo(platform, trace)), messages_(messages), kind_(kind),
      deviceName_(kind == ConsoleKind::Display ? "Display" : "Gerät") {
    view.title = titleOf(kind);
    // Gives "MERO Konsole - Verbindung", or "ZILO Konsole - Connect".
    view.connectionTitle = view.title + connectionSuffix(kind);
    link.message = [this](const std::string &t, const std::string &x) { message(t, x); };
    // The hook is looked up at each call, so it may be set after construction; while it is unset
    // the answer is "not flashing".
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

// Also refuses before beginStart() and after closeDown() or a hand-over, when running_ is false.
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
    // busy_ is already false here; otherwise mayQuitNow() would only note the quit again instead
    // of letting it through.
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
    // The guard lives until the function returns, so end() runs after the command, even when it
    // leaves by an exception. The result true means that the command ran, not that the device
    // answered.
    Busy busy(*this);
    if (!busy)
        return false;
    if (line == Line::Quiet)
        quietLine();
    command();
    return true;
}

// Takes no guard of its own, so it belongs inside a runCommand(). An empty result has already been
// reported to the user; the caller only has to stop.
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
    // When the sending fails, the status line keeps its earlier text.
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

void ConsoleCore::showHelp(HelpTopic topic) {
    view.helpTag = helpTag(kind_, topic);
    view.helpTitle = std::string("Hilfe: ") + helpTopicName(topic);
    view.helpLines = Inline_HelpFile_String_Between_Search(
        (std::filesystem::path(p_.workDir) / kHelpFile).string(), view.helpTag);
    // Without lines the help window is hidden, even if another topic was showing; tag and title
    // have changed all the same.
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
    // Set directly, because tryBegin() refuses while running_ is false. A quit asked for from here
    // on is only noted by mayQuitNow() and carried out by end().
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
    // Not announced here: the changed() in end() shows it at the latest.
    view.connectionPanelVisible = false;
}

void ConsoleCore::reconnect(const std::function<void()> &afterConnect) {
    // Busy covers `afterConnect` too, so it may exchange data with the device. The cleared
    // `searching` is announced by the guard's end().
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
        // The flag cancelSearch() sets as well, so the quit need not wait for a port search to try
        // everything.
        link.abortSearch = true;
        return false;
    }
    return true;
}

void ConsoleCore::closeDown() {
    // The timers stop before the port closes, since the fast tick reads from it. onQuit comes
    // last, when the console's state is already that of an ended one.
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

void ConsoleCore::updateFirmware() {
    runCommand(Line::AsIs, [this] { handOverPort(); });
}

void ConsoleCore::handOverPort() {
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
    // The port is closed by now, so the receiver can open it. Control returns from here to
    // runCommand(), whose guard still calls end(): the handler must not destroy the console.
    if (handOver)
        handOver(kind_, link.portNumber);
}

void ConsoleCore::quietLine() {
    if (!link.broadcastOn)
        return;
    link.BROADCAST_OFF();
    p_.clock->delay(kQuietWait);
    // If the broadcast is still marked as on after the wait, the live view stays, as frames may go
    // on arriving.
    if (!link.broadcastOn)
        endLiveView(false);
}

// ---------------------------------------------------------------------------------------------
// The inverter consoles

InverterConsole::InverterConsole(plat::Platform platform, plat::SerialPort &port, ConsoleKind kind,
                                 cmn::BurnixMessageWindow &messages, LiveFrames frames)
    : ConsoleCore(std::move(platform), port, kind, messages), frames_(frames) {
    // Only created here and started in startConsole(): the ticks call pure virtual functions that
    // a derived console supplies, which cannot be used before its construction is done.
    fastTimer_ = p_.events->createTimer([this] { fastTick(); });
    clockTimer_ = p_.events->createTimer([this] { clockTick(); });
}

InverterConsole::~InverterConsole() = default;

void InverterConsole::startConsole(const std::function<void()> &beforeTimers) {
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    ProductionPage &p = productionPage();
    p.day = now.day;
    p.month = now.month;
    p.year = now.year;
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    beginStart(kBeforeConnect, kAfterConnect, kBeforeHide, [this] {
        if (link.connect())
            readDevice();
    });
    if (beforeTimers)
        beforeTimers();
    fastTimer_->start(kFastTimerInterval);
    clockTimer_->start(kClockTimerInterval);
    // Called by hand so that the clock fields are filled at once and not only after the first
    // interval.
    clockTick();
    end();
}

void InverterConsole::connectAgain() {
    reconnect([this] { readDevice(); });
}

void InverterConsole::quitConsole(const std::function<void()> &save) {
    if (!mayQuitNow())
        return;
    // Keeps commands and port polling out while the broadcast is switched off and `save` runs;
    // closeDown() clears it.
    busy_ = true;
    // BROADCAST() switches in either direction, so calling it with the broadcast off would start
    // one.
    if (link.connected && link.broadcastOn)
        link.BROADCAST();
    if (save)
        save();
    closeDown();
}

void InverterConsole::stopTimers() {
    fastTimer_->stop();
    clockTimer_->stop();
}

void InverterConsole::selectPage(Page page) {
    if (page == Page::DisplayTest && kind() != ConsoleKind::Zilo)
        return; // only the ZILO console has this page
    // Only notes the wish; followPage() acts on it in the next fast tick.
    view.page = page;
    changed();
}

void InverterConsole::setnf() {
    // Ten clock ticks of one second: the user's values stay for about ten seconds.
    productionPage().clockPause = kClockPauseTicks;
    changed();
}

void InverterConsole::setDeviceData(int serial, int day, int month, int year, int valueA) {
    setDeviceFields(productionPage(), serial, day, month, year, valueA);
    changed();
}

void InverterConsole::setClockFields(int hour, int minute, int day, int month, int year) {
    setClockFieldValues(productionPage(), hour, minute, day, month, year);
    changed();
}

void InverterConsole::setSummerTime(bool on) {
    productionPage().summerTime = on;
    changed();
}

void InverterConsole::autoClosingMessage(const std::string &title, const std::string &text) {
    const bool wasVisible = messages_.visible();
    message(title, text);
    // If a message was already up, no countdown starts, so one that waits for the user is not
    // given a time limit.
    if (!wasVisible && messages_.visible()) {
        messageCountdown_ = kAutoCloseSeconds;
        autoCloseText_ = text;
    }
}

void InverterConsole::PopupClose() {
    messageCountdown_ = 0.0;
    ConsoleCore::PopupClose();
}

void InverterConsole::toggleBroadcast() {
    // Line::Quiet would not do here: it would switch a running broadcast off first, and
    // BROADCAST() would then start it again.
    runCommand(Line::AsIs, [this] {
        const bool was = link.broadcastOn;
        if (link.BROADCAST() == 0 && was)
            endLiveView(false);
        liveView().missingFrames = 0;
    });
}

void InverterConsole::endLiveView(bool lost) {
    // A lost broadcast is only marked as off, with nothing sent; this also ends the polling. In
    // the other case broadcastOn is left to the caller and the link.
    if (lost)
        link.broadcastOn = false;
    LiveView &v = liveView();
    v.live = false;
    v.lost = lost;
    v.missingFrames = 0;
    liveViewEnded();
}

// ---------------------------------------------------------------------------------------------
// Timers

std::vector<long long> InverterConsole::shownByTick() {
    const LiveView &v = liveView();
    // framesShown makes each accepted frame cause a redraw even if no flag changes. missingFrames
    // is left out, so silent ticks cause none. link.txLamp is compared beside view.txLamp because
    // a sending later in the tick sets it after countLamps() has run.
    std::vector<long long> s = {view.txLamp,    view.rxLamp,      messages_.visible(),
                                int(lastPage_), link.broadcastOn, v.framesShown,
                                v.live,         view.helpVisible, link.txLamp > 0};
    tickState(s);
    return s;
}

void InverterConsole::fastTick() {
    if (!running_)
        return;
    // Ticks can come while a command runs. Lamps and message countdown go on then, but page
    // changes that end a broadcast, the fast recovery and the polling wait.
    const bool portFree = !busy_ && !link.exchangeRunning;
    const auto before = shownByTick();
    countLamps();
    countDownMessage();
    tickSteps(followPage(portFree));
    if (fastRecoveryDue(portFree)) {
        // Set without view.busy, so the buttons are not dimmed for this sending.
        busy_ = true;
        sendFastRecovery();
        busy_ = false;
    }
    // A hold-off of 2 skips two ticks and polls in the third; the skipped ticks do not count as
    // missing frames.
    if (link.broadcastHoldOff > 0)
        --link.broadcastHoldOff;
    else if (link.broadcastOn && portFree)
        pollBroadcast();
    // The windows are redrawn only when what they show changed.
    if (shownByTick() != before)
        changed();
}

void InverterConsole::countDownMessage() {
    if (messageCountdown_ <= 0.0)
        return;
    messageCountdown_ -= kFastTimerInterval;
    // 0.05 has no exact binary form, so repeated subtraction can leave a tiny rest; the tolerance
    // keeps that from costing another tick.
    if (messageCountdown_ > 1e-9)
        return;
    messageCountdown_ = 0.0;
    // Only the message it was started for: the user may have closed that one and another may
    // be up now.
    if (messages_.visible() && messages_.text() == autoCloseText_)
        messages_.PopupClose();
}

void InverterConsole::pollBroadcast() {
    plat::SerialPort &port = link.port();
    const int waiting = port.bytesWaiting();
    // More bytes than the longest frame cannot be taken as one frame, so all are dropped. This
    // tick does not count as missing, since the device is sending.
    if (waiting > static_cast<int>(frames_.longest)) {
        port.flushInput();
        return;
    }
    if (waiting >= static_cast<int>(frames_.shortest)) {
        std::vector<uint8_t> frame(static_cast<size_t>(waiting));
        // A negative result counts as 0 bytes. `got` may be less than `waiting`, so
        // takeLiveFrame() has to go by the length it is given.
        const size_t got = static_cast<size_t>(std::max(port.read(frame.data(), waiting), 0));
        if (view.traceOption) {
            *p_.out << (frames_.traceOnOwnLine ? "\n" : "") << hexBytes(frame.data(), got);
            p_.out->flush();
        }
        if (takeLiveFrame(frame.data(), got)) {
            link.rxLamp = kLampTicks;
            LiveView &v = liveView();
            ++v.framesShown;
            v.live = true;
            v.lost = false;
            v.missingFrames = 0;
            return;
        }
    }
    // Reached with too few bytes, which stay in the port for the next tick, or with a frame that
    // was refused. The 21st such tick in a row exceeds the limit of 20, about 1.05 s at 0.05 s
    // each.
    if (++liveView().missingFrames > kMissingFrameLimit)
        endLiveView(true);
}

void InverterConsole::clockTick() {
    if (!running_)
        return;
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    // The link takes the option over here, up to a second after it was switched; pollBroadcast()
    // reads it directly.
    link.trace = view.traceOption;
    clockSteps();
    refreshClockFields(productionPage(), now);
    changed();
}

void InverterConsole::countLamps() {
    if (link.txLamp > 0)
        --link.txLamp;
    if (link.rxLamp > 0)
        --link.rxLamp;
    view.txLamp = link.txLamp > 0;
    view.rxLamp = link.rxLamp > 0;
}

bool InverterConsole::followPage(bool portFree) {
    if (view.page == lastPage_)
        return false;
    const bool leaveBroadcast = link.broadcastOn && view.page != Page::Measurement;
    // lastPage_ stays as it was, so the change is found again in the next tick.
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

bool InverterConsole::fastRecoveryDue(bool portFree) {
    // After a sending, 16 ticks raise the count from 0 to 16 and the 17th finds it above 15: one
    // sending every 0.85 s. While the port is in use the count stands still, so the sending
    // follows in the first free tick.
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
