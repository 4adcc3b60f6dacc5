// The console's lifecycle: start and end, the settings file, the two timers, the live
// measurement view, help topics and the hand-over to the flash programmer.
#include "mero_console.h"

#include "burnix/flash/pc_time.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <tuple>

namespace bz::con {

namespace {

constexpr double kBeforeConnect = 0.2;
constexpr double kAfterConnect = 0.5;
constexpr double kBeforeHide = 0.5;
constexpr int kBlinkTicks = 11;

} // namespace

MeroConsole::MeroConsole(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes,
                         cmn::BurnixMessageWindow &messages, bool zilo_)
    : ConsoleCore(std::move(platform), port, zilo_ ? ziloFamily() : meroFamily(), messages,
                  "Gerät"),
      zilo(zilo_), codes_(std::move(codes)) {
    view.title = zilo ? "ZILO Konsole" : "MERO Konsole";
    fastTimer_ = p_.events->createTimer([this] { Merotimer_50ms(); });
    clockTimer_ = p_.events->createTimer([this] { Merotimer(); });
    setLimitsFor(false);
    parameters.values = vdePreset(zilo, parameters.values);
}

MeroConsole::~MeroConsole() = default;

std::string MeroConsole::file(const char *name) const {
    return (std::filesystem::path(p_.workDir) / name).string();
}

std::string MeroConsole::chooseSaveFile(const std::string &title, const std::string &defaultFile) {
    plat::FileSelectRequest r;
    r.title = title;
    r.defaultDirectory = p_.workDir;
    r.defaultFile = defaultFile;
    r.filter = "*.txt";
    r.save = true;
    std::string path;
    if (p_.dialogs->fileSelectPopup(r, path) == 0)
        return {};
    return path;
}

std::optional<KeyFile> MeroConsole::loadKeyFile(const std::string &title, const char *nothingDone) {
    plat::FileSelectRequest r;
    r.title = title;
    r.defaultDirectory = p_.workDir;
    r.defaultFile = "*.txt";
    r.filter = "*.txt";
    std::string path;
    if (p_.dialogs->fileSelectPopup(r, path) == 0 || path.empty())
        return std::nullopt;
    KeyFile f;
    std::string why;
    if (readKeyFile(path, f, why) != 0) {
        message(title,
                "Die Datei " + path + " kann nicht gelesen werden (" + why + ")." + nothingDone);
        return std::nullopt;
    }
    return f;
}

void MeroConsole::message(const std::string &title, const std::string &text) {
    message(title, text, false);
}

void MeroConsole::message(const std::string &title, const std::string &text, bool autoClose) {
    const bool wasVisible = messages_.visible();
    messages_.CMessagePopup(title, text);
    if (autoClose && !wasVisible && messages_.visible()) {
        messageCountdown = kAutoCloseSeconds;
        autoCloseText_ = text;
    }
}

void MeroConsole::PopupClose() {
    messageCountdown = 0.0;
    ConsoleCore::PopupClose();
}

// ---------------------------------------------------------------------------------------------
// Start and end

void MeroConsole::readSettings() {
    auto s = MERO_NV_READ(file(settingsFileName()));
    settings = s ? *s : ConsoleSettings{};
    link.portNumber = settings.comNumber;
    view.portField = settings.comNumber == 0 ? 1 : settings.comNumber;
    view.traceOption = settings.enaShow != 0;
    link.trace = view.traceOption;
    production.summerTime = settings.enaSummerzeit != 0;
    production.serial = settings.serialNumber;
}

void MeroConsole::writeSettings() {
    settings.comNumber = link.portNumber;
    settings.enaShow = view.traceOption ? 1 : 0;
    settings.enaSummerzeit = production.summerTime ? 1 : 0;
    settings.serialNumber = production.serial;
    MERO_NV_WRITE(file(settingsFileName()), settings);
}

void MeroConsole::MERO_INI() {
    if (running_)
        return;
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    production.day = now.day;
    production.month = now.month;
    production.year = now.year;
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    readSettings();

    beginStart(kBeforeConnect, kAfterConnect, kBeforeHide, [this] {
        if (link.connect()) {
            Inline_Variante_lesen();
            MEROCON_PDREAD();
            Variante_list();
        }
    });

    production.calibrationEnabled =
        codes_.consoleCalibration >= 0 && settings.enaCalibration == codes_.consoleCalibration;
    fastTimer_->start(kFastTimerInterval);
    clockTimer_->start(kClockTimerInterval);
    Merotimer();
    end();
}

void MeroConsole::CONNECTBUTTON() {
    reconnect([this] {
        Inline_Variante_lesen();
        MEROCON_PDREAD();
        Variante_list();
    });
}

void MeroConsole::stopTimers() {
    fastTimer_->stop();
    clockTimer_->stop();
}

void MeroConsole::meroquit() {
    if (!mayQuitNow())
        return;
    busy_ = true;
    if (link.connected && link.broadcastOn)
        link.BROADCAST();
    writeSettings();
    closeDown();
}

void MeroConsole::BCSWUPD() {
    runCommand(Line::AsIs, [this] { handOverPort(zilo ? ConsoleKind::Zilo : ConsoleKind::Mero); });
}

// ---------------------------------------------------------------------------------------------
// Options and fields of the main panel

void MeroConsole::selectPage(Page page) {
    if (page == Page::DisplayTest && !zilo)
        return; // the MERO console has no such page
    view.page = page;
    changed();
}

void MeroConsole::setPort(int number) {
    if (busy_)
        return;
    link.portNumber = std::clamp(number, 0, kHighestPort);
    view.portField = link.portNumber;
    changed();
}

void MeroConsole::setnf() {
    production.clockPause = kClockPauseTicks;
    changed();
}

// ---------------------------------------------------------------------------------------------
// Timers

void MeroConsole::Merotimer_50ms() {
    if (!running_)
        return;
    const bool portFree = !busy_ && !link.exchangeRunning;
    // What the windows show of this tick; they are redrawn only when it changed.
    auto shown = [this] {
        return std::make_tuple(view.txLamp, view.rxLamp, messages_.visible(), lastPage_,
                               production.lamp, diagnostics.errorLamp, link.broadcastOn,
                               measurement.framesShown, measurement.live, measurement.blink,
                               view.helpVisible, link.txLamp > 0);
    };
    const auto before = shown();

    // 1. lamps
    countLamps();

    // 2. message window auto-close
    if (messageCountdown > 0.0) {
        messageCountdown -= kFastTimerInterval;
        if (messageCountdown <= 1e-9) {
            messageCountdown = 0.0;
            // Only the message it was started for: the user may have closed that one and
            // another may be up now.
            if (messages_.visible() && messages_.text() == autoCloseText_)
                messages_.PopupClose();
        }
    }

    // 3. page change
    if (followPage(portFree))
        production.lamp = {};
    if (!link.connected && !link.connecting)
        production.lamp = {};

    // 4. error lamp hold
    if (errorLampHold > 0)
        --errorLampHold;
    diagnostics.errorLamp = errorLampHold > 0;

    // 5. fast recovery
    if (fastRecoveryDue(portFree)) {
        busy_ = true;
        FAST_RECOVERY();
        busy_ = false;
    }

    // 6. broadcast frames
    if (link.broadcastHoldOff > 0)
        --link.broadcastHoldOff;
    else if (link.broadcastOn && !busy_ && !link.exchangeRunning)
        pollBroadcast();

    // 7. blink
    if (link.broadcastOn) {
        if (++blinkTicks_ >= kBlinkTicks) {
            blinkTicks_ = 0;
            measurement.blink = !measurement.blink;
        }
    } else {
        blinkTicks_ = 0;
        measurement.blink = false;
    }
    if (shown() != before)
        changed();
}

void MeroConsole::pollBroadcast() {
    plat::SerialPort &port = link.port();
    const int waiting = port.bytesWaiting();
    if (waiting > static_cast<int>(kMeasurementLong)) {
        port.flushInput();
        return;
    }
    if (waiting == static_cast<int>(kMeasurementShort) ||
        waiting == static_cast<int>(kMeasurementLong)) {
        uint8_t frame[kMeasurementLong] = {};
        const int got = port.read(frame, waiting);
        if (view.traceOption && p_.out) {
            char b[8];
            for (int i = 0; i < got; ++i) {
                std::snprintf(b, sizeof b, " %02x", frame[i]);
                *p_.out << b;
            }
            p_.out->flush();
        }
        if (auto v = decodeMeasurementFrame(frame, static_cast<size_t>(got))) {
            link.rxLamp = kLampTicks;
            takeMeasurement(*v);
            return;
        }
    }
    if (++measurement.missingFrames > kMissingFrameLimit)
        endLiveView(true);
}

void MeroConsole::takeMeasurement(const MeasurementValues &v) {
    measurement.values = v;
    ++measurement.framesShown;
    measurement.live = true;
    measurement.lost = false;
    measurement.missingFrames = 0;
    measurement.ok = RANGE_CHECK(v, settings.ranges);
    for (size_t i = 0; i < production.values19to26.size(); ++i)
        production.values19to26[i] = v[19 + i];
    production.valuesLive = true;
    production.lamp = statusLamp(static_cast<int>(v[19]), errorLampHold > 0, production.lamp);
}

void MeroConsole::endLiveView(bool lost) {
    if (lost)
        link.broadcastOn = false;
    measurement.live = false;
    measurement.lost = lost;
    measurement.missingFrames = 0;
    measurement.blink = false;
    production.valuesLive = false;
    production.lamp = {};
}

void MeroConsole::Merotimer() {
    if (!running_)
        return;
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    link.trace = view.traceOption;

    if (saveProgress > 0 && saveProgress < kSaveTicks) {
        ++saveProgress;
        view.progress = 2 * saveProgress;
        if (saveProgress == kSaveTicks - 1)
            message("", "Speichern erfolgreich", true);
    }

    refreshClockFields(production, now);
    changed();
}

// ---------------------------------------------------------------------------------------------
// Broadcast button and help

void MeroConsole::broadcast() {
    runCommand(Line::AsIs, [this] {
        const bool was = link.broadcastOn;
        if (link.BROADCAST() == 0 && was)
            endLiveView(false);
        measurement.missingFrames = 0;
    });
}

} // namespace bz::con
