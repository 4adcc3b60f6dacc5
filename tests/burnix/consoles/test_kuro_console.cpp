// KURO console sessions against the simulated KURO device on the manual clock.
#include "kuro_display_rigs.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace bz::con;
using testsupport::KuroRig;

namespace {

// An empty part is found at position 0, so this returns true for it; pass a real piece of the
// expected text.
bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Ticks the matrix cells of `row` so that it holds `pattern` and `number`.
void setRow(KuroConsole &c, int row, int pattern, int number) {
    // Each bit is sent, clear ones as false too, so cells ticked earlier in the row are taken
    // back. Pattern 0x05 ticks cells 0 and 2 and unticks the others. Going through Schaltein()
    // rather than writing the configuration directly also runs the console's marking and dimming.
    for (int bit = 0; bit < kPatternBits; ++bit)
        c.Schaltein(row, bit, (pattern >> bit) & 1);
    // The number boxes follow the pattern cells in the same row, lowest bit first: number 3 ticks
    // boxes kPatternBits and kPatternBits + 1.
    for (int bit = 0; bit < kNumberBits; ++bit)
        c.Schaltein(row, kPatternBits + bit, (number >> bit) & 1);
}

} // namespace

// Follows one start from the port search to the opened main view. The rig's start() returns only
// when the search and the first read are over, so the checks need no extra run of the clock.
TEST(KuroLifecycle, StartSearchesFromPort18AndReadsTheDeviceData) {
    KuroRig r;
    auto &c = r.start();
    ASSERT_TRUE(c.link.connected);
    EXPECT_EQ(c.link.portNumber, KuroRig::kPort);
    EXPECT_EQ(c.view.portField, KuroRig::kPort);
    EXPECT_EQ(c.view.progress, 100);
    // At least three attempts mean that the search walked over ports without a device before it
    // reached the rig's port.
    ASSERT_GE(r.port.openAttempts.size(), 3u);
    EXPECT_EQ(r.port.openAttempts[0], 18); // never below 18, no stored port first
    EXPECT_EQ(r.port.openAttempts.back(), KuroRig::kPort);
    // The whole start may send command 0x43 twice and nothing else; a further request added to the
    // start has to be entered here.
    EXPECT_EQ(r.commandsSince(0), (std::vector<uint8_t>{0x43, 0x43}));
    // The identification goes in a 28-byte frame with address 0xE0.
    ASSERT_FALSE(r.port.written.empty());
    // This is the last frame written, so the check also relies on nothing following the 0x43
    // request.
    const auto &first = r.port.written.back();
    ASSERT_EQ(first.size(), 28u);
    // The fourth byte counts the frame without five of its bytes: 0x17 is 23, and 28 - 5 = 23. The
    // short frame of the fast recovery follows the same rule with 0x09 for 14 bytes.
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 6),
              (std::vector<uint8_t>{0x02, 0xE0, 0xF0, 0x17, 0x00, 0x43}));
    EXPECT_EQ(first[27], 0x03);
    EXPECT_EQ(c.production.firmware, 42);
    EXPECT_EQ(c.production.serial, 3150);
    EXPECT_EQ(c.production.year, 2012);
    EXPECT_EQ(c.production.valueA, 777);
    EXPECT_TRUE(c.production.deviceDataRead);
    EXPECT_TRUE(c.view.mainVisible);
    EXPECT_FALSE(c.view.connectionPanelVisible);
    EXPECT_EQ(c.production.clockHour, 7); // summer-time option on by default
}

// Putting an empty bus on the device's port leaves the search nothing to find. The port has to be
// closed again after it, progress still runs to 100, and the main view opens without device data.
TEST(KuroLifecycle, WithoutADeviceTheSearchEndsAndTheConsoleStillOpens) {
    KuroRig r;
    r.port.attach(KuroRig::kPort, std::make_shared<sim::SimBus>()); // nothing answers there
    auto &c = r.start();
    EXPECT_FALSE(c.link.connected);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(c.view.progress, 100);
    EXPECT_FALSE(c.production.deviceDataRead);
    EXPECT_TRUE(c.view.mainVisible);
    // Commands then refuse without traffic.
    const size_t writes = r.port.written.size();
    // The refusal is measured by the count of frames written to the port, since the simulated
    // device is no longer attached and would not see any traffic.
    c.kuro_pdread();
    EXPECT_EQ(r.port.written.size(), writes);
    // The messages are pairs of title and text. Taking the oldest one also requires that the
    // failed search itself showed no message with another title.
    EXPECT_EQ(r.messages.shown.front().first, "undefinierter COM-Port");
}

// The broadcast has to be running before the quit, otherwise the switch-off frame checked below
// would have no cause. It needs the measurement page, and the clock runs on briefly after the page
// change.
TEST(KuroLifecycle, QuitSwitchesTheBroadcastOffAndWritesNoFile) {
    KuroRig r;
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.kuro_broadcast();
    ASSERT_TRUE(r.device->broadcastOn);
    c.kuroquit();
    EXPECT_FALSE(r.device->broadcastOn);
    // The same command 0x45 switches the broadcast on with a first parameter of 1 and off with 0,
    // so the last one sent has to carry 0.
    EXPECT_EQ(r.paramsOf(0x45)[0], 0);
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(r.port.isOpen());
    // The KURO console keeps no settings file, unlike the MERO console, whose quit writes
    // Merocon.log.
    EXPECT_TRUE(std::filesystem::is_empty(r.dir.str()));
    const size_t after = r.device->requests.size();
    // The count was taken after the quit; two more seconds on the manual clock would let a timer
    // that still runs send a request.
    r.events.runFor(2.0);
    EXPECT_EQ(r.device->requests.size(), after);
}

TEST(KuroLifecycle, UpdateButtonHandsThePortToTheFlashProgrammer) {
    KuroRig r;
    auto &c = r.start();
    std::vector<std::pair<bz::ConsoleKind, int>> handed;
    // The callback only records its arguments. Exactly one call is expected, and it has to name
    // the port the console held, because the console closes that port itself.
    c.handOver = [&](bz::ConsoleKind k, int port) { handed.emplace_back(k, port); };
    c.KUROSWUPD();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::make_pair(bz::ConsoleKind::Kuro, KuroRig::kPort));
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_FALSE(c.link.connected);
    EXPECT_FALSE(c.view.mainVisible);
    const int opens = r.port.opens;
    // Once handed over, the port belongs to the receiver. A console timer that still searched or
    // reconnected would raise the open count within these two seconds.
    r.events.runFor(2.0);
    EXPECT_EQ(r.port.opens, opens);
}

// ---------------------------------------------------------------------------------------------
// Measurement

TEST(KuroMeasurement, BroadcastOnlyOnTheMeasurementPageAndItsTenValues) {
    // Goes through the life of a live view: refused on the wrong page, switched on, showing
    // values, and ended by the console when the frames stop.
    KuroRig r;
    auto &c = r.start();
    const size_t before = r.device->requests.size();
    c.kuro_broadcast(); // production page: nothing
    EXPECT_EQ(r.device->requests.size(), before);

    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.kuro_broadcast();
    ASSERT_TRUE(c.link.broadcastOn);
    EXPECT_EQ(r.paramsOf(0x45)[0], 1);
    r.events.runFor(1.0);
    ASSERT_TRUE(c.measurement.live);
    // The expected values depend on the time and are worked out for now, while the frame shown was
    // sent a little earlier. Value 0 therefore gets a tolerance of 3, whereas the type and the
    // variant have to match exactly.
    const auto want = r.device->measurementValues(r.clock.seconds());
    EXPECT_EQ(c.measurement.values[7], want[7]); // the inverter type
    EXPECT_EQ(c.measurement.values[8], want[8]); // the variant
    EXPECT_NEAR(c.measurement.values[0], want[0], 3);

    // The device falls silent: 21 ticks without a frame end the live view.
    sim::parseFault("silent", r.device->faults);
    // The view has to survive 0.7 s of silence and be gone after 1.2 s in all, so the limit of 21
    // ticks is held from both sides.
    r.events.runFor(0.7);
    EXPECT_TRUE(c.link.broadcastOn);
    r.events.runFor(0.5);
    EXPECT_FALSE(c.link.broadcastOn);
    EXPECT_TRUE(c.measurement.lost);
}

// Each fault spoils the frames in another way: two bytes missing, a stray byte, a bad checksum, or
// the sender address 192 (0xC0) in place of KURO's 0xE0. A fresh rig for each one keeps the frame
// counter at zero at the beginning.
TEST(KuroMeasurement, FramesOfWrongLengthOrCrcNeverShow) {
    for (const char *fault : {"drop=2", "stray=AA", "crc", "from=192"}) {
        KuroRig r;
        auto &c = r.start();
        c.selectPage(Page::Measurement);
        r.events.runFor(0.1);
        c.kuro_broadcast();
        ASSERT_TRUE(c.link.broadcastOn) << fault;
        // The fault is set only after the switch-on was confirmed; set earlier, it would spoil
        // that answer too and the broadcast would never begin.
        sim::parseFault(fault, r.device->faults);
        // Three seconds are well past the silence limit. Spoiled frames keep arriving, so the
        // broadcast ends only if they do not count as a sign of life.
        r.events.runFor(3.0);
        EXPECT_EQ(c.measurement.framesShown, 0) << fault;
        EXPECT_FALSE(c.link.broadcastOn) << fault;
    }
}

TEST(KuroMeasurement, LeavingThePageSwitchesTheBroadcastOff) {
    KuroRig r;
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.kuro_broadcast();
    r.events.runFor(1.0);
    ASSERT_TRUE(c.measurement.live);
    // Only the page changes here. The console notices it while events run and sends the switch-off
    // itself.
    c.selectPage(Page::Protection);
    r.events.runFor(0.1);
    EXPECT_FALSE(r.device->broadcastOn);
    EXPECT_FALSE(c.measurement.live);
}

TEST(KuroMeasurement, FastRecoveryGoesInAShortFrameWhileItsOptionIsOn) {
    KuroRig r;
    auto &c = r.start();
    // With the option off, two seconds have to pass without a single recovery, so that the one
    // counted later can only come from the option.
    r.events.runFor(2.0);
    EXPECT_EQ(r.device->fastRecoveries, 0);
    c.setFastRecoveryOption(true);
    r.events.runFor(2.0);
    EXPECT_GE(r.device->fastRecoveries, 1);
    const auto &f = r.device->requests.back();
    EXPECT_EQ(f.command, 0x19);
    EXPECT_EQ(f.length, 14u);
    std::vector<uint8_t> sent;
    // Each 14-byte frame overwrites the one before, which leaves the latest in sent; the 28-byte
    // frames of the start are passed over.
    for (const auto &w : r.port.written)
        if (w.size() == 14)
            sent = w;
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6),
              (std::vector<uint8_t>{0x02, 0xE0, 0xF0, 0x09, 0x00, 0x19}));
}

// ---------------------------------------------------------------------------------------------
// Production and diagnostics commands

TEST(KuroCommands, SetCommandsCarryTheirFieldsAndReportTheAnswer) {
    KuroRig r;
    auto &c = r.start();
    c.setDeviceData(4660, 9, 11, 2009, 0x0102);
    c.kuro_pdwrite();
    // The serial number goes as a binary word, high byte first: 4660 is 0x1234. Day, month and
    // year go as decimal digits, so 11 becomes 0x11 and 2009 becomes 0x20, 0x09. The last value is
    // binary again, and zeros fill the field up to 20 bytes.
    EXPECT_EQ(r.paramsOf(0x47),
              (std::vector<uint8_t>{0x12, 0x34, 0x09, 0x11, 0x20, 0x09, 0x01, 0x02, 0, 0,
                                    0,    0,    0,    0,    0,    0,    0,    0,    0, 0}));
    EXPECT_EQ(r.device->serial, 4660);
    EXPECT_TRUE(contains(c.view.status, "Gerätedaten schreiben: vom Gerät bestätigt"));

    c.setClockFields(23, 59, 31, 12, 2026);
    c.kuro_rtctime();
    // The clock is sent digit by digit in the order hour, minute, day, month, year; of 2026 only
    // the last two digits travel, as 0x26.
    EXPECT_EQ(r.device->clockBcd, (std::array<uint8_t, 5>{0x23, 0x59, 0x31, 0x12, 0x26}));
    c.setNightTimes(21, 6);
    c.kuro_settime();
    EXPECT_EQ(r.device->nightOff, 21);
    EXPECT_EQ(r.device->nightOn, 6);
    c.setVariantField(7);
    c.kuro_setvariante();
    EXPECT_EQ(r.device->variant, 7);
    c.kuro_Calibrate();
    EXPECT_EQ(r.device->calibrations, 1);

    // A silent device: the status line says so.
    sim::parseFault("silent", r.device->faults);
    c.kuro_Calibrate();
    EXPECT_TRUE(contains(c.view.status, "Kalibrieren: keine Antwort vom Gerät auf Befehl 0x44"));
    // The device data keep what they showed.
    c.kuro_pdread();
    // 4660 is the number entered at the top of this test. A failed read leaves it in place rather
    // than clearing the field.
    EXPECT_EQ(c.production.serial, 4660);
    EXPECT_TRUE(contains(r.messages.last(), "0x43"));
}

TEST(KuroCommands, ClearingWaitsForTheSlowDevice) {
    // Clearing uses a longer wait than other commands. The flag for it has to be off again
    // afterwards, or each later command to a silent device would wait as long.
    KuroRig r;
    r.device->clearDelay = 1.5; // beyond the normal 0.2 s, within the long wait
    auto &c = r.start();
    c.kuro_clearerror();
    EXPECT_TRUE(contains(c.view.status, "Fehler löschen: vom Gerät bestätigt"));
    EXPECT_FALSE(c.link.longWait);
}

// The four event rows pass through three states: read with records, not read after the deletion,
// and read again from an empty memory. An empty memory gives rows with the empty-event text and
// not blank strings.
TEST(KuroCommands, LastEventsReadDeletedAndReadAgain) {
    KuroRig r;
    auto &c = r.start();
    c.readlastevents();
    EXPECT_EQ(r.paramsOf(0x4F)[0], 0xFF);
    ASSERT_TRUE(c.diagnostics.eventsRead);
    EXPECT_EQ(c.diagnostics.events[0], "12-03-2026   14:35   14:52   0.95");
    EXPECT_EQ(c.diagnostics.events[1], "11-03-2026   09:02    --:--    50%");
    EXPECT_EQ(c.diagnostics.events[3], kEmptyEvent);

    c.DeleteLastevents();
    EXPECT_TRUE(r.device->events.empty());
    EXPECT_FALSE(c.diagnostics.eventsRead);
    c.readlastevents();
    for (const auto &e : c.diagnostics.events)
        EXPECT_EQ(e, kEmptyEvent);
}

TEST(KuroCommands, NoOrShortEventAnswerShowsThatNoEventsWereRead) {
    struct Case {
        const char *rule;
        size_t records;
        const char *fault;
    } cases[] = {{"silent device", 4, "silent"},
                 {"three records only", 3, "none"},
                 {"answer cut short", 4, "drop=3"}};
    // The three-record answer is an intact frame that is merely too short, while drop=3 loses
    // bytes of a full one; both have to be refused as a whole.
    for (const Case &k : cases) {
        KuroRig r;
        auto &c = r.start();
        // This first read succeeds and fills the rows, so the checks below prove that the old
        // texts are removed by the failed read.
        c.readlastevents();
        ASSERT_TRUE(c.diagnostics.eventsRead);
        r.device->eventsInAnswer = k.records;
        sim::parseFault(k.fault, r.device->faults);
        c.readlastevents();
        EXPECT_FALSE(c.diagnostics.eventsRead) << k.rule;
        for (const auto &e : c.diagnostics.events)
            EXPECT_EQ(e, "") << k.rule; // never a record dated 00-00-2000
        EXPECT_TRUE(contains(r.messages.last(), "Es wurden keine Ereignisse gelesen.")) << k.rule;
    }
}

TEST(KuroCommands, FurtherValues) {
    KuroRig r;
    auto &c = r.start();
    c.lesen_cmd_4e();
    ASSERT_TRUE(c.diagnostics.furtherRead);
    EXPECT_EQ(c.diagnostics.further.bytes, (std::array<int, 6>{12, 0, 3, 250, 1, 64}));
    EXPECT_EQ(c.diagnostics.further.words, (std::array<int, 4>{1000, 2345, 65000, 17}));
    sim::parseFault("crc", r.device->faults);
    // An answer with a bad checksum also withdraws the values read before, so old numbers are not
    // taken for new ones.
    c.lesen_cmd_4e();
    EXPECT_FALSE(c.diagnostics.furtherRead);
}

// ---------------------------------------------------------------------------------------------
// Configuration

TEST(KuroConfigurationSession, MatrixReadAndWrittenBackKeepsEveryNumber) {
    // The device stores patterns by output number, index 14 for number 15, while the page holds
    // rows with a pattern and a number each. Reading and writing back has to convert between the
    // two without loss.
    KuroRig r;
    r.device->matrix[14] = 0x3F; // output number 15
    auto &c = r.start();
    c.Kuro_Konfig_lesen();
    const KuroConfigPage &p = c.configuration;
    EXPECT_EQ(p.formRead, ConfigForm::Matrix);
    EXPECT_EQ(p.config.pattern[0], 0x01);
    EXPECT_EQ(p.config.number[0], 1);
    EXPECT_EQ(p.config.pattern[4], 0x30);
    EXPECT_EQ(p.config.number[4], 5);
    EXPECT_EQ(p.config.pattern[14], 0x3F);
    // 15 needs four bits; a conversion that kept only three would give 7.
    EXPECT_EQ(p.config.number[14], 15);
    EXPECT_EQ(p.config.number[2], 0); // pattern 0: no number
    EXPECT_TRUE(p.numericDimmed);
    EXPECT_FALSE(p.matrixDimmed);
    // Comparing the whole array before and after the write also catches an output that moved to
    // another number.
    const auto before = r.device->matrix;
    c.Kuro_Konfig_Schreiben();
    EXPECT_EQ(r.device->requests.back().command, 0x4B);
    EXPECT_EQ(r.device->matrix, before);
    EXPECT_FALSE(r.device->numericForm);
}

TEST(KuroConfigurationSession, DuplicateRowsAreMarkedAndBlockTheWrite) {
    KuroRig r;
    auto &c = r.start();
    // The same pattern under the numbers 3 and 4 is a duplicate of patterns alone; the numbers
    // differ.
    setRow(c, 2, 0x05, 3);
    setRow(c, 9, 0x05, 4);
    EXPECT_TRUE(c.configuration.marked[2]);
    EXPECT_TRUE(c.configuration.marked[9]);
    EXPECT_TRUE(c.configuration.numericDimmed);
    const size_t before = r.device->requests.size();
    c.Kuro_Konfig_Schreiben();
    EXPECT_EQ(r.device->requests.size(), before);
    ASSERT_FALSE(r.messages.shown.empty());
    EXPECT_EQ(
        r.messages.shown.back(),
        std::make_pair(std::string("Stellen"), std::string("Doppelte Einträge bitte entfernen !")));
    // Changing one of them lifts the mark and the write goes out.
    r.messages.window.PopupClose();
    // Cell 1 adds 0x02 to row 9, so 0x05 becomes 0x07 and differs from row 2. Rows go out under
    // their numbers, 3 and 4, which are the indexes 2 and 3 on the device.
    c.Schaltein(9, 1, true);
    EXPECT_FALSE(c.configuration.duplicates());
    c.Kuro_Konfig_Schreiben();
    EXPECT_EQ(r.device->requests.back().command, 0x4B);
    EXPECT_EQ(r.device->matrix[2], 0x05);
    EXPECT_EQ(r.device->matrix[3], 0x07);
}

// The two forms exclude each other, and the page shows this by dimming. The test passes from
// matrix cells to numeric fields, writes and reads the numeric form, then opens the matrix again.
TEST(KuroConfigurationSession, ANumericFieldSwitchesTheWriteToTheNumericForm) {
    KuroRig r;
    auto &c = r.start();
    // While only matrix cells are set, the numeric fields are dimmed.
    setRow(c, 8, 0x10, 2);
    // A dimmed numeric field takes no value, so the field stays at 0 and the form does not change.
    c.kofignumeric(0, 5);
    EXPECT_EQ(c.configuration.config.n[0], 0);
    c.clearConfiguration();
    EXPECT_FALSE(c.configuration.numericDimmed);
    EXPECT_FALSE(c.configuration.matrixDimmed);

    c.kofignumeric(0, 5);
    // The numeric form wins: of the matrix only the cells it uses stay open.
    EXPECT_TRUE(c.configuration.matrixDimmed);
    EXPECT_FALSE(c.configuration.numericDimmed);
    c.Schaltein(0, 0, true);
    c.Schaltein(0, 1, true);
    c.Schaltein(0, 5, true); // not a cell of the numeric form: ignored
    c.Schaltein(8, 0, true);
    c.Schaltein(0, kPatternBits, true); // number boxes too
    EXPECT_EQ(c.configuration.config.pattern[0], 0x03);
    EXPECT_EQ(c.configuration.config.pattern[8], 0);
    EXPECT_EQ(c.configuration.config.number[0], 0);
    c.Schaltein(5, 4, true);
    // Index 5 addresses the first decimal field; the indexes 0 to 4 are the whole-number fields.
    c.kofignumeric(5, 0.95);
    c.Kuro_Konfig_Schreiben(); // matrix cells are set, yet the numeric form goes out
    EXPECT_EQ(r.device->requests.back().command, 0x4C);
    // 0.95 is sent as (0.95 + 1) * 1000 = 1950, which is 0x079E in bytes 11 and 12. Row 5 uses
    // only the cells 4 and 5, and they travel shifted down by four, so 0x10 arrives as 0x01 in
    // byte 13.
    const auto p = r.paramsOf(0x4C);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[2], 0x03);
    EXPECT_EQ(p[11], 0x07);
    EXPECT_EQ(p[12], 0x9E);
    EXPECT_EQ(p[13], 0x01);
    EXPECT_TRUE(r.device->numericForm);

    // Read back: the same numbers, the matrix dimmed except the numeric cells.
    c.clearConfiguration();
    c.Kuro_Konfig_lesen();
    EXPECT_EQ(c.configuration.formRead, ConfigForm::Numeric);
    EXPECT_EQ(c.configuration.config.n[0], 5);
    EXPECT_DOUBLE_EQ(c.configuration.config.d1, 0.95);
    EXPECT_EQ(c.configuration.config.pattern[0], 0x03);
    EXPECT_EQ(c.configuration.config.pattern[5], 0x10);
    EXPECT_TRUE(c.configuration.matrixDimmed);
    EXPECT_TRUE(c.configuration.cellEnabled(0, 2));
    EXPECT_FALSE(c.configuration.cellEnabled(9, 2));
    c.Kuro_Konfig_Schreiben();
    // Read, decoded and written again, the parameters have to come out byte for byte as before.
    EXPECT_EQ(r.paramsOf(0x4C), p);

    // Back to the matrix: all numbers to zero opens it again.
    c.All_Numeric_Zero();
    // Only the numbers are cleared, not the cells. The page therefore falls back to the matrix
    // form, in which the three cells still set now dim the numeric fields until the last of them
    // is cleared.
    EXPECT_FALSE(c.configuration.matrixDimmed);
    EXPECT_TRUE(c.configuration.numericDimmed); // cells of rows 0 and 5 are still set
    c.Schaltein(0, 0, false);
    c.Schaltein(0, 1, false);
    c.Schaltein(5, 4, false);
    EXPECT_FALSE(c.configuration.numericDimmed);
}

TEST(KuroConfigurationSession, RowsWithOutputsButNoNumberAreNotWritten) {
    KuroRig r;
    auto &c = r.start();
    // A pattern without an output number has no place in the matrix frame, so the write is
    // refused. The message counts rows from one: index 6 is named as row 7.
    setRow(c, 6, 0x09, 0);
    const size_t before = r.device->requests.size();
    c.Kuro_Konfig_Schreiben();
    EXPECT_EQ(r.device->requests.size(), before);
    EXPECT_TRUE(contains(r.messages.last(), "Zeile 7"));
}

TEST(KuroConfigurationSession, InverterTypesAreExclusive) {
    KuroRig r;
    auto &c = r.start();
    // Choosing 10 replaces 3. Unticking a type has an effect only on the chosen one, and unticking
    // that leaves none chosen, in which case InverterTyp() sends nothing.
    c.typ(3, true);
    c.typ(10, true);
    EXPECT_EQ(c.configuration.inverterType, 10);
    c.typ(3, false); // not the chosen one: no change
    EXPECT_EQ(c.configuration.inverterType, 10);
    c.InverterTyp();
    EXPECT_EQ(r.paramsOf(0x50)[0], 10);
    EXPECT_EQ(r.device->inverterType, 10);
    c.typ(10, false);
    const size_t before = r.device->requests.size();
    c.InverterTyp(); // no type chosen: nothing sent
    EXPECT_EQ(r.device->requests.size(), before);
}
