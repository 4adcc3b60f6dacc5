// The measurement file format: heading and data lines with each separator, the time column,
// the name proposals of the save window, the description block and the saved file.
#include "kamsa/debugger/measurement/recorder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kamsa::dbg;

TEST(Recorder, HeadingAndDataLinesWithEachSeparator) {
    struct Case {
        int separator;
        const char *heading;
        const char *line;
    } cases[] = {
        {0, "Time a b ", "0.00,12 3.45 "},
        {1, "Time,a,b,", "0.00,12,3.45,"},
        {2, "Time;a;b;", "0.00,12;3.45;"},
        {7, "Time;a;b;", "0.00,12;3.45;"}, // above 2 counts as 2
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.separator);
        testsupport::TempDir dir;
        const char sep = separatorChar(c.separator);
        TempRecording rec;
        ASSERT_EQ(rec.open(dir.file("tempmeasfile.txt"), headingLine({"a", "b"}, sep)), 0);
        rec.writeLine(timeColumnText(0, 100) + "," + "12" + sep + "3.45" + sep);
        rec.writeLine(timeColumnText(0.1, 100) + "," + "13" + sep + "3.50" + sep);
        // Written at the flush; until then a reader sees whole lines only.
        EXPECT_EQ(dir.readText("tempmeasfile.txt"), std::string(c.heading));
        ASSERT_EQ(rec.flush(), 0);
        // The heading first, every data line started by a line feed: no line end at the end.
        EXPECT_EQ(dir.readText("tempmeasfile.txt"),
                  std::string(c.heading) + "\n" + c.line + "\n0.10,13" + sep + "3.50" + sep);
        EXPECT_EQ(rec.dataLines(), 2);
        // What the file-size gauge shows is the size on disk (line ends included).
        EXPECT_EQ(rec.bytesWritten(),
                  static_cast<int64_t>(std::filesystem::file_size(dir.file("tempmeasfile.txt"))));
    }
}

TEST(Recorder, TimeColumnAndExtensions) {
    EXPECT_EQ(timeColumnText(0.1 * 3, 100), "0.30");
    EXPECT_EQ(timeColumnText(0.255 * 2, 500), "0.51");
    // Below 10 ms three decimals keep the stamps apart.
    EXPECT_EQ(timeColumnText(0.001 * 7, 1), "0.007");
    EXPECT_EQ(timeColumnText(0.009, 9), "0.009");
    EXPECT_EQ(timeColumnText(0.01, 10), "0.01");
    EXPECT_STREQ(measureFileExtension(0), ".txt");
    EXPECT_STREQ(measureFileExtension(1), ".log");
    EXPECT_STREQ(measureFileExtension(2), ".csv");
    EXPECT_STREQ(measureFileExtension(-1), ".csv");
}

TEST(Recorder, NameProposalsOfTheSaveWindow) {
    const plat::LocalTime now{2026, 3, 9, 14, 5, 7};
    struct Case {
        const char *previous, *proposal;
    } cases[] = {
        {"", "Veltrin_Measurefile_2026-03-09_14_05_07__01"},
        {"run_07", "run_08"},
        {"run_09", "run_10"},
        {"run99", "run100"},
        {"motor test", "motor test_01"},
        {"trace5", "trace5_01"}, // one digit is no counter
        {"Veltrin_Measurefile_2026-03-09_14_05_07__01",
         "Veltrin_Measurefile_2026-03-09_14_05_07__02"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(proposeMeasureName(c.previous, now), c.proposal) << c.previous;
}

TEST(Recorder, DescriptionBlockLineByLine) {
    MeasureDescription d;
    d.path = "/data/run_01.txt";
    d.created = {2026, 3, 9, 14, 5, 7};
    d.mapPath = "/fw/app.mp";
    d.degPath = "/fw/app.deg";
    d.frameErrors = 2;
    d.ticksWithoutData = 1;
    d.duration = 12.346;
    d.setRate = 100;
    d.measuredRate = 101;
    EXPECT_EQ(descriptionBlock(d), "/*Des_Start\n"
                                   "Measure File: /data/run_01.txt\n"
                                   "Measured on:09-03-2026 @14:05:07\n"
                                   "Map File:/fw/app.mp\n"
                                   "Deg file:/fw/app.deg\n"
                                   "Errors:2 , 1      Duration:12.35sec\n"
                                   "Set Rate:100ms       Measured Rate:101ms\n"
                                   "\n"
                                   "User comment:\n"
                                   "\n"
                                   "Des_End*/");
    d.comment = "motor at 40 %\nfan off";
    EXPECT_NE(descriptionBlock(d).find("User comment:\nmotor at 40 %\nfan off\nDes_End*/"),
              std::string::npos);
}

TEST(Recorder, TheSavedFileEndsEveryLineAndReplacesOnlyWhenComplete) {
    testsupport::TempDir dir;
    TempRecording rec;
    ASSERT_EQ(rec.open(dir.file("tempmeasfile.txt"), "Time,a,"), 0);
    rec.writeLine("0.00,1,");
    rec.writeLine("0.10,2,");
    rec.close();
    MeasureDescription d;
    d.path = dir.file("run.csv");
    std::string error;
    ASSERT_EQ(writeMeasureFile(d.path, d, dir.file("tempmeasfile.txt"), error), 0) << error;
    const std::string saved = dir.readText("run.csv");
    EXPECT_EQ(saved.substr(saved.find("Des_End*/")), "Des_End*/\nTime,a,\n0.00,1,\n0.10,2,\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.csv.tmp")));

    // A recording that cannot be read leaves the earlier file as it was.
    EXPECT_EQ(writeMeasureFile(d.path, d, dir.file("missing.txt"), error), -1);
    EXPECT_NE(error.find("missing.txt"), std::string::npos);
    EXPECT_EQ(dir.readText("run.csv"), saved);
    // So does a name that is a folder.
    std::filesystem::create_directory(dir.file("folder.csv"));
    EXPECT_EQ(writeMeasureFile(dir.file("folder.csv"), d, dir.file("tempmeasfile.txt"), error), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.csv")));
}

TEST(Recorder, ARecordingThatCannotBeCreatedSaysWhy) {
    testsupport::TempDir dir;
    TempRecording rec;
    std::filesystem::create_directory(dir.file("tempmeasfile.txt"));
    EXPECT_EQ(rec.open(dir.file("tempmeasfile.txt"), "Time "), -1);
    EXPECT_NE(rec.error.find("directory"), std::string::npos) << rec.error;
    EXPECT_FALSE(rec.isOpen());
    rec.writeLine("0.00,1 "); // nothing open: nothing happens
    EXPECT_EQ(rec.dataLines(), 0);
#ifndef _WIN32
    // A folder without write permission (Windows has no such folder mode).
    if (geteuid() != 0) { // root writes anywhere
        std::filesystem::create_directory(dir.file("locked"));
        chmod(dir.file("locked").c_str(), 0500);
        EXPECT_EQ(rec.open(dir.file("locked/tempmeasfile.txt"), "Time "), -1);
        EXPECT_NE(rec.error.find("locked/tempmeasfile.txt"), std::string::npos);
        chmod(dir.file("locked").c_str(), 0700);
    }
#endif
}
