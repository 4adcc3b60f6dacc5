// kamsa-cli calib and seccode: one parameter read and written through the calibrator's core
// against a simulated board, and the secure codes of the variant's files.
#include "kamsa/calibrator/secure_code.h"
#include "kamsa/shell/nv_settings.h"
#include "sim/inverter.h"
#include "tests/kamsa/calibrator/calib_rig.h"
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

// Drives the calib, seccode and switch subcommands against a simulated inverter and checks both
// what they print and what reached the board. The rig puts the board on COM3 as device 1 and
// writes a map file and a variant folder whose two files carry valid secure footers. The helpers
// build the command line and return the exit status. Tests first spoil one condition, such as a
// file, a board fault or the configuration, then run and read the board's memory and counters.
// Several runs in one test share the board and folder, so later steps depend on what earlier ones
// left there.
struct CalibCliRig : testsupport::CliRig {
    // Shared with the bus, so a test can set faults and read memory or counters on the same board
    // that the command talks to.
    std::shared_ptr<sim::Inverter> board =
        std::make_shared<sim::Inverter>(1, testsupport::calibCodes());

    CalibCliRig() {
        // The program and the board get their codes from the same function, so that the two sides
        // agree on them.
        env.codes = testsupport::calibCodes();
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(board);
        mp.port.attach(3, bus);
        // One map text serves both sides: the program reads addresses from fw.mp, and the board
        // lays out its memory by the same text. With two different maps a write could land on
        // another variable than the one a test reads back.
        const std::string map = testsupport::iccMap(testsupport::kCalibVars);
        mp.dir.write("fw.mp", map);
        board->setRamLayout(*sim::ramLayoutFromMap(map));
        std::filesystem::create_directories(mp.dir.file("003_35V"));
        mp.dir.write("003_35V/DataSet.txt", testsupport::calibDataset());
        mp.dir.write("003_35V/variable.umr", testsupport::calibVariables());
        // Makes the footer from the file's contents, so it has to come after the writes above. A
        // test that writes one of these files again loses its footer, and some tests do so on
        // purpose.
        kamsa::cal::Put_securefile_code(mp.dir.file("003_35V/DataSet.txt"));
        kamsa::cal::Put_securefile_code(mp.dir.file("003_35V/variable.umr"));
    }
    // A whole-dataset operation on device 1 at COM3 with the map file (unless `more` says).
    int bulk(const std::string &verb, std::vector<std::string> more = {}, bool withMap = true) {
        // The verb takes the place of a parameter name, and the options in more follow it. Without
        // --variant the program has to learn the variant from the device.
        std::vector<std::string> args = {"calib", "--com", "3", "--id", "1", verb};
        if (withMap)
            args.insert(args.end(), {"--map", mp.dir.file("fw.mp")});
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
    // Reads in binary mode, so line ends arrive as they are on disk. A file that cannot be opened
    // gives an empty string, and a search in it then fails.
    std::string file(const std::string &name) const {
        std::ifstream in(mp.dir.file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Handles one parameter, named by its label or its variable name. Map and variant are passed
    // here because a single parameter needs both, unlike the whole-dataset operations.
    int calib(const std::string &item, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {
            "calib",     "--com",   "3", "--id", "1", "--map", mp.dir.file("fw.mp"),
            "--variant", "003_35V", item};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
};

} // namespace

TEST(KamsaCliCalib, AParameterIsWrittenAsTheBoardHoldsItAndReadBack) {
    CalibCliRig r;
    // By label: 12.34 % goes out as 123 raw and comes back as 12.3.
    ASSERT_EQ(r.calib("P_GAIN", {"--write", "12.34"}), 0) << r.err.str();
    // The raw value is ten times the percentage: 12.34 becomes 123 and the rest is lost. Reading
    // the board's memory checks the write without relying on the program's own report.
    EXPECT_EQ(r.board->ram.read(testsupport::kGainAddress, 2), 123u);
    EXPECT_NE(r.out.str().find("P_GAIN (_gain) = 12.3 %\n"), std::string::npos) << r.out.str();
    EXPECT_NE(r.out.str().find("PST check: Pass"), std::string::npos);
    // A value the variable cannot hold is refused, never limited to its range.
    const int writes = r.board->calib.writes;
    EXPECT_EQ(r.calib("P_GAIN", {"--write", "150"}), 1);
    EXPECT_NE(r.err.str().find("150 is outside the range 0..100 of _gain: nothing was written"),
              std::string::npos)
        << r.err.str();
    EXPECT_EQ(r.board->calib.writes, writes);

    // By variable name, any case; a negative value in one byte; JSON.
    r.board->ram.write(testsupport::kOffsetAddress, 1, 0xCE); // -50 raw
    ASSERT_EQ(r.calib("_OFFSET", {"--json"}), 0) << r.err.str();
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["label"], "P_OFFSET");
    EXPECT_EQ(j["address"], testsupport::kOffsetAddress);
    EXPECT_EQ(j["datasize"], 1);
    // The single byte 0xCE is 206 unsigned and 206 - 256 = -50 signed, and a tenth of that is
    // -5.0. A reading that ignored the sign would give 20.6.
    EXPECT_DOUBLE_EQ(j["value"].get<double>(), -5.0);
    EXPECT_EQ(j["text"], "-5.0");
    // This run had no --write, so the object has no such member at all, not one that says false.
    EXPECT_FALSE(j.contains("written"));
}

TEST(KamsaCliCalib, RefusedRunsFailAndNeverWriteTheBoard) {
    const struct {
        const char *why;
        // Spoils the rig before the run. It is null where the item itself is the reason for the
        // refusal, and the loop tests for that because calling an empty std::function throws.
        std::function<void(CalibCliRig &)> arrange;
        const char *item;
        std::string error; // part of the message on standard error
    } cases[] = {
        {"a locked item", nullptr, "P_LOCK", "P_LOCK is locked (Secure 9): it is not written"},
        {"a curve is no parameter", nullptr, "C_K", "C_K is no parameter (PARA item)"},
        {"a variable file without its footer",
         [](CalibCliRig &r) {
             // Writing the plain text again drops the footer that the constructor had added, while
             // the contents stay correct.
             r.mp.dir.write("003_35V/variable.umr", testsupport::calibVariables());
         },
         "P_GAIN", "SecCode Error in Variable file"},
        {"an edited dataset",
         [](CalibCliRig &r) {
             // One value of a record changed after the footer was made.
             const std::string path = r.mp.dir.file("003_35V/DataSet.txt");
             // The file is read with its footer and one value is replaced by another of the same
             // length. The footer is still there but was made for the old contents, so this is a
             // mismatch and not a missing footer.
             std::ifstream in(path);
             std::string text((std::istreambuf_iterator<char>(in)), {});
             text.replace(text.find("12.5"), 4, "13.5");
             r.mp.dir.write("003_35V/DataSet.txt", text);
         },
         "P_GAIN", "SecCode Error in Dataset file"},
        {"a variant folder that does not exist",
         [](CalibCliRig &r) { std::filesystem::remove_all(r.mp.dir.file("003_35V")); }, "P_GAIN",
         std::string("003_35V") + static_cast<char>(std::filesystem::path::preferred_separator) +
             "DataSet.txt: cannot be read"},
        {"a board that does not answer the compatibility check",
         [](CalibCliRig &r) { r.board->calib.faults.silent = true; }, "P_GAIN",
         "device 1 on COM3: writing _gain failed (the firmware compatibility check failed or "
         "had no answer)"},
        {"another firmware on the board",
         [](CalibCliRig &r) { r.board->calib.faults.ranges = std::make_pair(0x200, 0x210); },
         "P_GAIN",
         "device 1 on COM3: writing _gain failed (the firmware compatibility check failed or "
         "had no answer)"},
    };
    for (const auto &c : cases) {
        CalibCliRig r;
        if (c.arrange)
            c.arrange(r);
        // 50 lies within the range 0..100 of the gain, so the value cannot be what stops the run.
        EXPECT_EQ(r.calib(c.item, {"--write", "50"}), 1) << c.why;
        EXPECT_NE(r.err.str().find(c.error), std::string::npos) << c.why << ": " << r.err.str();
        // The board is new in each pass, so zero means that this run wrote nothing, even where the
        // failure comes after the first contact with it.
        EXPECT_EQ(r.board->calib.writes, 0) << c.why;
    }
}

TEST(KamsaCliSeccode, EachFileIsCheckedAgainstItsFooter) {
    CalibCliRig r;
    r.mp.dir.write("bare.umr", testsupport::calibVariables());
    // This file has a footer that can be read but does not fit its contents, unlike the bare file,
    // which has none. The JSON keeps them apart: the number 12345 with "verified" false here, a
    // null footer there.
    r.mp.dir.write("wrong.txt", testsupport::calibDataset() + "\n\n<SecureFile>=12345,1,2,3,4,5\n");
    const std::string good = r.mp.dir.file("003_35V/DataSet.txt");

    EXPECT_EQ(r.run({"seccode", good, r.mp.dir.file("003_35V/variable.umr")}), 0) << r.err.str();
    EXPECT_NE(r.out.str().find(good + ": secure code ok ("), std::string::npos);

    // Every file is reported, the bad ones fail the run.
    EXPECT_EQ(r.run({"seccode", r.mp.dir.file("bare.umr"), good, r.mp.dir.file("wrong.txt"),
                     r.mp.dir.file("missing.txt"), "--json"}),
              1);
    const auto j = nlohmann::json::parse(r.out.str());
    // The good file stands between the bad ones, so four entries show that the first failure does
    // not end the run.
    ASSERT_EQ(j["files"].size(), 4u);
    EXPECT_EQ(j["files"][0]["footer"], nullptr);
    EXPECT_EQ(j["files"][1]["verified"], true);
    EXPECT_EQ(j["files"][2]["footer"], 12345.0);
    EXPECT_EQ(j["files"][2]["verified"], false);
    EXPECT_EQ(j["files"][3]["verified"], false);
    // "error" holds one reason, here that of the first file given. The missing file, which comes
    // last, is still named on standard error.
    EXPECT_EQ(j["error"], r.mp.dir.file("bare.umr") + ": no secure footer");
    EXPECT_NE(r.err.str().find("missing.txt: cannot be read"), std::string::npos);
}

// The device runs the configuration of the variant folder the rig writes (SOL, 003_35V).
struct BulkCliRig : CalibCliRig {
    // Both copies of the configuration are changed so that they agree. The board of the base rig
    // reports 005_70V, for which the rig writes no files, so without this step the bulk operations
    // would need --variant.
    BulkCliRig() {
        board->working.config.volt = 3;
        board->stored.config.volt = 3;
    }
};

TEST(KamsaCliCalibBulk, WriteAllCompareAndReadAllRoundTrip) {
    BulkCliRig r;
    // --yes replaces the question that the core would ask, and the log further down records it as
    // an answer. ASSERT is used because the rest of the test works on the board as this run leaves
    // it.
    ASSERT_EQ(r.bulk("write-all", {"--yes", "--json"}), 0) << r.err.str() << r.out.str();
    auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["result"], "completed");
    EXPECT_EQ(j["variant"], "003_35V");
    // Four parameters and the curve's 4 + 4 values, stored, then the device reset.
    EXPECT_EQ(j["values"], 12);
    // The dataset holds 12.5 for this parameter, which is 125 as a raw value on the board.
    EXPECT_EQ(r.board->ram.read(testsupport::kGainAddress, 2), 125u);
    EXPECT_EQ(r.board->eepromWrites, 1);
    const auto &log = j["log"];
    EXPECT_NE(std::find(log.begin(), log.end(), "Answered: Ja"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Eep write request"), log.end());

    // The device holds the dataset: compare finds it the same, and opens no editor.
    ASSERT_EQ(r.bulk("compare"), 0) << r.err.str();
    EXPECT_NE(r.out.str().find("Dataset and HWdata are same!"), std::string::npos);
    EXPECT_NE(r.file("comparefile.txt").find("Dataset and HWdata are same!"), std::string::npos);

    // One value changed on the device: compare fails and names the item.
    r.board->ram.write(testsupport::kGainAddress, 2, 200);
    // A difference counts as a failure of the run, so a script can tell it from the exit status.
    // 200 raw is 20.0 against the dataset's 12.5.
    EXPECT_EQ(r.bulk("compare", {"--json"}), 1);
    j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["differences"], 1);
    EXPECT_EQ(j["differing"], nlohmann::json::array({"P_GAIN"}));
    EXPECT_NE(r.err.str().find("1 difference(s) between the dataset and device 1 on COM3 in "
                               "P_GAIN"),
              std::string::npos)
        << r.err.str();
    EXPECT_NE(r.file("comparefile.txt").find("Data1 in Dataset : 12.5\nData1 in HW      : 20.0"),
              std::string::npos);

    // Read-all writes the device's values into a new dataset beside the variant's own.
    ASSERT_EQ(r.bulk("read-all", {"--json"}), 0) << r.err.str();
    j = nlohmann::json::parse(r.out.str());
    const std::string readBack = j["file"];
    EXPECT_EQ(std::filesystem::path(readBack).parent_path(),
              std::filesystem::path(r.mp.dir.file("003_35V")));
    EXPECT_EQ(std::filesystem::path(readBack).filename().string().rfind("SOL", 0), 0u) << readBack;
    // The new file gets a footer of its own that fits its contents, so it can be used as a dataset
    // later without another step.
    EXPECT_TRUE(kamsa::cal::compute_securefile_code(readBack).matches());
    const auto back = kamsa::cal::readDatasetFile(readBack);
    ASSERT_TRUE(back.loaded);
    // 20.0 is the value set on the board above. It shows that the file was filled from the device
    // and not copied from the variant's dataset.
    EXPECT_EQ(back.items[0].data1, "20.0");
    // The variant's own dataset is untouched.
    EXPECT_NE(r.file("003_35V/DataSet.txt").find("12.5"), std::string::npos);
}

TEST(KamsaCliCalibBulk, TheVariantComesFromTheOptionOrTheDevice) {
    // The device reports 005_70V, for which there are no files.
    CalibCliRig r;
    EXPECT_EQ(r.bulk("read-all"), 1);
    EXPECT_NE(r.err.str().find("the dataset of variant 005_70V"), std::string::npos) << r.err.str();
    // The device still reports 005_70V. The option wins over it, and the same board can be read
    // with the files of 003_35V.
    ASSERT_EQ(r.bulk("read-all", {"--variant", "003_35V", "--json"}), 0) << r.err.str();
    auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["variant"], "003_35V");
    // The name tells the variant read, with the device's own serial number and firmware.
    EXPECT_NE(std::string(j["file"]).find("-003_35V_V"), std::string::npos) << j["file"];

    // Without --map, the map file Kamsa loaded last.
    kamsa::KamsaSettings k;
    // The flag and the file name are both set, as the settings keep "a map was loaded" apart from
    // its path. The file goes into the rig's folder, where the program looks for its settings.
    k.B_mpfileloaded = 1;
    k.mpfilename_cb = r.mp.dir.file("fw.mp");
    ASSERT_EQ(kamsa::NV_WRITE(r.mp.dir.file(kamsa::kSettingsFile), k), 0);
    EXPECT_EQ(r.bulk("compare", {"--variant", "003_35V"}, false), 1); // never written
    // Reaching the comparison proves that the map was found through the settings. Nothing has been
    // written to this board, so its memory differs from the dataset.
    EXPECT_NE(r.err.str().find("difference(s)"), std::string::npos) << r.err.str();
}

TEST(KamsaCliCalibBulk, RefusalsTouchNoDevice) {
    const struct {
        std::vector<std::string> args;
        // 2 where the arguments do not fit together, 1 where they do but the named map file cannot
        // be read.
        int exit;
        const char *error;
    } cases[] = {
        {{"write-all"}, 2, "give --yes to confirm"},
        {{"write-all", "--yes", "--write", "5"}, 2, "--write goes with one parameter"},
        {{"compare", "--variant", "011_99V"}, 2, "--variant 011_99V is no variant label"},
        {{"P_GAIN", "--yes", "--variant", "003_35V"},
         2,
         "--yes, --ignore-compat and --resume go with"},
        {{"P_GAIN", "--resume", "--variant", "003_35V"},
         2,
         "go with read-all, write-all and compare"},
        {{"P_GAIN"}, 2, "needs --map and --variant"},
        {{"read-all", "--map", "nowhere.mp"}, 1, "cannot read the map file"},
    };
    for (const auto &c : cases) {
        BulkCliRig r;
        std::vector<std::string> args = {"calib", "--com", "3", "--id", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(r.run(args), c.exit) << c.error;
        EXPECT_NE(r.err.str().find(c.error), std::string::npos) << r.err.str();
        // The range query belongs to the compatibility check. Zero here means that the refusal
        // comes before even that first question to the board.
        EXPECT_EQ(r.board->calib.rangeQueries, 0) << c.error;
        EXPECT_EQ(r.board->calib.writes, 0) << c.error;
    }
    // No --map and no settings that name one.
    BulkCliRig r;
    // This rig has written no settings, so leaving out the map is an argument error with status 2,
    // unlike a map file that is named but cannot be read.
    EXPECT_EQ(r.bulk("read-all", {}, false), 2);
    EXPECT_NE(r.err.str().find("no map file"), std::string::npos);
}

TEST(KamsaCliCalibBulk, ACompatibilityFailureNeedsItsOwnOption) {
    {
        // Another firmware on the device: --yes does not answer for it.
        BulkCliRig r;
        // The board now reports an address range that does not fit the map. Writing by this map
        // could change the wrong memory.
        r.board->calib.faults.ranges = std::make_pair(0x200, 0x210);
        EXPECT_EQ(r.bulk("write-all", {"--yes"}), 1);
        EXPECT_EQ(r.board->calib.writes, 0);
        EXPECT_EQ(r.board->restarts, 0);
        EXPECT_NE(r.err.str().find("write-all failed (stopped at P_GAIN"), std::string::npos)
            << r.err.str();
        EXPECT_NE(r.err.str().find("(the firmware compatibility check failed or had no answer)"),
                  std::string::npos)
            << r.err.str();
        // The board and its fault are the same as before. The added option alone lets the run
        // through, and the 12 writes are the complete dataset, since the first attempt had written
        // none.
        ASSERT_EQ(r.bulk("write-all", {"--yes", "--ignore-compat"}), 0) << r.err.str();
        EXPECT_EQ(r.board->calib.writes, 12);
        EXPECT_NE(r.out.str().find("PST check: Failed check ignored on request"),
                  std::string::npos);
    }
    {
        // No answer at all: compare fails and says nothing was compared.
        BulkCliRig r;
        // --ignore-compat skips a failed check but cannot supply values. With a silent board there
        // is nothing to compare, and "read" false keeps this apart from a comparison that found
        // differences.
        r.board->calib.faults.silent = true;
        EXPECT_EQ(r.bulk("compare", {"--ignore-compat", "--json"}), 1);
        const auto j = nlohmann::json::parse(r.out.str());
        EXPECT_EQ(j["read"], false);
        EXPECT_NE(r.err.str().find("could not be read whole"), std::string::npos) << r.err.str();
        EXPECT_NE(r.file("comparefile.txt").find("Unable to compare"), std::string::npos);
    }
}

TEST(KamsaCliCalibBulk, AStoreTheDeviceDoesNotConfirmFailsTheRunWithoutAReset) {
    BulkCliRig r;
    // The values are accepted but the store is never confirmed. The run must stop before the reset
    // and say in which state it leaves the device.
    r.board->calib.faults.noStore = true;
    EXPECT_EQ(r.bulk("write-all", {"--yes", "--json"}), 1);
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["result"], "failed");
    EXPECT_EQ(j["deviceState"], "PWM and inverter off");
    EXPECT_EQ(r.board->restarts, 0);
    EXPECT_EQ(r.board->eepromWrites, 0);
    EXPECT_NE(r.err.str().find("write-all failed: the device did not confirm the store into its "
                               "EEPROM; it was not reset"),
              std::string::npos)
        << r.err.str();
    // The success text must not appear beside the failure, or a reader of standard output alone
    // would take the values for stored.
    EXPECT_EQ(r.out.str().find("stored and reset"), std::string::npos);
}

TEST(KamsaCliCalibBulk, TheDeviceStateIsSaidAndResumeSwitchesItOnAgain) {
    BulkCliRig r;
    ASSERT_EQ(r.bulk("read-all"), 0) << r.err.str();
    EXPECT_NE(r.out.str().find("Device left: PWM and inverter off\n"), std::string::npos)
        << r.out.str();
    // The text is checked against the board itself: reading the dataset switches both off, and
    // without --resume they stay off.
    EXPECT_FALSE(r.board->run.pwmOn);
    EXPECT_FALSE(r.board->run.running);

    ASSERT_EQ(r.bulk("read-all", {"--resume", "--json"}), 0) << r.err.str();
    auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["deviceState"], "PWM and inverter on");
    EXPECT_TRUE(r.board->run.pwmOn);
    EXPECT_TRUE(r.board->run.running);

    // A write-all that reset the device is never followed by a start.
    ASSERT_EQ(r.bulk("write-all", {"--yes", "--resume", "--json"}), 0) << r.err.str();
    j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["deviceState"], "reset");
    EXPECT_EQ(r.out.str().find("PWM Resume"), std::string::npos);
}

TEST(KamsaCliCalibBulk, VariantChoosesTheDatasetOfAFreshBoard) {
    BulkCliRig r;
    // Type 0 stands for a board without a configured type. It is set in both copies so that they
    // do not contradict each other.
    r.board->working.config.type = 0;
    r.board->stored.config.type = 0;
    ASSERT_EQ(r.bulk("read-all", {"--variant", "003_35V", "--json"}), 0) << r.err.str();
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["variant"], "003_35V");
    // Without a type the read-back file has its plain name.
    EXPECT_EQ(std::filesystem::path(j["file"].get<std::string>()).filename(), "Read_DataSet.txt");
    // Without --variant such a board is refused with the way out.
    EXPECT_EQ(r.bulk("read-all"), 1);
    EXPECT_NE(r.err.str().find("no inverter type configured; give --variant"), std::string::npos)
        << r.err.str();
}

TEST(KamsaCliSwitch, SwitchesPwmAndInverterAndSaysWhatWasDone) {
    const struct {
        std::vector<std::string> args;
        int exit;
        const char *error;
    } refusals[] = {
        {{}, 2, "nothing to switch"},
        {{"--pwm", "maybe"}, 2, "--pwm and --inverter take on or off"},
    };
    for (const auto &c : refusals) {
        CalibCliRig r;
        std::vector<std::string> args = {"switch", "--com", "3", "--id", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(r.run(args), c.exit) << c.error;
        EXPECT_NE(r.err.str().find(c.error), std::string::npos) << r.err.str();
        // No frame reached the board at all, so these refusals come from the arguments alone.
        EXPECT_EQ(r.board->framesHandled, 0);
    }
    CalibCliRig r;
    ASSERT_EQ(r.run({"switch", "--com", "3", "--id", "1", "--pwm=off", "--inverter", "off"}), 0)
        << r.err.str();
    EXPECT_NE(r.out.str().find("device 1 on COM3: PWM off, inverter off\n"), std::string::npos)
        << r.out.str();
    EXPECT_FALSE(r.board->run.pwmOn);
    EXPECT_FALSE(r.board->run.running);
    // The earlier run left both off. Switching the inverter on must leave the PWM as it was, and
    // the object names just the part that was asked for.
    ASSERT_EQ(r.run({"switch", "--com", "3", "--id", "1", "--inverter", "on", "--json"}), 0);
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["inverter"], "on");
    EXPECT_FALSE(j.contains("pwm"));
    EXPECT_TRUE(r.board->run.running);
    EXPECT_FALSE(r.board->run.pwmOn);

    // A device that does not confirm fails the run.
    r.board->faults.silent = true;
    EXPECT_EQ(r.run({"switch", "--com", "3", "--id", "1", "--pwm", "on"}), 1);
    EXPECT_NE(r.err.str().find("no answer to the PWM on request"), std::string::npos)
        << r.err.str();
}

// A stop signal during a bulk operation ends it as the Esc key does: after the value in hand,
// nothing stored, what was done in the results, and the signal's exit status.
TEST(KamsaCliCalibBulk, AStopSignalEndsABulkOperationLikeEsc) {
    BulkCliRig r;
    // SIGTERM comes once the parameters are being written (their log line is printed).
    r.env.stopSignals = [&r] {
        // The program asks this function while it works. It finds no signal until the log line of
        // the first parameters is in the output, which places the stop in the middle of the
        // writing.
        return r.out.str().find("Write All: write Para") == std::string::npos
                   ? plat::StopSignals{}
                   : plat::StopSignals{SIGTERM, 1};
    };
    // The status is 128 plus the signal number: 128 + 15 = 143 for SIGTERM, and 128 + 2 = 130 for
    // SIGINT below.
    EXPECT_EQ(r.bulk("write-all", {"--yes"}), 143) << r.err.str() << r.out.str();
    EXPECT_NE(r.err.str().find("write-all aborted"), std::string::npos) << r.err.str();
    EXPECT_NE(r.err.str().find("kamsa-cli: calib: stopped by SIGTERM\n"), std::string::npos);
    EXPECT_EQ(r.board->eepromWrites, 0);
    EXPECT_EQ(r.out.str().find("stored and reset"), std::string::npos);

    // With --json nothing is printed while it runs: SIGINT comes a few looks later.
    int looks = 0;
    r.env.stopSignals = [&looks] {
        // The counter is raised before the comparison, so the first three looks find nothing and
        // the fourth finds SIGINT. It lives outside the lambda and is captured by reference to
        // keep its value between calls.
        return ++looks < 4 ? plat::StopSignals{} : plat::StopSignals{SIGINT, 1};
    };
    EXPECT_EQ(r.bulk("read-all", {"--json"}), 130) << r.err.str();
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["result"], "aborted");
    EXPECT_EQ(j["stopped"], "SIGINT");
    // The operation ended part of the way through. The object still gives the number of values
    // handled beside the total, so a partial result can be recognised.
    EXPECT_LT(j["values"].get<int>(), j["total"].get<int>());
}
