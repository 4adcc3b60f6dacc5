// The Flash command and the page sequences of both boards against simulated boot loaders.
#include "flash_rig.h"

#include <gtest/gtest.h>

using testsupport::FlashRig;
using testsupport::HexBlock;

namespace {

// Runs the Flash command against simulated boot loaders and checks the log lines, the frames sent,
// the resulting flash and the panel. Flash() reads the hex file again, opens the port, asks the
// device to restart, then sends the pages that hold data, waiting for an answer to each. A test
// calls useHex first unless it wants the run to stop for lack of an image. The onPageSent,
// onChange and idle hooks run inside Flash(), which lets a test step in during a run with a second
// command or a closed or lost port.
const std::vector<std::string> kRunHead = {
    "",
    "(501) Firmware Update  angefordert !",
};

// True when flash holds the bytes of d from address at on. This form of std::equal takes its
// length from d alone, so the caller must make sure that at + d.size() stays within flash; an
// empty d compares equal.
bool flashHolds(const std::vector<uint8_t> &flash, uint32_t at, const std::vector<uint8_t> &d) {
    return std::equal(d.begin(), d.end(), flash.begin() + at);
}

} // namespace

TEST(FlashSequence, OnePageImageSendsOneFrameAndSucceeds) {
    FlashRig r;
    auto data = testsupport::bytesOf(256, 1);
    const std::string path = r.useHex({{0x0000, data}});
    r.fp->Flash();

    const std::vector<std::string> expected = {
        "",
        "(501) Firmware Update  angefordert !",
        path,
        "(528) Hexdatei laden...",
        "(534) Gesamtgröße des Codebereiches ist 0 kBytes.",
        "(540) Baudrate:57600",
        "(505) Neustart des Gerätes angefordert...",
        "(506) Gerät hat akzeptiert und führt Neustart  durch .....",
        "(545) Starte flashen der Firmware ---->>>>>>>>>>",
        "(527) Flashprogrammierung erfolgreich beendet",
    };
    EXPECT_EQ(r.lines, expected);
    // The log list shows the newest line on top.
    EXPECT_EQ(r.fp->panel.log.lines().front(), expected.back());
    // 263 bytes are five header bytes, the last of them the page number, then 256 data bytes, the
    // sum and the closing 0x03.
    auto frames = r.framesOfLength(263);
    ASSERT_EQ(frames.size(), 1u);
    const auto &f = frames[0];
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 5),
              (std::vector<uint8_t>{0x02, 0xEF, 0x80, 0x00, 0x00}));
    // The sum covers the data bytes alone, without the header, and wraps modulo 256.
    uint8_t sum = 0;
    for (uint8_t b : data)
        sum = static_cast<uint8_t>(sum + b);
    EXPECT_EQ(f[261], sum);
    EXPECT_EQ(f[262], 0x03);
    EXPECT_TRUE(flashHolds(r.board->bootLoader().flash(), 0, data));

    const auto &p = r.fp->panel;
    EXPECT_EQ(p.progress, 1); // the bar counts the image's one page
    EXPECT_EQ(p.progressMax, 1);
    EXPECT_TRUE(p.addressVisible);
    EXPECT_EQ(p.addressText, "(526) Schreiben Flash-Adresse -0x0100");
    EXPECT_EQ(p.finishText, "15-Dez-2026 / 08:00");
    EXPECT_FALSE(p.flashDimmed);
    EXPECT_FALSE(p.portDimmed);
    EXPECT_FALSE(r.fp->busy);
    EXPECT_FALSE(r.fp->flashing);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.fp->lastRunResult, 0);
    EXPECT_EQ(r.fp->consolePort, FlashRig::kPort);
}

TEST(FlashSequence, PagesWithOneByteSetGoOutWholeAndEmptyPagesAreSkipped) {
    FlashRig r;
    auto code = testsupport::bytesOf(1000, 2);
    // 1000 bytes reach from page 0 into page 3 (3 x 256 = 768), 0x8080 lies in page 0x80 and
    // 0xFF00 starts page 0xFF. That makes six pages out of 256.
    r.useHex({{0x0000, code}, {0x8080, {0x42}}, {0xFF00, testsupport::bytesOf(256, 3)}});
    std::vector<int> sent;
    r.fp->onPageSent = [&](int page, unsigned) { sent.push_back(page); };
    r.fp->Flash();
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2, 3, 0x80, 0xFF}));
    auto frames = r.framesOfLength(263);
    ASSERT_EQ(frames.size(), 6u);
    // The fifth frame is page 0x80; its single byte sits at offset 0x80 behind the five header
    // bytes, among the filler 0xFF.
    const auto &lonely = frames[4];
    EXPECT_EQ(lonely[4], 0x80);
    EXPECT_EQ(lonely[5 + 0x80], 0x42);
    EXPECT_EQ(std::count(lonely.begin() + 5, lonely.begin() + 261, 0xFF), 255);
    EXPECT_EQ(lonely[261], 0x43); // 255 x 0xFF + 0x42, modulo 256
    // The flash now holds the file's image.
    bz::FlashImage fileImage;
    // Read afresh from the file, so the comparison does not lean on the programmer's own image. It
    // covers the skipped pages too, which match because their filler equals the flash's unwritten
    // state.
    bz::readHexFile(r.fp->hexfilepath, fileImage, {});
    EXPECT_TRUE(
        std::equal(fileImage.begin(), fileImage.end(), r.board->bootLoader().flash().begin()));
    // Page 255 ends the loop before the address field moves on.
    EXPECT_EQ(r.fp->panel.addressText, "(526) Schreiben Flash-Adresse -0x8100");
    EXPECT_EQ(r.fp->panel.progressMax, 6);
    EXPECT_EQ(r.fp->panel.progress, 6);
    EXPECT_EQ(r.lines.back(), "(527) Flashprogrammierung erfolgreich beendet");
}

TEST(FlashSequence, PageFailuresEndTheRunWithTheLinkText) {
    struct Case {
        const char *name;
        const char *fault;
        // The last log lines of the run. The number of entries also tells the outcome to the check
        // at the end of the loop: one for success, two for a failure with its hint.
        std::vector<std::string> tail;
        size_t frames;
    };
    // Faults are written as kind@page, with an optional xN for how often. A wrong answer is not
    // retried, a missing one is. The image has four pages, so echo@2 stops after pages 0, 1 and 2
    // with 3 frames. A silent page 1 costs one frame for page 0 plus five attempts, which makes 6,
    // and one lost answer adds one repeat to the four pages, which makes 5.
    const Case cases[] = {
        {"wrong echo",
         "echo@2",
         {"(518) Programmierfehler",
          "Please verify the COM port connection and also Geräteadresse"},
         3},
        {"identification 0x32",
         "ident@0",
         {"(517) Boot - Kennung  fehlerhaft",
          "Please verify the COM port connection and also Geräteadresse"},
         1},
        {"wrong sum",
         "sum@1",
         {"(515) Prüfsummenfehler während der Datenübertragung",
          "Please verify the COM port connection and also Geräteadresse"},
         2},
        {"silent from page 1: five attempts",
         "silent@1",
         {"(512) Zeitüberschreitung",
          "Please verify the COM port connection and also Geräteadresse"},
         6},
        {"one lost answer is retried",
         "silent@1x1",
         {"(527) Flashprogrammierung erfolgreich beendet"},
         5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig r;
        ASSERT_TRUE(sim::parseBootFault(c.fault, r.board->bootLoader().faults));
        r.useHex({{0x0000, testsupport::bytesOf(4 * 256, 4)}});
        r.fp->Flash();
        std::vector<std::string> tail(r.lines.end() - static_cast<long>(c.tail.size()),
                                      r.lines.end());
        EXPECT_EQ(tail, c.tail);
        EXPECT_EQ(r.framesOfLength(263).size(), c.frames);
        EXPECT_FALSE(r.fp->busy);
        EXPECT_FALSE(r.fp->panel.flashDimmed);
        EXPECT_FALSE(r.port.isOpen());
        EXPECT_EQ(r.fp->lastRunResult, c.tail.size() == 1 ? 0 : 1);
    }
}

TEST(FlashSequence, DisplayBoardGetsBroadcastRestartAnd128BytePages) {
    FlashRig r;
    r.fp->targets = {};
    r.fp->targets.displayBoard = true;
    auto data = testsupport::bytesOf(300, 5);
    // With 128-byte pages, 0x7F00 is page 254 (32512 / 128) and 0x7F80 is page 255. The remaining
    // 44 of the 300 bytes start at 0x8000 and are not sent.
    r.useHex({{0x7F00, data}});
    r.fp->Flash();
    // Restart to address 0 with the display guard.
    ASSERT_FALSE(r.port.written.empty());
    const auto restart = bz::bootRestartFrame(0, testsupport::testCodes().bootGuardDisplay);
    EXPECT_EQ(r.port.written[0], std::vector<uint8_t>(restart.begin(), restart.end()));
    auto frames = r.framesOfLength(135);
    ASSERT_EQ(frames.size(), 2u); // pages 254 and 255; 0x8000 on lies beyond the display's flash
    EXPECT_EQ(frames[0][4], 254);
    EXPECT_EQ(frames[0][1], 0xCC);
    EXPECT_EQ(frames[0][2], 0x01);
    EXPECT_EQ(r.lines.back(), "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_TRUE(
        flashHolds(r.display->bootLoader().flash(), 0x7F00, {data.begin(), data.begin() + 0x100}));
    EXPECT_EQ(r.fp->displayPort, FlashRig::kPort);
    // The control board is in the rig too and must not react to a restart meant for the display.
    EXPECT_FALSE(r.board->bootLoader().inBootMode());
}

// The display sequence ends on the error line itself, whereas the control board adds the port hint
// after it.
TEST(FlashSequence, DisplayFailureHasNoPortHint) {
    FlashRig r;
    r.fp->targets = {};
    r.fp->targets.displayBoard = true;
    r.display->bootLoader().faults.kind = sim::BootFaults::Kind::Echo;
    r.useHex({{0x0000, testsupport::bytesOf(128, 6)}});
    r.fp->Flash();
    EXPECT_EQ(r.lines.back(), "(518) Programmierfehler");
}

TEST(FlashSequence, RunsThatStopBeforeThePages) {
    {
        SCOPED_TRACE("no image loaded");
        FlashRig r;
        r.fp->Flash();
        std::vector<std::string> expected = kRunHead;
        expected.push_back("(502) Bitte Hex-Datei laden");
        EXPECT_EQ(r.lines, expected);
        EXPECT_TRUE(r.port.openAttempts.empty());
        EXPECT_FALSE(r.fp->panel.flashDimmed);
    }
    {
        SCOPED_TRACE("checksum error when the file is read again");
        FlashRig r;
        r.useHex({{0, testsupport::bytesOf(16, 7)}});
        // The good file has already been loaded; replacing it on disk now shows that Flash() reads
        // the file again. The new record carries a checksum that does not fit its data.
        r.dir.write("fw.hex", testsupport::hexRecord(0, 0, testsupport::bytesOf(16, 7), 3) + "\n");
        r.fp->Flash();
        EXPECT_EQ(r.lines.back(), "***** FEHLER in HEXDATEI ******");
        EXPECT_EQ(r.lines[r.lines.size() - 2], "(530) Prüfsummenfehler in Zeile 1");
        EXPECT_TRUE(r.port.openAttempts.empty());
        EXPECT_EQ(r.fp->lastRunResult, 1);
        EXPECT_FALSE(r.fp->flashing);
    }
    {
        SCOPED_TRACE("a device family without a sequence");
        FlashRig r;
        r.fp->targets = {};
        r.fp->targets.kuro = true;
        r.useHex({{0, testsupport::bytesOf(16, 8)}});
        r.fp->Flash();
        std::vector<std::string> expected = kRunHead;
        expected.push_back("Für dieses Gerät gibt es keine Programmiersequenz");
        EXPECT_EQ(r.lines, expected);
        EXPECT_TRUE(r.port.openAttempts.empty());
        EXPECT_FALSE(r.fp->panel.flashDimmed);
        EXPECT_FALSE(r.fp->panel.portDimmed);
    }
    {
        SCOPED_TRACE("a port that does not open");
        FlashRig r;
        r.fp->panel.port = 40;
        r.useHex({{0, testsupport::bytesOf(16, 9)}});
        r.fp->Flash();
        // The line names the port and says why (here the simulated port's reason).
        EXPECT_EQ(r.lines.back(), "COM40 kann nicht geöffnet werden: no such device");
        EXPECT_EQ(r.fp->lastRunResult, 1);
    }
}

TEST(FlashSequence, NoAnswerToTheRestartStillFlashesADeviceAlreadyInItsBootLoader) {
    FlashRig r;
    // Already in its boot loader, the board does not answer the restart command. The run must not
    // take that silence as a failure but go on to the pages.
    r.board->bootLoader().enter(r.clock.seconds());
    r.useHex({{0x0100, testsupport::bytesOf(200, 10)}});
    r.fp->Flash();
    auto it =
        std::find(r.lines.begin(), r.lines.end(), "(511) Eintritt in Firmware Programmiermodus...");
    ASSERT_NE(it, r.lines.end());
    EXPECT_EQ(r.lines.back(), "(527) Flashprogrammierung erfolgreich beendet");
    // The restart went out twice (nothing came back), then one page.
    EXPECT_EQ(r.framesOfLength(10).size(), 2u);
    EXPECT_EQ(r.framesOfLength(263).size(), 1u);
}

TEST(FlashSequence, BusyFlagsHoldWhileThePagesRunAndBlockASecondRun) {
    FlashRig r;
    r.useHex({{0x0000, testsupport::bytesOf(3 * 256, 11)}});
    std::vector<bool> busySeen, flashingSeen;
    // -1 marks that the callback has not reached page 1, so a 0 after the run proves that the
    // nested calls were made and logged nothing.
    int nestedLines = -1;
    r.fp->onPageSent = [&](int page, unsigned) {
        busySeen.push_back(r.fp->busy);
        flashingSeen.push_back(r.fp->flashing);
        EXPECT_TRUE(r.fp->panel.flashDimmed);
        EXPECT_TRUE(r.fp->panel.portDimmed);
        if (page == 1) {
            // A second Flash, a file load and a re-read do nothing while busy.
            const size_t before = r.lines.size();
            // Runs inside the outer Flash(). Each of these calls has to return at once; a nested
            // run would call this callback again for its own page 1.
            r.fp->Flash();
            r.fp->loadHex();
            EXPECT_EQ(r.fp->HEX_FILE_READ(), 0);
            nestedLines = static_cast<int>(r.lines.size() - before);
        }
    };
    r.fp->Flash();
    EXPECT_EQ(busySeen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(flashingSeen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(nestedLines, 0);
    EXPECT_TRUE(r.dialogs.shown.empty());
    EXPECT_EQ(r.lines.back(), "(527) Flashprogrammierung erfolgreich beendet");
}

TEST(FlashSequence, RemainingTimeIsShownOnceASecondWhileBusy) {
    FlashRig r;
    // A large image so that the run lasts several seconds.
    r.useHex({{0x0000, testsupport::bytesOf(0x10000 - 1, 12)}});
    std::vector<std::string> texts;
    r.fp->panel.onChange = [&] {
        if (texts.empty() || texts.back() != r.fp->panel.statusText)
            texts.push_back(r.fp->panel.statusText);
    };
    r.fp->Flash();
    ASSERT_GE(texts.size(), 3u);
    auto first =
        std::find(texts.begin(), texts.end(), "(550) Berechne Dauer für Firmware-Update....");
    ASSERT_NE(first, texts.end());
    bool sawRemaining = false;
    for (const auto &t : texts)
        if (t.rfind("(551) verbleibende Zeit bis Fertigstellung Firmware-Update ", 0) == 0 &&
            t.find("sec") != std::string::npos)
            sawRemaining = true;
    EXPECT_TRUE(sawRemaining);
    // After the run the status line keeps its outcome.
    r.events.runFor(1.1);
    EXPECT_EQ(r.fp->panel.statusText, "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_EQ(r.fp->panel.outcome, bz::RunOutcome::Passed);
}

TEST(FlashSequence, EstimateArithmetic) {
    FlashRig r;
    // No port and no run here: the test sets the three fields the estimate uses and calls the
    // timer by hand, one call per second of run time.
    r.fp->busy = true;
    r.fp->byteTotal = 60000;
    r.fp->bytesDone = 0;
    for (int i = 0; i < 3; ++i) {
        r.fp->BZ_ESTIMATION_TMR_1s();
        EXPECT_EQ(r.fp->panel.statusText, "(550) Berechne Dauer für Firmware-Update....");
    }
    r.fp->bytesDone = 1000; // 4 s for 1000 bytes: 240 - 4 = 236 s left
    // The total time is scaled up from the share done, then the elapsed seconds come off. 236 is
    // shown as 3 x 60 + 56, while a value under a minute uses the sec form.
    r.fp->BZ_ESTIMATION_TMR_1s();
    EXPECT_EQ(r.fp->panel.statusText,
              "(551) verbleibende Zeit bis Fertigstellung Firmware-Update 3m 56s");
    r.fp->bytesDone = 50000; // 5 * 60000 / 50000 - 5 = 1 s
    r.fp->BZ_ESTIMATION_TMR_1s();
    EXPECT_EQ(r.fp->panel.statusText,
              "(551) verbleibende Zeit bis Fertigstellung Firmware-Update 1sec");
    r.fp->bytesDone = 70000; // beyond the total: the last value stays
    // 6 x 60000 / 70000 is about 5.1, less than the 6 s already gone, so the result would be
    // negative and the text is not touched.
    r.fp->BZ_ESTIMATION_TMR_1s();
    EXPECT_EQ(r.fp->panel.statusText,
              "(551) verbleibende Zeit bis Fertigstellung Firmware-Update 1sec");
    // One tick while idle drops the old estimate, so the next run begins with the calculating text
    // and not with the last run's 1sec.
    r.fp->busy = false;
    r.fp->BZ_ESTIMATION_TMR_1s();
    r.fp->busy = true;
    r.fp->BZ_ESTIMATION_TMR_1s();
    EXPECT_EQ(r.fp->panel.statusText, "(550) Berechne Dauer für Firmware-Update....");
}

TEST(FlashTick, LampsShowActivityOnceAndElapsedStopsAt100Seconds) {
    FlashRig r;
    // Set once by hand: the next 0.1 s tick lights the lamp and the one after puts it out, so the
    // tick uses the flag up.
    r.fp->link.transmitActivity = true;
    r.events.runFor(0.1);
    EXPECT_TRUE(r.fp->panel.txLamp);
    EXPECT_FALSE(r.fp->panel.rxLamp);
    r.events.runFor(0.1);
    EXPECT_FALSE(r.fp->panel.txLamp);
    // Time1() adds 0.1 s as long as the value is below 100: the first call gives 100.05, the
    // second adds nothing.
    r.fp->link.elapsed = 99.95;
    r.fp->Time1();
    r.fp->Time1();
    EXPECT_NEAR(r.fp->link.elapsed, 100.05, 1e-9);
    r.fp->setTickEnabled(false);
    const double e = r.fp->link.elapsed = 1.0;
    r.events.runFor(1.0);
    EXPECT_EQ(r.fp->link.elapsed, e);
}

TEST(FlashSequence, ClosingThePortDuringARunEndsItInsteadOfWaitingForEver) {
    FlashRig r;
    r.useHex({{0x0000, testsupport::bytesOf(4 * 256, 13)}});
    r.fp->onPageSent = [&](int page, unsigned) {
        if (page == 1) {
            // What closing the flash panel does while the run waits for an answer.
            r.fp->setTickEnabled(false);
            // With the tick off, link.elapsed no longer grows, so a timeout measured by it would
            // not be reached. The run has to notice the closed link itself.
            r.fp->link.close();
        }
    };
    const double t0 = r.clock.seconds();
    r.fp->Flash();
    EXPECT_LT(r.clock.seconds() - t0, 5.0);
    EXPECT_EQ(r.lines.back(), "Verbindung zu COM3 unterbrochen");
    EXPECT_EQ(r.fp->lastRunResult, 1);
    EXPECT_FALSE(r.fp->busy);
    EXPECT_FALSE(r.fp->panel.flashDimmed);
}

TEST(FlashSequence, ALostPortEndsTheRunAtOnceWithOneLine) {
    FlashRig r;
    r.useHex({{0x0000, testsupport::bytesOf(6 * 256, 14)}});
    size_t writesAtHangUp = 0;
    long waitsAtHangUp = 0;
    double timeAtHangUp = 0;
    r.fp->onPageSent = [&](int page, unsigned) {
        if (page == 1) { // the adapter is pulled while page 2 is on its way
            r.port.hangUp();
            writesAtHangUp = r.port.written.size();
            waitsAtHangUp = r.events.waits;
            timeAtHangUp = r.clock.seconds();
        }
    };
    r.fp->Flash();
    EXPECT_EQ(r.fp->lastRunResult, 1);
    EXPECT_EQ(r.linesFrom("(545) Starte flashen der Firmware ---->>>>>>>>>>").back(),
              "Verbindung zu COM3 unterbrochen: connection lost (hung up)");
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), bz::kPortHint), 0);
    // No further frame, no retries, no waiting: the run ends where it stands.
    EXPECT_EQ(r.port.written.size(), writesAtHangUp);
    EXPECT_LE(r.events.waits - waitsAtHangUp, 1);
    EXPECT_LT(r.clock.seconds() - timeAtHangUp, 0.2);
    EXPECT_EQ(r.fp->panel.outcome, bz::RunOutcome::Failed);
    // The status line adds page and address to the text of the log line: page 2 starts at 2 x 256
    // = 0x0200.
    EXPECT_EQ(
        r.fp->panel.statusText,
        "Verbindung zu COM3 unterbrochen: connection lost (hung up), Seite 2, Adresse 0x0200");
}

TEST(FlashSequence, NoFileCanBeLoadedFromTheFlashCommandToTheEndOfTheRun) {
    FlashRig r;
    const auto first = testsupport::bytesOf(2 * 256, 15);
    r.useHex({{0x0000, first}});
    // Another file, offered by the file dialog if it were opened.
    r.dir.write("other.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(256, 16)}}));
    // If loadHex() were not blocked, it would get this answer and replace the image in the middle
    // of the run.
    r.dialogs.fileAnswers.push_back(r.dir.file("other.hex"));
    std::vector<bool> dimmed;
    bool tried = false;
    // The user clicks "Hex-Datei laden" while the restart command waits for its answer,
    // before the pages start.
    r.events.setIdleHook([&] {
        // The run is active from the Flash command on, while busy is set later, when the pages
        // start. This condition picks the gap between the two, and tried limits the attempt to
        // one.
        if (r.fp->runActive() && !r.fp->busy && !tried) {
            tried = true;
            dimmed.push_back(r.fp->panel.loadDimmed);
            r.fp->loadHex();
        }
    });
    r.fp->Flash();
    ASSERT_TRUE(tried);
    EXPECT_EQ(dimmed, std::vector<bool>{true});
    EXPECT_TRUE(r.dialogs.shown.empty()); // no warning, no file dialog
    EXPECT_EQ(r.fp->lastRunResult, 0);
    EXPECT_TRUE(flashHolds(r.board->bootLoader().flash(), 0x0000, first));
    EXPECT_FALSE(r.fp->panel.loadDimmed);
    EXPECT_FALSE(r.fp->runActive());
}

TEST(FlashSequence, AFileThatHoldsNothingToFlashNeverRestartsTheDevice) {
    const struct {
        const char *name;
        std::string text;
        const char *error;
    } cases[] = {
        {"empty", "", "Hexdatei enthält keine Daten"},
        {"cut off before its end record",
         testsupport::hexRecord(0, 0x0000, testsupport::bytesOf(16, 17)) + "\n",
         "Hexdatei ohne Endesatz (Typ 01)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FlashRig r;
        // A good image is loaded first, so the run cannot stop for lack of one; the refusal has to
        // come from reading the file again.
        r.useHex({{0, testsupport::bytesOf(16, 18)}});
        r.dir.write("fw.hex", c.text);
        r.fp->Flash();
        EXPECT_EQ(r.fp->lastRunResult, 1);
        EXPECT_TRUE(r.port.openAttempts.empty());
        EXPECT_TRUE(r.port.written.empty()); // no restart frame
        EXPECT_EQ(r.fp->panel.statusText, c.error);
        EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), bz::kSuccessLine), 0);
    }
}

// The runs share one rig, so the checks also show what a new run clears from the one before.
TEST(FlashSequence, TheStatusLineAndFinishFieldTellHowAndWhenTheLastRunEnded) {
    FlashRig r;
    r.useHex({{0x0000, testsupport::bytesOf(4 * 256, 19)}});
    ASSERT_TRUE(sim::parseBootFault("echo@2", r.board->bootLoader().faults));
    r.fp->Flash();
    EXPECT_EQ(r.fp->panel.outcome, bz::RunOutcome::Failed);
    EXPECT_EQ(r.fp->panel.statusText, "(518) Programmierfehler, Seite 2, Adresse 0x0200");
    EXPECT_EQ(r.fp->lastFailure.page, 2);
    EXPECT_EQ(r.fp->panel.progress, 0); // not left looking like a run in progress
    EXPECT_EQ(r.fp->panel.finishText, "-------");

    // Two hours and ten minutes after the program started, the run goes through.
    r.board->bootLoader().faults = {};
    // The program started at 08:00, and 2 h 10 min later gives the 10:10 expected below; the
    // simulated runs together stay under a minute.
    r.clock.advance(2 * 3600 + 10 * 60);
    r.fp->Flash();
    EXPECT_EQ(r.fp->panel.outcome, bz::RunOutcome::Passed);
    EXPECT_EQ(r.fp->panel.statusText, bz::kSuccessLine);
    EXPECT_EQ(r.fp->panel.finishText, r.fp->startTime.dateText + " / 10:10");

    // A run that fails at its first page shows neither the last run's finish nor its address,
    // and its bar counted the image's four pages.
    int maxDuringRun = 0;
    r.fp->onPageSent = [&](int, unsigned) { maxDuringRun = r.fp->panel.progressMax; };
    ASSERT_TRUE(sim::parseBootFault("echo@0", r.board->bootLoader().faults));
    r.fp->Flash();
    EXPECT_EQ(r.fp->panel.outcome, bz::RunOutcome::Failed);
    EXPECT_EQ(r.fp->panel.finishText, "-------");
    EXPECT_EQ(r.fp->panel.addressText.find("(526)"), std::string::npos);
    // A fault stays set until it is cleared. The last run then sends its pages through the hook,
    // which reads the bar's maximum of 4 while the run is on.
    r.board->bootLoader().faults = {};
    r.fp->Flash();
    EXPECT_EQ(maxDuringRun, 4);
}
