// The measurement file reader: description, heading, separators, table limits, bad input.
#include "kamsa/analyzer/measurement_file.h"
#include "kamsa/analyzer/view_math.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kamsa::ana;

namespace {

// Used in front of a heading to make a described file. On its own it holds no heading, so the
// tests also use it as a file that has to be refused.
const char *kDescribed = "/*Des_Start\nMeasure File: run.csv\nMeasured on:15-12-2026 @10:00:00\n"
                         "\nUser comment:\nbench run\nDes_End*/\n";

// Keeps the order of d.names but drops the column numbers, so comparing two results says nothing
// about which column a name belongs to.
std::vector<std::string> namesOf(const MeasurementData &d) {
    std::vector<std::string> out;
    for (const auto &n : d.names)
        out.push_back(n.name);
    return out;
}

// Walks across one row; value() takes the column first and the row second. The result is
// columnCount() long, so its length depends on the file read.
std::vector<double> row(const MeasurementData &d, int r) {
    std::vector<double> out;
    for (int c = 0; c < d.columnCount(); ++c)
        out.push_back(d.value(c, r));
    return out;
}

} // namespace

TEST(MeasurementFile, DescribedFileReadsDescriptionHeadingAndRows) {
    // The Volt column holds 3.5, 3.25 and -1, so the 2 decimals expected for it are the largest
    // count in the column, not that of the first row (1) or the last (0).
    const std::string text =
        std::string(kDescribed) + "Time,Speed,Volt,\n0.00,12,3.5,\n0.10,13,3.25,\n0.20,14,-1,\n";
    const MeasurementData d = parseMeasurementText(text);
    ASSERT_EQ(d.result, kReadOk);
    // The description is the text between the two markers: it keeps the line end right after
    // Des_Start and stops before Des_End.
    EXPECT_EQ(d.description, "\nMeasure File: run.csv\nMeasured on:15-12-2026 @10:00:00\n\n"
                             "User comment:\nbench run\n");
    EXPECT_EQ(namesOf(d), (std::vector<std::string>{"Time", "Speed", "Volt"}));
    EXPECT_EQ(d.rows, 3);
    EXPECT_EQ(row(d, 1), (std::vector<double>{0.10, 13, 3.25}));
    EXPECT_EQ(d.decimals[0], 2);
    EXPECT_EQ(d.decimals[1], 0);
    EXPECT_EQ(d.decimals[2], 2);
    EXPECT_TRUE(d.messages.empty());
}

TEST(MeasurementFile, FieldsAndLinesAsTheTableTakesThem) {
    struct Case {
        const char *rule;
        // The heading is the same for every case, so a body only has to vary its data lines.
        std::string body; // after the heading "Time,a,b,c,"
        std::vector<double> firstRow;
        int rows;
    };
    // A field counts as far as it reads as a number: "7x" gives 7 and "abc" gives 0. The empty
    // field in "1.5,abc,,7x" still takes column 2, which is why 7 lands in column 3. 1e999 is too
    // large for a double and is expected as 0 like inf and nan.
    const std::vector<Case> cases = {
        {"trailing comma leaves the next column 0", "0.10,12,3.5,\n", {0.10, 12, 3.5, 0}, 1},
        {"non-numeric and empty fields are 0", "1.5,abc,,7x\n", {1.5, 0, 0, 7}, 1},
        {"CR before the line end is no part of a field",
         "0.10,1,2,3\r\n0.20,4,5,6\r\n",
         {0.10, 1, 2, 3},
         2},
        {"last line without a line end is read", "0.10,1,2,3,\n0.20,4,5,6,", {0.10, 1, 2, 3}, 2},
        {"empty lines carry no frame", "\n0.10,1,2,3,\n\n\n0.20,4,5,6,\n", {0.10, 1, 2, 3}, 2},
        {"not finite is 0", "inf,nan,1e999,+4\n", {0, 0, 0, 4}, 1},
    };
    for (const auto &c : cases) {
        const MeasurementData d = parseMeasurementText("Time,a,b,c,\n" + c.body);
        ASSERT_EQ(d.result, kReadOk) << c.rule;
        EXPECT_EQ(d.rows, c.rows) << c.rule;
        std::vector<double> r = row(d, 0);
        // The table may be narrower than the four names, so missing columns are filled with 0
        // before the comparison. The resize would also drop a fifth column, so only columns 0 to 3
        // are checked here.
        r.resize(4, 0.0);
        EXPECT_EQ(r, c.firstRow) << c.rule;
    }
}

TEST(MeasurementFile, FileWithoutDescriptionStartsAtTheHeading) {
    // Capital letters are accepted for the time column, and the name comes back as the file spells
    // it.
    const MeasurementData d = parseMeasurementText("TIME,x,\n0.00,1,\n0.05,2,\n");
    ASSERT_EQ(d.result, kReadOk);
    EXPECT_TRUE(d.description.empty());
    EXPECT_EQ(namesOf(d), (std::vector<std::string>{"TIME", "x"}));
    EXPECT_EQ(d.rows, 2);
}

TEST(MeasurementFile, HeadingWithoutTimeAndEmptyFilesAreRefused) {
    // Four refused texts: nothing at all, a heading without Time, a description with nothing after
    // it, and binary bytes. The binary one needs its length of 15 given, because a string built
    // from the bare pointer would end at the first zero byte and repeat the empty case.
    for (const std::string &text :
         {std::string(""), std::string("Speed,Volt,\n1,2,\n"), std::string(kDescribed),
          std::string("\x00\x01\x02\xff\xfe binary\n\x00\x00", 15)}) {
        const MeasurementData d = parseMeasurementText(text);
        EXPECT_EQ(d.result, kReadNoTime);
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].title, "Error!");
        EXPECT_EQ(d.messages[0].text, "Missing 'Time' variable syntax.Can not proceed");
    }
    // A good heading without data lines is still kReadOk, so the result alone does not tell that
    // there is something to plot; rows and the message do.
    const MeasurementData empty = parseMeasurementText(std::string(kDescribed) + "Time,a,\n");
    EXPECT_EQ(empty.result, kReadOk);
    EXPECT_EQ(empty.rows, 0);
    ASSERT_EQ(empty.messages.size(), 1u);
    EXPECT_EQ(empty.messages[0].text, "There is no data in the measurement file!");
}

TEST(MeasurementFile, SemicolonAndBlankFilesReadToTheCommaTable) {
    const std::string comma = "Time,u [0],u [1],T (adc3),\n0.00,1,2,3.5,\n0.10,4,5,6.25,\n";
    // The time is followed by a comma even where the other fields are split by semicolons or
    // blanks, so each data line mixes two separators. In the blank file "u [0]" must stay one name
    // although it contains the separator.
    const std::string semicolon = "Time;u [0];u [1];T (adc3);\n0.00,1;2;3.5;\n0.10,4;5;6.25;\n";
    const std::string blank = "Time u [0] u [1] T (adc3) \n0.00,1 2 3.5 \n0.10,4 5 6.25 \n";
    const MeasurementData want = parseMeasurementText(comma);
    // Without this check a failed comma read would leave an empty table to compare with, and two
    // other failed reads could match it.
    ASSERT_EQ(want.rows, 2);
    for (const std::string &text : {semicolon, blank}) {
        const MeasurementData d = parseMeasurementText(text);
        ASSERT_EQ(d.result, kReadOk) << text;
        EXPECT_EQ(namesOf(d), namesOf(want)) << text;
        EXPECT_EQ(d.columns, want.columns) << text;
        EXPECT_EQ(d.decimals, want.decimals) << text;
    }
}

TEST(MeasurementFile, DataLinesThatDoNotMatchTheHeadingAreToldWithBothCounts) {
    // Written before blanks in names became "_": "DC voltage (Udc)" reads as two names.
    const MeasurementData d =
        parseMeasurementText("Time DC voltage (Udc) x \n0.00,230.5 1 \n0.10,231 1 \n");
    ASSERT_EQ(d.result, kReadOk);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_EQ(d.messages[0].title, "Warning!");
    // Only the fragments with the counts are looked for, so the rest of the wording can change
    // without breaking the test.
    EXPECT_NE(d.messages[0].text.find("names 4 columns"), std::string::npos) << d.messages[0].text;
    EXPECT_NE(d.messages[0].text.find("2 data lines"), std::string::npos);
    EXPECT_NE(d.messages[0].text.find("(the first 3)"), std::string::npos);
    // A file whose lines match says nothing.
    EXPECT_TRUE(parseMeasurementText("Time DC_voltage_(Udc) x \n0.00,230.5 1 \n").messages.empty());
}

TEST(MeasurementFile, HandMadeCsvFilesReadAsPandasReadsThem) {
    // Each file with the names and rows pandas reads from it (read_csv with the separator and
    // decimal mark the file uses).
    struct Case {
        const char *layout;
        std::string text;
        std::vector<std::string> names;
        std::vector<std::vector<double>> rows;
    };
    const std::vector<std::string> uvi = {"Time [s]", "U [V]", "I [A]"};
    const std::vector<std::vector<double>> values = {{0.1, 230.5, 0.841}, {0.2, 231, 0.85}};
    // A comma next to semicolons has two meanings here: "0,1;230,5" is two numbers with decimal
    // commas, while "0.10,230.5;" is a time and a value. In the blank-aligned case a run of blanks
    // is one separator and leading blanks make no empty field.
    const Case cases[] = {
        {"units in the heading", "Time [s];U [V];I [A]\n0.1;230.5;0.841\n0.2;231;0.85\n", uvi,
         values},
        {"a heading not starting with Time",
         "Timestamp;a;b\n0.1;230.5;0.841\n0.2;231;0.85\n",
         {"Timestamp", "a", "b"},
         values},
        {"tab-separated",
         "Time\tU\tI\n0.1\t230.5\t0.841\n0.2\t231\t0.85\n",
         {"Time", "U", "I"},
         values},
        {"decimal comma", "Time;U;I\n0,1;230,5;0,841\n0,2;231;0,85\n", {"Time", "U", "I"}, values},
        {"decimal comma, tab-separated", "Time\tU\n0,1\t230,5\n", {"Time", "U"}, {{0.1, 230.5}}},
        {"blank-aligned columns",
         "  Time      U       I\n  0.1   230.5   0.841\n  0.2   231     0.85\n",
         {"Time", "U", "I"},
         values},
        {"quoted fields",
         "\"Time\",\"U\",\"I\"\n\"0.1\",\"230.5\",\"0.841\"\n0.2,\"231\",0.85\n",
         {"Time", "U", "I"},
         values},
        {"the recorder's own ';' file keeps its time comma",
         "Time;U;I;\n0.10,230.5;0.841;\n0.20,231;0.85;\n",
         {"Time", "U", "I"},
         values},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        const MeasurementData d = parseMeasurementText(c.text);
        ASSERT_EQ(d.result, kReadOk);
        EXPECT_EQ(namesOf(d), c.names);
        // No message is expected for these layouts. ADD_FAILURE does not stop the test, so all the
        // messages of a case are printed.
        for (const auto &m : d.messages)
            ADD_FAILURE() << m.title << " " << m.text;
        // Has to stop the test on a mismatch, since the loop below indexes c.rows with the row
        // numbers of d.
        ASSERT_EQ(d.rows, static_cast<int>(c.rows.size()));
        for (int r = 0; r < d.rows; ++r)
            EXPECT_EQ(row(d, r), c.rows[static_cast<size_t>(r)]) << "row " << r;
    }
}

TEST(MeasurementFile, LfCrLfAndLoneCrLineEndsReadAlike) {
    const std::string lf = std::string(kDescribed) + "Time,a,b,\n0.00,1,2.5,\n0.10,3,4.5,\n";
    std::string crlf, cr = lf;
    // Starting from one text keeps the three files equal except for their line ends, those inside
    // the description included.
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    testsupport::TempDir dir;
    dir.write("lf.txt", lf);
    const MeasurementData want = CsvFileRead(dir.file("lf.txt"));
    ASSERT_EQ(want.rows, 2);
    // Both pairs deduce to const char* and std::string although the names differ in length, which
    // the braced list needs to have one element type.
    for (const auto &[name, text] : {std::pair{"crlf.txt", crlf}, std::pair{"cr.txt", cr}}) {
        SCOPED_TRACE(name);
        dir.write(name, text);
        const MeasurementData d = CsvFileRead(dir.file(name));
        ASSERT_EQ(d.result, kReadOk);
        // Equal descriptions mean that CR LF and lone CR come out as plain line feeds there too.
        EXPECT_EQ(d.description, want.description);
        EXPECT_EQ(namesOf(d), namesOf(want));
        EXPECT_EQ(d.columns, want.columns);
        EXPECT_TRUE(d.messages.empty());
    }
}

TEST(MeasurementFile, EmptyNamesKeepTheirColumns) {
    // The empty name gets no entry, so an index into names is not a column number: names[1] is
    // "b", but its data is in column 2.
    const MeasurementData d = parseMeasurementText("Time,,b,\n0.00,1,2,\n");
    ASSERT_EQ(d.names.size(), 2u);
    EXPECT_EQ(d.names[1].name, "b");
    EXPECT_EQ(d.names[1].column, 2);
    EXPECT_EQ(d.value(2, 0), 2);
}

TEST(MeasurementFile, WideLinesAndHeadingsFitThirtyFourColumns) {
    // 200 fields: every field past column 33 lands in column 33, the last one wins.
    std::string line = "0.00";
    // Field k holds the value k, so a cell shows which field it came from: 32 in column 32, and
    // 199, the last field, in column 33.
    for (int k = 1; k < 200; ++k)
        line += "," + std::to_string(k);
    std::string heading = "Time";
    for (int k = 1; k < 40; ++k)
        heading += ",s" + std::to_string(k);
    const MeasurementData d = parseMeasurementText(heading + "\n" + line + "\n");
    ASSERT_EQ(d.result, kReadOk);
    EXPECT_EQ(d.columnCount(), kMaxColumns);
    EXPECT_EQ(d.value(32, 0), 32);
    EXPECT_EQ(d.value(33, 0), 199);
    // Column 33 belongs to no single name when more follow: s33 and beyond are left out.
    ASSERT_EQ(d.names.size(), 33u);
    EXPECT_EQ(d.names.back().name, "s32");
    // The heading has 40 names, Time and s1 to s39. Time to s32 makes 33 kept, and s33 to s39 are
    // the 7 left out.
    EXPECT_EQ(d.leftOutNames, 7);
    // Both told: the line's 200 fields against the heading's 40, and the names left out.
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_NE(d.messages[0].text.find("names 40 columns"), std::string::npos);
    EXPECT_EQ(d.messages[1].title, "Warning!");
    EXPECT_NE(d.messages[1].text.find("7 signals"), std::string::npos);

    // Exactly 34 names: the last one keeps column 33.
    std::string fits = "Time";
    for (int k = 1; k < 34; ++k)
        fits += ",s" + std::to_string(k);
    const MeasurementData f = parseMeasurementText(fits + ",\n" + line + "\n");
    EXPECT_EQ(f.names.size(), 34u);
    EXPECT_EQ(f.leftOutNames, 0);
}

TEST(MeasurementFile, LongLinesAreCutAtTenThousandCharacters) {
    // A 100,000-character line: its first 10,000 characters are taken, the rest skipped, and
    // the next line still reads. Once in a small file, once placed across the first
    // megabyte of a larger one, where the reader takes the file in pieces.
    std::string longLine = "0.10,7";
    while (longLine.size() < 100000)
        longLine += ",123456789";
    // 24,000 lines of 42 bytes are 1,008,000 bytes. The long line starts just after them and runs
    // past 1,048,576, so the boundary falls in its skipped part.
    std::string filler;
    for (int r = 0; r < 24000; ++r)
        filler += "0.05,1,2,1234567890123456789012345678901,\n"; // 42 bytes
    testsupport::TempDir dir;
    for (const std::string &before : {std::string(), filler}) {
        const std::string text = "Time,a,b,\n" + before + longLine + "\n0.20,8,9,\n";
        dir.write("long.csv", text);
        const MeasurementData d = CsvFileRead(dir.file("long.csv"));
        ASSERT_EQ(d.result, kReadOk);
        const int first = before.empty() ? 0 : 24000;
        ASSERT_EQ(d.rows, first + 2);
        // The start is 6 characters and each repeat adds 10, so 999 whole repeats reach 9,996 and
        // the last 4 characters allowed are ",123".
        EXPECT_EQ(d.value(1, first), 7);
        // Cut after exactly 10,000 characters: the last field kept is "123".
        EXPECT_EQ(d.value(33, first), 123);
        EXPECT_EQ(d.value(1, first + 1), 8);
        EXPECT_EQ(d.value(2, first + 1), 9);
        // The short line has no value for column 3, so anything other than 0 would be left over
        // from the long line.
        EXPECT_EQ(d.value(3, first + 1), 0);
    }
}

TEST(MeasurementFile, SixtyFiveThousandFiveHundredThirtyFiveRowsAreAllReadWithTheWarning) {
    testsupport::TempDir dir;
    // The warning is expected at exactly kMaxRows lines as well, where no line is dropped, and not
    // just beyond the limit.
    for (const int lines : {kMaxRows, kMaxRows + 10}) {
        std::string text = std::string(kDescribed) + "Time,a,\n";
        // Room for 16 characters a line is enough, as the longest here, such as "655.34,6,", takes
        // 10 with its line end.
        text.reserve(static_cast<size_t>(lines) * 16);
        char buf[64];
        for (int r = 0; r < lines; ++r) {
            std::snprintf(buf, sizeof buf, "%0.2f,%d,\n", r * 0.01, r % 7);
            text += buf;
        }
        dir.write("big.csv", text);
        const MeasurementData d = CsvFileRead(dir.file("big.csv"));
        ASSERT_EQ(d.result, kReadOk);
        EXPECT_EQ(d.rows, kMaxRows);
        EXPECT_EQ(d.value(1, kMaxRows - 1), (kMaxRows - 1) % 7);
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].text,
                  "Data is truncated..May not be all lines of data file is plotted");
    }
}

TEST(MeasurementFile, UnreadablePathsGiveTheOpenError) {
    testsupport::TempDir dir;
    // The second path is the directory itself. On Linux a directory can be opened for reading and
    // fails only when it is read, so a successful open is not enough to go on.
    for (const std::string &path : {dir.file("missing.csv"), dir.str()}) {
        const MeasurementData d = CsvFileRead(path);
        EXPECT_EQ(d.result, kReadOpenError) << path;
        ASSERT_EQ(d.messages.size(), 1u);
        EXPECT_EQ(d.messages[0].title, "Error");
        EXPECT_EQ(d.messages[0].text,
                  "File open error!\nCheck the file name and the path are entered correctly");
    }
}
