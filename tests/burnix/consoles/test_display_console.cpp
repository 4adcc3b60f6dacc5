// The display console against the simulated display board on the manual clock, and the ZILO
// console's test of the inverter's display.
#include "kuro_display_rigs.h"
#include "mero_rig.h"

#include <gtest/gtest.h>

using namespace bz::con;
using testsupport::DisplayRig;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The search goes on one character after each hit, so overlapping hits count too. The texts
// counted here do not overlap themselves.
size_t countOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Adds the display's boot guard to the common codes. The calibration number is kept, so tests with
// these codes can still unlock the write of the device values.
cmn::BuildCodes displayCodes() {
    cmn::BuildCodes c = testsupport::consoleCodes();
    c.bootGuardDisplay = {0xD1, 0x5B, 0x0A, 0x55};
    return c;
}

} // namespace

// While the test is off the pattern has no influence: pattern 2 gives "TEST OFF" in the first row
// and its letters only in the fourth.
TEST(DisplayFrames, PreviewTexts) {
    struct Case {
        bool on;
        int pattern;
        const char *top, *bottom;
    } cases[] = {{false, 2, "DISPLAY", "TEST OFF"},
                 {true, 0, "PIXEL", "TEST"},
                 {true, 1, "ABCDEFGH", "12345678"},
                 {true, 2, "IJKLMNOP", "QRSTUVWX"},
                 {true, 3, "abcdefgh", "~!@#$%^&"}};
    for (const Case &c : cases)
        EXPECT_EQ(displayTestPreview(c.on, c.pattern),
                  std::make_pair(std::string(c.top), std::string(c.bottom)));
}

// The two frames of a burst are told apart by their address bytes: c0 d0 begins the display's
// request, d0 c0 the inverter's reply. Each gets a line of its own with the time and the sender.
TEST(DisplayFrames, ABurstOfTheDisplayAndItsInverter) {
    const std::vector<uint8_t> burst = {0x02, 0xC0, 0xD0, 0x03, 0x02, 0xD0, 0xC0, 0x03, 0x00};
    const std::string rule(89, '-');
    EXPECT_EQ(formatBurst(burst.data(), burst.size(), "15-Dez-2026", "08:00:01"),
              "\n\n" + rule +
                  "\n\n15-Dez-2026 08:00:01 DISPLAY----> 02 c0 d0 03"
                  "\n15-Dez-2026 08:00:01 MERO <------ 02 d0 c0 03 00\n\n");
    // Bytes from elsewhere carry no marker.
    const std::vector<uint8_t> other = {0x02, 0xF0, 0xD0, 0x03, 0x02, 0xD0};
    EXPECT_EQ(formatBurst(other.data(), other.size(), "d", "t"),
              "\n\n" + rule + "\n\nd t  02 f0 d0 03 02 d0\n\n");
}

// Numbers of two bytes are sent with the high byte first: 0x10 0x04 is 16 * 256 + 4 = 4100, and
// 0x07 0xE8 is 2024.
TEST(DisplayFrames, DeviceValues) {
    const auto f = sim::legacyFrame(0xF0, 0xD0, 0xB9, {0x10, 0x04, 3, 1, 0x07, 0xE8, 0, 1, 21, 7});
    const auto v = decodeDisplayValues(f.data(), f.size());
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (DisplayValues{4100, 3, 1, 2024, 1, 21, 7}));
    // A frame that is one byte short is rejected as a whole, so no partly filled values come back.
    EXPECT_FALSE(decodeDisplayValues(f.data(), f.size() - 1));
    // Values outside their field are limited, not wrapped: 70000 becomes 0xFFFF, 300 becomes 0xFF
    // and -1 becomes 0. 258 fits and is sent as 0x01 0x02. The last two values are read-only and
    // are left out, which leaves eight bytes.
    EXPECT_EQ(displayValueParameters({70000, 300, -1, 258, 65535, 9, 9}),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0xFF, 0xFF}));
}

// Runs the start twice, without and with the calibration code in the log. The search is the same
// in both; only the right to write the device values differs.
TEST(DisplayLifecycle, SearchFromPort0FindsTheBoardAndTheCalibrationCodeUnlocksTheWrite) {
    for (bool withCode : {false, true}) {
        DisplayRig r(displayCodes());
        // The code has to be in the log before start(), because the console reads it while
        // starting. The display console uses the MERO log file.
        if (withCode)
            r.dir.write("Merocon.log", "\nEna_Calibration=24680");
        auto &c = r.start();
        ASSERT_TRUE(c.link.connected);
        EXPECT_EQ(c.link.portNumber, DisplayRig::kPort);
        EXPECT_EQ(r.port.openAttempts.front(), 0);
        // The last frame written is the identify request that the board answered. Its check byte
        // is copied from the frame itself, so this comparison does not test the check byte.
        const auto &id = r.port.written.back();
        EXPECT_EQ(std::vector<uint8_t>(id.begin(), id.end()),
                  (std::vector<uint8_t>{0x02, 0xD0, 0xF0, 0x09, 0x00, 0x33, 0, 0, 0, 0, 0, 0,
                                        id[12], 0x03}));
        EXPECT_EQ(c.view.progress, 100);
        EXPECT_TRUE(c.view.mainVisible);
        EXPECT_FALSE(c.view.connectionPanelVisible);
        EXPECT_EQ(c.page.calibrationEnabled, withCode);
        c.setDeviceValues({1, 2, 3, 4, 5});
        const size_t before = r.device->requests.size();
        // Without the code the write is refused before anything is sent, so the count of requests
        // does not move.
        c.disppdwrite();
        EXPECT_EQ(r.device->requests.size(), before + (withCode ? 1 : 0));
    }
}

TEST(DisplayLifecycle, NoBoardOnAnyPort) {
    DisplayRig r;
    // The port can still be opened, but the board is gone from its bus.
    r.port.attach(DisplayRig::kPort, std::make_shared<sim::SimBus>());
    auto &c = r.start();
    EXPECT_FALSE(c.link.connected);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(c.view.progress, 100);
    // The port is closed after the failed search, so a command brings up the message about the
    // missing port instead of waiting for an answer.
    c.readntc();
    EXPECT_EQ(r.messages.shown.back().first, "undefinierter COM-Port");
    c.dispreset();
    EXPECT_EQ(r.messages.shown.size(), 1u); // the same message is already open
}

TEST(DisplayExchange, WaitsBeforeAndAfterSendingWithShortLampsAndNoLongWait) {
    DisplayRig r;
    auto &c = r.start();
    // Measured from here so that the time spent on the port search is left out.
    double t0 = r.clock.seconds();
    c.readntc();
    EXPECT_NEAR(r.clock.seconds() - t0, 0.5, 1e-9); // 0.2 before, 0.2 for the answer, 0.1 after
    // Lamps of 5 ticks (the console's timer may have counted the transmit lamp down once
    // while the exchange let events run).
    EXPECT_GE(c.link.txLamp, 4);
    EXPECT_LE(c.link.txLamp, 5);
    EXPECT_EQ(c.link.rxLamp, 5);
    ASSERT_TRUE(c.page.sensorRead);
    EXPECT_NEAR(c.page.sensorVolts, 2.5, 0.05);

    // A late board is not waited for.
    r.device->answerLatency = 0.5;
    // The long wait is requested on purpose: the exchange still takes 0.5 s, so the display link
    // ignores it.
    c.link.longWait = true;
    t0 = r.clock.seconds();
    c.readntc();
    EXPECT_NEAR(r.clock.seconds() - t0, 0.5, 1e-9);
    EXPECT_FALSE(c.page.sensorRead);
    EXPECT_NEAR(c.page.sensorVolts, 2.5, 0.05); // the last value stays, shown as not read
    EXPECT_TRUE(contains(r.messages.last(), "0x36"));
}

// The heater and the sensor are tied together in the simulated board, so the effect of the command
// can be read back as a voltage.
TEST(DisplayExchange, HeaterWarmsTheSensor) {
    DisplayRig r;
    auto &c = r.start();
    c.heateronoff(true);
    EXPECT_TRUE(r.device->heaterOn);
    EXPECT_TRUE(contains(c.view.status, "Heizung: vom Display bestätigt"));
    // The sensor warms with time on the manual clock. After a minute it has risen from about 2.5 V
    // to more than 3.3 V.
    r.events.runFor(60.0);
    c.readntc();
    EXPECT_GT(c.page.sensorVolts, 3.3);
    // The first parameter is the switch, 1 for on.
    EXPECT_EQ(r.paramsOf(0x3A)[0], 1);
}

// This write carries eight parameters where the other display commands here carry six, so its
// frame is 16 bytes long instead of 14.
TEST(DisplayExchange, DeviceValuesReadAndWrittenInA16ByteFrame) {
    DisplayRig r(displayCodes());
    r.dir.write("Merocon.log", "\nEna_Calibration=24680");
    auto &c = r.start();
    c.disppdread();
    ASSERT_TRUE(c.page.valuesRead);
    EXPECT_EQ(c.page.values, (DisplayValues{4100, 3, 1, 2024, 1, 21, 7}));
    // Only the first five values can be set; the other two of the seven are not part of the write.
    c.setDeviceValues({513, 9, 8, 2030, 65535});
    c.disppdwrite();
    const auto &w = r.device->requests.back();
    EXPECT_EQ(w.command, 0x38);
    EXPECT_EQ(w.length, 16u);
    // The length byte is the total less five: 16 - 5 = 11, which is 0x0B.
    EXPECT_EQ(r.port.written.back()[3], 0x0B);
    EXPECT_EQ(r.device->value1, 513);
    EXPECT_EQ(r.device->value4, 2030);
    EXPECT_EQ(r.device->value5, 65535);
    EXPECT_TRUE(contains(c.view.status, "Gerätedaten schreiben: vom Display bestätigt"));
    // Set after the write was confirmed, so that only the following read fails.
    sim::parseFault("drop=1", r.device->faults);
    c.disppdread();
    EXPECT_FALSE(c.page.valuesRead);
    EXPECT_EQ(c.page.values[0], 513); // the fields keep what they showed
}

// The first parameter switches the test, the second is the pattern and the third the option. The
// preview in the console has to follow each step the board takes.
TEST(DisplayTestSession, TogglesAndPatternsWithTheirPreview) {
    DisplayRig r;
    auto &c = r.start();
    // The choice is remembered although nothing is sent: the next displaytest() starts with
    // pattern 2 and the option set.
    c.para_displaytest(2, true); // test off: nothing sent
    // Request 0 is the identify request from the start, so the check begins behind it.
    EXPECT_TRUE(r.commandsSince(1).empty());
    c.displaytest();
    EXPECT_EQ(r.paramsOf(0x34), (std::vector<uint8_t>{1, 2, 1, 0, 0, 0}));
    EXPECT_TRUE(r.device->testOn);
    EXPECT_EQ(c.page.preview1, "IJKLMNOP");
    // With the test on, a change of pattern is sent at once.
    c.para_displaytest(3, false);
    EXPECT_EQ(r.device->testPattern, 3);
    EXPECT_FALSE(r.device->testOption);
    EXPECT_EQ(c.page.preview2, "~!@#$%^&");
    c.displaytest();
    EXPECT_FALSE(r.device->testOn);
    EXPECT_EQ(c.page.preview1, "DISPLAY");
    EXPECT_EQ(c.page.preview2, "TEST OFF");
}

// The steps build on each other, so their order matters: each one starts from the value and mode
// that the step before has left.
TEST(DisplayBacklight, SwitchModeAndKnob) {
    DisplayRig r;
    auto &c = r.start();
    struct Step {
        const char *action;
        std::function<void()> run;
        // What the board must receive: the brightness, then the mode, with 0 for off, 1 for on and
        // 2 for maximum.
        uint8_t value, mode;
    } steps[] = {
        {"knob sets the switch on", [&] { c.pwmknob(100); }, 100, 1},
        {"switch off", [&] { c.onoffpwm(false); }, 100, 0},
        {"maximum", [&] { c.setmaxpwm(); }, 100, 2},
        {"switch on keeps maximum", [&] { c.onoffpwm(true); }, 100, 2},
        {"minus", [&] { c.knobminus(); }, 99, 2},
        {"knob to 255", [&] { c.pwmknob(255); }, 255, 2},
        {"plus at 255 wraps to 0", [&] { c.knobplus(); }, 0, 2},
        {"minus at 0 stays", [&] { c.knobminus(); }, 0, 2},
        {"switch off", [&] { c.onoffpwm(false); }, 0, 0},
        {"plus while off", [&] { c.knobplus(); }, 1, 0},
        {"switch on from off", [&] { c.onoffpwm(true); }, 1, 1},
    };
    for (const Step &s : steps) {
        s.run();
        // The value is read from what was sent, not from the page, so a step that forgets to send
        // shows the old parameters and fails.
        const auto p = r.paramsOf(0x35);
        ASSERT_GE(p.size(), 2u) << s.action;
        EXPECT_EQ(p[0], s.value) << s.action;
        EXPECT_EQ(p[1], s.mode) << s.action;
    }
    // After the last step the board itself must hold the value 1, not only have been sent it.
    EXPECT_EQ(r.device->backlight, 1);
}

// The monitor shows the console's own exchanges as well as foreign traffic. Switching it on prints
// the banner, and so does every later switch-on.
TEST(DisplayMonitor, ExchangesInTheMonitorTraceAndTheBannerOnEverySwitchOn) {
    DisplayRig r;
    auto &c = r.start();
    c.readntc(); // monitor off: no trace
    EXPECT_FALSE(contains(r.out.str(), "PC---->"));
    c.setMonitor(true);
    // Time has to pass for the monitor's timer to run and print the idle time.
    r.events.runFor(0.25);
    EXPECT_EQ(countOf(r.out.str(), kMonitorBanner), 1u);
    c.readntc();
    const std::string out = r.out.str();
    EXPECT_TRUE(contains(out, "\n\n15-Dez-2026 08:00:"));
    // The first two bytes after the start byte are the addresses, and the answer has them swapped.
    // Its code is the request's plus 0x80, so 0x36 is answered by 0xb6.
    EXPECT_TRUE(contains(out, " PC---->  02 d0 f0 09 00 36 00 00 00 00 00 00 "));
    EXPECT_TRUE(contains(out, " MERO<--  02 f0 d0 09 00 b6 "));
    // The idle line begins with a carriage return, so that it overwrites itself in place and does
    // not fill the window.
    EXPECT_TRUE(contains(out, "\rApproximate RS485 Bus Idle Time = 0.20 secs"));
    // The trace window keeps the same lines.
    EXPECT_TRUE(contains(c.trace.text(), " PC---->  02 d0 f0 09 00 36"));
    c.setMonitor(false);
    // The pause in the off state makes the second switch-on a real change, which is what prints
    // the banner again.
    r.events.runFor(0.5);
    c.setMonitor(true);
    r.events.runFor(0.5);
    EXPECT_EQ(countOf(r.out.str(), kMonitorBanner), 2u);
}

TEST(DisplayMonitor, BurstsArePrintedOnceWholeAfterTheyStopGrowing) {
    DisplayRig r;
    // The inverter answers 0.15 s after the display's request: a tick often falls between.
    r.device->trafficAnswerGap = 0.15;
    auto &c = r.start();
    c.setMonitor(true);
    // The board sends a request every 0.7 s from now on, so about ten bursts fall into the 7.05 s
    // that follow.
    r.device->setTraffic(0.7, r.clock.seconds());
    r.events.runFor(7.05);
    const std::string out = r.out.str();
    const size_t bursts = countOf(out, "DISPLAY---->");
    // Nine are enough, since the last burst may not have settled when the time is up.
    EXPECT_GE(bursts, 9u);
    EXPECT_LE(bursts, static_cast<size_t>(r.device->burstsSent));
    // Every burst printed holds both frames; none was printed in parts.
    EXPECT_EQ(countOf(out, "MERO <------"), bursts);
    EXPECT_EQ(countOf(out, std::string(89, '-')), bursts);
    EXPECT_TRUE(contains(c.trace.currentLine(), "Approximate RS485 Bus Idle Time = "));
    EXPECT_LT(c.page.busIdle, 0.8);
    // A monitor that is off leaves the line alone.
    c.setMonitor(false);
    r.events.runFor(2.0);
    EXPECT_EQ(countOf(r.out.str(), "DISPLAY---->"), bursts);
}

// The restart has to leave the board in its boot loader, and the hand-over has to give up the
// port, since the flash programmer needs it for itself.
TEST(DisplayBootLoader, RestartAndHandOver) {
    DisplayRig r(displayCodes());
    auto &c = r.start();
    c.dispreset();
    EXPECT_TRUE(r.device->bootLoader().inBootMode());
    EXPECT_TRUE(contains(c.view.status, "das Display hat geantwortet"));
    std::vector<std::pair<bz::ConsoleKind, int>> handed;
    c.handOver = [&](bz::ConsoleKind k, int port) { handed.emplace_back(k, port); };
    c.dispfwupdate();
    ASSERT_EQ(handed.size(), 1u);
    // The receiver gets the console kind and the port number, so it can open the same port without
    // a search.
    EXPECT_EQ(handed[0], std::make_pair(bz::ConsoleKind::Display, DisplayRig::kPort));
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_FALSE(c.link.connected);
    // A console that kept running could send its own frames on the port it has given away.
    EXPECT_FALSE(c.running());
    // A board in its boot loader with the wrong guard: no answer.
    DisplayRig wrong(displayCodes());
    auto &w = wrong.make();
    w.DISPLAY_INI();
    wrong.device->bootLoader().enter(wrong.clock.seconds());
    w.dispreset();
    EXPECT_TRUE(contains(w.view.status, "keine Antwort"));
}

// After quitting, even a monitor that is switched on must not reach the board: the port is closed
// and no request may follow.
TEST(DisplayLifecycle, QuitEndsTheProgramAndFreesThePort) {
    DisplayRig r;
    auto &c = r.start();
    c.displayquit();
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(r.port.isOpen());
    const size_t n = r.device->requests.size();
    c.setMonitor(true);
    r.events.runFor(1.0);
    EXPECT_EQ(r.device->requests.size(), n);
}

// The display test of the inverter exists on the ZILO console only. The MERO console has the same
// method, but it refuses the page and sends nothing.
TEST(ZiloDisplayTest, SentToTheInverterOnlyByTheZiloConsole) {
    testsupport::ConsoleRig r(true);
    auto &c = r.start();
    c.selectPage(Page::DisplayTest);
    c.ZILO_mero_para_displaytest(1); // test off: nothing sent
    EXPECT_EQ(r.commandsSince(4), std::vector<uint8_t>{});
    // Switches the test on with the pattern 1 that was chosen while it was off.
    c.ZILO_merodisplaytest();
    ASSERT_FALSE(r.port.written.empty());
    const auto &f = r.port.written.back();
    // The first 12 bytes hold the head and the six parameters; the check byte and the end byte are
    // left out.
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 12),
              (std::vector<uint8_t>{0x02, 0xC0, 0xF0, 0x09, 0x00, 0x34, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(c.displayTest.preview1, "ABCDEFGH");
    EXPECT_TRUE(contains(c.view.status, "Displaytest: vom Gerät bestätigt"));
    c.ZILO_mero_para_displaytest(3);
    // Byte 7 is the second parameter, the pattern. Byte 6, checked below, is the switch.
    EXPECT_EQ(r.port.written.back()[7], 3);
    c.ZILO_merodisplaytest();
    EXPECT_EQ(r.port.written.back()[6], 0);
    EXPECT_EQ(c.displayTest.preview2, "TEST OFF");

    testsupport::ConsoleRig m(false);
    auto &mero = m.start();
    mero.selectPage(Page::DisplayTest);
    EXPECT_NE(mero.view.page, Page::DisplayTest);
    const size_t before = m.port.written.size();
    mero.ZILO_merodisplaytest();
    EXPECT_EQ(m.port.written.size(), before);
}
