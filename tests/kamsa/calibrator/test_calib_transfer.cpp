// Single-value transfers between the calibrator and a simulated board's RAM: the requests
// and their checks, the compatibility check, parameters and curve elements, the transfer
// indicator and the board commands.
#include "kamsa/panel_ids.h"
#include "tests/kamsa/calibrator/calib_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace kamsa::cal;
using testsupport::CalibRig;

namespace {

// A rig whose standard dataset is loaded on construction. The constructor does not check the
// result, so a test that depends on it should look at datasetLoaded.
struct Loaded : CalibRig {
    Loaded() { loadStandard(); }
    bool indicatorShown() const { return panels.visible(kamsa::panel::TransferIndicator); }
    // Returns a reference to the calibrator's only parameter field. It therefore shows later
    // transfers by itself, and selecting another row changes what an earlier reference sees.
    ValueField &select(const std::string &label) {
        cal().selectRow(row(label));
        return cal().parameterField;
    }
};

} // namespace

// Follows one value both ways. The raw value is ten times the physical one: 12.34 becomes 123.4,
// the board holds 123 (0x7b), and field and dataset then show 12.3 instead of what was typed.
TEST(CalibTransfer, AParameterIsWrittenAsTheBoardWillHoldItAndReadBack) {
    Loaded r;
    ASSERT_EQ(r.cal().datasetLoaded, 1);
    ValueField &f = r.select("P_GAIN");
    ASSERT_TRUE(r.cal().parameterFieldValid);
    EXPECT_EQ(f.value, 12.5);
    EXPECT_EQ(f.precision, 1);

    ASSERT_EQ(r.cal().writeSelectedParameter(12.34), 0);
    EXPECT_EQ(r.ram(testsupport::kGainAddress, 2), 123u);
    EXPECT_DOUBLE_EQ(f.value, 12.3); // what the board holds now
    EXPECT_EQ(f.style, kWrittenStyle);
    EXPECT_EQ(r.cal().items[r.row("P_GAIN")].data1, "12.3");
    EXPECT_TRUE(r.logged("_gain"));
    EXPECT_TRUE(
        r.logged("COM write: Response verified for Datasize:0x2, Address:0x120,  Data:0x7b"));

    // Changed behind the calibrator's back, so the read has to fetch it: raw 456 is 0x1c8 and
    // shows as 45.6.
    r.board->ram.write(testsupport::kGainAddress, 2, 456);
    ASSERT_EQ(r.cal().readSelectedParameter(), 0);
    EXPECT_DOUBLE_EQ(f.value, 45.6);
    EXPECT_EQ(f.style, kReadStyle);
    EXPECT_EQ(r.cal().items[r.row("P_GAIN")].data1, "45.6");
    EXPECT_TRUE(r.logged(
        "COM Read: Response verified for Datasize:0x2, Address:0x120 | Received Data:0x1c8"));
    // The compatibility check ran once, before the first transfer.
    EXPECT_EQ(r.board->calib.rangeQueries, 1);
    EXPECT_TRUE(r.logged("PST check: Pass"));
}

// Covers negative values in a narrow variable and a value above the signed 32-bit range, where a
// wrong sign extension or a signed conversion would change the number on the way back.
TEST(CalibTransfer, SignedAndUnsignedParametersReadBackAsWritten) {
    Loaded r;
    // The offset also has a factor of ten: -5.0 is raw -50, which is 256 - 50 = 206 or 0xCE in one
    // byte, and -12.8 is -128 or 0x80, the lowest value a byte can hold.
    const struct {
        const char *label;
        double value;
        int address, width;
        uint32_t ramValue;
    } cases[] = {
        {"P_OFFSET", -5.0, testsupport::kOffsetAddress, 1, 0xCE},  // -50 in one byte
        {"P_OFFSET", -12.8, testsupport::kOffsetAddress, 1, 0x80}, // phymin is decmin
        {"P_LIMIT", 4000000000.0, testsupport::kLimitAddress, 4, 0xEE6B2800},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ValueField &f = r.select(c.label);
        ASSERT_EQ(r.cal().writeSelectedParameter(c.value), 0);
        EXPECT_EQ(r.ram(c.address, c.width), c.ramValue);
        // Cleared so that the value compared below must come from the read and not from the write
        // before it.
        f.value = 0;
        ASSERT_EQ(r.cal().readSelectedParameter(), 0);
        EXPECT_DOUBLE_EQ(f.value, c.value);
    }
}

// First shows that a width of three bytes is valid, then that sizes just outside 1 to 4 are
// refused with a message and without a request.
TEST(CalibTransfer, TheDatasizeIsCheckedBeforeAnythingIsSent) {
    Loaded r;
    auto &cal = r.cal();
    // Width 3 goes out as such; the board stores three bytes.
    ASSERT_EQ(cal.Dataset_Com_Write(testsupport::kW3Address, 0x123456, 3), 0);
    // The bytes lie with the highest first, so reading four bytes gives 0x123456 in the upper 24
    // bits and whatever the neighbouring byte holds in the lowest 8.
    EXPECT_EQ(r.ram(testsupport::kW3Address, 4),
              0x12345600u | r.ram(testsupport::kW3Address + 3, 1));
    ASSERT_EQ(cal.Dataset_Com_Read(testsupport::kW3Address, 3), 0);
    EXPECT_EQ(cal.transfer.received_value, 0x123456);

    // Taken after the two valid transfers, so the comparison at the end counts only the refused
    // ones.
    const int writes = r.board->calib.writes, reads = r.board->calib.reads;
    for (int size : {0, 5}) {
        SCOPED_TRACE(size);
        // Emptied in each pass, so that the count of two below means one box from the read and one
        // from the write.
        r.dialogs.shown.clear();
        EXPECT_EQ(cal.Dataset_Com_Read(testsupport::kGainAddress, size), -1);
        EXPECT_EQ(r.core->messageWindow.title(), "Read Error");
        EXPECT_EQ(cal.Dataset_Com_Write(testsupport::kGainAddress, 1, size), -1);
        EXPECT_EQ(r.core->messageWindow.title(), "Write Error");
        EXPECT_EQ(r.dialogs.count("Error"), 2u);
        EXPECT_TRUE(r.dialogs.sawText(
            "Invalid data size (Not Byte or Word or Long).. Write operation skipped"));
    }
    EXPECT_TRUE(r.logged("COM Read: Invalid Datasize"));
    EXPECT_TRUE(r.logged("COM write: Invalid Datasize"));
    EXPECT_EQ(r.board->calib.writes, writes);
    EXPECT_EQ(r.board->calib.reads, reads);
}

// Each row makes the simulated board answer wrongly in one way. The log gets the exact reason,
// while the message window shows only a general text that points to the log.
TEST(CalibTransfer, EveryWrongAnswerFailsWithItsOwnText) {
    const struct {
        const char *fault;
        const char *readText;
        const char *writeText;
    } cases[] = {
        {"calib-silent", "COM Read: Timeout or Frame error !",
         "COM write: Timeout or Frame error !"},
        {"calib-func", "COM Read: Reponse modbus function is not same as request !",
         "COM write: Reponse modbus function is not same as request !"},
        {"calib-size", "COM Read: Reponse datasize is not same as request datasize !",
         "COM write: Reponse datasize is not same as request datasize !"},
        {"calib-addr", "COM Read: Reponse address is not same as request address !",
         "COM write: Reponse address is not same as request address !"},
        {"calib-value", nullptr, "COM write: Reponse data is not same as request data !"},
        {"calib-short", "COM Read: Response too short (5 of 7 data bytes) !",
         "COM write: Response too short (5 of 7 data bytes) !"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        Loaded r;
        // The first transfer would otherwise run the compatibility check itself, and that check
        // would meet the fault before the transfer did.
        ASSERT_EQ(r.cal().PST_check(false), 0); // a verdict before the fault
        ASSERT_TRUE(sim::parseCalibFault(c.fault, r.board->calib.faults));
        auto &mw = r.core->messageWindow;
        // A marker that is not a likely answer, so an overwritten received_value is noticed.
        r.cal().transfer.received_value = 77;
        const int read = r.cal().Dataset_Com_Read(testsupport::kGainAddress, 2);
        // A read has nothing to compare the value with, so a wrong value cannot be detected there
        // and the row has no read text.
        if (c.readText) {
            EXPECT_EQ(read, -1);
            EXPECT_TRUE(r.logged(c.readText));
            EXPECT_EQ(mw.title(), "Read Error");
            EXPECT_EQ(mw.text(), "Error while reading. See log for details");
            EXPECT_EQ(mw.priority(), 3);
        }
        if (std::string(c.fault) == "calib-short") {
            EXPECT_EQ(r.cal().transfer.received_value, 77); // nothing taken from a short answer
        }
        // Clears the read's message, so that the title and text checked next are those of the
        // write.
        mw.PopupClose();
        EXPECT_EQ(r.cal().Dataset_Com_Write(testsupport::kGainAddress, 300, 2), -1);
        EXPECT_TRUE(r.logged(c.writeText));
        EXPECT_EQ(mw.title(), "Write Error");
        EXPECT_EQ(mw.text(), "Error while writing. See log for details");
        EXPECT_EQ(mw.priority(), 3);
    }
}

// Calls the check directly, without a board, on answers that often have several faults at once.
// The text returned shows which check comes first: function, size, address, then value. An empty
// text means the answer is accepted.
TEST(CalibTransfer, AnAnswerIsCheckedFunctionFirstThenItsEchoes) {
    using kamsa::cal::valueAnswerProblem;
    // An answer to a write of 0x01020304 (2 bytes at 0x0120), as the board echoes it.
    auto answer = [](uint8_t func, uint8_t size, int address, uint32_t value) {
        kamsa::ModBus_Response_t rs;
        rs.func = func;
        rs.count = kamsa::cal::kValueAnswerBytes;
        // One byte of size, two of address and four of value, each with the high byte first:
        // address 0x0120 becomes 0x01, 0x20. These are the seven data bytes that a short answer is
        // measured against.
        const uint8_t bytes[7] = {size,
                                  static_cast<uint8_t>(address >> 8),
                                  static_cast<uint8_t>(address),
                                  static_cast<uint8_t>(value >> 24),
                                  static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value)};
        std::copy(std::begin(bytes), std::end(bytes), rs.data);
        return rs;
    };
    constexpr uint8_t W = kamsa::cal::kFuncWriteValue, R = kamsa::cal::kFuncReadValue;
    // Passed by pointer for a write only. A read passes nullptr, which leaves the value unchecked.
    const int32_t written = 0x01020304;
    // Faults are stacked on purpose: a row named after one check also fails the later ones, so
    // swapping two checks in the code changes the text.
    const struct {
        const char *rule;
        kamsa::ModBus_Response_t rs;
        bool write;
        std::string expected;
    } cases[] = {
        {"the echo of the request passes", answer(W, 2, 0x120, 0x01020304), true, ""},
        {"a read takes whatever value comes", answer(R, 2, 0x120, 0x7F), false, ""},
        {"another function hides every other fault", answer(R, 4, 0x999, 0), true,
         "COM write: Reponse modbus function is not same as request !"},
        {"the size before the address", answer(R, 4, 0x999, 0), false,
         "COM Read: Reponse datasize is not same as request datasize !"},
        {"the address before the value", answer(W, 2, 0x121, 0), true,
         "COM write: Reponse address is not same as request address !"},
        {"a write must get its value back", answer(W, 2, 0x120, 0x01020305), true,
         "COM write: Reponse data is not same as request data !"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(valueAnswerProblem(c.write ? "COM write" : "COM Read", 0, c.rs, c.write ? W : R,
                                     2, 0x120, c.write ? &written : nullptr),
                  c.expected);
    }
}

// Cut to 16 bits, 0x10120 would become 0x0120, the address of a real variable. The request must
// therefore be refused and not shortened, and the RAM at that address must stay as it was.
TEST(CalibTransfer, AnAddressBeyond16BitsIsNeverSentToBeReadOrWritten) {
    Loaded r;
    const uint32_t before = r.ram(testsupport::kGainAddress, 2);
    const int reads = r.board->calib.reads;
    EXPECT_EQ(r.cal().Dataset_Com_Read(0x10000 + testsupport::kGainAddress, 2), -1);
    EXPECT_TRUE(r.logged("COM Read: Address 0x10120 is beyond the 16-bit RAM address, nothing "
                         "sent !"));
    EXPECT_EQ(r.board->calib.reads, reads);
    const int writes = r.board->calib.writes;
    EXPECT_EQ(r.cal().Dataset_Com_Write(0x10000 + testsupport::kGainAddress, 7, 2), -1);
    EXPECT_TRUE(r.logged("COM write: Address 0x10120 is beyond the 16-bit RAM address, nothing "
                         "sent !"));
    EXPECT_EQ(r.board->calib.writes, writes);
    EXPECT_EQ(r.ram(testsupport::kGainAddress, 2), before);
}

// Lists how the check can end and what it leaves behind. A result of 0 lets transfers go on, -1
// means the ranges differ, and 1 means the user chose to stop.
TEST(CalibCompatibility, TheCheckReachesOneOfItsVerdicts) {
    // pst_done stays 0 when the board gave no usable answer, even if the user goes on, because
    // nothing was decided. A map without ranges sets it to 1, as asking the board again would not
    // help.
    const struct {
        const char *outcome;
        const char *fault; // of the board, or nullptr
        bool withRanges;   // the map has _nvrange1 and _nvrange2
        int answer;        // button of the question, if one is asked
        int result;
        int pstDone, compatFailed;
        const char *box; // title of the box shown, or nullptr
    } cases[] = {
        {"pass", nullptr, true, 0, 0, 1, 0, nullptr},
        {"pass, the answer's function code is not compared", "calib-func", true, 0, 0, 1, 0,
         nullptr},
        {"other ranges in the board", "nvrange=0x0200,0x0210", true, 0, -1, 1, 1, "Check Failed"},
        {"no answer, go on", "calib-silent", true, 1, 0, 0, 0, "Check"},
        {"no answer, stop", "calib-silent", true, 2, 1, 0, 1, "Check"},
        {"a short answer counts as none", "calib-short", true, 2, 1, 0, 1, "Check"},
        {"no ranges in the map, go on", nullptr, false, 1, 0, 1, 0, "Check"},
        {"no ranges in the map, stop", nullptr, false, 2, 1, 1, 1, "Check"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outcome);
        CalibRig r;
        // A copy, since the ranges may be erased from it; they are the first two entries of the
        // list.
        auto vars = testsupport::kCalibVars;
        if (!c.withRanges)
            vars.erase(vars.begin(), vars.begin() + 2);
        r.openMap(vars);
        if (c.fault) {
            ASSERT_TRUE(sim::parseCalibFault(c.fault, r.board->calib.faults));
        }
        // 0 means that no question is expected, so no answer is queued.
        if (c.answer)
            r.dialogs.buttonAnswers.push_back(c.answer);
        EXPECT_EQ(r.cal().PST_check(false), c.result);
        EXPECT_EQ(r.cal().transfer.pst_done, c.pstDone);
        EXPECT_EQ(r.cal().transfer.compat_failed, c.compatFailed);
        if (c.box)
            EXPECT_EQ(r.dialogs.count(c.box), 1u);
        else
            EXPECT_TRUE(r.dialogs.shown.empty());
        EXPECT_TRUE(r.logged("PST compatibilty check..."));
        // Never the symbol lookup's error box: the missing ranges are one question.
        EXPECT_EQ(r.dialogs.count("Error to get RAM address"), 0u);
    }
}

// The board reports 0x200 and 0x210 while the map has 0x100 and 0x110. The first transfer finds
// this out, later ones are refused on the stored verdict, and only a new check that passes lifts
// it.
TEST(CalibCompatibility, AFailedCheckRefusesTransfersUntilACheckPasses) {
    Loaded r;
    ASSERT_TRUE(sim::parseCalibFault("nvrange=0x200,0x210", r.board->calib.faults));
    EXPECT_EQ(r.cal().Dataset_Com_Read(testsupport::kGainAddress, 2), -1);
    EXPECT_TRUE(r.logged("PST check: Failed"));
    EXPECT_TRUE(r.logged("PST check:Addr-FW nvrange1 :0x200   Addr-FW nvrange2 :0x210"));
    EXPECT_TRUE(r.logged("PST check:Addr-mp  nvrange1 :0x100    Addr-mp nvrange2 :0x110"));
    EXPECT_TRUE(r.logged("COM Read: Compatibilty check failed"));
    // Taken after the refused read, to show that the refused write sends nothing either.
    const int reads = r.board->calib.reads;
    r.cal().transfer.autosave_pending = 0;
    r.cal().autosave = true;
    EXPECT_EQ(r.cal().Dataset_Com_Write(testsupport::kGainAddress, 1, 2), -1);
    EXPECT_TRUE(r.logged("COM write: Compatibilty check failed"));
    EXPECT_EQ(r.cal().transfer.autosave_pending, 1); // set before any check
    EXPECT_EQ(r.board->calib.reads, reads);
    EXPECT_EQ(r.board->calib.rangeQueries, 1); // the verdict stands: no new check

    // Brings the board's own ranges back. That alone changes nothing in the calibrator; the
    // command on the next line makes the new check.
    ASSERT_TRUE(sim::parseCalibFault("nvrange=off", r.board->calib.faults));
    r.cal().checkpst_mphex();
    EXPECT_TRUE(r.dialogs.sawText(
        "Firmware compatibility check ok!! \n\nHex in HW and Dataset are matching..!"));
    EXPECT_EQ(r.cal().Dataset_Com_Read(testsupport::kGainAddress, 2), 0);
}

// The user's decision to go on must last: three transfers follow, with one answer queued and one
// question allowed.
TEST(CalibCompatibility, WithoutRangesInTheMapTheQuestionComesOnce) {
    CalibRig r;
    auto vars = testsupport::kCalibVars;
    vars.erase(vars.begin(), vars.begin() + 2);
    r.openMap(vars);
    r.writeVariant(testsupport::calibDataset(), testsupport::calibVariables());
    r.cal().VariantSelect();
    ASSERT_EQ(r.cal().datasetLoaded, 1);
    r.dialogs.buttonAnswers.push_back(1);
    r.cal().selectRow(r.row("P_GAIN"));
    EXPECT_EQ(r.cal().writeSelectedParameter(20), 0);
    EXPECT_EQ(r.cal().readSelectedParameter(), 0);
    EXPECT_EQ(r.cal().writeSelectedParameter(30), 0);
    EXPECT_EQ(r.dialogs.count("Check"), 1u);
    EXPECT_EQ(r.core->messageWindow.visible(), false);
}

// The fields are built by hand, because selecting a row would not give a field for a variable that
// cannot be looked up. Although they carry complete details, the write looks the name up again,
// first in the variable file and then in the map.
TEST(CalibTransfer, LookupFailuresStopTheTransferBeforeAnythingIsSent) {
    Loaded r;
    const int writes = r.board->calib.writes;
    ValueField missingInFile =
        makeField("_after", Variable_Details{"_after", "", 1, 0, 9, 0, 9, 0, ""}, 1, 1);
    EXPECT_EQ(r.cal().Write_a_ParaData_To_COM(missingInFile), -1);
    EXPECT_TRUE(r.dialogs.sawText(
        "_after: unable to get the variable details from 'variable.umr' file.\n\nMay be the "
        "variable information is not enetered OR syntax error in the 'variable.umr' file!"));

    // In the variable file but not in the map.
    r.dir.write("003_35V/variable.umr",
                testsupport::calibVariables() + testsupport::varRecord("_ghost", 2, 0, 9, 0, 9, 0));
    ValueField ghost =
        makeField("_ghost", Variable_Details{"_ghost", "", 2, 0, 9, 0, 9, 0, ""}, 1, 1);
    EXPECT_EQ(r.cal().Write_a_ParaData_To_COM(ghost), -1);
    const std::string text =
        "_ghost: unable to get the variable address from Debugger\n\nUpdate the Dataset file "
        "accordingly!";
    EXPECT_EQ(r.dialogs.count("Error to get RAM address"), 1u);
    EXPECT_TRUE(r.logged(text));
    EXPECT_EQ(r.board->calib.writes, writes);
}

// A curve window holds all x fields first and then all y fields. With four points, field 6 is y
// element 2 and lies 2 * 2 = 4 bytes into the y variable.
TEST(CalibTransfer, CurveElementsGoToTheirAddressAndReadsCopyTheWindowBack) {
    Loaded r;
    const int row = r.row("C_K");
    Variable_Details x{"_curve_x", "", 2, 0, 1000, 0, 100, 1, "V"};
    Variable_Details y{"_curve_y", "", 2, 0, 5000, 0, 5000, 0, "W"};
    CalibWindow w;
    w.kind = WindowKind::Curve;
    // The label of the dataset row that the reads below update.
    w.title = "C_K";
    for (int i = 0; i < 4; ++i)
        w.fields.push_back(makeField(elementLabel("_curve_x", i), x, 10.0 * (i + 1), 1));
    // Gives 0, 100, 400 and 900; the last two are replaced below by a write and by a read.
    for (int i = 0; i < 4; ++i)
        w.fields.push_back(makeField(elementLabel("_curve_y", i), y, 100.0 * i * i, 2));

    w.fields[6].value = 1234;
    ASSERT_EQ(r.cal().Write_a_data_in_Curve_OR_Map_To_COM(w, 6), 0);
    EXPECT_EQ(r.ram(testsupport::kCurveYAddress + 2 * 2, 2), 1234u);
    EXPECT_EQ(w.fields[6].style, kWrittenStyle);

    // y element 3, field 7 in the window. Only this one is read from the board.
    r.board->ram.write(testsupport::kCurveYAddress + 3 * 2, 2, 2500);
    ASSERT_EQ(r.cal().Read_a_data_in_Curve_OR_Map_From_COM(w, 7), 0);
    EXPECT_EQ(w.fields[7].value, 2500);
    EXPECT_EQ(w.fields[7].style, kReadStyle);
    // A read copies the whole window into the row, so the 1234 written before appears as well.
    // Each value is printed with its variable's precision and followed by a comma, the last one
    // too.
    EXPECT_EQ(r.cal().items[row].data2, "0,100,1234,2500,");
    EXPECT_EQ(r.cal().items[row].data1, "10.0,20.0,30.0,40.0,");

    // A field with a label this short is passed over, and that counts as success, not as an error.
    CalibWindow tiny;
    tiny.fields.push_back(ValueField{});
    tiny.fields[0].label = "ab";
    EXPECT_EQ(r.cal().Write_a_data_in_Curve_OR_Map_To_COM(tiny, 0), 0); // skipped
}

// A single transfer is counted but not shown; a run of eleven is. Each transfer restarts the
// countdown, and when it runs out the count goes back to zero with it.
TEST(CalibTransfer, TheIndicatorShowsBurstsOnlyAndHidesASecondAfterTheLast) {
    Loaded r;
    auto &cal = r.cal();
    ASSERT_EQ(cal.Dataset_Com_Read(testsupport::kGainAddress, 2), 0);
    EXPECT_EQ(cal.transfer.indicator_count, 1);
    EXPECT_EQ(cal.transfer.indicator_countdown, 5);
    EXPECT_FALSE(r.indicatorShown());
    // The fourth beat already clears the count, although the countdown started at 5. The burst
    // below thus starts from zero.
    r.beats(4);
    EXPECT_EQ(cal.transfer.indicator_count, 0);

    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(cal.Dataset_Com_Write(testsupport::kGainAddress, i, 2), 0);
    EXPECT_TRUE(r.indicatorShown());
    EXPECT_EQ(r.panels.shows(kamsa::panel::TransferIndicator), 1); // once for the burst
    EXPECT_EQ(cal.indicator.address, static_cast<uint32_t>(testsupport::kGainAddress));
    // The values written were 0 to 10, so the indicator shows the last transfer and not the first.
    EXPECT_EQ(cal.indicator.value, 10);
    r.beats(3);
    EXPECT_TRUE(r.indicatorShown());
    r.beats(1);
    EXPECT_FALSE(r.indicatorShown());
    EXPECT_EQ(cal.transfer.indicator_count, 0);
}

// Runs the board commands one after another on the same rig, so the order matters: the silent
// fault comes last because nothing can be read from the board after it.
TEST(CalibTransfer, AbortStoreAndResetCommands) {
    Loaded r;
    auto &cal = r.cal();
    cal.esctoabort();
    EXPECT_TRUE(r.logged("User Abort: Request"));
    EXPECT_EQ(cal.transfer.abort_countdown, 5);
    r.beats(2);
    EXPECT_EQ(cal.transfer.abort_countdown, 3);
    // Five beats with only three left: the countdown stops at 0 and does not go below.
    r.beats(5);
    EXPECT_EQ(cal.transfer.abort_countdown, 0);

    // A stored value survives the restart; one written after the store does not.
    r.cal().selectRow(r.row("P_GAIN"));
    ASSERT_EQ(cal.writeSelectedParameter(40), 0);
    cal.storetoeep();
    EXPECT_TRUE(r.logged("Write EEp: Request"));
    EXPECT_EQ(r.board->eepromWrites, 1);
    // Reaches the RAM only, as no store follows. After the restart the stored 40 must be back.
    ASSERT_EQ(cal.writeSelectedParameter(60), 0);
    cal.resetHW();
    EXPECT_TRUE(r.logged("HW Reset: Request"));
    EXPECT_EQ(r.core->production.holdOffCountdown, 30);
    // Moves the simulated clock past the restart, so that the board is running again when it is
    // read.
    r.clock.advance(sim::kRestartSeconds + 1);
    ASSERT_EQ(cal.readSelectedParameter(), 0);
    EXPECT_DOUBLE_EQ(cal.parameterField.value, 40);
    EXPECT_EQ(r.board->restarts, 1);

    ASSERT_TRUE(sim::parseFault("silent", r.board->faults));
    cal.flashdata();
    EXPECT_TRUE(r.logged("Write EEp: No response from hardware !"));
    EXPECT_EQ(r.core->messageWindow.priority(), 3);
}

// parameterControls tells the panel which inputs to enable and why. The flags are, in order,
// parameter line, value, write and read, followed by the note shown to the user.
TEST(CalibTransfer, TheParameterRowTakesInputOnlyWhereATransferCanRun) {
    CalibRig r;
    EXPECT_EQ(r.cal().parameterControls(),
              (ParameterControls{false, false, false, false, "No DataSet loaded"}));
    r.loadStandard();
    const ParameterControls choose{false, false, false, false,
                                   "Select a parameter (PARA) line to read or write it"};
    // Right after a load no row is selected. A curve row such as C_K gives the same result, since
    // it has no single value.
    EXPECT_EQ(r.cal().parameterControls(), choose);
    const struct {
        const char *label;
        ParameterControls expected;
    } cases[] = {
        {"P_GAIN", {true, true, true, true, "Enter or Write sends the value to the board"}},
        {"P_LOCK", {true, false, false, true, "Locked item: the value cannot be changed"}},
        {"C_K", choose},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        r.cal().selectRow(r.row(c.label));
        EXPECT_EQ(r.cal().parameterControls(), c.expected);
    }
    // A parameter whose variable cannot be looked up says why.
    std::filesystem::remove(r.dir.file("003_35V/variable.umr"));
    r.cal().selectRow(r.row("P_GAIN"));
    const ParameterControls c = r.cal().parameterControls();
    // Still a parameter line, so the panel can show the reason instead of the general advice to
    // select one.
    EXPECT_TRUE(c.parameterLine);
    EXPECT_FALSE(c.valueEnabled || c.writeEnabled || c.readEnabled);
    EXPECT_FALSE(c.note.empty());
    EXPECT_EQ(c.note, r.cal().parameterProblem);
}

// The lock stops the write in the calibrator, before any request is sent. Reading stays possible,
// as it does not change the board.
TEST(CalibTransfer, ALockedParameterCannotBeWritten) {
    Loaded r;
    ValueField &f = r.select("P_LOCK");
    ASSERT_TRUE(r.cal().parameterFieldValid);
    EXPECT_FALSE(f.enabled);
    EXPECT_TRUE(r.cal().items[r.row("P_LOCK")].locked);
    EXPECT_EQ(r.cal().writeSelectedParameter(50), -1);
    EXPECT_EQ(r.board->calib.writes, 0);
    EXPECT_EQ(r.cal().readSelectedParameter(), 0); // reading it is fine
}
