// The debugger's commands: map files, transfer, remove, refresh, .deg files, search, watch
// window and the refusals while a measurement holds the tables.
#include "debugger_rig.h"

#include "kamsa/panel_ids.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace kamsa::dbg;
using testsupport::DebuggerRig;
using testsupport::iccMap;

namespace {

const std::string kExamples = std::string(KAMSA_SOURCE_DIR) + "/examples/";

// The sizes add up to 24 bytes, so ticking all six rows stays under the 32 bytes allowed at raster
// 200. The order matters: tests take _speed as row 0, and the bytes ahead of _adc_uw (1 + 2 + 4 =
// 7) fix its start address, 0x107. The endings _uw and _ul supply the element size, so these
// arrays expand without a question to the user.
const std::vector<std::pair<std::string, int>> kVars = {
    {"_speed", 1}, {"_level", 2}, {"_total", 4}, {"_adc_uw", 8}, {"_pair_ul", 8}, {"_tail", 1}};

} // namespace

TEST(DebuggerMaps, TheDemoFirmwareReadsAlikeInAllFourFormats) {
    struct Case {
        const char *file;
        // Holding the command as a member pointer lets one loop drive four commands, and lets the
        // same C30 file go through two of them.
        void (Debugger::*open)();
        const char *filter, *title;
    } cases[] = {
        {"demo_firmware.mp", &Debugger::OpenMpFile, "*.mp", "Open .mp file"},
        {"demo_firmware.map", &Debugger::OpenMapFile, "*.map", "Open .map file"},
        {"demo_firmware.sym", &Debugger::OpensymFile, "*.sym", "Open .sym file"},
        {"demo_firmware_c30.map", &Debugger::OpenC30MapFile, "*.map", "Open C30 .map file"},
        // The plain .map command tells a C30 map by its list of external symbols.
        {"demo_firmware_c30.map", &Debugger::OpenMapFile, "*.map", "Open .map file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A new rig for each format, because B_mpfileloaded and the table would otherwise still
        // hold the previous case's result and hide a failed load.
        DebuggerRig r;
        // The answer has to be queued before the command runs, since the dialog is answered from
        // this queue while the command is executing.
        r.dialogs.fileAnswers.push_back(kExamples + c.file);
        (r.dbg.*c.open)();
        ASSERT_EQ(r.dialogs.shown.back().file.filter, c.filter);
        EXPECT_EQ(r.dialogs.shown.back().title, c.title);
        EXPECT_EQ(r.dbg.B_mpfileloaded, 1);
        EXPECT_EQ(r.dbg.loadTime, "08:00:00");
        // Three conversions on top, then the variables from _nvrange1 on.
        ASSERT_GE(r.dbg.symbols.size(), 16u);
        EXPECT_EQ(fgGetLabelFromIndex(r.dbg.symbols, 0), "AC power (Pac)");
        EXPECT_EQ(fgGetLabelFromIndex(r.dbg.symbols, 2), "Temperature (Temp1)");
        EXPECT_EQ(r.dbg.symbols[2].address.find("122") != std::string::npos, true);
        EXPECT_EQ(r.dbg.conversions.size(), 3u);
        EXPECT_NE(r.dbg.symbols[3].name.find("nvrange1"), std::string::npos);
        int64_t ram = 0;
        // Rows 0 to 2 are the conversions and are left out of the sum. The rest must fill 0x100 up
        // to 0x1A2 exactly, 162 bytes, so a lost, doubled or wrongly sized variable shows up here
        // although the row count above is only checked as a minimum.
        for (size_t i = 3; i < r.dbg.symbols.size(); ++i)
            ram += r.dbg.symbols[i].bytes();
        EXPECT_EQ(ram, 0x1A2 - 0x100);
        EXPECT_EQ(r.dbg.statistics.rows, static_cast<int>(r.dbg.symbols.size()));
    }
}

TEST(DebuggerMaps, CancellingTheDialogChangesNothing) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    const auto before = r.rowNames();
    r.dialogs.fileAnswers.push_back("");
    r.dbg.OpenMapFile();
    EXPECT_EQ(r.rowNames(), before);
    // The stored path counts as much as the rows: INLINE_OpenMapFile reads whatever mpfilename_cb
    // names, so a changed path would make the next reload use another file.
    EXPECT_EQ(r.dbg.mpfilename_cb, r.dir.file("fw.mp"));
}

// Each bad path must give the same popup and clear the flag, yet leave the rows and ticks of the
// earlier good load in place. This differs from a failed .map load, which empties the table.
TEST(DebuggerMaps, AnUnreadableMpFileKeepsTheTableAndClearsTheFlag) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.tick("_speed");
    std::filesystem::create_directory(r.dir.file("folder.mp"));
    std::vector<const char *> bads = {"folder.mp", "missing.mp"};
#ifndef _WIN32
    // Opening a pipe that has no writer blocks a plain read-only open, so a loader that did not
    // check the file type first would hang here instead of failing. Mode 0600 gives the owner
    // access, so permissions are not the reason for the refusal.
    ASSERT_EQ(mkfifo(r.dir.file("pipe.mp").c_str(), 0600), 0);
    bads.push_back("pipe.mp");
#endif
    for (const char *bad : bads) {
        SCOPED_TRACE(bad);
        // Closes the popup of the setup or of the previous bad file, so that the title and text
        // checked below belong to this load.
        r.messages.PopupClose();
        r.dialogs.fileAnswers.push_back(r.dir.file(bad));
        r.dbg.OpenMpFile();
        EXPECT_EQ(r.messages.title(), "Error");
        EXPECT_EQ(r.messages.text(), "************ Error while loading the file");
        EXPECT_TRUE(r.logged("Error while loading teh file.."));
        EXPECT_EQ(r.dbg.B_mpfileloaded, 0);
        EXPECT_EQ(r.dbg.symbols.size(), kVars.size() + 1);
        EXPECT_TRUE(r.dbg.symbols[0].selected);
    }
}

TEST(DebuggerMaps, MapFilesWithoutVariablesAreAnErrorNeverCompleted) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    // A directory with a .map name gets past the choice by extension but yields no text, so the
    // search for the identifier line comes up empty.
    std::filesystem::create_directory(r.dir.file("folder.map"));
    r.dialogs.fileAnswers.push_back(r.dir.file("folder.map"));
    r.dbg.OpenMapFile();
    // Unlike the .mp case, the rows of the earlier load are gone, so a failed .map load leaves
    // nothing to tick or transfer.
    EXPECT_TRUE(r.dbg.symbols.empty());
    EXPECT_EQ(r.dbg.B_mpfileloaded, 0);
    EXPECT_TRUE(r.logged("Unable to find the identifier line 'OBJECT LIST SORTED BY ADDRESS'"));
    EXPECT_FALSE(r.logged("Parsing of.map file could have been completed!"));
    EXPECT_EQ(r.messages.title(), "Error");
    // Searching backwards from position 0 can only match at the start, so this is a "begins with"
    // test. Whatever follows the file name in the message is left open.
    EXPECT_EQ(r.messages.text().rfind("No variables found in " + r.dir.file("folder.map"), 0), 0u)
        << r.messages.text();
    // Lone CR line ends read as line ends.
    std::string cr = iccMap(kVars, "\r");
    // Loading a good file after the failure also shows that the cleared flag and the emptied table
    // recover without any reset in between.
    r.openMp("cr.mp", cr);
    EXPECT_EQ(r.dbg.B_mpfileloaded, 1);
    EXPECT_EQ(r.dbg.symbols.size(), kVars.size() + 1);

    // The path is set by hand to bypass the dialogs. INLINE_OpenMapFile picks its reader from the
    // file name, and .txt belongs to none of them.
    r.dbg.mpfilename_cb = r.dir.file("notes.txt");
    r.dbg.INLINE_OpenMapFile();
    EXPECT_TRUE(r.logged("unknown file type.."));
}

TEST(DebuggerMaps, TheWholeMpFileIsReadNotOnlyItsBeginning) {
    DebuggerRig r;
    // The map text starts only after 150000 blanks, so a reader with a smaller fixed buffer would
    // see blanks alone and find no variable.
    std::string text(150000, ' ');
    text += "\n" + iccMap(kVars, "\n");
    r.openMp("big.mp", text);
    EXPECT_EQ(r.dbg.symbols.size(), kVars.size() + 1);
    EXPECT_EQ(r.dbg.symbols[0].name, "_speed"); // LF-only lines keep every character
}

TEST(DebuggerList, TransferOverTheByteLimitLeavesTheListEmpty) {
    DebuggerRig r;
    r.openMp(
        "fw.mp",
        iccMap(
            {{"_a4", 4}, {"_b4", 4}, {"_c4", 4}, {"_d4", 4}, {"_e4", 4}, {"_f1", 1}, {"_g", 1}}));
    // Five variables of 4 bytes and one of 1 byte make 21 bytes, one more than raster 100 allows.
    // _g stays unticked and must not be counted.
    for (const char *n : {"_a4", "_b4", "_c4", "_d4", "_e4", "_f1"})
        r.tick(n);
    r.dbg.options.raster = 100;
    r.dbg.Trasfer_Variable();
    // The transfer is refused as a whole. The list is not filled up to the limit and then cut,
    // which would silently drop variables the user had ticked.
    EXPECT_TRUE(r.dbg.list.empty());
    EXPECT_EQ(r.dbg.statistics.limit, 20);
    EXPECT_EQ(r.dbg.statistics.selectedBytes, 21);
    EXPECT_EQ(r.messages.text(),
              "You have selected 21 bytes of variables.\n\nAllowed limit for 100ms raster is 20 "
              "bytes.\n\nSolution:\nUntick few variables\nOR\nGo to <Edit> <Measure Option> "
              "<Measure Rate> and change!");
    EXPECT_EQ(r.messages.priority(), 3);
    // Unticking one byte fits the budget.
    r.tick("_f1", false);
    r.dbg.Trasfer_Variable();
    // The remaining 5 x 4 = 20 bytes equal the limit, so the limit itself is still allowed.
    // Variables of 4 bytes are not split, hence five entries.
    EXPECT_EQ(r.dbg.list.size(), 5u);
}

TEST(DebuggerList, RemovingAnArrayElementUnticksTheWholeArray) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    // Raster 200 allows 32 bytes, and the three ticked variables need 1 + 8 + 1 = 10.
    r.dbg.options.raster = 200;
    for (const char *n : {"_speed", "_adc_uw", "_tail"})
        r.tick(n);
    r.dbg.Trasfer_Variable();
    ASSERT_EQ(r.entryNames(), (std::vector<std::string>{"_speed", "_adc_uw [0]", "_adc_uw [1]",
                                                        "_adc_uw [2]", "_adc_uw [3]", "_tail"}));
    EXPECT_EQ(r.dbg.list[3].addressText, "10B"); // element 2: start + 4
    // Position 3 is _adc_uw [2]. Ticks are kept per table row and not per element, so one element
    // cannot go alone: all four entries leave the list and the row loses its tick.
    r.dbg.debuggerdedatevariable(3);
    EXPECT_EQ(r.entryNames(), (std::vector<std::string>{"_speed", "_tail"}));
    EXPECT_FALSE(r.dbg.symbols[findRow(r.dbg.symbols, "_adc_uw")].selected);
    EXPECT_EQ(r.dbg.currentRow, findRow(r.dbg.symbols, "_adc_uw"));
    EXPECT_EQ(r.dbg.currentEntry, 1); // the last entry, as position 3 no longer exists
    EXPECT_TRUE(r.logged("A Debugger variable remove request by user..."));

    // Clicking an entry scrolls the table to its row.
    r.dbg.Debuggervariableclicked(0);
    EXPECT_EQ(r.dbg.currentRow, findRow(r.dbg.symbols, "_speed"));
}

// No .deg file has been chosen yet, so the transfer itself picks the default name and writes the
// selection there. A later refresh depends on that file, because it takes the ticks from disk and
// not from memory.
TEST(DebuggerList, TheFirstTransferSavesTheDefaultDegFileAndRefreshRestoresIt) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.dbg.options.raster = 200;
    r.tick("_level");
    r.tick("_pair_ul");
    r.dbg.Trasfer_Variable();
    EXPECT_EQ(r.dbg.degfilename_cb, r.dir.file(kDefaultDegFile));
    EXPECT_EQ(r.dbg.B_degfileloaded, 1);
    // The file stores row names and not list entries: _pair_ul gets the single tag VAR2 although
    // it appears twice in the list. Saving "_pair_ul [0]" would leave a name that matches no table
    // row on loading.
    EXPECT_NE(r.dir.read(kDefaultDegFile).find("/*VAR2_START*/_pair_ul/*VAR2_END*/"),
              std::string::npos);
    EXPECT_TRUE(r.dbg.watch.created);
    // One cell per list entry: one for _level and 8 / 4 = 2 for _pair_ul.
    EXPECT_EQ(r.dbg.watch.layout.cells.size(), 3u);

    // With the ticks cleared first, the selection seen after the refresh can only have come from
    // the saved file.
    r.dbg.untickall();
    r.dbg.Debugger_Refresh();
    EXPECT_TRUE(r.logged("Refresh requested by user..."));
    EXPECT_EQ(r.entryNames(), (std::vector<std::string>{"_level", "_pair_ul [0]", "_pair_ul [1]"}));
    EXPECT_TRUE(r.dbg.symbols[findRow(r.dbg.symbols, "_level")].selected);
}

TEST(DebuggerList, AnEmptySelectionAsksBeforeReplacingADegFileThatNamesVariables) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.tick("_level");
    r.dbg.Trasfer_Variable();
    // Kept for a byte-for-byte comparison, since Cancel must leave the file exactly as it was.
    const std::string saved = r.dir.read(kDefaultDegFile);
    // Reloading the map unticks everything; a transfer now would write an empty list.
    r.dbg.INLINE_OpenMapFile();
    r.dialogs.buttonAnswers.push_back(2); // Cancel
    r.dbg.Trasfer_Variable();
    EXPECT_EQ(r.dialogs.shown.back().title, "Nothing is selected");
    EXPECT_EQ(r.dialogs.shown.back().text,
              "No item is selected ! Would you like to save this empty file ?");
    EXPECT_EQ(r.dir.read(kDefaultDegFile), saved);
    r.dialogs.buttonAnswers.push_back(1); // Proceed
    r.dbg.Trasfer_Variable();
    // Names are numbered from 1, so a file without a VAR1 tag holds no selection.
    EXPECT_EQ(r.dir.read(kDefaultDegFile).find("VAR1"), std::string::npos);
    // An empty file is replaced by an empty one without a question.
    const size_t asked = r.dialogs.shown.size();
    r.dbg.Trasfer_Variable();
    EXPECT_EQ(r.dialogs.shown.size(), asked);
}

// _block has 6 bytes and no ending that tells its element size, so the user is asked. The buttons
// count from 1 and stand for sizes 1, 2 and 4, while 0 means the question was closed without a
// choice.
TEST(DebuggerList, AClosedArrayQuestionAddsNoElement) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap({{"_block", 6}, {"_x", 1}}));
    r.dbg.options.raster = 200;
    r.tick("_block");
    r.tick("_x");
    // Each count includes _x. Closed: 0 + 1 = 1. Char: 6 + 1 = 7. Word: 3 + 1 = 4. Long: 6 / 4 is
    // rounded up to 2, and 2 + 1 = 3. The answer is not remembered, so every transfer asks again.
    for (auto [answer, entries] : {std::pair{0, 1}, {1, 7}, {2, 4}, {3, 3}}) {
        r.dialogs.buttonAnswers.push_back(answer);
        r.dbg.Trasfer_Variable();
        EXPECT_EQ(r.dbg.list.size(), static_cast<size_t>(entries)) << "answer " << answer;
        EXPECT_EQ(r.dialogs.shown.back().title, "Undefined Array type");
    }
    EXPECT_EQ(r.dialogs.shown.back().buttons,
              (std::vector<std::string>{"Char Array", "Word array", "Long array"}));
}

TEST(DebuggerDeg, LoadTicksKnownNamesListsTheMissingAndAppliesSettings) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.tick("_tail"); // ticked before the load: stays ticked
    // degFileText numbers the names VAR1 to VAR3, and the appended tag is VAR5. Reading stops at
    // the missing VAR4, so _level is neither ticked nor reported as missing, although the map
    // knows it.
    r.dir.write("sel.deg", degFileText({640, 90, -10, 2, 1, 0}, {"_speed", "_gone", "_total"}) +
                               "\n\n/*VAR5_START*/_level/*VAR5_END*/");
    int applied = 0;
    // The hook counts its calls: one load must hand the plot settings over once, not once for each
    // value read.
    r.dbg.applyPlotSettings = [&] { ++applied; };
    r.dialogs.fileAnswers.push_back(r.dir.file("sel.deg"));
    r.dbg.OpenDegFile();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(r.dbg.plot.pointsPerScreen, 640);
    EXPECT_EQ(r.dbg.plot.yMin, -10);
    EXPECT_EQ(r.dbg.plot.lineSetting, 2);
    EXPECT_EQ(r.dialogs.shown.back().title, "Open Debugger File");
    // The map was read again before the dialog, so the earlier tick is gone.
    EXPECT_EQ(r.entryNames(), (std::vector<std::string>{"_speed", "_total"}));
    // A name that the map does not know does not stop the load: _total, which comes after _gone in
    // the file, is still ticked, and only _gone is listed.
    EXPECT_EQ(r.messages.title(), "Unable to find!");
    EXPECT_EQ(r.messages.text(), "Unable to find the following variable(s):\n\n_gone\n\n\n\nNOTE:"
                                 "To remove this message appearing again, click on transfer (>>) "
                                 "button once");

    // Without a map file loaded the command does nothing.
    DebuggerRig empty;
    empty.dbg.OpenDegFile();
    // The command returns before it even asks for a file, since without a table there would be no
    // rows to tick.
    EXPECT_TRUE(empty.dialogs.shown.empty());
}

TEST(DebuggerDeg, AnUnreadableDegFileChangesNothing) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.tick("_speed");
    // The value 123 and the tick on _speed are markers: if the loader reset the settings or the
    // ticks before it knew the file was readable, one of the two would be lost.
    r.dbg.plot.yMax = 123;
    std::filesystem::create_directory(r.dir.file("dir.deg"));
    // Setting the path and calling LOAD_deg_FILE directly avoids OpenDegFile, which reads the map
    // again and would drop the tick by itself.
    r.dbg.degfilename_cb = r.dir.file("dir.deg");
    r.dbg.LOAD_deg_FILE();
    EXPECT_EQ(r.dbg.plot.yMax, 123);
    EXPECT_TRUE(r.dbg.symbols[0].selected);
    EXPECT_FALSE(r.messages.visible());
}

TEST(DebuggerDeg, SaveAsAsksFirstWhenNothingIsTicked) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    r.dialogs.buttonAnswers.push_back(2);
    r.dbg.SaveDegFileAs();
    EXPECT_EQ(r.dialogs.shown.back().buttons, (std::vector<std::string>{"Proceed", "Cancel", ""}));
    // The question comes before the file dialog, so after Cancel the user is never asked for a
    // name.
    EXPECT_EQ(r.dialogs.count("Save Debugger File As..."), 0u);

    r.tick("_total");
    r.dialogs.fileAnswers.push_back(r.dir.file("mine.deg"));
    r.dbg.SaveDegFileAs();
    EXPECT_TRUE(r.dialogs.shown.back().file.save);
    // The chosen name becomes the current .deg file, the one that SAVE_deg_FILE and LOAD_deg_FILE
    // work on.
    EXPECT_EQ(r.dbg.degfilename_cb, r.dir.file("mine.deg"));
    EXPECT_NE(r.dir.read("mine.deg").find("/*VAR1_START*/_total/*VAR1_END*/"), std::string::npos);
}

#ifndef _WIN32
// A disk that fills while the file is written: the old selection stays on disk and the user
// is told why, instead of a file of 0 bytes and no word.
TEST(DebuggerDeg, ASaveThatCannotBeWrittenKeepsTheOldFile) {
    DebuggerRig r;
    r.openMp("fw.mp", iccMap(kVars));
    // The tick differs from the name in the old file, so old and new contents cannot be mistaken
    // for each other.
    r.tick("_total");
    const std::string old = degFileText({640, 90, -10, 2, 1, 0}, {"_speed"});
    r.dir.write("sel.deg", old);
    r.dbg.degfilename_cb = r.dir.file("sel.deg");
    {
        // The new text is far longer than 16 bytes, so the write fails part way. The inner block
        // ends the limit before the file is read back and the messages are checked.
        testsupport::FileSizeLimit full(16);
        EXPECT_EQ(r.dbg.SAVE_deg_FILE(), -1);
    }
    // The old text must survive complete, which rules out truncating or overwriting the file in
    // place before the new text is known to be written.
    EXPECT_EQ(r.dir.read("sel.deg"), old);
    EXPECT_EQ(r.messages.title(), "Error");
    EXPECT_NE(r.messages.text().find("sel.deg: File too large"), std::string::npos)
        << r.messages.text();
}
#endif

TEST(DebuggerSearch, SearchesWheneverTheTextChangesAndPicksByDoubleClick) {
    DebuggerRig r;
    std::vector<std::pair<std::string, int>> vars;
    // The names _ab0 to _ab29 take rows 0 to 29, so the number in a name equals its row. _CD
    // follows in row 30.
    for (int i = 0; i < 30; ++i)
        vars.push_back({"_ab" + std::to_string(i), 1});
    vars.push_back({"_CD", 1});
    r.openMp("fw.mp", iccMap(vars));
    // Setting the text only stores it. The search runs in the heartbeat, so each change below
    // needs one before the status can be checked.
    r.dbg.heartbeat();
    EXPECT_EQ(r.dbg.search.status, "Nothing to Search");
    EXPECT_EQ(r.dbg.search.visibleLines, 12);

    r.dbg.setSearchText("ab");
    r.dbg.heartbeat();
    EXPECT_EQ(r.dbg.search.status, "Search Result: 30 matches found");
    // The number of lines follows the matches only within bounds: 30 matches show 28 lines, and
    // the single match below still shows 10.
    EXPECT_EQ(r.dbg.search.visibleLines, 28);
    // Same length, other text: searched again at once.
    r.dbg.setSearchText("cd");
    r.dbg.heartbeat();
    // "cd" finds _CD, so the search ignores case.
    EXPECT_EQ(r.dbg.search.status, "Search Result: 1 matches found");
    EXPECT_EQ(r.dbg.search.visibleLines, 10);
    r.dbg.setSearchText("zz");
    r.dbg.heartbeat();
    EXPECT_EQ(r.dbg.search.status, "Search Result: zz - not found");

    r.dbg.setSearchText("b2");
    r.dbg.heartbeat();
    ASSERT_EQ(r.dbg.search.results.size(), 11u); // _ab2, _ab20.._ab29
    // The click passes a position in the result list, which has to be translated into a table row:
    // result 0 is _ab2 in row 2. Using the position directly would tick _ab0.
    r.dbg.Searchclick(0);
    EXPECT_TRUE(r.dbg.symbols[2].selected);
    EXPECT_EQ(r.dbg.currentRow, 2);
    EXPECT_EQ(r.dbg.statistics.ticked, 1);
    EXPECT_TRUE(r.logged("Selecting from search window..."));
}

// Twelve commands are tried in each of three phases. A refusal must come before any dialog and
// leave both the list and the ticks untouched, because a running measurement still uses them.
TEST(DebuggerRefusals, NothingRebuildsWhileAMeasurementHoldsTheTables) {
    struct Case {
        const char *what;
        std::function<void(Debugger &)> run;
    } cases[] = {
        {"open .mp", [](Debugger &d) { d.OpenMpFile(); }},
        {"open .map", [](Debugger &d) { d.OpenMapFile(); }},
        {"open .sym", [](Debugger &d) { d.OpensymFile(); }},
        {"open Freescale", [](Debugger &d) { d.openfreescalemapfile(); }},
        {"open C30", [](Debugger &d) { d.OpenC30MapFile(); }},
        {"dispatcher", [](Debugger &d) { d.INLINE_OpenMapFile(); }},
        {"ICCAVR reader", [](Debugger &d) { d.OpenMapFile_for_ICCAVRcompiler(); }},
        {"open .deg", [](Debugger &d) { d.OpenDegFile(); }},
        {"apply options", [](Debugger &d) { d.ApplySettings(); }},
        {"transfer", [](Debugger &d) { d.Trasfer_Variable(); }},
        {"remove", [](Debugger &d) { d.debuggerdedatevariable(0); }},
        {"refresh", [](Debugger &d) { d.Debugger_Refresh(); }},
    };
    for (int phase = 0; phase < 3; ++phase) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " phase " + std::to_string(phase));
            DebuggerRig r;
            r.openMp("fw.mp", iccMap(kVars));
            r.dbg.options.raster = 200;
            r.tick("_total");
            r.dbg.Trasfer_Variable();
            // Ticked after the transfer, so the ticks and the list disagree on purpose: a rebuild
            // would bring _speed into the list, and a reload of the map would remove its tick.
            r.tick("_speed");
            const auto entries = r.entryNames();
            r.messages.PopupClose();
            // The gate is closed only now, because the setup above uses commands that it would
            // refuse. Each of the three conditions must be enough alone: loading, a request, or a
            // broadcast-off counter that has not reached 0.
            r.gate.loading = phase == 0;
            r.gate.requested = phase == 1;
            r.gate.broadcastOffCounter = phase == 2 ? 4 : 0;
            const size_t dialogs = r.dialogs.shown.size();
            // A usable answer is waiting, so a command that forgot to check the gate would go on
            // to load a real file and be caught by the checks below.
            r.dialogs.fileAnswers.push_back(r.dir.file("fw.mp"));
            c.run(r.dbg);
            EXPECT_EQ(r.messages.title(), "Error");
            EXPECT_EQ(r.messages.text(), "Measurement Running......");
            EXPECT_EQ(r.messages.priority(), 1);
            EXPECT_EQ(r.dialogs.shown.size(), dialogs);
            EXPECT_EQ(r.entryNames(), entries);
            EXPECT_TRUE(r.dbg.symbols[0].selected);
        }
    }
}

TEST(DebuggerWatch, ToggleShowAndCloseFollowTheWindowBeingBuilt) {
    DebuggerRig r;
    // Nothing has been transferred yet, so there is no window to toggle. The toggle only logs
    // this, while the menu command tells the user in a popup.
    r.dbg.WatchWindow();
    EXPECT_TRUE(r.logged("Watch window is not created.."));
    r.dbg.menuwatchwindow();
    EXPECT_EQ(r.messages.text(), "Watch Window could not be opened.\n\nNo Watch Window has been "
                                 "created !");
    EXPECT_EQ(r.messages.priority(), 2);

    r.openMp("fw.mp", iccMap(kVars));
    r.tick("_speed");
    // The transfer builds the window but does not open it, which is why the next toggle opens it
    // and does not close it.
    r.dbg.Trasfer_Variable();
    r.dbg.WatchWindow();
    EXPECT_TRUE(r.dbg.watch.open);
    EXPECT_TRUE(r.logged("Watch window opened.."));
    r.dbg.Trasfer_Variable(); // a rebuild keeps it open
    EXPECT_TRUE(r.dbg.watch.open);
    r.dbg.WatchWindow();
    EXPECT_FALSE(r.dbg.watch.open);
    EXPECT_TRUE(r.logged("Watch window closed.."));

    // The first argument is stored as the top and the second as the left. Two different numbers
    // are used so that a swap would be noticed.
    r.dbg.rwzrt(222, 333);
    EXPECT_NE(r.dir.read(kMeasureOptionsFile).find("WatchTop=222"), std::string::npos);
    EXPECT_NE(r.dir.read(kMeasureOptionsFile).find("WatchLeft=333"), std::string::npos);

    // Opened again so that CloseDebugger has an open window to close.
    r.dbg.WatchWindow();
    r.dbg.CloseDebugger();
    EXPECT_FALSE(r.dbg.watch.open);
    // The debugger hides its own windows; the measurement's are the measurement's.
    for (int p :
         {kamsa::panel::Debugger, kamsa::panel::MeasurementOptions, kamsa::panel::UnitConversion})
        EXPECT_EQ(r.panels.hides(p), 1) << p;
    for (int p : {kamsa::panel::Graph, kamsa::panel::MeasurementSave, kamsa::panel::Analyzer})
        EXPECT_EQ(r.panels.hides(p), 0) << p;
}

TEST(DebuggerOptions, ApplySavesAndShowRestoresTheOptionsFile) {
    DebuggerRig r;
    r.dbg.options.raster = 10;
    r.dbg.options.littleEndian = true;
    r.dbg.options.maxDuration = 2.5;
    r.dbg.ApplySettings();
    EXPECT_EQ(r.dbg.statusLine, "------------");
    EXPECT_EQ(r.dbg.statistics.limit, 10);
    // Back to the defaults, so the values found after MeasureOption can only have come from the
    // file that ApplySettings wrote.
    r.dbg.options = MeasureOptions{};
    r.dbg.MeasureOption();
    EXPECT_EQ(r.dbg.options.raster, 10);
    EXPECT_TRUE(r.dbg.options.littleEndian);
    EXPECT_DOUBLE_EQ(r.dbg.options.maxDuration, 2.5);

    // Values from the file are taken as the fields take them.
    r.dir.write(kMeasureOptionsFile, "MeasureRate=0\nTxGap=2\nFontSize=nan\nDisplayWidth=900\n"
                                     "MaxFileSize=inf\nSeparator=7\nBold=abc\n");
    // Starting from the defaults shows the two treatments apart. Numbers out of range move to the
    // nearest bound (0 to 1, 2 to 10, 900 to 125, 7 to 2), while nan, inf and text that is no
    // number leave the field as it was.
    MeasureOptions o;
    ASSERT_EQ(recallMeasureOptions(r.dir.file(kMeasureOptionsFile), o), 0);
    EXPECT_EQ(o.raster, 1);
    EXPECT_EQ(o.txGap, 10);
    EXPECT_EQ(o.fontSize, MeasureOptions{}.fontSize);
    EXPECT_EQ(o.displayWidth, 125);
    EXPECT_DOUBLE_EQ(o.maxFileSize, MeasureOptions{}.maxFileSize);
    EXPECT_EQ(o.separator, 2);
    EXPECT_EQ(o.bold, MeasureOptions{}.bold);
}

TEST(DebuggerFiles, CleanDeletesTheSettingsFilesAndClearsTheFlags) {
    DebuggerRig r;
    for (const char *f : {kMeasureOptionsFile, kOldSettingsFile, kDefaultDegFile, "keep.txt"})
        r.dir.write(f, "x");
    // Set by hand, as no map was opened here. Both must drop to 0, or later commands would rely on
    // files that have just been deleted.
    r.dbg.B_mpfileloaded = r.dbg.B_degfileloaded = 1;
    r.dbg.cleanhdlfile();
    for (const char *f : {kMeasureOptionsFile, kOldSettingsFile, kDefaultDegFile})
        EXPECT_FALSE(std::filesystem::exists(r.dir.file(f))) << f;
    EXPECT_TRUE(std::filesystem::exists(r.dir.file("keep.txt")));
    EXPECT_EQ(r.dbg.B_mpfileloaded + r.dbg.B_degfileloaded, 0);
    EXPECT_EQ(r.messages.title(), "Clean Setting file");
    EXPECT_EQ(r.messages.priority(), 3);
}

TEST(DebuggerConversion, OpenUmAndTheHelpFile) {
    DebuggerRig r;
    r.dbg.OpenUm();
    EXPECT_EQ(r.messages.text(), "Load Map file first");
    r.openMp("fw.mp", iccMap(kVars));
    r.dbg.OpenUm();
    ASSERT_EQ(r.system.opened.size(), 1u);
    // The path lies in the same directory as the loaded map, which is why a map has to be loaded
    // first.
    EXPECT_EQ(r.system.opened[0], r.dir.file("umrechnung.txt"));
    r.dbg.showumrechnung();
    // The help text is written to disk before the file is opened, and under a name of its own, so
    // the user's umrechnung.txt is not overwritten.
    EXPECT_EQ(r.dir.read("sample umrechnung.txt"), conversionHelpText());
    EXPECT_EQ(r.system.opened.back(), r.dir.file("sample umrechnung.txt"));
}
