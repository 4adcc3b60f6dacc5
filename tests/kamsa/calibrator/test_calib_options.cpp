// The calibrator's options panel, log export and help texts.
#include "kamsa/panel_ids.h"
#include "tests/kamsa/calibrator/calib_rig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kamsa::cal;
using testsupport::CalibRig;

// One command serves both export and deletion; the queued button answer decides which. The test
// exports two lines, deletes the log, and then shows that exporting an empty log makes no file.
TEST(CalibOptions, TheLogExportWritesEveryLineNewestFirstAndNothingAfterDeleteAll) {
    CalibRig r;
    // Removes what the rig itself has logged.
    r.clearLog();
    r.cal().log("first");
    r.cal().log("second");
    // Buttons count from 1, so 1 is the transfer to the editor and 2 is Delete All.
    r.dialogs.buttonAnswers = {1};
    r.cal().caliblogoption();
    const std::string path = r.dir.file(kCalibLogFile);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close(); // Windows removes no file that is still open
    const std::string t = text.str();
    // rfind with position 0 can match only at the very start, so this tests for the exact header.
    // Date and time in it are those of the rig's clock.
    EXPECT_EQ(t.rfind("\n/******************* Machine Generated DataSet file "
                      "***********************/\nKamsa 1.60.1\nCalibrator Version: 1.12\nLog "
                      "file: Print file\n12-15-2026(MM:DD:YY)\n08:00:00\n/"
                      "**********************************************************************/\n",
                      0),
              0u)
        << t;
    // If "second" were missing, find would return npos, the largest value, and the comparison
    // would fail too.
    EXPECT_LT(t.find("second"), t.find("first"));
    EXPECT_EQ(r.system.opened.back(), path);
    EXPECT_EQ(r.dialogs.shown.back().buttons,
              (std::vector<std::string>{"Trasfer to Notepad", "Delete All", "Cancel"}));

    // Deleted so that a file found at the end could only come from the last export.
    std::filesystem::remove(path);
    // The answers are used up in order: Delete All for the first call, the transfer for the
    // second.
    r.dialogs.buttonAnswers = {2, 1};
    r.cal().caliblogoption(); // Delete All
    EXPECT_EQ(r.core->logs.calibrationLog.size(), 0u);
    r.cal().caliblogoption(); // an export of the empty log
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Changes the options, closes the panel, which saves them, and loads them into a reset object.
TEST(CalibOptions, OptionsSurviveTheirFileAndTxOptionsAreExplained) {
    {
        CalibRig r;
        r.cal().TXoption(3);
        EXPECT_EQ(r.core->messageWindow.title(), "Tx Option");
        // Multi-frame mode also turns off furtherEnabled; both must come back from the file.
        r.cal().multiframe(true);
        EXPECT_FALSE(r.cal().options.furtherEnabled);
        // The frame-trace switch is the debugger's traffic trace.
        r.cal().showcalibtx(true);
        EXPECT_TRUE(r.core->measurement.traceOn);
        r.cal().showcalibtx(false);
        EXPECT_FALSE(r.core->measurement.traceOn);
        r.cal().closecalibratoroption();
        CalibOptions fresh;
        // Overwritten with the defaults, so the values checked after the load can only come from
        // the file.
        r.cal().options = fresh;
        r.cal().loadOptions();
        EXPECT_EQ(r.cal().options.txOption, 3);
        EXPECT_TRUE(r.cal().options.multiFrame);
        EXPECT_FALSE(r.cal().options.furtherEnabled);
    }
    {
        CalibRig r; // no file: the defaults
        r.cal().loadOptions();
        EXPECT_EQ(r.cal().options.txOption, 0);
        EXPECT_TRUE(r.cal().options.furtherEnabled);
    }
}

// Opening another map clears the production configuration, and the reload command brings back the
// one remembered by the last VariantSelect, together with its dataset.
TEST(CalibOptions, ANewMapFileClearsTheConfigurationAndAReloadRestoresIt) {
    CalibRig r;
    r.loadStandard();
    ASSERT_EQ(r.cal().datasetLoaded, 1);
    // The production panel shows the configuration that selects the dataset.
    const int before = r.panels.shows(kamsa::panel::Production);
    // Counts from the baseline above, so panel updates during the setup do not matter.
    auto shown = [&r, before] { return r.panels.shows(kamsa::panel::Production) - before; };
    auto &ctl = r.core->production.ctl;
    // Neither 0 nor the cleared value 100, so finding 60 again proves that it was restored.
    ctl.reducedPower = 60;
    r.cal().VariantSelect(); // remembers SOL, 003_35V and the reduction

    // Cancelled: nothing changes.
    r.dialogs.fileAnswers = {""};
    r.cal().OpenMpDSFile();
    EXPECT_EQ(ctl.type, 1);
    EXPECT_EQ(shown(), 0);

    r.dialogs.fileAnswers = {r.dir.file("fw.mp")};
    r.cal().OpenMpDSFile();
    EXPECT_TRUE(r.logged("Open mp and Database: Request"));
    // Cleared means 0 everywhere except the reduced power, whose neutral value is 100.
    EXPECT_EQ(
        kamsa::cal::ProductionConfiguration({ctl.type, ctl.voltageClass, ctl.nominalPower,
                                             ctl.generatorPower, ctl.reducedPower, ctl.phase}),
        kamsa::cal::ProductionConfiguration({0, 0, 0, 0, 100, 0}));
    EXPECT_EQ(shown(), 1);

    r.cal().loaddefaultdatafilekamsa();
    EXPECT_EQ(shown(), 2);
    EXPECT_EQ(ctl.type, 1);
    EXPECT_EQ(ctl.voltageClass, 3);
    EXPECT_EQ(ctl.reducedPower, 60);
    EXPECT_EQ(r.cal().datasetLoaded, 1);
    EXPECT_TRUE(r.logged("Reload: Request"));
}
