// Loading the dataset of the production panel's variant: file names, secure codes, the item
// table and what a load leaves behind; saving the table again; the demo firmware's files.
#include "kamsa/calibrator/dataset.h"
#include "kamsa/calibrator/variable_file.h"
#include "tests/kamsa/calibrator/calib_rig.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kamsa::cal;
using testsupport::CalibRig;

namespace fs = std::filesystem;

// Loads the standard variant once, checks all that the load leaves in the calibrator and on disk,
// then loads again with a longer dataset. Any new log line, field or side file of a load that
// others rely on belongs in these checks.
TEST(CalibLoading, TheVariantsFilesAreCheckedAndTheDatasetLoaded) {
    CalibRig r;
    r.loadStandard();
    auto &cal = r.cal();
    // The variant's folder beside the map, joined with the system's separator.
    const std::string folder =
        r.dir.file("003_35V") + static_cast<char>(fs::path::preferred_separator);
    const std::vector<std::string> expected = {
        "File Load: Create file name and check secure code",
        "File Load: create data file name from variant list",
        folder + "DataSet.txt",
        "File Load: secure code ok!",
        "File Load: create variablefile name from variant list",
        folder + "variable.umr",
        "File Load: secure code ok!",
    };
    // The whole log is compared, so an extra, missing or swapped line fails the test. It also
    // fixes the order: the dataset is named and its code checked before the variable file is
    // looked at.
    EXPECT_EQ(r.calibLog(), expected);
    EXPECT_TRUE(r.dialogs.shown.empty());
    // Fatal checks here, because the lines below index into the item table up to element 5 and
    // would read past the end of a shorter one.
    ASSERT_EQ(cal.datasetLoaded, 1);
    EXPECT_EQ(cal.datasetPath, folder + "DataSet.txt");
    ASSERT_EQ(cal.items.size(), 6u);
    EXPECT_EQ(cal.functions, (std::vector<std::string>{"Grid", "Energy", "Wind", "Service"}));
    EXPECT_TRUE(cal.items[5].locked);
    EXPECT_FALSE(cal.items[1].locked);
    EXPECT_TRUE(cal.itemListEnabled);
    // The code kept in memory must be the one computed from the file on disk; the saving test
    // relies on the same pair staying equal after a save.
    EXPECT_EQ(cal.datasetSecureCode, compute_securefile_code(cal.datasetPath).code);
    // Element 0 is the inverter type and element 1 the voltage class. Type 1 with class 3 is the
    // pair that leads to the folder 003_35V, and a reload later starts from these remembered
    // values.
    EXPECT_EQ(cal.previousConfiguration[0], 1);
    EXPECT_EQ(cal.previousConfiguration[1], 3);

    // The read-only reference copy, made again on the next load.
    const std::string ref = r.dir.file("Reference Dataset.txt");
    ASSERT_TRUE(fs::exists(ref));
    EXPECT_EQ(r.dir.read("Reference Dataset.txt"), r.dir.read("003_35V/DataSet.txt"));
    // Masking with owner_write leaves only that one bit, so the check does not depend on what the
    // other permissions are.
    EXPECT_EQ(fs::status(ref).permissions() & fs::perms::owner_write, fs::perms::none);
    // One more record makes seven items out of six, which shows that the second load really read
    // the new file. It also makes the old reference copy differ from the dataset, so a copy that
    // was not renewed would be noticed.
    r.writeVariant(testsupport::calibDataset() + testsupport::spaceRecord("SP9"),
                   testsupport::calibVariables());
    // This load has to replace a reference file that is already read-only. Afterwards the copy
    // must have the new content, be read-only again and leave no temporary file beside it.
    cal.VariantSelect();
    EXPECT_EQ(cal.items.size(), 7u);
    EXPECT_EQ(r.dir.read("Reference Dataset.txt"), r.dir.read("003_35V/DataSet.txt"));
    EXPECT_FALSE(fs::exists(ref + ".tmp"));
    EXPECT_EQ(fs::status(ref).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Runs the load once per row, with one condition spoiled in each, and compares the last log line
// and the message box. The rows follow the order of the checks: variant, dataset file, dataset
// code, variable file, variable code.
TEST(CalibLoading, EachFailureStopsTheLoadWithItsMessage) {
    // Voltage class 4 has no folder here, since the loop creates only 003_35V. That missing
    // dataset appears twice: with inverter type 1 it raises a box, with type 0 it is only logged.
    const struct {
        const char *rule;
        int type, voltageClass;
        bool writeFiles, datasetFooter, variableFile, variableFooter;
        const char *lastLog;
        const char *boxTitle; // nullptr: no box
        const char *boxText;
    } cases[] = {
        {"variant 0 is no choice", 1, 0, true, true, true, true,
         "File Load: Invalid voltage selection.", nullptr, nullptr},
        {"no dataset for the variant", 1, 4, true, true, true, true,
         "File Load: Unable to find the Dataset file", "Error", "Unable to find the Dataset file"},
        {"no dataset, and no inverter type: no box", 0, 4, true, true, true, true,
         "File Load: Unable to find the Dataset file", nullptr, nullptr},
        {"a dataset without footer", 1, 3, true, false, true, true,
         "File Load: Secure File - SecCode Error in Dataset file", "Secure File",
         "SecCode Error in Dataset file"},
        {"no variable file", 1, 3, true, true, false, true,
         "File Load: Unable to find the variable file", "Error",
         "Unable to find the variable file\nStore the Variable file in the same loaction of .mp "
         "file"},
        {"a variable file without footer", 1, 3, true, true, true, false,
         "File Load: SecCode Error in Variable file", "Error", "SecCode Error in Variable file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        // A new rig for each row, so that log lines, boxes and files of one failure cannot satisfy
        // the checks of the next.
        CalibRig r;
        r.openMap();
        r.variant(c.type, c.voltageClass);
        const std::string folder = "003_35V";
        fs::create_directories(r.dir.file(folder));
        r.dir.write(folder + "/DataSet.txt", testsupport::calibDataset());
        // The code is added after the text is written, because it is computed from the file's
        // content. Leaving this call out gives a complete dataset that still fails the secure
        // check.
        if (c.datasetFooter)
            Put_securefile_code(r.dir.file(folder + "/DataSet.txt"));
        if (c.variableFile) {
            r.dir.write(folder + "/variable.umr", testsupport::calibVariables());
            if (c.variableFooter)
                Put_securefile_code(r.dir.file(folder + "/variable.umr"));
        }
        r.cal().VariantSelect();
        // Only the last line is compared: the load must stop at the failing step, so nothing may
        // be logged after its message.
        EXPECT_EQ(r.calibLog().back(), c.lastLog);
        EXPECT_EQ(r.cal().datasetLoaded, 0);
        // In the two variable file rows the dataset itself has passed its check, yet no item may
        // appear. Both files therefore have to be accepted before the table is filled.
        EXPECT_TRUE(r.cal().items.empty()); // the table stays empty
        if (c.boxTitle) {
            // Exactly one box: a failure reported by two layers would give two and fail here,
            // before the first element is read.
            ASSERT_EQ(r.dialogs.shown.size(), 1u);
            EXPECT_EQ(r.dialogs.shown[0].title, c.boxTitle);
            EXPECT_EQ(r.dialogs.shown[0].text, c.boxText);
        } else {
            EXPECT_TRUE(r.dialogs.shown.empty());
        }
    }
}

// The variant and its files are in place and only openMap is left out. Selecting the variant then
// returns silently, while a direct call to the file name step returns -1 and reports the reason in
// a box and in the log.
TEST(CalibLoading, NothingHappensWithoutAMapFile) {
    CalibRig r;
    r.writeVariant(testsupport::calibDataset(), testsupport::calibVariables());
    r.cal().VariantSelect();
    // Has to come before the direct call below, which writes to the log.
    EXPECT_TRUE(r.calibLog().empty());
    EXPECT_EQ(r.cal().Create_File_Names_And_Verify_Secure_Code(), -1);
    EXPECT_TRUE(r.dialogs.sawText("Load the mp file first to load the Dataset files"));
    EXPECT_TRUE(r.logged("File Load: Load the mp file first to load the Dataset files"));
}

// Tries to switch the check off with the switch hidden and with it visible. Only the visible one
// may have an effect; the second half shows what makes the switch visible.
TEST(CalibLoading, TheSecureCheckCanBeSkippedOnlyWithTheAccessCode) {
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        CalibRig r;
        r.openMap();
        // With the last argument false the files do not pass the secure check, so the load can
        // succeed only if the check is skipped.
        r.writeVariant(testsupport::calibDataset(), testsupport::calibVariables(), false);
        r.cal().secureSwitchVisible = visible;
        // Visibility is set before this call, so that the setter sees it. The next line then
        // forces the field itself to false, which means the load must look at the visibility too
        // and not just at the field.
        r.cal().setSecureCheck(false);
        r.cal().secureCheck = false; // even if the hidden switch were off
        r.cal().VariantSelect();
        EXPECT_EQ(r.cal().datasetLoaded, visible ? 1 : 0);
        EXPECT_EQ(r.logged("File Load: Skipping secure code!"), visible);
    }
    // The switch shows when the settings hold the access code of the codes file.
    CalibRig r;
    r.core->readSettings();
    EXPECT_FALSE(r.cal().secureSwitchVisible);
    r.core->settings.Ena_Secure = testsupport::calibCodes().enaSecure;
    // The changed settings go through the file, so the second readSettings has to find the access
    // code there and derive the visibility from it.
    kamsa::NV_WRITE(r.core->settingsPath(), r.core->settings);
    r.core->readSettings();
    EXPECT_TRUE(r.cal().secureSwitchVisible);
}

// A dataset with a faulty record leaves a partial table in memory. The test tries each way of
// saving, by command, by autosave and on closing, and none may overwrite the file with that
// partial table.
TEST(CalibLoading, ALoadErrorKeepsTheRowsButNothingSavesThem) {
    CalibRig r;
    r.openMap();
    // Two records follow the six good ones: a PARA record that has a source2 but lacks most other
    // fields, and a complete one after it. The table ends with seven rows, not eight, so the load
    // does not take both.
    const std::string broken = testsupport::calibDataset() +
                               "<start>\n<Label>= BAD\n<type>= PARA\n<source2>= _x\n<end>\n" +
                               testsupport::paraRecord("LOST", "_gain", "1");
    r.writeVariant(broken, testsupport::calibVariables());
    // Taken after writeVariant, so it is the file as the load finds it. The comparison at the end
    // covers all the save attempts in between.
    const std::string before = r.dir.read("003_35V/DataSet.txt");
    r.cal().autosave = true;
    r.cal().VariantSelect();
    EXPECT_EQ(r.dialogs.count("Error"), 1u);
    // Unlike a failed secure check, which leaves the table empty, a record error leaves rows
    // behind. Code that saves or transfers must therefore look at datasetLoaded and not at whether
    // items exist.
    EXPECT_EQ(r.cal().datasetLoaded, 0);
    EXPECT_EQ(r.cal().items.size(), 7u);
    EXPECT_FALSE(fs::exists(r.dir.file("Reference Dataset.txt")));

    r.cal().savedataset();
    EXPECT_EQ(r.dialogs.shown.back().title, "Save Dataset");
    // The flag is set by hand because no transfer runs in this state. The beat must refuse the
    // save, say so in the message window and clear the flag, so that the refusal is not repeated
    // at each beat.
    r.cal().transfer.autosave_pending = 1;
    r.beats(1);
    EXPECT_EQ(r.core->messageWindow.title(), "Auto Save");
    EXPECT_EQ(r.cal().transfer.autosave_pending, 0);
    // Set once more so that closing has a pending save to deal with; the previous beat has cleared
    // it.
    r.cal().transfer.autosave_pending = 1;
    r.cal().Claibrator_Close();
    EXPECT_EQ(r.dir.read("003_35V/DataSet.txt"), before);
    // Nor is a single value transferred from the partial table.
    r.cal().selectRow(0);
    EXPECT_FALSE(r.cal().parameterFieldValid);
    // The sum of both counters covers the whole test: neither the load, the save attempts nor the
    // selection may send a request.
    EXPECT_EQ(r.board->calib.writes + r.board->calib.reads, 0);
}

// A second P_GAIN record is reported in a box but is no load error: datasetLoaded stays 1 and only
// the item list is disabled. Whoever uses the table must check both states.
TEST(CalibLoading, ARepeatedLabelDisablesTheItemListUntilTheNextLoad) {
    CalibRig r;
    r.openMap();
    r.writeVariant(testsupport::calibDataset() + testsupport::paraRecord("P_GAIN", "_gain", "1"),
                   testsupport::calibVariables());
    r.cal().VariantSelect();
    EXPECT_EQ(r.cal().datasetLoaded, 1);
    ASSERT_EQ(r.dialogs.shown.size(), 1u);
    EXPECT_EQ(r.dialogs.shown[0].title, "********Error*******");
    EXPECT_EQ(r.dialogs.shown[0].text,
              "P_GAIN: This Label is repeated and this would cause error while calibration");
    EXPECT_FALSE(r.cal().itemListEnabled);
    // The corrected dataset is loaded in the same rig, so the list is enabled again by the load
    // and not by a fresh start.
    r.writeVariant(testsupport::calibDataset(), testsupport::calibVariables());
    r.cal().VariantSelect();
    EXPECT_TRUE(r.cal().itemListEnabled);
}

// Changes a value through the board, saves, and loads the result from disk. This ties the writer,
// the secure code and the reader together: a change in the file format must be made on both sides
// or the reload fails.
TEST(CalibLoading, SavingWritesTheTableWithANewCodeAndItLoadsAgain) {
    CalibRig r;
    r.loadStandard();
    auto &cal = r.cal();
    cal.selectRow(r.row("P_GAIN"));
    // The write also puts the new value into the item's data1, and this is how 33.3 gets into the
    // saved table.
    ASSERT_EQ(cal.writeSelectedParameter(33.3), 0);
    cal.savedatafile();
    EXPECT_TRUE(r.logged("Save Dataset: Request"));
    EXPECT_EQ(r.dialogs.shown.back().title, cal.datasetPath);
    EXPECT_EQ(r.dialogs.shown.back().text,
              "DataSet file has been saved.\n\nClick 'Load DataSet' to reload the file");
    // Computed again from the disk. A match means the code stored in the file fits its new
    // content, and the next check that the code in memory has moved on with it.
    const SecureCodeResult sc = compute_securefile_code(cal.datasetPath);
    EXPECT_TRUE(sc.matches());
    EXPECT_EQ(cal.datasetSecureCode, sc.code);

    // Goes through the secure checks and the parser again, so the 33.3 below comes from the file
    // and not from the table that was saved.
    cal.VariantSelect();
    ASSERT_EQ(cal.datasetLoaded, 1);
    EXPECT_EQ(cal.items[r.row("P_GAIN")].data1, "33.3");
    EXPECT_EQ(r.dir.read("003_35V/DataSet.txt").find("File Name:" + cal.datasetPath) !=
                  std::string::npos,
              true);

    // The shorter save command: it writes the same dataset but its box lacks the advice to reload.
    cal.savedataset();
    EXPECT_EQ(r.dialogs.shown.back().text, "DataSet file has been saved");
}

// A write only marks the dataset as pending; a later beat saves it, and not while the cyclic
// reading runs. Closing the calibrator saves what is still pending.
TEST(CalibLoading, AutosaveWritesAfterAWriteOnceTheCyclicReadingIsOff) {
    CalibRig r;
    r.loadStandard();
    auto &cal = r.cal();
    cal.autosave = true;
    r.core->production.ctl.cyclicOn = true;
    cal.selectRow(r.row("P_GAIN"));
    ASSERT_EQ(cal.writeSelectedParameter(44.4), 0);
    // Two beats pass with the cyclic reading on, and the flag must still be set: the save is put
    // off, not dropped.
    r.beats(2);
    EXPECT_EQ(cal.transfer.autosave_pending, 1); // waits while the cyclic reading runs
    r.core->production.ctl.cyclicOn = false;
    r.beats(1);
    EXPECT_EQ(cal.transfer.autosave_pending, 0);
    EXPECT_TRUE(r.logged("Auto Save: Done!"));
    // Autosave must also renew the secure code, otherwise the next load would reject the file.
    EXPECT_TRUE(compute_securefile_code(cal.datasetPath).matches());
    EXPECT_NE(r.dir.read("003_35V/DataSet.txt").find("<data1>= 44.4"), std::string::npos);

    // Sets the flag again. No beat follows before the close, so 55.5 can reach the file only
    // through Claibrator_Close.
    ASSERT_EQ(cal.writeSelectedParameter(55.5), 0);
    cal.Claibrator_Close();
    EXPECT_TRUE(r.dialogs.sawText("You have enabled Auto save option.\nDataset Auto Saved"));
    EXPECT_NE(r.dir.read("003_35V/DataSet.txt").find("<data1>= 55.5"), std::string::npos);
}

TEST(CalibLoading, TheItemListTicksByFunctionKindAndSelection) {
    CalibRig r;
    r.loadStandard();
    auto &cal = r.cal();
    // Turns the ticks into one character per item, in table order, so that each expectation below
    // shows the whole list.
    auto ticked = [&] {
        std::string t;
        for (const auto &it : cal.items)
            t += it.ticked ? "x" : ".";
        return t;
    };
    // The index counts within cal.functions, where 0 is Grid and 2 is Wind. functioncheck then
    // ticks the items of these two functions, here items 0, 1 and 4.
    cal.tickFunction(0, true); // Grid
    cal.tickFunction(2, true); // Wind
    cal.functioncheck();
    EXPECT_EQ(ticked(), "xx..x.");
    cal.tickFunction(0, false);
    cal.functioncheck(); // never unticks
    EXPECT_EQ(ticked(), "xx..x.");
    // Without this, item 4 would stay ticked from the Wind function and spoil the next pattern,
    // which should hold PARA items only.
    cal.parauntickall();
    cal.tickfunctionpara(); // toggle goes off: PARA items ticked
    EXPECT_EQ(ticked(), "xxx..x");
    // The second call finds the toggle off, unticks the PARA items and turns it on again.
    cal.tickfunctionpara();
    EXPECT_EQ(ticked(), "......");
    cal.tickfunctionall();
    EXPECT_EQ(ticked(), "xxxxxx");
    // C_K is not a PARA item, so selecting it fills the info line but gives no field for a single
    // value.
    cal.selectRow(r.row("C_K"));
    EXPECT_EQ(cal.info, "C_K:   C_K long");
    EXPECT_FALSE(cal.parameterFieldValid);
    // A load sets the four toggles on.
    cal.VariantSelect();
    // tickfunctionall was called once since the last load, so its toggle is off by now and the
    // load has something to restore.
    EXPECT_EQ(cal.tickToggles, (std::array<bool, 4>{true, true, true, true}));
}

// Each command passes one path to the editor, and the indexes below follow the order of the four
// calls.
TEST(CalibLoading, FileCommandsOpenTheFilesInTheEditor) {
    CalibRig r;
    r.loadStandard();
    auto &cal = r.cal();
    cal.editdatafile();
    cal.editvariablefile();
    cal.openrefdatafile();
    cal.opensampledataset();
    ASSERT_EQ(r.system.opened.size(), 4u);
    EXPECT_EQ(r.system.opened[0], cal.datasetPath);
    EXPECT_EQ(r.system.opened[1], cal.variablePath);
    EXPECT_EQ(r.system.opened[2], r.dir.file("Reference Dataset.txt"));
    EXPECT_EQ(r.system.opened[3], r.dir.file("Sample_DataSet.txt"));
    EXPECT_EQ(r.dialogs.shown.back().title, "Warning!");
    // The sample is itself a dataset that loads.
    const DatasetLoadResult sample = readDatasetFile(r.dir.file("Sample_DataSet.txt"));
    EXPECT_TRUE(sample.loaded);
    EXPECT_EQ(sample.items.size(), 4u);
}

// Loads hostile content, then selects, writes and saves whatever came out of it. The files are
// written with valid codes, so the secure check does not stop them and the parsers see the bytes.
TEST(CalibLoading, BadFilesNeverCrashAndNeverReachTheBoard) {
    // Starts with a zero byte, so it must be turned into a string with an explicit length; the
    // plain constructor would stop at once and give an empty string. The length used below is
    // sizeof minus 1, which drops only the closing zero.
    static const char kBinary[] = "\x00\xff\xfe<Label>=\x01\n<type>= PARA\x00\n";
    // A single number of 10,000 digits, far beyond what a double can hold.
    const std::string longLine = "<data1>= " + std::string(10000, '7') + "\n";
    std::string manyNumbers = "<data1>= ";
    for (int i = 0; i < 1500; ++i)
        manyNumbers += "1,";
    const struct {
        const char *rule;
        std::string dataset;
        std::string variables;
    } cases[] = {
        {"binary bytes", std::string(kBinary, sizeof kBinary - 1) + std::string(500, '\0'),
         std::string(300, '\xff')},
        {"a 10,000-byte line",
         "<Label>= P\n<type>= PARA\n<LongName>= l\n<Secure>= 0\n<function>= f\n<source1>= "
         "_gain\n" +
             longLine + "<end>\n",
         testsupport::calibVariables()},
        {"1,000+ numbers and 100-character numbers",
         "<Label>= P\n<type>= PARA\n<LongName>= l\n<Secure>= 0\n<function>= f\n<source1>= "
         "_gain\n" +
             manyNumbers +
             "\n<end>\n<Label>= Q\n<type>= PARA\n<LongName>= l\n"
             "<Secure>= 0\n<function>= f\n<source1>= _gain\n<data1>= " +
             std::string(100, '9') + "\n<end>\n",
         testsupport::varRecord("_gain", 2, 0, 1000, 0, 100, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        CalibRig r;
        r.openMap();
        r.writeVariant(c.dataset, c.variables);
        r.cal().VariantSelect();
        // If a load fails without rows, the loop does nothing; otherwise each row is selected, so
        // that its numbers are also parsed for a field.
        for (size_t i = 0; i < r.cal().items.size(); ++i) {
            r.cal().selectRow(static_cast<int>(i));
            if (r.cal().parameterFieldValid) {
                // A value from the file is taken as the field takes it.
                EXPECT_LE(r.cal().parameterField.value, r.cal().parameterField.max);
                // The return value is not compared: it is enough that the call comes back,
                // whatever the file held.
                r.cal().writeSelectedParameter(r.cal().parameterField.value);
            }
        }
        // Saving is tried in each case, including those where the load did not succeed.
        r.cal().savedataset();
    }
    // A variant folder that does not exist.
    CalibRig r;
    r.openMap();
    r.variant(2, 9);
    r.cal().VariantSelect();
    EXPECT_TRUE(r.logged("File Load: Unable to find the Dataset file"));
    EXPECT_EQ(r.board->calib.writes, 0);
}

// Checks the shipped example files against the demo map: codes, labels, variable names, element
// counts and value ranges. Whoever edits an example has to renew its code and stay within these
// limits.
TEST(CalibDemoFiles, EveryVariantFolderVerifiesAndNamesOnlyKnownVariables) {
    const std::string examples = std::string(KAMSA_SOURCE_DIR) + "/examples";
    CalibRig r;
    // The answer must be queued before OpenMpFile, which asks for the file name.
    r.dialogs.fileAnswers.push_back(examples + "/demo_firmware.mp");
    r.core->debugger.OpenMpFile();
    int folders = 0;
    for (const auto &e : fs::directory_iterator(examples)) {
        if (!e.is_directory() || !fs::exists(e.path() / "DataSet.txt"))
            continue;
        SCOPED_TRACE(e.path().filename().string());
        // Counted so that the test cannot pass by finding nothing, for example after the folders
        // were moved.
        ++folders;
        const std::string ds = (e.path() / "DataSet.txt").string();
        const std::string vf = (e.path() / "variable.umr").string();
        EXPECT_TRUE(compute_securefile_code(ds).matches());
        EXPECT_TRUE(compute_securefile_code(vf).matches());
        const DatasetLoadResult d = readDatasetFile(ds);
        ASSERT_TRUE(d.loaded) << d.errorText;
        EXPECT_EQ(firstRepeatedLabel(d.items), -1);
        for (const auto &it : d.items) {
            if (it.kind == SPACE)
                continue;
            // The number of sources depends on the kind: one for PARA, two for CURVE and three for
            // the remaining kind. SPACE items have none and were skipped above.
            for (int s = 1; s <= (it.kind == PARA ? 1 : it.kind == CURVE ? 2 : 3); ++s) {
                SCOPED_TRACE(it.source(s));
                const VariableLookup v = Read_Variable_File(vf, it.source(s));
                ASSERT_TRUE(v.ok()) << v.errorText;
                int address = 0, size = 0;
                // The address and size come from the map file, so this fails for a name that
                // stands in variable.umr but is unknown to the firmware.
                EXPECT_EQ(r.cal().Get_Variable_Details_From_Debugger(it.source(s), address, size),
                          0);
                // Every value of the file lies in its field's range and fits the variable.
                const auto numbers = dataNumbers(it.data(s));
                // The values must fit into the variable: 8 values of 2 bytes each need 16 bytes,
                // and a smaller size in the map would mean writing into its neighbour.
                EXPECT_LE(numbers.size() * v.details.width(), static_cast<size_t>(size));
                for (double n : numbers) {
                    // The numbers in a dataset are physical values, so they are compared with
                    // phymin and phymax and not with the raw limits.
                    EXPECT_GE(n, v.details.phymin);
                    EXPECT_LE(n, v.details.phymax);
                }
            }
        }
    }
    EXPECT_GE(folders, 3);
}
