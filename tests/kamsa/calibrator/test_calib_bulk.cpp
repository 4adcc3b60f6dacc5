// Write all, read all and compare against a simulated board on the manual clock.
#include "tests/kamsa/calibrator/calib_rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kamsa::cal;
using namespace testsupport;

namespace {

// Name and size in bytes of each variable. A size is the element width from bulkVariables times
// the element count, so _cx with 8 bytes holds four 2-byte values and _mz with 12 holds the 3 x 2
// map values. The tests use the literal addresses 0x120 for _gain and 0x122 for _offset, two bytes
// apart like _gain's size, so the order and sizes here must stay in step with them.
const std::vector<std::pair<std::string, int>> kBulkVars = {
    {"_nvrange1", 16}, {"_nvrange2", 16}, {"_gain", 2}, {"_offset", 1}, {"_cx", 8},
    {"_cy", 8},        {"_mx", 6},        {"_my", 4},   {"_mz", 12}};

// The arguments after the name are the width in bytes, the raw minimum and maximum, the physical
// minimum and maximum, the decimals shown and the unit. Raw 0..1000 for physical 0..100 makes one
// step 0.1, so 12.5 for _gain is raw 125. The widths must agree with the sizes in kBulkVars.
std::string bulkVariables() {
    return "Variables\n" + varRecord("_gain", 2, 0, 1000, 0, 100, 1, "%") +
           varRecord("_offset", 1, -128, 127, -12.8, 12.7, 1, "A") +
           varRecord("_cx", 2, 0, 1000, 0, 100, 1, "V") +
           varRecord("_cy", 2, 0, 5000, 0, 5000, 0, "W") +
           varRecord("_mx", 2, 0, 10000, 0, 10000, 0, "rpm") +
           varRecord("_my", 2, 0, 10000, 0, 10000, 0, "A") +
           varRecord("_mz", 2, -1000, 1000, -100, 100, 1, "Nm");
}

// Values as the windows write them back: precision digits, "," after every element.
std::string bulkDataset(int curves, bool withMap = true) {
    // The two parameters come first, which makes P_GAIN row 0 of the loaded table.
    std::string t = "Bulk dataset\n" + paraRecord("P_GAIN", "_gain", "12.5") +
                    paraRecord("P_OFFSET", "_offset", "-0.4");
    // Labels count from 1, so the last curve is C_ followed by the number of curves. The tests
    // that expect C_3 or C_100 in a message rely on this.
    for (int i = 1; i <= curves; ++i)
        t += curveRecord("C_" + std::to_string(i), "_cx", "10.0,20.0,30.0,40.0,", "_cy",
                         "0,100,400,900,");
    // Three values on the first axis and two on the second need 3 x 2 = 6 map values; the last one
    // is negative to exercise the signed range of _mz.
    if (withMap)
        t += mapRecord("M_1", "_mx", "1000,2000,3000,", "_my", "5,6,", "_mz",
                       "1.0,2.0,3.0,4.0,5.0,-6.0,");
    return t;
}

// Rig with a map file, a variable file and a dataset already loaded. The constructor needs its
// order: the configuration decides the variant, and the map and files must exist before
// VariantSelect loads them. A test can pass its own dataset text, but the variables stay those of
// bulkVariables.
struct Bulk : CalibRig {
    explicit Bulk(const std::string &dataset = bulkDataset(5)) {
        // The board runs the configuration of the variant the files are for.
        board->working.config.volt = 3;
        // The stored copy gets the same value as the working one, so both name the same variant.
        board->stored.config.volt = 3;
        openMap(kBulkVars);
        writeVariant(dataset, bulkVariables());
        cal().VariantSelect();
        // Dialogs from loading are dropped, so that sawTitle and dialogs.shown tell only about the
        // operation a test starts.
        dialogs.shown.clear();
    }
    int writes() const { return board->calib.writes; }
    bool sawTitle(const std::string &t) const { return dialogs.count(t) > 0; }
    // Read in binary, so line ends are compared as they are on disk. A path that cannot be opened
    // gives an empty string, so a check that some text is absent holds for a missing file as well.
    std::string file(const std::string &path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

} // namespace

// The full path through write-all: confirm, write parameters, curves and map, store, reset, then
// restore the outputs that were running before.
TEST(CalibWriteAll, WritesEveryItemStoresOnYesAndResets) {
    Bulk r;
    ASSERT_EQ(r.cal().datasetLoaded, 1);
    // What was on beforehand decides what is switched on again at the end. With PWM on and the
    // inverter off, the log must show the PWM resume but no inverter start.
    r.core->production.ctl.pwmOn = true;
    r.core->production.ctl.inverterOn = false;
    r.dialogs.buttonAnswers = {1, 1}; // Ja, Yes
    EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Completed);
    // 12.5 at 0.1 per step is raw 125. The offset below is -0.4 / 0.1 = -4, which in one byte is
    // 256 - 4 = 252, or 0xFC.
    EXPECT_EQ(r.ram(0x120, 2), 125u);
    EXPECT_EQ(r.ram(0x122, 1), 0xFCu); // -0.4 A
    // Five curves of 8 values, the map with 3 + 2 + 6, two parameters.
    EXPECT_EQ(r.writes(), 5 * 8 + 11 + 2);
    EXPECT_TRUE(r.logged("Write All: Done!"));
    EXPECT_TRUE(r.logged("Eep write request"));
    EXPECT_EQ(r.board->eepromWrites, 1);
    EXPECT_TRUE(r.sawTitle("Reset the HW"));
    EXPECT_TRUE(r.sawTitle("Wait"));
    EXPECT_EQ(r.core->production.holdOffCountdown, kamsa::kCalibratorHoldOffTicks);
    EXPECT_TRUE(r.logged("Write All: PWM Resume"));
    EXPECT_FALSE(r.logged("Write All: Inverter start"));
    // A tick is cleared once its item is written, so no tick may be left after a complete run. The
    // curve windows are hidden but remain in the list.
    for (const auto &it : r.cal().items)
        EXPECT_FALSE(it.ticked) << it.Label;
    for (const auto &w : r.cal().curveWindows)
        EXPECT_FALSE(w.visible);
    EXPECT_FALSE(r.cal().progress.active);
    EXPECT_EQ(r.cal().progress.done, r.cal().progress.total);
}

TEST(CalibWriteAll, NeinChangesNothingAndCancelStillResets) {
    {
        Bulk r;
        r.core->production.ctl.pwmOn = true;
        r.dialogs.buttonAnswers = {2};
        EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Declined);
        EXPECT_EQ(r.writes(), 0);
        // Declining stops the operation before the board is asked for anything, and since PWM was
        // not switched off, there is nothing to resume either.
        EXPECT_EQ(r.board->calib.rangeQueries, 0);
        EXPECT_FALSE(r.logged("Write All: PWM OFF, Relay Off"));
        EXPECT_FALSE(r.logged("Write All: PWM Resume"));
    }
    {
        // Without curves and map there are just the two parameter writes, and parameters need no
        // curve window.
        Bulk r(bulkDataset(0, false));    // parameters only
        r.dialogs.buttonAnswers = {1, 2}; // Ja, Cancel
        EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Completed);
        EXPECT_EQ(r.writes(), 2);
        EXPECT_TRUE(r.cal().curveWindows.empty());
        EXPECT_TRUE(r.sawTitle("Write All")); // the store question was asked
        // Cancel answers the store question, so the run still counts as completed and still comes
        // to the reset dialog, but nothing goes to the EEPROM.
        EXPECT_EQ(r.board->eepromWrites, 0);
        EXPECT_TRUE(r.sawTitle("Reset the HW"));
    }
}

TEST(CalibWriteAll, ABoardThatStopsAnsweringEndsItAtTheItemThatFailed) {
    Bulk r;
    r.core->production.ctl.inverterOn = true;
    // The board falls silent after the second curve.
    int between = 0;
    r.events.setIdleHook([&] {
        // The hook runs once between two curves, so its second call comes after C_2 and C_3 is the
        // first item to meet the silent board. Comparing with == sets the fault a single time.
        if (++between == 2)
            r.board->calib.faults.silent = true;
    });
    // One answer is enough, because a failed write must not reach the store question, whose title
    // is "Write All".
    r.dialogs.buttonAnswers = {1};
    EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Failed);
    EXPECT_TRUE(r.dialogs.sawText("Write Failed ! See Log for details"));
    EXPECT_FALSE(r.sawTitle("Write All"));
    EXPECT_FALSE(r.sawTitle("Reset the HW"));
    EXPECT_EQ(r.board->restarts, 0);
    // The inverter was running at the start, so it is started again even though the write failed.
    EXPECT_TRUE(r.logged("Write All: Inverter start"));
    const auto &items = r.cal().items;
    EXPECT_FALSE(items[r.row("C_1")].ticked);
    EXPECT_FALSE(items[r.row("C_2")].ticked);
    // Items are ticked one at a time as their turn comes. The tick left on C_3 marks the item that
    // failed, while C_4 is unticked because it was not reached.
    EXPECT_TRUE(items[r.row("C_3")].ticked);
    EXPECT_FALSE(items[r.row("C_4")].ticked);
    // Windows are kept in the order they were opened, so index 2 is C_3. It stays visible for the
    // user, whereas the windows of the two written curves are hidden.
    ASSERT_EQ(r.cal().curveWindows.size(), 3u);
    EXPECT_TRUE(r.cal().curveWindows[2].visible);
    EXPECT_FALSE(r.cal().curveWindows[1].visible);
}

TEST(CalibWriteAll, AWindowTheTableCannotHoldStopsItBeforeAnyOtherWindowIsWritten) {
    // One curve more than there may be windows. The message below shows the limit as 99, so C_100
    // is the curve that finds no place.
    Bulk r(bulkDataset(kMaxItemWindows + 1, false));
    r.dialogs.buttonAnswers = {1};
    EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Failed);
    // What was written before the stop stays written: 2 parameters and 99 curves of 4 + 4 values,
    // 2 + 99 x 8 = 794 writes. The limit is met when the window is opened, not in the check before
    // the first write.
    EXPECT_EQ(r.writes(), 2 + kMaxItemWindows * 8);
    EXPECT_TRUE(r.dialogs.sawText("C_100: unable to open its window, 99 curve windows are open "
                                  "already.\n\nLoad the DataSet again to close the windows."));
    EXPECT_TRUE(r.cal().items[r.row("C_100")].ticked);
}

TEST(CalibReadAll, ReadsEveryItemIntoANewDatasetFile) {
    Bulk r;
    // Raw 777 at 0.1 per step reads back as 77.7. It differs from the 12.5 in the dataset, so the
    // table can get this value only from the board.
    r.board->ram.write(0x120, 2, 777);
    ASSERT_EQ(r.cal().Inline_readalldata(true, true), BulkResult::Completed);
    EXPECT_EQ(r.cal().readall_failed, 0);
    EXPECT_EQ(r.cal().items[r.row("P_GAIN")].data1, "77.7");
    EXPECT_TRUE(r.sawTitle("Read from Hardware"));
    const std::string path = r.cal().readbackPath;
    EXPECT_EQ(std::filesystem::path(path).parent_path(), r.dir.file("003_35V"));
    // rfind with position 0 tests whether the name starts with this text; the rest depends on the
    // version, serial number and time.
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("SOL1000 W-003_35V_V", 0), 0u)
        << path;
    ASSERT_FALSE(r.system.opened.empty());
    EXPECT_EQ(r.system.opened.back(), path);
    // The new file loads and verifies.
    const auto loaded = readDatasetFile(path);
    EXPECT_TRUE(loaded.loaded);
    EXPECT_TRUE(compute_securefile_code(path).matches());
    EXPECT_NE(r.cal().readbackSecureCode, 0);
}

TEST(CalibReadAll, TheReadBackNameFollowsTheConfigurationShown) {
    Bulk r;
    auto &c = r.core->production.ctl;
    c.swid = 12;
    c.serialNumber = 4711;
    c.nominalPower = 2;
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so the manual clock stood at 08:00:00
    // before.
    r.clock.advance(3723); // 09:02:03
    EXPECT_EQ(r.cal().readBackFileName(), "SOL500 W-003_35V_V12_SN_4711_09h_02m_03s.txt");
    // With type 0 no name is built from the configuration, and the fixed one is used.
    c.type = 0;
    EXPECT_EQ(r.cal().readBackFileName(), "Read_DataSet.txt");
}

TEST(CalibCompare, AnUnchangedBoardIsTheSame) {
    Bulk r;
    // The store has to be confirmed here: without it the restart would bring back the old values
    // and the compare would find differences.
    r.dialogs.buttonAnswers = {1, 1}; // stored: the reset keeps the values
    ASSERT_EQ(r.cal().Inline_writealldata(), BulkResult::Completed);
    r.clock.advance(10); // the reset is over
    r.dialogs.shown.clear();
    EXPECT_EQ(r.cal().Compare(), 0);
    const std::string text = r.file(r.cal().compareFilePath());
    EXPECT_NE(text.find("\nDataset and HWdata are same!\n"), std::string::npos) << text;
    EXPECT_EQ(r.system.opened.back(), r.cal().compareFilePath());
    EXPECT_TRUE(r.logged("Compare: Done!"));
    // The table is the dataset as loaded again.
    EXPECT_EQ(r.cal().items[r.row("C_3")].data2, "0,100,400,900,");
}

TEST(CalibCompare, DifferencesAndUnreadItemsAreListed) {
    Bulk r(bulkDataset(2));
    r.dialogs.buttonAnswers = {1, 1}; // stored: the reset keeps the values
    ASSERT_EQ(r.cal().Inline_writealldata(), BulkResult::Completed);
    r.clock.advance(10);
    // P_GAIN 13.0, kept across the restart that follows the write.
    r.board->ram.write(0x120, 2, 130);
    r.board->calib.stored.write(0x120, 2, 130);
    // Compare returns 1 both for differences and for a board that could not be read. The file, the
    // log and the status line tell the two apart.
    EXPECT_EQ(r.cal().Compare(), 1);
    std::string text = r.file(r.cal().compareFilePath());
    EXPECT_NE(text.find("----------------------------------------\n\nP_GAIN:\n\nData1 in Dataset : "
                        "12.5\nData1 in HW      : 13.0"),
              std::string::npos)
        << text;
    // The spelling belongs to the text the program writes, so message and test can only be changed
    // together.
    EXPECT_NE(text.find("There are 1 differnces between Dataset and HWdata"), std::string::npos);

    // A board that stops answering: nothing passes for equal, and the result is not opened.
    r.board->calib.faults.silent = true;
    // Emptied so that the check below speaks of the second compare alone; the first one did open
    // its file.
    r.system.opened.clear();
    r.dialogs.buttonAnswers = {2, 2, 2, 2}; // no verdict from the compatibility check: Nein
    EXPECT_EQ(r.cal().Compare(), 1);
    text = r.file(r.cal().compareFilePath());
    EXPECT_NE(text.find("Data1 in HW      : not read"), std::string::npos) << text;
    EXPECT_NE(text.find("*********Unable to compare. See log for details!*********"),
              std::string::npos);
    EXPECT_EQ(text.find("are same"), std::string::npos);
    EXPECT_TRUE(r.system.opened.empty());
    EXPECT_TRUE(r.logged("Compare: Can not display compare result!"));
}

TEST(CalibAutosave, NeverRunsInsideABulkOperationAndReplacesTheFileWhole) {
    Bulk r;
    auto &cal = r.cal();
    cal.autosave = true;
    const std::string dataset = cal.datasetPath;
    const std::string before = r.file(dataset);
    // A tick that comes while compare reads the board must not save the board's values.
    r.board->ram.write(0x120, 2, 999);
    cal.transfer.autosave_pending = 1;
    // Each idle call during the compare runs a heartbeat while a save is pending, which is the
    // moment when the table holds board values.
    r.events.setIdleHook([&] { r.core->heartbeat(); });
    cal.Compare();
    EXPECT_EQ(r.file(dataset), before);
    // The request is put off, not dropped: it is still pending for the first tick after the
    // compare.
    EXPECT_EQ(cal.transfer.autosave_pending, 1);
    // After it, the next tick saves the dataset as loaded, with a valid footer, and leaves no
    // temporary file.
    r.events.setIdleHook(nullptr);
    r.beats(1);
    EXPECT_EQ(cal.transfer.autosave_pending, 0);
    EXPECT_TRUE(r.logged("Auto Save: Done!"));
    EXPECT_TRUE(compute_securefile_code(dataset).matches());
    EXPECT_FALSE(std::filesystem::exists(dataset + ".tmp"));
    // Row 0 is P_GAIN, and 12.5 instead of 99.9 shows that the save took the reloaded dataset.
    EXPECT_EQ(readDatasetFile(dataset).items[0].data1, "12.5");
}

TEST(CalibWriteAll, TheWholeDatasetIsCheckedBeforeTheFirstFrame) {
    // Replaces the first occurrence only, so an edit of "0,100,400,900," lands in C_1. To reach
    // C_2, the pattern must include the label M_1 that follows it. A pattern that is not found
    // makes std::string::replace throw, so a case cannot silently run on the unchanged dataset.
    const auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string good = bulkDataset(2);
    const struct {
        const char *rule;
        std::string dataset;
        std::string problem; // one line of the refusal
    } cases[] = {
        {"a value above its physical range", replaced(good, "<data1>= 12.5", "<data1>= 150"),
         "P_GAIN: _gain = 150 is outside 0..100"},
        {"a curve with a number missing", replaced(good, "0,100,400,900,", "0,100,400,"),
         "C_1: _cy has 4 elements, the dataset gives 3 number(s)"},
        {"a curve with a number too many", replaced(good, "0,100,400,900,", "0,100,400,900,5,"),
         "C_1: _cy has 4 elements, the dataset gives 5 number(s)"},
        {"an unknown variable in the last curve",
         replaced(good, "<source2>= _cy\n<data2>= 0,100,400,900,\n<end>\n<start>\n<Label>= M_1",
                  "<source2>= _nope\n<data2>= 0,100,400,900,\n<end>\n<start>\n<Label>= M_1"),
         "C_2: _nope has no usable description in "},
        {"a map value below its range",
         replaced(good, "1.0,2.0,3.0,4.0,5.0,-6.0,", "1.0,2.0,-300,4.0,5.0,-6.0,"),
         "M_1: _mz[002] = -300 is outside -100..100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        Bulk r(c.dataset);
        // These datasets are well formed and load without error. Their faults appear only when the
        // values are held against the variable file and the element counts, which write-all does
        // for the whole table first.
        ASSERT_EQ(r.cal().datasetLoaded, 1);
        // Answers that would let the write go ahead if a question were asked, so the refusal
        // cannot come from a declined dialog.
        r.dialogs.buttonAnswers = {1, 1};
        // Counted after loading, because selecting the variant may talk to the board too.
        const int frames = r.board->framesHandled;
        EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Failed);
        EXPECT_EQ(r.board->framesHandled, frames); // not even PWM off
        EXPECT_TRUE(r.board->run.pwmOn);
        EXPECT_FALSE(r.sawTitle("schreiben?"));
        ASSERT_TRUE(r.sawTitle("Write to Hardware"));
        EXPECT_NE(r.dialogs.shown.back().text.find(c.problem), std::string::npos)
            << r.dialogs.shown.back().text;
        EXPECT_NE(r.cal().bulkError.find(c.problem), std::string::npos) << r.cal().bulkError;
    }
}

TEST(CalibWriteAll, AStoreTheBoardDoesNotConfirmFailsAndNeverResets) {
    Bulk r;
    // The writes succeed and only the store goes unconfirmed, so the failure comes after all
    // values have reached RAM.
    r.board->calib.faults.noStore = true;
    r.dialogs.buttonAnswers = {1, 1}; // Ja, Yes
    EXPECT_EQ(r.cal().Inline_writealldata(), BulkResult::Failed);
    EXPECT_EQ(r.board->eepromWrites, 0);
    EXPECT_EQ(r.board->restarts, 0);
    EXPECT_FALSE(r.sawTitle("Reset the HW"));
    EXPECT_FALSE(r.sawTitle("Wait"));
    EXPECT_TRUE(r.logged("Write EEp: No response from hardware !"));
    EXPECT_NE(r.cal().bulkError.find("did not confirm the store"), std::string::npos);
    // The values written stay in RAM, where a reset would have thrown them away.
    EXPECT_EQ(r.ram(0x120, 2), 125u);
    EXPECT_TRUE(r.cal().pwmLeftOff);
}

TEST(CalibValues, TheRawValueComesFromTheValueNotFromItsDisplay) {
    // 12.36 at 0.1 per step shown with one decimal; 20.5 at half steps shown without
    // decimals; -0.5 at 0.1 per step in a signed byte.
    const std::vector<std::pair<std::string, int>> vars = {
        {"_nvrange1", 16}, {"_nvrange2", 16}, {"_gain", 2}, {"_half", 1},
        {"_neg", 1},       {"_cx", 8},        {"_cy", 4}};
    // The raw value is cut to whole steps, not rounded: 12.36 / 0.1 = 123.6 gives 123, while the
    // displayed 12.4 would give 124. 20.5 / 0.5 = 41, while a display of 20 or 21 would give 40 or
    // 42. -5 in one byte is 0xFB.
    const struct {
        const char *label;
        const char *variable;
        double value;
        uint32_t raw;
        int width;
    } cases[] = {
        {"P_GAIN", "_gain", 12.36, 123, 2},
        {"P_HALF", "_half", 20.5, 41, 1},
        {"P_NEG", "_neg", -0.5, 0xFB, 1}, // -5
    };
    CalibRig r;
    r.board->working.config.volt = 3;
    r.board->stored.config.volt = 3;
    r.openMap(vars);
    r.writeVariant("Rounding\n" + paraRecord("P_GAIN", "_gain", "12.36") +
                       paraRecord("P_HALF", "_half", "20.5") + paraRecord("P_NEG", "_neg", "-0.5") +
                       curveRecord("C_R", "_cx", "1.0,2.0,3.0,4.0,", "_cy", "0,0,0,0,"),
                   "Variables\n" + varRecord("_gain", 2, 0, 1000, 0, 100, 1, "%") +
                       varRecord("_half", 1, 0, 200, 0, 100, 0, "") +
                       varRecord("_neg", 1, -128, 127, -12.8, 12.7, 1, "A") +
                       varRecord("_cx", 2, 0, 1000, 0, 100, 1, "V") +
                       varRecord("_cy", 1, 0, 200, 0, 100, 0, "W"));
    auto &cal = r.cal();
    cal.VariantSelect();
    ASSERT_EQ(cal.datasetLoaded, 1);
    // Looks the address up by name, so this test does not depend on the map layout. EXPECT is used
    // because gtest's ASSERT macros cannot stand in a lambda that returns a value.
    const auto address = [&](const std::string &name) {
        int a = 0, size = 0;
        EXPECT_EQ(cal.Get_Variable_Details_From_Debugger(name, a, size, true), 0);
        return a;
    };

    // The dataset's values through write-all.
    r.dialogs.buttonAnswers = {1, 1};
    ASSERT_EQ(cal.Inline_writealldata(), BulkResult::Completed);
    for (const auto &c : cases)
        EXPECT_EQ(r.ram(address(c.variable), c.width), c.raw) << c.label << " by write-all";

    // The same values typed into the parameter field one at a time.
    r.clock.advance(10); // the reset is over
    for (const auto &c : cases) {
        // Cleared first, or the value left by write-all would let the check pass without a write.
        r.board->ram.write(address(c.variable), c.width, 0);
        cal.selectRow(r.row(c.label));
        ASSERT_EQ(cal.writeSelectedParameter(c.value), 0) << c.label;
        EXPECT_EQ(r.ram(address(c.variable), c.width), c.raw) << c.label << " typed";
    }

    // A curve window: one field committed, and a group edit of the other series.
    for (auto &it : cal.items)
        it.ticked = it.Label == "C_R";
    ASSERT_EQ(cal.Transfer_Calib_Items(), 0);
    CalibWindow &w = *cal.currentWindow;
    w.fields[0].set(12.36);
    // Writes the single element at index 0, which is the first _cx value: 12.36 again becomes 123.
    ASSERT_EQ(cal.writeArray(w, 0), 0);
    EXPECT_EQ(r.ram(address("_cx"), 2), 123u);
    ASSERT_EQ(cal.groupEdit(w, "=20.5"), 0);
    EXPECT_EQ(r.ram(address("_cy"), 1), 41u);
    // The elements of _cy are one byte wide, so + 3 is the fourth and last; the group edit must
    // reach the whole series.
    EXPECT_EQ(r.ram(address("_cy") + 3, 1), 41u);
}

TEST(CalibCompare, EveryVerdictReachesTheUserAndNoOlderOneSurvives) {
    Bulk r(bulkDataset(1));
    auto &cal = r.cal();
    r.dialogs.buttonAnswers = {1, 1};
    ASSERT_EQ(cal.Inline_writealldata(), BulkResult::Completed);
    r.clock.advance(10);
    const std::string path = cal.compareFilePath();
    EXPECT_EQ(cal.Compare(), 0);
    const std::string same = "Compare: Dataset and HWdata are same! (" + path + ")";
    EXPECT_TRUE(r.logged(same));
    EXPECT_EQ(cal.statusLine, same);
    // Read-all says where the board's values went, as compare's own read-all did.
    EXPECT_TRUE(r.logged("Read All: the board's values are in " + cal.readbackPath));

    // Without a text editor the verdict still stands and says where the file is.
    r.system.openResult = -1;
    EXPECT_EQ(cal.Compare(), 0);
    EXPECT_EQ(cal.statusLine, "Compare: the text editor could not be started; the file is " + path);
    EXPECT_TRUE(r.logged(same));

    // A compare that fails: the earlier "same" is gone before the board is read, and every
    // item not read counts as one difference.
    r.system.openResult = 0;
    r.board->calib.faults.silent = true;
    r.dialogs.buttonAnswers = {2, 2, 2, 2}; // no verdict from the compatibility check: Nein
    bool oldVerdictSeen = false;
    // The hook looks for the file while the board is being read, so a verdict left over from an
    // earlier compare would be noticed even if it were overwritten at the end.
    r.events.setIdleHook([&] { oldVerdictSeen = oldVerdictSeen || std::filesystem::exists(path); });
    EXPECT_EQ(cal.Compare(), 1);
    EXPECT_FALSE(oldVerdictSeen);
    EXPECT_EQ(r.file(path).find("are same"), std::string::npos);
    EXPECT_EQ(cal.compareDifferences, 4); // P_GAIN, P_OFFSET, C_1, M_1
    EXPECT_EQ(cal.statusLine,
              "Compare: Unable to compare, the board could not be read whole (" + path + ")");
}
