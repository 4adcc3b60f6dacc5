/*
 * Drives the display board's console: connecting, display test, backlight, heater, sensor, device
 * values, boot-loader restart and a bus monitor. User actions mostly run as a lambda through
 * runCommand, which updates the page state and then exchanges a frame over the link inherited from
 * ConsoleCore. DISPLAY_INI has to come first, as it starts the timer whose ticks refresh clock and
 * lamps and feed the monitor. Commands and monitor share one serial port, so the monitor reads
 * only while neither busy_ nor exchangeRunning is set.
 */
#include "display_console.h"

#include "burnix/flash/boot_link.h"
#include "burnix/flash/pc_time.h"
#include "mero_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace bz::con {

namespace {

constexpr double kAroundConnect = 0.8;
constexpr double kBootTick = 0.1;

} // namespace

DisplayConsole::DisplayConsole(plat::Platform platform, plat::SerialPort &port,
                               cmn::BuildCodes codes, cmn::BurnixMessageWindow &messages)
    : ConsoleCore(std::move(platform), port, ConsoleKind::Display, messages),
      codes_(std::move(codes)) {
    // Takes the place of the link's plain byte dump. The link calls it only while trace is set,
    // which DISPTIMER controls.
    link.printTrace = [this](const uint8_t *request, size_t length, const uint8_t *answer,
                             int got) { printExchange(request, length, answer, got); };
    // The timer is only created here; DISPLAY_INI starts it.
    timer_ = p_.events->createTimer([this] { DISPTIMER(); });
}

DisplayConsole::~DisplayConsole() = default;

// 0 means that the frame was sent, not that the display answered; callers still have to ask
// link.answerTo.
int DisplayConsole::DISP_EXCHANGE(uint8_t command, const std::vector<uint8_t> &parameters,
                                  size_t length) {
    return link.sendFrame(length, command, parameters);
}

void DisplayConsole::printExchange(const uint8_t *request, size_t length, const uint8_t *answer,
                                   int got) {
    // The link prints after it has read the answer, so both lines carry this one later time and
    // show nothing of the delay between request and answer.
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    std::ostream &o = *p_.out;
    o << "\n\n"
      << now.dateText << " " << now.timeText << " "
      << "PC----> " << hexBytes(request, length);
    if (got > 0)
        o << "\n"
          << now.dateText << " " << now.timeText << " "
          << "MERO<-- " << hexBytes(answer, static_cast<size_t>(got));
    o << "\n\n";
    o.flush();
}

// ---------------------------------------------------------------------------------------------
// Start, connect, end

void DisplayConsole::DISPLAY_INI() {
    // A second start while the console runs is ignored.
    if (running_)
        return;
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    beginStart(kAroundConnect, kAroundConnect, 0.0, [this] { DISPCONNECT(); });

    // The calibration access comes from the MERO console's settings file.
    auto s =
        MERO_NV_READ((std::filesystem::path(p_.workDir) / consoleSettingsFileName(false)).string());
    // An unreadable settings file, a negative build code or a different code in the file each
    // leave calibration off, and disppdwrite then does nothing.
    page.calibrationEnabled =
        s && codes_.consoleCalibration >= 0 && s->enaCalibration == codes_.consoleCalibration;

    timer_->start(kDisplayTimerInterval);
    end();
}

// The result of connect is not needed here, as link.connected holds it; changed follows in both
// cases.
void DisplayConsole::DISPCONNECT() {
    link.connect();
    changed();
}

void DisplayConsole::dispconnect() {
    reconnect({});
}

void DisplayConsole::stopTimers() {
    timer_->stop();
}

void DisplayConsole::displayquit() {
    if (!mayQuitNow())
        return;
    // Cleared before the close-down so that a timer tick from here on no longer reads the bus.
    link.connected = false;
    closeDown();
}

void DisplayConsole::dispfwupdate() {
    updateFirmware();
}

void DisplayConsole::dispreset() {
    // The restart uses a BootLink on the bare port and so bypasses the link's own check for a
    // connection. That is why the check and its message are repeated here.
    if (!link.connected) {
        message(link.family().noPortTitle, link.family().noPortText);
        return;
    }
    runCommand(Line::AsIs, [this] { restartIntoBootLoader(); });
}

void DisplayConsole::restartIntoBootLoader() {
    // The boot-loader restart goes through the flash programmer's link on this port; its
    // waits count the link's 0.1 s ticks.
    BootLink boot(link.port(), *p_.events);
    auto tick = p_.events->createTimer([&boot] { boot.tick(); });
    tick->start(kBootTick);
    const int r = boot.DISP_RESET(codes_.bootGuardDisplay);
    // The timer's callback refers to the local boot object, so ticking ends before that object
    // goes out of scope.
    tick->stop();
    // This traffic does not pass through MEROREAD_DATALOGGER, which otherwise lights the lamps, so
    // they are set by hand.
    link.txLamp = link.family().lampTicks;
    if (r == 0)
        link.rxLamp = link.family().lampTicks;
    view.status = view.timeText + "  Neustart in den Bootloader: " +
                  (r == 0 ? std::string("das Display hat geantwortet")
                          : std::string("keine Antwort (das Display ist vielleicht schon im "
                                        "Bootloader)"));
}

// ---------------------------------------------------------------------------------------------
// Timer and monitor

void DisplayConsole::setMonitor(bool on) {
    page.monitorOn = on;
    changed();
}

void DisplayConsole::DISPTIMER() {
    if (!running_)
        return;
    const PcTime now = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    view.dateText = now.dateText;
    view.timeText = now.timeText;
    // The lamp state is taken before the count goes down, so a lamp set to 5 shows lit for five
    // ticks, at 5, 4, 3, 2 and 1, and dark on the sixth.
    view.txLamp = link.txLamp > 0;
    view.rxLamp = link.rxLamp > 0;
    if (link.txLamp > 0)
        --link.txLamp;
    if (link.rxLamp > 0)
        --link.rxLamp;

    // Compares with the previous tick so that the banner appears once per switch-on and not on
    // each tick.
    if (page.monitorOn && !monitorWasOn_) {
        *p_.out << kMonitorBanner;
        p_.out->flush();
    }
    monitorWasOn_ = page.monitorOn;
    const bool flashingNow = flashing && flashing();
    if (page.monitorOn && link.connected && !flashingNow) {
        link.trace = true;
        // The monitor takes bytes straight from the port. During a command or an exchange it would
        // take away the answer the link is waiting for.
        if (!busy_ && !link.exchangeRunning)
            Traffic_Monitor_100ms();
    } else {
        link.trace = false;
    }
    changed();
}

void DisplayConsole::Traffic_Monitor_100ms() {
    // Idle time is a sum of fixed steps, not a clock reading, so ticks on which the monitor is
    // skipped do not count. The carriage return makes the line overwrite itself.
    page.busIdle += kMonitorIdleStep;
    char line[80];
    std::snprintf(line, sizeof line, "\rApproximate RS485 Bus Idle Time = %0.2f secs",
                  page.busIdle);
    *p_.out << line;
    p_.out->flush();

    plat::SerialPort &port = link.port();
    const int waiting = port.bytesWaiting();
    if (waiting <= 0) {
        lastWaiting_ = 0;
        return;
    }
    // A burst is read once its size has stopped growing: with 12, 20 and 20 bytes waiting on three
    // ticks, the third one reads all 20. Reading sooner would split a telegram over two printouts.
    if (waiting != lastWaiting_) {
        lastWaiting_ = waiting; // the burst is still arriving
        return;
    }
    // Every burst needs two equal looks, also one as long as the burst before it.
    lastWaiting_ = 0;
    page.busIdle = 0.0;
    link.rxLamp = link.family().lampTicks;
    std::vector<uint8_t> bytes(static_cast<size_t>(waiting));
    // A negative result from the read is treated as an empty burst below, because the cast to
    // size_t would turn it into a huge length.
    const int got = port.read(bytes.data(), waiting);
    *p_.out << formatBurst(bytes.data(), static_cast<size_t>(std::max(got, 0)), view.dateText,
                           view.timeText);
    p_.out->flush();
}

// ---------------------------------------------------------------------------------------------
// Display test

void DisplayConsole::DISP_TEST() {
    // The preview is worked out from the page's settings before anything is sent, so it does not
    // depend on the display's answer.
    const auto [top, bottom] = displayTestPreview(page.testOn, page.testPattern);
    page.preview1 = top;
    page.preview2 = bottom;
    sendSet("Displaytest", disp::Test,
            {static_cast<uint8_t>(page.testOn ? 1 : 0), static_cast<uint8_t>(page.testPattern),
             static_cast<uint8_t>(page.testOption ? 1 : 0)});
}

void DisplayConsole::displaytest() {
    runCommand(Line::AsIs, [this] {
        // Flipped inside the command, so the state changes when the command runs and not already
        // at the click.
        page.testOn = !page.testOn;
        DISP_TEST();
    });
}

void DisplayConsole::para_displaytest(int pattern, bool option) {
    runCommand(Line::AsIs, [this, pattern, option] {
        // The pattern is limited to 0 to kTestPatterns - 1 before DISP_TEST narrows it to a byte.
        // With the test off nothing is sent, and the choice waits for the next displaytest.
        page.testPattern = std::clamp(pattern, 0, kTestPatterns - 1);
        page.testOption = option;
        if (page.testOn)
            DISP_TEST();
    });
}

// ---------------------------------------------------------------------------------------------
// Backlight

void DisplayConsole::PWM_function() {
    // Brings the mode in line with the switch. Off overwrites the mode, so full brightness is
    // forgotten: after setmaxpwm, off and on again, the mode is kBacklightOn. While the switch
    // stays on, kBacklightFull is kept.
    if (!page.backlightSwitch)
        page.backlightMode = kBacklightOff;
    else if (page.backlightMode == kBacklightOff)
        page.backlightMode = kBacklightOn;
    sendSet("Hintergrundbeleuchtung", disp::Backlight,
            {static_cast<uint8_t>(page.backlight), static_cast<uint8_t>(page.backlightMode)});
}

void DisplayConsole::pwmknob(int value) {
    runCommand(Line::AsIs, [this, value] {
        page.backlight = std::clamp(value, 0, kBacklightMax);
        // Turning the knob also switches the light on, even at value 0. knobminus and knobplus
        // leave the switch alone, so with the light off they change just the stored value.
        page.backlightSwitch = true;
        PWM_function();
    });
}

void DisplayConsole::onoffpwm(bool on) {
    runCommand(Line::AsIs, [this, on] {
        page.backlightSwitch = on;
        PWM_function();
    });
}

void DisplayConsole::setmaxpwm() {
    runCommand(Line::AsIs, [this] {
        // Full brightness is a mode of its own; the knob value in page.backlight stays as it was.
        page.backlightMode = kBacklightFull;
        page.backlightSwitch = true;
        PWM_function();
    });
}

void DisplayConsole::knobminus() {
    runCommand(Line::AsIs, [this] {
        page.backlight = std::max(page.backlight - 1, 0);
        PWM_function();
    });
}

void DisplayConsole::knobplus() {
    runCommand(Line::AsIs, [this] {
        // Wraps from kBacklightMax to 0, whereas knobminus stops at 0.
        page.backlight = page.backlight >= kBacklightMax ? 0 : page.backlight + 1;
        PWM_function();
    });
}

// ---------------------------------------------------------------------------------------------
// Sensor, heater, device values

void DisplayConsole::readntc() {
    runCommand(Line::AsIs, [this] {
        // Nothing was sent in this case, and the link has already reported the missing port, so no
        // second message is needed.
        if (DISP_EXCHANGE(disp::Sensor, {}) != 0)
            return;
        auto a = link.answerTo(disp::Sensor, kSensorAnswerLength);
        auto v = a ? decodeSensorVolts(a->bytes, a->length) : std::nullopt;
        // A missing answer and one that cannot be decoded both clear this flag; sensorVolts then
        // keeps its last value, which is no longer current.
        page.sensorRead = v.has_value();
        if (v)
            page.sensorVolts = *v;
        else
            failed("Temperatursensor", disp::Sensor);
        changed();
    });
}

void DisplayConsole::heateronoff(bool on) {
    runCommand(Line::AsIs, [this, on] {
        // Holds the requested state and is set before the exchange, so it is not a confirmation
        // from the heater.
        page.heaterOn = on;
        sendSet("Heizung", disp::Heater, {static_cast<uint8_t>(on ? 1 : 0)});
    });
}

void DisplayConsole::disppdread() {
    runCommand(Line::AsIs, [this] {
        if (DISP_EXCHANGE(disp::ReadDeviceData, {}) != 0)
            return;
        auto a = link.answerTo(disp::ReadDeviceData, kDisplayDataLength);
        auto v = a ? decodeDisplayValues(a->bytes, a->length) : std::nullopt;
        page.valuesRead = v.has_value();
        if (v)
            page.values = *v; // else the fields keep what they showed
        else
            failed("Gerätedaten lesen", disp::ReadDeviceData);
        changed();
    });
}

void DisplayConsole::disppdwrite() {
    if (!page.calibrationEnabled)
        return;
    runCommand(Line::AsIs, [this] {
        // The longer frame is needed for the parameter count: 16 bytes leave room for eight
        // parameters, the family's usual 14 for six, and sendFrame would cut off the rest.
        sendSet("Gerätedaten schreiben", disp::WriteDeviceData, displayValueParameters(page.values),
                kDeviceDataWriteFrame);
    });
}

// Changes the page only; disppdwrite sends the values. Each one is limited to 0 up to its own
// maximum, so an entry out of range is corrected without a message.
void DisplayConsole::setDeviceValues(const std::array<int, kDisplayWritableValues> &v) {
    for (int i = 0; i < kDisplayWritableValues; ++i)
        page.values[i] = std::clamp(v[i], 0, displayValueMax(i));
    changed();
}

} // namespace bz::con
