// MERO and ZILO console sessions against simulated devices on the manual clock: start and
// quit, the live measurement view, the protection parameters and the one-shot commands.
#include "burnix/flash/pc_time.h"
#include "mero_rig.h"

#include <gtest/gtest.h>

using namespace bz::con;
using testsupport::ConsoleRig;

namespace {

// The code belongs to one serial number. A test has to pass the serial its console shows, 4711 for
// the simulated device.
std::string releaseCode(int serial) {
    return std::to_string(deriveCode(testsupport::consoleCodes(), AccessCode::Release, serial));
}

// The parameter bytes the device took with `command` (the last time).
std::vector<uint8_t> paramsOf(const ConsoleRig &r, uint8_t command) {
    // Searching from the newest request backwards gives the latest one when a command was sent
    // several times.
    for (auto it = r.device->requests.rbegin(); it != r.device->requests.rend(); ++it)
        if (it->command == command)
            return it->parameters;
    // A command that was never sent gives an empty list. Comparing it with expected bytes fails
    // cleanly, but check that the command went out before taking an element by index.
    return {};
}

int countOf(const std::vector<uint8_t> &cmds, uint8_t c) {
    return static_cast<int>(std::count(cmds.begin(), cmds.end(), c));
}

} // namespace

// The four requests are the full traffic of a start, and other tests count on it when they skip
// the first four. The variant comes out of a measurement frame, so 0x16 goes twice, to switch the
// broadcast on and off again, and the broadcast has to be off at the end.
TEST(ConsoleLifecycle, StartConnectsAndReadsVariantDeviceDataAndStandards) {
    ConsoleRig r;
    auto &c = r.start();
    EXPECT_TRUE(c.link.connected);
    EXPECT_EQ(c.link.portNumber, ConsoleRig::kPort);
    EXPECT_EQ(r.commandsSince(0), (std::vector<uint8_t>{0x13, 0x16, 0x16, 0x13}));
    EXPECT_EQ(c.production.firmware, 82);
    EXPECT_EQ(c.production.serial, 4711);
    EXPECT_EQ(c.production.year, 2009);
    EXPECT_EQ(c.firmwareForParameters, 82);
    // Protection times are sent in steps of this many milliseconds; with 20, a time of 60000
    // becomes 3000 steps.
    EXPECT_EQ(c.timeUnit(), 20);
    EXPECT_TRUE(c.protection.variantKnown);
    EXPECT_EQ(c.protection.variant, 11);
    EXPECT_TRUE(c.protection.fieldsDimmed);
    EXPECT_TRUE(c.protection.openParameterEnabled);
    EXPECT_EQ(c.protection.standards, kStandardsListB);
    EXPECT_EQ(c.protection.variantHi, 11);
    EXPECT_TRUE(c.view.mainVisible);
    EXPECT_FALSE(c.view.connectionPanelVisible);
    EXPECT_FALSE(c.link.broadcastOn);
    EXPECT_FALSE(c.production.calibrationEnabled);
    // Clock fields at the PC's time, an hour behind with the summer-time option.
    EXPECT_EQ(c.production.clockHour, 7);
    EXPECT_EQ(c.production.clockDay, 15);
    EXPECT_EQ(c.view.dateText, "15-Dez-2026");
}

TEST(ConsoleLifecycle, WithoutSettingsFileDefaultsAndNoDeviceKeepsToday) {
    // The second argument leaves out the settings file, so the values below are the console's own
    // defaults.
    ConsoleRig r(false, false);
    r.port.attach(ConsoleRig::kPort, std::make_shared<sim::SimBus>()); // nothing answers
    auto &c = r.start();
    EXPECT_FALSE(c.link.connected);
    EXPECT_EQ(c.link.portNumber, 1); // 0 is taken as 1
    EXPECT_EQ(c.production.serial, 9999);
    EXPECT_TRUE(c.production.summerTime);
    // No device date was read, so the fields keep the date of the manual clock, 15 December 2026.
    EXPECT_EQ(c.production.day, 15);
    EXPECT_EQ(c.production.month, 12);
    EXPECT_EQ(c.production.year, 2026);
    EXPECT_TRUE(c.view.mainVisible);

    c.meroquit();
    EXPECT_EQ(r.quits, 1);
    // The file begins with a line break and has none at its end, since each entry brings its own
    // in front. Ranges are written with two decimals, and the entries keep a fixed order, which
    // these comparisons hold on to.
    const std::string saved = r.dir.readText("Merocon.log");
    EXPECT_EQ(saved.substr(0, 44), "\nRange_Check_0=0.00\nRange_Check_1=0.00\nRange");
    EXPECT_NE(saved.find("\nRange_Check_18=-1000.00\nRange_Check_19=1000.00\n"), std::string::npos);
    EXPECT_NE(saved.find("\nRange_Check_53=1000.00\nFDIV=368.64\nEna_Calibration=-1\n"
                         "Ena_Summerzeit=1\nEna_Show=0\nSerialNumber=9999\n"
                         "Ena_Abschaltparameter=0\nCOMnumber=1"),
              std::string::npos)
        << saved;
}

TEST(ConsoleLifecycle, SettingsAreTakenAsTheirFieldsTakeThem) {
    ConsoleRig r;
    r.dir.write("Merocon.log", "\nRange_Check_6=nan\nRange_Check_7=500.5\nCOMnumber=999"
                               "\nEna_Calibration=24680\nEna_Show=7\nSerialNumber=-3");
    // make() builds the console without starting it, so MERO_INI() can be called alone on the file
    // written above.
    auto &c = r.make();
    c.MERO_INI();
    // A value that is not a number is replaced by the default of the same range, while its
    // neighbour with a proper value is taken as it stands.
    EXPECT_EQ(c.settings.ranges[6], defaultRangeTable()[6]);
    EXPECT_EQ(c.settings.ranges[7], 500.5);
    // The port number is limited to 254. No device is attached there, so the connection below also
    // shows that the search goes on from a useless stored port.
    EXPECT_EQ(c.settings.comNumber, 254);
    EXPECT_TRUE(c.view.traceOption);
    EXPECT_TRUE(c.production.calibrationEnabled); // the calibration code of the codes file
    EXPECT_TRUE(c.link.connected);                // found by the search
    // A codes file without the calibration code unlocks nothing.
    ConsoleRig n;
    n.dir.write("Merocon.log", "\nEna_Calibration=-1\nCOMnumber=4");
    // The -1 in this file is what a quit saves when calibration is locked. Together with an empty
    // set of codes it must not count as a match.
    EXPECT_FALSE(n.start(cmn::BuildCodes{}).production.calibrationEnabled);
}

TEST(ConsoleLifecycle, QuitSwitchesTheBroadcastOffAndSavesTheSettings) {
    ConsoleRig r;
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.broadcast();
    ASSERT_TRUE(c.link.broadcastOn);
    // Counting starts after the broadcast was switched on, so the quit itself may add just one
    // request, the 0x16 with parameter 0.
    const size_t before = r.device->requests.size();
    c.setTraceOption(true);
    c.meroquit();
    EXPECT_EQ(r.commandsSince(before), std::vector<uint8_t>{0x16});
    EXPECT_EQ(paramsOf(r, 0x16)[0], 0);
    EXPECT_FALSE(r.device->broadcastOn);
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(r.port.isOpen());
    // The trace option and the serial number read from the device both have to reach the file; the
    // default serial 9999 here would mean that the device data were not carried over.
    EXPECT_NE(r.dir.readText("Merocon.log").find("\nEna_Show=1\nSerialNumber=4711\n"),
              std::string::npos);
    // The timers stop with the console.
    const size_t after = r.device->requests.size();
    r.events.runFor(2.0);
    EXPECT_EQ(r.device->requests.size(), after);
}

TEST(ConsoleLifecycle, UpdateButtonHandsThePortToTheFlashProgrammer) {
    // Both consoles share this path and differ in the kind they report, which tells the receiver
    // which device is on the port.
    for (bool zilo : {false, true}) {
        ConsoleRig r(zilo);
        auto &c = r.start();
        std::vector<std::pair<bz::ConsoleKind, int>> handed;
        c.handOver = [&](bz::ConsoleKind k, int port) { handed.emplace_back(k, port); };
        // The handover does not take the way of meroquit(): the port is closed, but the settings
        // file stays as it was.
        c.BCSWUPD();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].first, zilo ? bz::ConsoleKind::Zilo : bz::ConsoleKind::Mero);
        EXPECT_EQ(handed[0].second, ConsoleRig::kPort);
        EXPECT_FALSE(r.port.isOpen());
        EXPECT_FALSE(c.link.connected);
        EXPECT_FALSE(c.link.connecting);
        EXPECT_FALSE(c.view.mainVisible);
        // Settings are not written and the console's timers leave the port alone.
        EXPECT_FALSE(std::filesystem::exists(r.dir.file("Merocon.log")) && !zilo &&
                     r.dir.readText("Merocon.log") != "\nCOMnumber=4");
        const size_t opens = r.port.opens;
        // Three seconds are enough for the console's timers to run many times; one that tried to
        // reconnect would raise the open count.
        r.events.runFor(3.0);
        EXPECT_EQ(r.port.opens, opens);
    }
}

// ---------------------------------------------------------------------------------------------
// Live measurement view

TEST(MeasurementSession, FramesAfterTheHoldOffUntilTheyStop) {
    ConsoleRig r;
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.broadcast();
    ASSERT_TRUE(c.link.broadcastOn);
    // Ten ticks of 0.05 s are 0.5 s. The first wait of 0.45 s ends inside this time and the
    // second, at 0.95 s, past it.
    EXPECT_EQ(c.link.broadcastHoldOff, 10);
    r.events.runFor(0.45); // the hold-off: nothing is read yet
    EXPECT_FALSE(c.measurement.live);
    r.events.runFor(0.5);
    ASSERT_TRUE(c.measurement.live);
    EXPECT_NEAR(c.measurement.values[10], 50.0, 0.05);
    EXPECT_EQ(c.measurement.values[23], 11); // the variant
    EXPECT_TRUE(c.measurement.ok[3]);
    EXPECT_TRUE(c.production.valuesLive);
    // The production page shows a copy of the values 19 to 26, so its index 4 is value 23, the
    // variant.
    EXPECT_EQ(c.production.values19to26[4], 11);

    // The device falls silent: 21 ticks without a frame end the live view.
    sim::parseFault("silent", r.device->faults);
    // 0.7 s are 14 ticks, still below the limit of 21. The next 0.4 s bring the total to 1.1 s or
    // 22 ticks, just past it, so keep these times when adding steps in between.
    r.events.runFor(0.7); // fewer than 21 ticks since the last frame
    EXPECT_TRUE(c.link.broadcastOn);
    r.events.runFor(0.4);
    EXPECT_FALSE(c.link.broadcastOn);
    EXPECT_FALSE(c.measurement.live);
    // The flag tells a view that broke off from one that the user ended; the lamp and the
    // production values are reset along with it.
    EXPECT_TRUE(c.measurement.lost);
    EXPECT_EQ(c.production.lamp, StatusLamp{});
    EXPECT_FALSE(c.production.valuesLive);
}

TEST(MeasurementSession, FramesOfWrongLengthOrCrcNeverShow) {
    for (const char *fault : {"drop=2", "stray=AA", "crc"}) {
        ConsoleRig r;
        auto &c = r.start();
        c.selectPage(Page::Measurement);
        r.events.runFor(0.1);
        c.broadcast();
        ASSERT_TRUE(c.link.broadcastOn);
        // The fault comes after the confirmed switch-on, whose answer has to arrive whole. From
        // then on only spoiled frames arrive, and they must not restart the count of silent ticks.
        sim::parseFault(fault, r.device->faults);
        r.events.runFor(3.0);
        EXPECT_FALSE(c.measurement.live) << fault;
        EXPECT_FALSE(c.link.broadcastOn) << fault; // taken as lost
    }
}

TEST(MeasurementSession, LeavingTheMeasurementPageSwitchesTheBroadcastOff) {
    ConsoleRig r;
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.broadcast();
    r.events.runFor(1.0);
    ASSERT_TRUE(c.measurement.live);
    c.showHelp(HelpTopic::Measurement);
    // showHelp() leaves the help closed when it finds no text for the topic. Setting the flag
    // directly makes sure that there is an open help for the page change to close.
    c.view.helpVisible = true;
    c.selectPage(Page::Diagnostics);
    // A little more than one tick of 0.05 s: the page change has to take effect at the next tick.
    r.events.runFor(0.06);
    EXPECT_FALSE(r.device->broadcastOn);
    EXPECT_FALSE(c.link.broadcastOn);
    EXPECT_FALSE(c.measurement.live);
    EXPECT_FALSE(c.view.helpVisible);
}

TEST(MeasurementSession, ShortFramesOfAZiloAndTheRangeCheckBlink) {
    ConsoleRig r(true);
    auto &c = r.start();
    c.selectPage(Page::Measurement);
    r.events.runFor(0.1);
    c.broadcast();
    // The device's reference voltage leaves its range from second 17 of every 20.
    r.events.runFor(17.5 - r.clock.seconds());
    ASSERT_TRUE(c.measurement.live);
    EXPECT_EQ(c.measurement.values[26], 0); // 35-byte frames carry no value 26
    EXPECT_FALSE(c.measurement.ok[12]);
    bool blinkSeen[2] = {false, false};
    // Thirty steps of one tick make 1.5 s and end near second 19, before the voltage returns to
    // its range at 20. Both blink states have to turn up within them.
    for (int i = 0; i < 30; ++i) {
        r.events.runFor(0.05);
        blinkSeen[c.measurement.blink] = true;
    }
    EXPECT_TRUE(blinkSeen[0] && blinkSeen[1]);
    // This moves the clock to about second 22, inside the next period of 20 s, where the reference
    // voltage is good again.
    r.events.runFor(3.0);
    EXPECT_TRUE(c.measurement.ok[12]);
}

// ---------------------------------------------------------------------------------------------
// Protection parameters

TEST(ParameterSession, ReadReleaseChangeAndWriteWithTheSaveIndicator) {
    // Takes the parameter window through its full course: read, unlock with the code for this
    // serial number, change, write, wait for the saving to end, and read back.
    ConsoleRig r;
    auto &c = r.start();
    c.Openparameter();
    EXPECT_TRUE(c.parameters.visible);
    EXPECT_TRUE(c.parameters.valuesRead);
    EXPECT_EQ(c.parameters.values[TUMAX1], 60000);
    EXPECT_EQ(c.parameters.values[UMIN1], 150);
    EXPECT_FALSE(c.parameters.released); // reading releases nothing
    EXPECT_TRUE(c.parameters.limits[UMAX2].dimmed);

    // Without a code the write button does nothing.
    size_t before = r.device->requests.size();
    // The window is open and filled, but without the release code no write is enabled, so not even
    // the variant query goes out.
    c.para_stellen();
    EXPECT_EQ(r.device->requests.size(), before);

    // A wrong code is tried first, to show that it leaves the window locked.
    c.parameters.releaseCode = "12345";
    c.passwort4_check();
    EXPECT_FALSE(c.parameters.released);
    c.parameters.releaseCode = releaseCode(4711);
    c.passwort4_check();
    EXPECT_TRUE(c.parameters.released);
    EXPECT_TRUE(c.parameters.writeEnabled);
    EXPECT_TRUE(c.parameters.reminder);
    EXPECT_FALSE(c.parameters.limits[UMAX2].dimmed);

    c.numcheck(UMAX1, 250);
    c.numcheck(UMAX2, 270);
    EXPECT_EQ(c.parameters.values[UMAX1], 250);
    before = r.device->requests.size();
    c.para_stellen();
    // The two 0x16 ask for the variant before anything is changed. The five parameter frames
    // follow in this fixed order.
    EXPECT_EQ(r.commandsSince(before),
              (std::vector<uint8_t>{0x16, 0x16, 0x25, 0x26, 0x27, 0x28, 0x2A}));
    // Voltages travel as one byte with 46 subtracted: 270 becomes 224 and 250 becomes 204. The
    // device holds UMAX2 before UMAX1.
    EXPECT_EQ(r.device->voltages[0], 270 - 46);
    EXPECT_EQ(r.device->voltages[1], 250 - 46);
    // 60000 ms in steps of 20 ms are 3000, more than one byte can hold, so an extension byte
    // carries the rest.
    EXPECT_EQ(r.device->voltageTimes[1], 3000); // with its extension byte
    EXPECT_FALSE(c.parameters.reminder);
    EXPECT_EQ(r.messages.text(), "Bitte warten Sie, bis das Speichern beendet ist !");
    r.events.runFor(3.05);
    EXPECT_FALSE(r.messages.visible()); // closes by itself
    // 3.05 s and 43 s make 46.05 s, at which the saving must not yet be reported as done; after
    // three more seconds it has to be.
    r.events.runFor(43.0);
    EXPECT_FALSE(r.shown("Speichern erfolgreich"));
    r.events.runFor(3.0);
    EXPECT_TRUE(r.shown("Speichern erfolgreich"));
    EXPECT_EQ(c.view.progress, 100);
    r.events.runFor(3.1);
    EXPECT_FALSE(r.messages.visible());

    // Read back, the device holds what was written.
    c.para_lesen();
    EXPECT_EQ(c.parameters.values[UMAX1], 250);
    EXPECT_EQ(c.parameters.values[TUMAX1], 60000);
}

TEST(ParameterSession, UnconfirmedWriteShowsTheFailureNeverSuccess) {
    ConsoleRig r;
    auto &c = r.start();
    c.Openparameter();
    r.device->faults.silent = true;
    // A result of 1 reports that the write was not confirmed. The last request is still 0x25, so
    // the frames after it were held back once the first one got no answer.
    EXPECT_EQ(c.Verstellbare_para_stellen(), 1);
    EXPECT_EQ(r.commandsSince(r.device->requests.size() - 1), std::vector<uint8_t>{0x25});
    EXPECT_NE(r.lastMessage().find("Speichern fehlgeschlagen"), std::string::npos);
    r.closeMessage();
    // A successful save is announced in less than 50 s, so a minute without that message shows
    // that the save indicator was never started.
    r.events.runFor(60.0);
    EXPECT_FALSE(r.shown("Speichern erfolgreich"));
    EXPECT_EQ(c.saveProgress, 0);
}

TEST(ParameterSession, CorruptAnswersNeverBecomeParameters) {
    for (const char *fault : {"crc", "drop=1", "silent"}) {
        ConsoleRig r;
        auto &c = r.start();
        // The fields are given known values first. A failed read has to leave all of them alone,
        // which the comparison with the same preset checks.
        c.parameters.values = bdewPreset(false, {});
        sim::parseFault(fault, r.device->faults);
        c.para_lesen();
        EXPECT_EQ(c.parameters.values, bdewPreset(false, {})) << fault;
        EXPECT_FALSE(c.parameters.valuesRead);
        EXPECT_NE(r.lastMessage().find("Keine gültige Antwort"), std::string::npos) << fault;
    }
}

TEST(ParameterSession, WrongVariantOrTwoLongTimesSendNothing) {
    ConsoleRig r;
    auto &c = r.start();
    c.Openparameter();
    c.parameters.releaseCode = releaseCode(4711);
    c.passwort4_check();

    // In steps of 20 ms, 6000 is 300 and 60000 is 3000. Both are beyond the 255 of a byte, and
    // only one time may be that long.
    c.numcheck(TUMIN1, 6000); // TUMAX1 is 60000 already
    EXPECT_EQ(r.messages.title(), "QPX_Burnix");
    EXPECT_EQ(r.messages.text(), "Nicht möglich!");
    r.closeMessage();
    size_t before = r.device->requests.size();
    c.para_stellen();
    // The variant is still queried, but the second long time stops the write before the first
    // parameter frame.
    EXPECT_EQ(r.commandsSince(before), (std::vector<uint8_t>{0x16, 0x16}));
    EXPECT_EQ(r.lastMessage(), "Nicht möglich!");
    r.closeMessage();

    // The variant changes on the device alone, behind the console's back. The write has to ask
    // again and not rely on the 11 read at the start.
    r.device->variant = 10;
    before = r.device->requests.size();
    c.para_stellen();
    EXPECT_EQ(r.commandsSince(before), (std::vector<uint8_t>{0x16, 0x16}));
    EXPECT_EQ(r.messages.title(), "Stellen");
    EXPECT_EQ(r.messages.text(), "falsche Variante oder alte Firmware !");
}

TEST(ParameterSession, VariantComesOnlyFromAFrameAfterTheConfirmation) {
    ConsoleRig r;
    r.device->firstFrameDelay = 0.3; // the first frame misses the exchange
    auto &c = r.start();
    EXPECT_FALSE(c.protection.variantKnown);
    // Setting the flag directly passes over the release code, so that para_stellen() gets as far
    // as the variant query.
    c.parameters.writeEnabled = true;
    const size_t before = r.device->requests.size();
    c.para_stellen();
    EXPECT_EQ(r.commandsSince(before), (std::vector<uint8_t>{0x16, 0x16}));
    EXPECT_EQ(r.messages.text(), "falsche Variante oder alte Firmware !");
    r.closeMessage();
    // Without a known variant the export ends before the file dialog, so no half-filled file can
    // be written.
    c.serviceread();
    EXPECT_NE(r.lastMessage().find("nichts exportiert"), std::string::npos);
    EXPECT_TRUE(r.dialogs.shown.empty());
}

TEST(ParameterSession, SetVariantTenWritesTheVdePreset) {
    ConsoleRig r;
    auto &c = r.start();
    // The stored value is wiped so that the 150 - 46 = 104 found afterwards can only come from the
    // preset just written.
    r.device->voltages[2] = 0;
    c.setVariantField(10);
    const size_t before = r.device->requests.size();
    c.setvariante();
    // 0x1B sets the variant and the usual write follows, its variant query included. That query
    // now has to find 10, or no parameter would be sent.
    EXPECT_EQ(r.commandsSince(before),
              (std::vector<uint8_t>{0x1B, 0x16, 0x16, 0x25, 0x26, 0x27, 0x28, 0x2A}));
    EXPECT_EQ(r.device->variant, 10);
    EXPECT_EQ(r.device->voltages[2], 150 - 46);
    EXPECT_FALSE(c.parameters.visible);
    EXPECT_FALSE(c.protection.fieldsDimmed);
}

TEST(ParameterSession, FilesExportImportAndTheirKeys) {
    ConsoleRig r;
    auto &c = r.start();
    c.Openparameter();
    const std::string path = r.dir.file("out.txt");
    // Answers for the file dialogs are queued before the call that opens the dialog, one for each.
    r.dialogs.fileAnswers.push_back(path);
    c.exportParameters();
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].file.title, "Werte in Datei schreiben");
    EXPECT_EQ(r.dialogs.shown[0].file.defaultFile, "MERO_Parameter.txt");
    const std::string text = r.dir.readText("out.txt");
    // The expected head stops after the minutes, because the seconds depend on how long the
    // exchanges took.
    const std::string head =
        "\n------------------------------------\nVerstellbare Abschaltparameter"
        "\nVersion:QPX_Burnix\n12-15-2026(MM-TT-JJ)\n08:00:";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string body =
        "\n\nS.nr: 4711\n------------------------------------\n"
        "\nUMAX2=264\nTUMAX2=100\nUMAX1=290\nTUMAX1=60000\nUMIN1=150\nTUMIN1=500\nUMIN2=184"
        "\nTUMIN2=100\nUDMAX=460\nUDMIN=320\nTUD=100\nTWIDERU=60\nFMAX2=51.50\nTFMAX2=80"
        "\nFMAX1=52.00\nTFMAX1=480\nFMIN1=46.00\nTFMIN1=480\nFMIN2=47.50\nTFMIN2=80"
        "\nFGRAD=5.00\nTFGRAD=900\nTWIDERF=60\nUMIT=253";
    ASSERT_GE(text.size(), body.size());
    // The end of the text is compared by its length from the back, which passes over the seconds
    // left out above and still fixes each entry and its order.
    EXPECT_EQ(text.substr(text.size() - body.size()), body);

    // A file whose UMAX1 line is missing: TUMAX1's value must not stand in for it.
    std::string noUmax1 = text;
    // The ten characters are the line break and UMAX1=290. The text UMAX1= still occurs inside
    // TUMAX1=, so a search that ignores the start of a line would read 60000 as the voltage.
    noUmax1.erase(noUmax1.find("\nUMAX1=290"), 10);
    r.dir.write("bad.txt", noUmax1);
    // 200 differs from the 150 in the file; if it is still there afterwards, no entry was taken
    // over before the missing one was found.
    c.parameters.values[UMIN1] = 200;
    r.dialogs.fileAnswers.push_back(r.dir.file("bad.txt"));
    c.importParameters();
    EXPECT_EQ(r.lastMessage(), "Es fehlt der Eintrag UMAX1=.\nEs wurde nichts übernommen.");
    EXPECT_EQ(c.parameters.values[UMIN1], 200);
    r.closeMessage();

    // Without the release code locked fields keep their values and are named; free ones
    // take the file's value as their field takes it.
    std::string changed = text;
    changed.replace(changed.find("UMAX2=264"), 9, "UMAX2=270");
    changed.replace(changed.find("UMIN1=150"), 9, "UMIN1=999");
    r.dir.write("in.txt", changed);
    r.dialogs.fileAnswers.push_back(r.dir.file("in.txt"));
    c.importParameters();
    // UMAX2 is locked and keeps 264 although the file says 270. UMIN1 is free but takes 999 only
    // up to its limit, which is 230 without the code and 290 with it.
    EXPECT_EQ(c.parameters.values[UMAX2], 264);
    EXPECT_EQ(c.parameters.values[UMIN1], 230);
    EXPECT_EQ(r.lastMessage(),
              "Gesperrte Felder wurden nicht übernommen (Freigabecode nötig): UMAX2");
    r.closeMessage();
    c.parameters.releaseCode = releaseCode(4711);
    c.passwort4_check();
    r.dialogs.fileAnswers.push_back(r.dir.file("in.txt"));
    c.importParameters();
    EXPECT_EQ(c.parameters.values[UMAX2], 270);
    EXPECT_EQ(c.parameters.values[UMIN1], 290);
    // Nothing went to the device.
    EXPECT_EQ(r.device->voltages[0], 264 - 46);

    // Not a regular file.
    r.dialogs.fileAnswers.push_back(r.dir.str());
    c.importParameters();
    EXPECT_NE(r.lastMessage().find("is a directory"), std::string::npos);
}

TEST(ParameterSession, ZiloThresholdsBackupRestoreAndItsFrames) {
    ConsoleRig r(true);
    auto &c = r.start();
    c.Openparameter();
    // Opening the window ends with the two reading commands 0x29 and 0x2B, the last two requests
    // at this point.
    EXPECT_EQ(r.commandsSince(r.device->requests.size() - 2), (std::vector<uint8_t>{0x29, 0x2B}));
    EXPECT_NEAR(c.parameters.values[TUAVG], 8.0, 1e-9);
    EXPECT_EQ(c.parameters.values[TFMAX1], 480);

    r.dialogs.fileAnswers.push_back(r.dir.file("z.txt"));
    // On a ZILO this call is the backup of the thresholds, while on a MERO it exports the settings
    // file.
    c.serviceread(); // ZILO's backup
    EXPECT_EQ(r.dialogs.shown.back().file.title, "Backup");
    EXPECT_EQ(r.dialogs.shown.back().file.defaultFile, "ZILO_parameter.txt");
    const std::string text = r.dir.readText("z.txt");
    EXPECT_NE(text.find("\nZILO:Verstellbare Abschaltparameter\n"), std::string::npos);
    // ZILO's file has no UDMAX entry and ends with TUAVG, which MERO's file lacks, so the files of
    // the two consoles cannot stand in for each other.
    EXPECT_EQ(text.find("UDMAX="), std::string::npos);
    const std::string tail = "\nTWIDERF=60\nUMIT=253\nTUAVG=8.00";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

    std::string changed = text;
    changed.replace(changed.find("TUAVG=8.00"), 10, "TUAVG=4.00");
    r.dir.write("z2.txt", changed);
    r.dialogs.fileAnswers.push_back(r.dir.file("z2.txt"));
    c.servicewrite(); // ZILO's restore
    EXPECT_EQ(r.dialogs.shown.back().file.title, "Restore");
    // The average time is compared with a tolerance, since it is worked out in floating point from
    // what the device stores.
    EXPECT_NEAR(c.parameters.values[TUAVG], 4.0, 1e-9);

    c.parameters.writeEnabled = true;
    const size_t before = r.device->requests.size();
    c.para_stellen();
    // The last frame is 0x2C, where a MERO gets 0x2A; the variant query and the first four frames
    // are the same for both.
    EXPECT_EQ(r.commandsSince(before),
              (std::vector<uint8_t>{0x16, 0x16, 0x25, 0x26, 0x27, 0x28, 0x2C}));
    EXPECT_EQ(r.device->averageTime, 5);
}

TEST(ParameterSession, OlderProtectionPage) {
    ConsoleRig r;
    auto &c = r.start();
    c.Schutzfkt_lesen();
    // The first four requests belong to the start and are skipped, so the count covers only
    // Schutzfkt_lesen().
    EXPECT_EQ(countOf(r.commandsSince(4), 0x29), 1); // firmware 82: adjustable ones first
    EXPECT_EQ(c.protection.voltages, (std::array<int, 4>{264, 290, 150, 184}));
    EXPECT_NEAR(c.protection.fmax, 50.2, 0.01);
    EXPECT_EQ(c.protection.averageVoltage, 253); // the UMIT field on this firmware
    EXPECT_EQ(c.protection.reactionTime, 100);

    c.setAverageVoltage(240);
    // The setter keeps the old value while the field is locked. The code for it is made for the
    // average voltage alone, and the reaction time needs another one.
    EXPECT_EQ(c.protection.averageVoltage, 253); // locked without its code
    c.passwort1(
        std::to_string(deriveCode(testsupport::consoleCodes(), AccessCode::AverageVoltage, 4711)));
    EXPECT_TRUE(c.protection.averageEditable);
    // Variant 11 dims these fields, so the test opens them by hand before it changes anything.
    c.protection.fieldsDimmed = false;
    c.setAverageVoltage(240);
    c.passwort2(
        std::to_string(deriveCode(testsupport::consoleCodes(), AccessCode::Reaction, 4711)));
    c.setReactionTime(150);
    c.setOlderFmax(51.7);
    const size_t before = r.device->requests.size();
    // The entered 51.7 and 150 are not values the page can hold, so the write turns them into 51.5
    // and 190 and shows these in the fields.
    c.Schutzfkt_Schreiben();
    EXPECT_EQ(c.protection.fmax, 51.5);
    EXPECT_EQ(c.protection.reactionTime, 190);
    // The third byte is 90 for a reaction time of 190; in the settings file test a time of 100
    // goes as 0.
    EXPECT_EQ(paramsOf(r, 0x20), (std::vector<uint8_t>{70, 1, 90, 0, 0, 0}));
    // On this firmware the average voltage belongs to the adjustable parameters. The console
    // therefore reads them with 0x2B and 0x29 before the five frames that write them.
    EXPECT_EQ(r.commandsSince(before),
              (std::vector<uint8_t>{0x20, 0x13, 0x2B, 0x29, 0x25, 0x26, 0x27, 0x28, 0x2A}));
    EXPECT_EQ(r.device->averageVoltage, 240 - 46);
}

// ---------------------------------------------------------------------------------------------
// Console operations

TEST(ConsoleOperations, DeviceDataWriteAndReadBack) {
    ConsoleRig r;
    r.dir.write("Merocon.log", "\nCOMnumber=4\nEna_Calibration=24680");
    auto &c = r.start();
    ASSERT_TRUE(c.production.calibrationEnabled);
    c.setDeviceData(0x1234, 7, 11, 2009, 0xBEEF);
    c.pdwrite();
    // The serial number goes as a binary word and the date as decimal digits, so month 11 is 0x11
    // and 2009 is 0x20, 0x09. The further value does not fit in these six bytes and travels in a
    // frame of its own, 0x1D.
    EXPECT_EQ(paramsOf(r, 0x18), (std::vector<uint8_t>{0x12, 0x34, 0x07, 0x11, 0x20, 0x09}));
    EXPECT_EQ(paramsOf(r, 0x1D), (std::vector<uint8_t>{0xBE, 0xEF, 0, 0, 0, 0}));
    // The fields are overwritten with other values, so what pdread() shows afterwards has to come
    // from the device.
    c.setDeviceData(1, 1, 1, 2000, 0);
    c.pdread();
    EXPECT_EQ(c.production.serial, 0x1234);
    EXPECT_EQ(c.production.year, 2009);
    EXPECT_EQ(c.production.valueA, 0xBEEF);

    // A device that does not take the first frame does not get the second.
    r.device->faults.silent = true;
    const size_t before = r.device->requests.size();
    c.pdwrite();
    EXPECT_EQ(r.commandsSince(before), std::vector<uint8_t>{0x18});
}

// The settings of this rig unlock nothing, so neither button may send a request. The check counts
// at the device, not at the console.
TEST(ConsoleOperations, CalibrationButtonsNeedTheCalibrationCode) {
    ConsoleRig r;
    auto &c = r.start();
    const size_t before = r.device->requests.size();
    c.Calibrate();
    c.pdwrite();
    EXPECT_EQ(r.device->requests.size(), before);
}

TEST(ConsoleOperations, ClockSummerTimeAndItsTrace) {
    // With the summer-time option one hour is taken off, and just after midnight that changes the
    // date too: 1 January 00:05 becomes 31 December 23:05 of the year before, and 1 March 2024
    // falls back to the leap day.
    struct Case {
        plat::LocalTime pc;
        bool summer;
        ClockFields shown;
    };
    const Case cases[] = {
        {{2026, 12, 15, 0, 30, 0}, true, {23, 30, 14, 12, 2026}},
        {{2027, 1, 1, 0, 5, 0}, true, {23, 5, 31, 12, 2026}},
        {{2024, 3, 1, 0, 0, 0}, true, {23, 0, 29, 2, 2024}},
        {{2026, 12, 15, 0, 30, 0}, false, {0, 30, 15, 12, 2026}},
        {{2026, 12, 15, 9, 59, 0}, true, {8, 59, 15, 12, 2026}},
    };
    for (const Case &k : cases) {
        plat::ManualClock clock(k.pc);
        EXPECT_EQ(consoleClock(bz::GET_PC_TIME_ALL_FORMAT(clock), k.summer), k.shown)
            << k.pc.day << " " << k.pc.hour;
    }

    ConsoleRig r;
    auto &c = r.start();
    // The manual clock starts at 08:00, and 16.5 hours later it is 00:30 on the next day. The hour
    // taken off leads back to 23:30 on the 15th.
    r.clock.set(16.5 * 3600); // 00:30 on the 16th
    r.events.runFor(1.0);
    EXPECT_EQ(c.production.clockHour, 23);
    EXPECT_EQ(c.production.clockDay, 15);
    // The output so far is dropped, so the next check sees only what rtctime() prints.
    r.out.str("");
    c.rtctime();
    EXPECT_EQ(paramsOf(r, 0x12), (std::vector<uint8_t>{0x23, 0x30, 0x15, 0x12, 0x26, 0}));
    EXPECT_EQ(r.out.str(), ""); // trace off: nothing printed
    c.setTraceOption(true);
    r.events.runFor(1.0);
    c.rtctime();
    EXPECT_NE(r.out.str().find("\n RTC response values are matching with GUI values !"),
              std::string::npos);
    r.device->oldClockFirmware = true;
    c.rtctime();
    EXPECT_NE(r.out.str().find("\n Seem to be older FW version. No RTC time data found"),
              std::string::npos);

    // A committed clock field pauses the refresh for 10 ticks.
    c.setClockFields(5, 6, 7, 8, 2030);
    // The clock refresh ticks once a second, unlike the timer of 0.05 s. After 9 s the entered
    // hour is still there, and after 11 s the pause of ten ticks is over and the PC's time is
    // back.
    r.events.runFor(9.0);
    EXPECT_EQ(c.production.clockHour, 5);
    EXPECT_FALSE(c.production.liveMarkerVisible);
    r.events.runFor(2.0);
    EXPECT_EQ(c.production.clockYear, 2026);
    EXPECT_TRUE(c.production.liveMarkerVisible);
}

TEST(ConsoleOperations, NightShutdownTimes) {
    ConsoleRig r;
    auto &c = r.start();
    c.setNightTimes(22, 5);
    c.settime();
    EXPECT_EQ(paramsOf(r, 0x11), (std::vector<uint8_t>{0x22, 0x05, 0, 0, 0, 0}));
    // Both pages are set to other values first, so the 22 and 5 below prove that one read fills
    // the two of them.
    c.setNightTimes(0, 0);
    c.setProductionNightTimes(1, 1);
    c.Nachtabschaltung_lesen();
    EXPECT_EQ(c.protection.nightOff, 22);
    EXPECT_EQ(c.protection.nightOn, 5);
    EXPECT_EQ(c.production.nightOff, 22);
    EXPECT_FALSE(r.device->broadcastOn);
    c.setProductionNightTimes(3, 4);
    // The night times exist on two pages. Each change handler copies its own page to the other, so
    // calling the wrong one would bring back the older entry.
    c.auseinprochange();
    EXPECT_EQ(c.protection.nightOff, 3);
    c.setNightTimes(9, 9);
    c.auseinkonchange();
    EXPECT_EQ(c.production.nightOn, 9);
}

TEST(ConsoleOperations, ErrorMemoryHistoryAndTheirValidity) {
    ConsoleRig r;
    auto &c = r.start();
    r.device->datedValid = 0xE0;
    c.readerror();
    EXPECT_TRUE(c.diagnostics.countersShown);
    EXPECT_EQ(c.diagnostics.counters[4], 12);
    EXPECT_TRUE(c.diagnostics.detailsShown);
    EXPECT_EQ(c.diagnostics.dated.records[0][2], 2009);
    EXPECT_FALSE(c.diagnostics.datedDimmed[0]);
    EXPECT_TRUE(c.diagnostics.datedDimmed[1]);
    // A record that is not valid is cleared as well as dimmed, so its raw bytes never appear as a
    // date.
    EXPECT_EQ(c.diagnostics.dated.records[1], (std::array<int, 5>{}));

    c.errorhistory();
    EXPECT_FALSE(c.diagnostics.historyDimmed);
    EXPECT_EQ(c.diagnostics.summary, (std::array<int, 5>{7, 3, 9, 2, 1}));
    EXPECT_EQ(c.diagnostics.history.records[0][3], 2009);
    // The first read showed real records. Now the device marks its history as invalid, and the old
    // records and the summary have to be emptied.
    r.device->historyValid = false;
    c.errorhistory();
    EXPECT_TRUE(c.diagnostics.historyDimmed);
    EXPECT_EQ(c.diagnostics.history.records[2], (std::array<int, 6>{}));
    EXPECT_EQ(c.diagnostics.summary, (std::array<int, 5>{}));

    r.device->faults.corruptCrc = true;
    // An answer with a bad checksum hides the counters instead of leaving the earlier ones on show
    // as if they were current.
    c.readerror();
    EXPECT_FALSE(c.diagnostics.countersShown);
    EXPECT_TRUE(c.diagnostics.datedDimmed[0]);
    EXPECT_EQ(r.messages.title(), "Fehlerspeicher");
}

TEST(ConsoleOperations, ClearErrorsWaitsLongAndHoldsTheErrorLamp) {
    ConsoleRig r;
    auto &c = r.start();
    const double t0 = r.clock.seconds();
    c.clearerror();
    // The manual clock advances during the call, because the wait for the answer lets events run.
    // More than a second shows that the longer wait was used.
    EXPECT_GT(r.clock.seconds() - t0, 1.0); // the device needs about a second
    EXPECT_EQ(c.errorLampHold, 60);
    EXPECT_TRUE(c.diagnostics.errorLamp);
    // Sixty ticks of 0.05 s are 3 s; the extra 0.01 s make sure that the last tick has run.
    r.events.runFor(60 * 0.05 + 0.01);
    EXPECT_FALSE(c.diagnostics.errorLamp);
    c.readerror();
    EXPECT_EQ(c.diagnostics.counters, (std::array<int, kErrorCounterCount>{}));
    EXPECT_TRUE(c.diagnostics.datedDimmed[0]);
}

TEST(ConsoleOperations, ConfigurationAndServiceSettingsFile) {
    ConsoleRig r;
    auto &c = r.start();
    c.ReadConfiguration();
    EXPECT_EQ(c.protection.configuration, (std::array<int, 4>{1, 2, 3, 6}));
    // The four values are the ticks 1, 2, 3 and 6. They go into the bytes 0, 1, 2 and 5 of the
    // frame, and the two bytes between stay zero.
    c.setConfiguration({9, 8, 7, 6});
    c.WriteConfiguration();
    EXPECT_EQ(paramsOf(r, 0x21), (std::vector<uint8_t>{9, 8, 7, 0, 0, 6}));

    // The variant and the night time are changed on the device only, so finding them in the file
    // shows that the export reads the device first. The average voltage set next is taken from the
    // page.
    r.device->variant = 10;
    r.device->nightOff = 21;
    c.protection.averageVoltage = 240;
    c.service.ticks[3] = 44; // tick 4 and 5 only travel in the file
    c.service.ticks[4] = 55;
    r.dialogs.fileAnswers.push_back(r.dir.file("s.txt"));
    c.serviceread();
    EXPECT_EQ(r.dialogs.shown.back().file.title, "MERO Einstellungen");
    EXPECT_EQ(r.dialogs.shown.back().file.defaultFile, "MERO_Einstellungen.txt");
    const std::string text = r.dir.readText("s.txt");
    // The expected head ends within the minutes, because the exchanges before the export may take
    // the clock past 08:00.
    const std::string head = "\n------------------------------------\nMERO Einstellungen"
                             "\nVersion:QPX_Burnix\n12-15-2026(MM-TT-JJ)\n08:0";
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string body = "\n\nS.nr: 4711\n------------------------------------\n"
                             "\nservice_aus=21\nservice_an=4\nservice_variante=10"
                             "\nservice_fmax=50.20\nservice_umit=240\nservice_Treak=100"
                             "\nservice_tick1=9\nservice_tick2=8\nservice_tick3=7"
                             "\nservice_tick4=44\nservice_tick5=55\nservice_tick6=6";
    ASSERT_GE(text.size(), body.size());
    EXPECT_EQ(text.substr(text.size() - body.size()), body);

    // Back into a device: variant, night times and ticks 1, 2, 3 and 6, in this order.
    std::string edited = text;
    edited.replace(edited.find("service_tick1=9"), 15, "service_tick1=1");
    r.dir.write("s2.txt", edited);
    r.dialogs.fileAnswers.push_back(r.dir.file("s2.txt"));
    size_t before = r.device->requests.size();
    c.servicewrite();
    // The file's values go out as protection data, variant, night times and ticks, after one
    // request for the device data. Changing this order changes what the device holds if a later
    // frame fails.
    EXPECT_EQ(r.commandsSince(before), (std::vector<uint8_t>{0x13, 0x20, 0x1B, 0x11, 0x21}));
    EXPECT_EQ(paramsOf(r, 0x20), (std::vector<uint8_t>{70, 0, 0, 0, 0, 0}));
    EXPECT_EQ(paramsOf(r, 0x21), (std::vector<uint8_t>{1, 8, 7, 0, 0, 6}));
    EXPECT_EQ(r.lastMessage(), "Die Einstellungen wurden übertragen.");
    r.closeMessage();

    // A file with a missing or broken key sends nothing.
    for (const char *key : {"service_an=4", "service_tick6=6"}) {
        std::string bad = text;
        const std::string k = key;
        const auto at = bad.find(k);
        // The ninth character tells the two keys apart: service_an loses its value and becomes
        // "service_an=", while service_tick6 gets a letter for a number. Either entry has to stop
        // the import before the first frame.
        bad.replace(at, k.size(), k.substr(0, k.find('=') + 1) + (k[8] == 'a' ? "" : "x"));
        r.dir.write("bad.txt", bad);
        r.dialogs.fileAnswers.push_back(r.dir.file("bad.txt"));
        before = r.device->requests.size();
        c.servicewrite();
        EXPECT_EQ(r.device->requests.size(), before) << key;
        EXPECT_NE(r.lastMessage().find("Es wurde nichts gesendet."), std::string::npos);
        r.closeMessage();
    }

    // Firmware outside 70..89 refuses the export.
    r.device->firmwareBcd = 0x95;
    // The device reports its firmware as decimal digits, so 0x95 is version 95 and lies above the
    // supported range.
    c.serviceread();
    EXPECT_EQ(r.messages.text(), "Export/Import der Konfiguration erst möglich ab FW70");
}

TEST(ConsoleOperations, FastRecoveryEverySeventeenTicksOnlyWhenIdle) {
    ConsoleRig r;
    auto &c = r.start();
    c.setFastRecoveryOption(true);
    const size_t before = r.device->requests.size();
    // Seventeen ticks are 0.85 s, so the 3.55 s run holds about four periods. The bounds of 2 and
    // 4 leave room for where the first one begins.
    r.events.runFor(17 * 0.05 * 3 + 1.0);
    const int sent = countOf(r.commandsSince(before), 0x19);
    EXPECT_GE(sent, 2);
    EXPECT_LE(sent, 4);

    // A button's exchanges let events run; neither the timer nor another button may send
    // in between.
    size_t nested = 0;
    // The hook runs while the console waits for an answer and presses two other buttons in the
    // middle of that exchange. Any request counted here would have cut into the running one.
    r.events.setIdleHook([&] {
        if (c.link.exchangeRunning) {
            const size_t n = r.device->requests.size();
            c.pdread();
            c.broadcast();
            nested += r.device->requests.size() - n;
        }
    });
    // Clearing the errors has the longest wait, so the hook gets many chances to run inside it.
    c.clearerror();
    // The hook holds references to local variables of this test and is taken out before the result
    // is checked.
    r.events.setIdleHook({});
    EXPECT_EQ(nested, 0u);
}

TEST(ConsoleOperations, HelpTopics) {
    ConsoleRig r;
    // A topic is the text between two lines with the same tag; what stands before, between or
    // after the pairs belongs to no topic. One line ends in a carriage return, which must not
    // reach the display.
    r.dir.write("helpfile.txt", "intro\n<Tag_Mero_Diagnose>\nline one\r\nline two\n"
                                "<Tag_Mero_Diagnose>\nafter\n<Tag_Mero_LCD>\n" +
                                    std::string(1500, 'x') + "\n<Tag_Mero_LCD>\n");
    auto &c = r.start();
    c.showHelp(HelpTopic::Diagnostics);
    EXPECT_TRUE(c.view.helpVisible);
    EXPECT_EQ(c.view.helpTitle, "Hilfe: Diagnose");
    EXPECT_EQ(c.view.helpLines, (std::vector<std::string>{"line one", "line two"}));
    c.showHelp(HelpTopic::Display);
    ASSERT_EQ(c.view.helpLines.size(), 1u);
    // The line of 1500 characters is cut to 1000.
    EXPECT_EQ(c.view.helpLines[0].size(), 1000u);
    c.showHelp(HelpTopic::Configuration); // not in the file
    // The help was open with another topic. A topic without text has to close it and drop the old
    // lines, so they do not stand under the wrong heading.
    EXPECT_FALSE(c.view.helpVisible);
    EXPECT_TRUE(c.view.helpLines.empty());
}
