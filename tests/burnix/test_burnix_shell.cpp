// Burnix's start-up, the file choice, the hand-over file and the way into the flash panel.
#include "burnix/flash/burnix_shell.h"
#include "flash_rig.h"
#include "tests/support/manual_platform.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::FlashRig;

namespace {

// Drives the shell from start-up to the flash panel, then checks the loading of hex files and the
// German date texts, with simulated clock, ports and dialogs. The rig keeps its directory and
// clock while start() replaces the shell, so a second start meets what the first one left on disk.
// Hand-over files must be written before start(), since the panel is expected to be filled right
// after it. The usual path is a board choice, throughSplash() to let simulated time pass, then
// Iagree() or Idontagree(); quits counts the calls of onQuit.
struct ShellRig : testsupport::ManualPlatform {
    std::unique_ptr<bz::BurnixShell> shell;
    int quits = 0;

    ShellRig() {
        port.addEmptyPort(2);
        port.addEmptyPort(5);
    }
    void start() {
        shell = std::make_unique<bz::BurnixShell>(platform(), port, testsupport::testCodes());
        shell->onQuit = [this] { ++quits; };
        shell->main();
    }
    // Runs a little past the splash time, so that the end of the splash is due whatever rounding
    // the clock has.
    void throughSplash() { events.runFor(shell->splashSeconds + 0.05); }
};

} // namespace

TEST(BurnixShell, StartUpShowsVersionAndLeavesTheFirstStartMarkerOnce) {
    ShellRig r;
    r.start();
    EXPECT_EQ(r.shell->versionText, "V 1.30");
    EXPECT_TRUE(r.shell->versionVisible);
    EXPECT_TRUE(r.shell->startVisible);
    EXPECT_TRUE(r.shell->startButtonsEnabled);
    EXPECT_TRUE(std::filesystem::exists(r.dir.file("TQS_4.8.04.log")));
    EXPECT_EQ(std::filesystem::file_size(r.dir.file("TQS_4.8.04.log")), 0u);
    EXPECT_NEAR(r.clock.seconds(), 0.5, 1e-9); // the wait before the marker
    // No driver installer on this platform, and none on later starts anywhere.
    EXPECT_TRUE(r.system.launches.empty());
    // The directory still holds the marker, so the second start must skip the 0.5 s wait and leave
    // the clock exactly where it stood.
    const double before = r.clock.seconds();
    r.start();
    EXPECT_EQ(r.clock.seconds(), before);
    EXPECT_TRUE(r.system.launches.empty());
}

TEST(BurnixShell, HandOverFileFillsPortAndAddress) {
    ShellRig r;
    // Both files start with an empty line and then hold one key=value pair per line, the same form
    // the program writes back.
    r.dir.write("BZplugin.log", "\nbzcomport=5\ndeviceaddr=3");
    r.dir.write("BZnv.log", "\nhexfilepath=/tmp/some.hex");
    r.start();
    EXPECT_EQ(r.shell->flash.panel.port, 5);
    EXPECT_EQ(r.shell->flash.panel.deviceAddr, 3);
    EXPECT_EQ(r.shell->flash.hexfilepath, "/tmp/some.hex");

    // The steps depend on each other: the choice hides the start screen and shows the splash, the
    // splash's end brings up the confirmation, and agreeing opens the panel.
    r.shell->chooseControlBoard();
    EXPECT_FALSE(r.shell->startVisible);
    EXPECT_EQ(r.shell->selection, bz::kSelectFlashProgrammer);
    EXPECT_TRUE(r.shell->splashVisible);
    EXPECT_EQ(r.shell->splashText, "Plug-in:QPX_Burnix");
    r.throughSplash();
    EXPECT_FALSE(r.shell->splashVisible);
    EXPECT_TRUE(r.shell->confirmationVisible);
    r.shell->Iagree();
    EXPECT_TRUE(r.shell->flashPanelVisible);
    const auto &p = r.shell->flash.panel;
    EXPECT_EQ(p.port, 5);
    EXPECT_FALSE(p.deviceAddrDimmed);
    EXPECT_EQ(p.title, "Burnix für QPX");
    EXPECT_EQ(std::vector<std::string>(p.log.lines().begin(), p.log.lines().end()),
              (std::vector<std::string>{"Burnix für QPX", "Plug-in:QPX_Burnix", "Burnix-v1.30"}));
    EXPECT_EQ(p.finishText, "-------");
    EXPECT_FALSE(p.addressVisible);
    // Lists the two ports the rig added, each followed by a comma, so the last one has a comma
    // too.
    EXPECT_EQ(p.portList, "COM: 2, 5,");
    EXPECT_EQ(r.shell->flash.link.attempts, 20);
    EXPECT_EQ(r.shell->flash.link.timeout, 0.5);
    EXPECT_TRUE(r.shell->flash.tickEnabled());
}

// Out-of-range numbers are clamped, not wrapped: 300 becomes port 254 and address 255, -4 becomes
// 0, and 99999999999, too large for a 32-bit int, still ends at port 254. The 7 beside it passes
// unchanged, so one bad value does not spoil the other.
TEST(BurnixShell, HandOverValuesOutsideThePanelFieldsAreTakenAtTheFieldLimits) {
    const struct {
        const char *file;
        int port, address;
    } cases[] = {
        {"\nbzcomport=300\ndeviceaddr=300", 254, 255}, // not device 44 (300 & 0xFF)
        {"\nbzcomport=-4\ndeviceaddr=-1", 0, 0},
        {"\nbzcomport=99999999999\ndeviceaddr=7", 254, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        ShellRig r;
        r.dir.write("BZplugin.log", c.file);
        r.start();
        EXPECT_EQ(r.shell->flash.panel.port, c.port);
        EXPECT_EQ(r.shell->flash.panel.deviceAddr, c.address);
    }
}

TEST(BurnixShell, DisplayBoardDimsTheAddressAndStartsOnTheDisplayPort) {
    ShellRig r;
    r.dir.write("BZplugin.log", "\nbzcomport=5\ndeviceaddr=3");
    r.start();
    r.shell->chooseDisplayBoard();
    r.throughSplash();
    r.shell->Iagree();
    // A reference, so the checks after bzcomchange() see the new port.
    const auto &p = r.shell->flash.panel;
    EXPECT_TRUE(p.deviceAddrDimmed);
    EXPECT_EQ(p.title, "Burnix für Display");
    // The 5 from the hand-over file is not used here: the display board has its own port, still 0
    // because nothing has set it.
    EXPECT_EQ(p.port, 0);
    // The user picks a port: it is listed and stored with the address.
    r.shell->flash.bzcomchange(2);
    EXPECT_EQ(p.port, 2);
    // The dimmed address keeps its value 3 and is written back with the new port.
    EXPECT_EQ(r.dir.read("BZplugin.log"), "\nbzcomport=2\ndeviceaddr=3");
}

TEST(BurnixShell, DecliningTheConfirmationEndsTheProgram) {
    ShellRig r;
    r.start();
    r.shell->chooseControlBoard();
    r.throughSplash();
    r.shell->Idontagree();
    EXPECT_EQ(r.quits, 1);
    EXPECT_FALSE(r.shell->confirmationVisible);
    EXPECT_FALSE(r.shell->flashPanelVisible);
    EXPECT_TRUE(r.shell->confirmationDeclined);
    EXPECT_FALSE(r.shell->flash.tickEnabled());
}

TEST(BurnixShell, QuitAndCloseEndTheEventLoop) {
    ShellRig r;
    r.start();
    r.shell->chooseQuit();
    EXPECT_EQ(r.shell->selection, bz::kSelectQuit);
    EXPECT_EQ(r.quits, 1);

    // A second rig, because the first has already quit and its count is 1.
    ShellRig c;
    c.start();
    c.shell->chooseControlBoard();
    c.throughSplash();
    c.shell->Iagree();
    c.shell->CloseBZ();
    EXPECT_EQ(c.quits, 1);
    EXPECT_FALSE(c.shell->flashPanelVisible);
    EXPECT_FALSE(c.shell->flash.tickEnabled());
}

TEST(BurnixShell, ConsolesHandTheirPortOverAndTitleThePanel) {
    struct Case {
        bz::ConsoleKind kind;
        const char *title;
        int port;
    };
    const Case cases[] = {{bz::ConsoleKind::Kuro, "Burnix für KURO", 5},
                          {bz::ConsoleKind::Mero, "Burnix für Mero", 5},
                          {bz::ConsoleKind::Zilo, "Burnix für  ZILO", 5},
                          {bz::ConsoleKind::Display, "Burnix für Display", 2}};
    for (const Case &c : cases) {
        ShellRig r;
        r.start();
        std::vector<int> consoles;
        r.shell->onConsoleStart = [&](int code) { consoles.push_back(code); };
        r.shell->KURO_enable();
        EXPECT_EQ(consoles, std::vector<int>{bz::kSelectKuroConsole});
        // Different values show which field the port came from: the display takes displayPort 2,
        // the other three kinds take consolePort 5.
        r.shell->flash.consolePort = 5;
        r.shell->flash.displayPort = 2;
        r.shell->openFromConsole(c.kind);
        r.throughSplash();
        r.shell->Iagree();
        EXPECT_EQ(r.shell->flash.panel.title, c.title);
        EXPECT_EQ(r.shell->flash.panel.port, c.port);
    }
}

TEST(LoadHex, WarningDialogStoredSettingsAndTheFileRead) {
    FlashRig r;
    const std::string path = r.dir.file("chosen.hex");
    r.dir.write("chosen.hex", testsupport::hexFile({{0, testsupport::bytesOf(2048, 1)}}));
    // Split at the last slash, this gives the dialog its start directory /old/place and its preset
    // name last.hex.
    r.fp->hexfilepath = "/old/place/last.hex";
    r.dialogs.fileAnswers.push_back(path);
    r.fp->loadHex();

    ASSERT_EQ(r.dialogs.shown.size(), 2u);
    EXPECT_EQ(r.dialogs.shown[0].title, "Warning!");
    EXPECT_EQ(r.dialogs.shown[0].text,
              "The hex files are different for Display and Tessel control board\nPlease ensure "
              "to select the correct file!\n\nNow you have opted  FW update for 'Tessel control "
              "board' !!");
    const auto &req = r.dialogs.shown[1].file;
    EXPECT_EQ(req.title, "Select Hex Files");
    EXPECT_EQ(req.filter, "*.hex");
    EXPECT_EQ(req.defaultDirectory, "/old/place");
    EXPECT_EQ(req.defaultFile, "last.hex");
    EXPECT_TRUE(req.allowCancel);
    EXPECT_TRUE(req.allowMakeDirectory);

    // The 2048 bytes give 2048 / 1024 = 2 kBytes in the last line.
    const std::vector<std::string> expected = {std::string(97, '*'),
                                               "15-Dez-2026",
                                               "08:00:00",
                                               path,
                                               "(528) Hexdatei laden...",
                                               "(534) Gesamtgröße des Codebereiches ist 2 kBytes."};
    EXPECT_EQ(r.lines, expected);
    EXPECT_TRUE(r.fp->imageLoaded);
    EXPECT_EQ(r.fp->byteTotal, 2048u);
    EXPECT_EQ(r.dir.read("BZnv.log"), "\nhexfilepath=" + path);
    EXPECT_EQ(r.dir.read("BZplugin.log"), "\nbzcomport=3\ndeviceaddr=7");
}

TEST(LoadHex, CancelWithoutAnImageLogsAtTheBottomAndCancelWithOneReadsItAgain) {
    FlashRig r;
    r.fp->targets = {};
    r.fp->targets.displayBoard = true;
    r.fp->log("older line");
    // An empty answer stands for a cancelled file dialog.
    r.dialogs.fileAnswers.push_back("");
    r.fp->loadHex();
    EXPECT_NE(r.dialogs.shown[0].text.find("FW update for 'Display' !!"), std::string::npos);
    // This line is appended at the end, unlike the usual log lines, which go to the top.
    EXPECT_EQ(r.fp->panel.log.lines().back(), "(547) keine Datei ausgewählt !");
    EXPECT_EQ(r.fp->panel.log.lines().front(), "older line");
    EXPECT_FALSE(r.fp->imageLoaded);
    EXPECT_FALSE(std::filesystem::exists(r.dir.file("BZnv.log")));

    const std::string path = r.useHex({{0, testsupport::bytesOf(100, 2)}});
    r.dialogs.fileAnswers.push_back("");
    // Cleared so that index 3 below counts from the second load: separator, date, time, then path.
    r.lines.clear();
    r.fp->loadHex();
    ASSERT_GE(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[3], path);
    EXPECT_EQ(r.dir.read("BZnv.log"), "\nhexfilepath=" + path);
}

// Month numbers run from 1 to 12; 0 and 13 on either side give the dashes instead of a name. Day,
// hour, minute and second are padded to two digits, and year2000 is 2027 - 2000 = 27.
TEST(PcTime, DateAndTimeTextsWithGermanMonths) {
    plat::ManualClock clock({2027, 3, 5, 9, 7, 3});
    auto t = bz::GET_PC_TIME_ALL_FORMAT(clock);
    EXPECT_EQ(t.dateText, "05-März-2027");
    EXPECT_EQ(t.timeText, "09:07:03");
    EXPECT_EQ(t.year2000, 27);
    EXPECT_STREQ(bz::GET_MONTHSTRING_FROM_NUMERIC(9), "Sept");
    EXPECT_STREQ(bz::GET_MONTHSTRING_FROM_NUMERIC(0), "---");
    EXPECT_STREQ(bz::GET_MONTHSTRING_FROM_NUMERIC(13), "---");
}
