// The calibrator's text formats: the common line rules, the dataset loader with its errors,
// the variable file lookup, the secure code and the dataset writer.
#include "kamsa/calibrator/calib_values.h"
#include "kamsa/calibrator/dataset.h"
#include "kamsa/calibrator/dataset_writer.h"
#include "kamsa/calibrator/line_rules.h"
#include "kamsa/calibrator/secure_code.h"
#include "kamsa/calibrator/variable_file.h"
#include "tests/kamsa/calibrator/calib_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kamsa::cal;
using testsupport::paraRecord;
using testsupport::varRecord;

// Characters that belong to no number are dropped before the number is read, so "1e3" becomes 13
// and the tag in front of 17 does no harm. What is left is read up to the first character that no
// longer fits: 1.2.3 gives 1.2, 5-3 gives 5 and --7 gives 0. None of this raises outsideFormat.
TEST(CalibLineRules, NumberListsSplitAtCommaBarAndLineFeedAndSkipOtherCharacters) {
    const struct {
        const char *text;
        std::vector<double> numbers;
    } cases[] = {
        {"1.5, 2,,3", {1.5, 2, 0, 3}}, // an empty number reads as 0
        {"1e3", {13}},                 // the letter is skipped
        {"1|2\n-3.25", {1, 2, -3.25}},
        {"4,5,", {4, 5}}, // the writer's trailing comma adds no number
        {"", {}},
        {"1.2.3, 5-3, --7", {1.2, 5, 0}}, // a number's leading numeric text
        {"<SecureFile>=17,18", {17, 18}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const NumberList l = parseNumberList(c.text);
        EXPECT_EQ(l.values, c.numbers);
        EXPECT_FALSE(l.outsideFormat);
        // Reading one position past the end gives 0 instead of failing, so a caller that must
        // notice a short list has to look at values.size().
        EXPECT_EQ(l.at(l.values.size()), 0.0); // positions beyond those read are 0
    }
}

TEST(CalibLineRules, NumbersAndListsOutsideTheFormatAreCut) {
    // A number that is too long reads as 0 but keeps its place, so the 8 after it is still the
    // third value. Dropping it would shift the later numbers onto wrong elements.
    const NumberList longNumber = parseNumberList("7," + std::string(100, '9') + ",8");
    EXPECT_TRUE(longNumber.outsideFormat);
    EXPECT_EQ(longNumber.values, (std::vector<double>{7, 0, 8}));

    std::string many;
    // The numbers are 0 to 1199, so a last value of 999 shows that the first 1000 are kept and the
    // surplus is cut from the end, with outsideFormat as the sign of it.
    for (int i = 0; i < 1200; ++i)
        many += std::to_string(i) + ",";
    const NumberList l = parseNumberList(many);
    EXPECT_TRUE(l.outsideFormat);
    ASSERT_EQ(l.values.size(), kMaxListNumbers);
    EXPECT_EQ(l.values.back(), 999);
}

TEST(CalibLineRules, TagsAreFoundAnywhereWithoutRegardToCaseAndTheirValueLosesOneBlank) {
    EXPECT_TRUE(hasTag("  x <LABEL>= y", "<Label>="));
    EXPECT_TRUE(hasTag("<source1>=", "<SOURCE1>="));
    // The tag must match as a whole: the blank before the equals sign makes this an ordinary line.
    EXPECT_FALSE(hasTag("<Label> = y", "<Label>="));
    // One blank after the tag belongs to the format, and a second one is part of the value.
    // Without the blank, as in the next line, nothing is removed.
    EXPECT_EQ(tagValue("<Label>=  two blanks", "<Label>="), " two blanks");
    EXPECT_EQ(tagValue("<Label>=none", "<Label>="), "none");
    EXPECT_EQ(tagValue("<Label>=", "<Label>="), "");
    EXPECT_EQ(leadingNumber(" 12.5 V"), 12.5);
    // Unlike the number lists, where the letter e is skipped, a leading number understands an
    // exponent: -3e2 is -300. Text after the number, such as a unit, is ignored, and text without
    // a number gives 0.
    EXPECT_EQ(leadingNumber("-3e2"), -300);
    EXPECT_EQ(leadingNumber("abc"), 0);
    // Overflow yields infinity rather than an error, so a range check has to cope with it.
    EXPECT_TRUE(std::isinf(leadingNumber("1e999")));
}

TEST(CalibLineRules, LinesEndAtLineFeedAndLongLinesAreCutAtTheLimit) {
    // Covers the line ends in one text: CR LF after a, an empty line, a lone CR after b that does
    // not end its line, and a last line without any line feed. The third line has 2 +
    // kMaxLineLength + 5 characters and is therefore cut.
    const std::string text = "a\r\n\nb\r" + std::string(kMaxLineLength + 5, 'x') + "\nlast";
    TextLines lines(text);
    std::string line;
    std::vector<std::string> got;
    std::vector<bool> cut;
    while (lines.next(line)) {
        got.push_back(line);
        // overlong() speaks of the line returned last, so it has to be asked before the next call
        // of next().
        cut.push_back(lines.overlong());
    }
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "a");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2].size(), kMaxLineLength);
    EXPECT_TRUE(cut[2]);
    EXPECT_EQ(got[3], "last");
    // The cut-off rest of the long line is skipped and not returned as a line of its own, so the
    // line numbers in error messages still match the file.
    EXPECT_EQ(lines.lineNumber(), 4);
}

TEST(CalibLineRules, PrecisionPicksTheFormat) {
    EXPECT_EQ(Format_sprintf(12.345, 0), "12");
    EXPECT_EQ(Format_sprintf(12.345, 2), "12.35");
    EXPECT_EQ(Format_sprintf(1.0, 6), "1.000000");
    // A precision beyond the supported ones falls back to seven decimals, as does one that is not
    // a whole number, like 1.5 in the next line.
    EXPECT_EQ(Format_sprintf(1.0, 9), "1.0000000");
    EXPECT_EQ(Format_sprintf(1.0, 1.5), "1.0000000");
}

// ---------------------------------------------------------------------------------------
// The dataset loader

TEST(CalibDataset, RecordsOfEveryKindLoadWithTheirFillers) {
    // The text mixes what the loader has to accept: header lines before the first record, tags in
    // any case, type before or after LongName, a comment between two tags and a bar as separator.
    // Data is stored as text, so 5|6 stays as it is and is split only when the numbers are needed.
    const std::string text = "Free header naming no tags\n"
                             "written by hand\n\n" +
                             paraRecord("P1", "_p", "12.5", "0", "Grid") +
                             "<START>\n<label>= C1\n<TYPE>= curve\n<longname>= A curve\n"
                             "<secure>= 1\n<FUNCTION>= Wind\n<SOURCE1>= _x\n<Data1>= 1,2,\n"
                             "a comment on its own line\n"
                             "<source2>= _y\n<data2>= 5|6\n<End>\n" +
                             testsupport::spaceRecord("S1") +
                             "<start>\n<Label>= M1\n<type>= MAP\n<LongName>= m\n<Secure>= 2\n"
                             "<function>= Grid\n<source1>= _mx\n<data1>= 1,\n<source2>= _my\n"
                             "<data2>= 1,\n<source3>= _mz\n<data3>= 9,\n<end>\n"
                             "\n<SecureFile>=1,2,3,4,5,6\n";
    const DatasetLoadResult r = readDatasetText(text);
    ASSERT_TRUE(r.loaded) << r.errorText;
    ASSERT_EQ(r.items.size(), 4u);
    const auto &p = r.items[0];
    EXPECT_EQ(p.kind, PARA);
    EXPECT_EQ(p.data1, "12.5");
    // Columns that a PARA record does not have are filled with dashes, and a CURVE gets them in
    // its third source and data. Code that works with these columns must go by kind and not take
    // the dashes for a variable name.
    EXPECT_EQ(p.source2, "------");
    EXPECT_EQ(p.data3, "------");
    const auto &c = r.items[1];
    EXPECT_EQ(c.Label, "C1");
    EXPECT_EQ(c.kind, CURVE);
    // The type column keeps the spelling of the file, while kind holds the recognised value, so
    // comparisons should use kind.
    EXPECT_EQ(c.type, "curve");
    EXPECT_EQ(c.data2, "5|6");
    EXPECT_EQ(c.source3, "------");
    const auto &s = r.items[2];
    EXPECT_EQ(s.kind, SPACE);
    EXPECT_EQ(s.Label, "S1");
    // A spacer has no data, and its columns are filled with eight blanks instead of dashes.
    for (const std::string *col : {&s.LongName, &s.Secure, &s.function, &s.source1, &s.source2,
                                   &s.source3, &s.data1, &s.data2, &s.data3})
        EXPECT_EQ(*col, "        ");
    EXPECT_EQ(r.items[3].kind, MAP);
    EXPECT_EQ(r.items[3].data3, "9,");
}

TEST(CalibDataset, LoadErrorsNameTheirLineAndKeepTheRowsReadSoFar) {
    const std::string p = paraRecord("P0", "_p", "1"); // lines 1..9
    // A record closes only if the number of tags read fits its kind: 7 for PARA, 9 for CURVE, 2
    // for SPACE. The case without a type line repeats data1 to reach the 7 of a PARA record, so it
    // fails for its missing kind and not for its count. Tags that a kind does not know are refused
    // at once, except in a SPACE record, where the surplus shows at the end line.
    const struct {
        const char *rule;
        std::string text;
        std::string title;
        std::string message;
        size_t rows;
    } cases[] = {
        {"a PARA record with a second source",
         p + "<Label>= P1\n<type>= PARA\n<source2>= _q\n<end>\n", "Error",
         "Additional definition in the data set file in line number:12\n\n<source2>= _q", 2},
        {"a CURVE record with a third data list", p + "<Label>= C\n<type>= CURVE\n<data3>= 1,\n",
         "Error", "Additional definition in the data set file in line number:12\n\n<data3>= 1,", 2},
        {"a SPACE record with a LongName fails at its end line",
         p + "<Label>= S\n<type>= SPACE\n<LongName>= x\n\n<end>\n", "DataSet file Error",
         "Error while loading Dataset!\nError while validating the <end> tag.\n\nError before "
         "linenr:14\n\n",
         2},
        {"a CURVE record without LongName counts 8 of 9 tags",
         "<Label>= C\n<type>= CURVE\n<Secure>= 0\n<function>= f\n<source1>= a\n<data1>= 1\n"
         "<source2>= b\n<data2>= 2\n<end>\n",
         "DataSet file Error",
         "Error while loading Dataset!\nError while validating the <end> tag.\n\nError before "
         "linenr:9\n\n",
         1},
        {"an unknown type", p + "<Label>= T\n<type>= TABLE\n", "Error",
         "Error reading the data set file in line number:11\n\n<type>= TABLE", 2},
        {"a record without a type line (no kind from the record before)",
         p + "<Label>= N\n<LongName>= n\n<Secure>= 0\n<function>= f\n<source1>= a\n<data1>= 1\n"
             "<data1>= 2\n<end>\n",
         "DataSet file Error",
         "Error while loading Dataset!\nError while validating the <end> tag.\n\nError before "
         "linenr:17\n\n",
         2},
        {"a line longer than the format allows",
         p + "<Label>= L\n<type>= PARA\n<data1>= " + std::string(kMaxLineLength, '1') + "\n",
         "Error",
         "Error reading the data set file in line number:12\n\nThe line is longer than 10000 "
         "characters.",
         2},
        // A record that is not closed would write 0 for every value it lacks.
        {"a dataset cut inside its last record, its footer intact",
         p + "<start>\n<Label>= C\n<LongName>= c\n<type>= CURVE\n<Secure>= 0\n<function>= f\n"
             "<source1>= x\n<data1>= 1,2,\n\n<SecureFile>= 1,2,3\n",
         "DataSet file Error",
         "Error while loading Dataset!\nThe record C (line 11) is not closed where the file "
         "ends: its <end> line or some of its tags are missing.",
         2},
        {"a record without its data and end lines before the next label",
         p + "<Label>= P1\n<LongName>= l\n<type>= PARA\n<Secure>= 0\n<function>= f\n"
             "<source1>= _q\n<start>\n<Label>= P2\n<type>= PARA\n",
         "DataSet file Error",
         "Error while loading Dataset!\nThe record P1 (line 10) is not closed before line 17: "
         "its <end> line or some of its tags are missing.",
         2},
        {"a complete record whose end line is missing",
         "<Label>= A\n<type>= SPACE\n<Label>= B\n<type>= SPACE\n<end>\n", "DataSet file Error",
         "Error while loading Dataset!\nThe record A (line 1) is not closed before line 3: its "
         "<end> line or some of its tags are missing.",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const DatasetLoadResult r = readDatasetText(c.text);
        EXPECT_FALSE(r.loaded);
        EXPECT_EQ(r.errorTitle, c.title);
        EXPECT_EQ(r.errorText, c.message);
        // The record that caused the error is counted too: its row is added with the label, before
        // the rest has been checked. After a failed load the table may therefore end in an
        // incomplete row.
        EXPECT_EQ(r.items.size(), c.rows);
    }
}

TEST(CalibDataset, ACommentMentioningTheEndTagClosesTheRecord) {
    // The comment counts as <end> while only 3 tags were read: an error at the comment.
    const DatasetLoadResult early =
        readDatasetText("<Label>= P\n<type>= PARA\n// data follows, then <end>\n<data1>= 1\n");
    EXPECT_FALSE(early.loaded);
    EXPECT_NE(early.errorText.find("linenr:3"), std::string::npos);
    // After the last tag it closes the record like the <end> line would.
    const DatasetLoadResult late = readDatasetText(
        "<Label>= P\n<type>= PARA\n<LongName>= l\n<Secure>= 0\n<function>= f\n<source1>= a\n"
        "<data1>= 1\nthis was the <END> of P\n");
    // All seven tags of a PARA record had been read, so the tag inside the sentence is as good as
    // a line of its own, and upper case makes no difference.
    EXPECT_TRUE(late.loaded);
}

TEST(CalibDataset, AnEmptyFileIsNotLoadedAndAHeaderAloneIs) {
    EXPECT_FALSE(readDatasetText("").loaded);
    // Text without any record is a valid dataset, so loaded alone does not mean that there are
    // rows.
    EXPECT_TRUE(readDatasetText("just a header\n").loaded);
}

TEST(CalibDataset, BinaryBytesAndLongLabelsStayWithinTheFormat) {
    // A label of 150 characters is cut to kMaxNameLength without failing the load. The long name
    // gets bytes outside plain text.
    std::string bin =
        "<Label>= " + std::string(150, 'L') + "\n<type>= PARA\n<LongName>= \x01\xff\x7f";
    // The two zero bytes need the explicit length, since a string literal taken as a C string
    // would end at the first one. With the three bytes before them the long name has 5 characters,
    // so zero bytes do not end a value.
    bin +=
        std::string("\0\0", 2) + "\n<Secure>= 0\n<function>= f\n<source1>= a\n<data1>= 1\n<end>\n";
    const DatasetLoadResult r = readDatasetText(bin);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.items[0].Label.size(), kMaxNameLength);
    EXPECT_EQ(r.items[0].LongName.size(), 5u);
}

TEST(CalibDataset, RepeatedLabelsFunctionsAndLocks) {
    // Rows 0 and 4 share the label A, and rows 1 and 3 are spacers that share S. The result 0 is
    // the row where the repeated label first appears, not the row that repeats it.
    std::vector<Calib_Item> items(5);
    const char *labels[] = {"A", "S", "B", "S", "A"};
    const int kinds[] = {PARA, SPACE, CURVE, SPACE, MAP};
    const char *functions[] = {"Grid", "        ", "Wind", "        ", "Grid"};
    for (int i = 0; i < 5; ++i) {
        items[i].Label = labels[i];
        items[i].kind = kinds[i];
        items[i].function = functions[i];
    }
    EXPECT_EQ(firstRepeatedLabel(items), 0);
    EXPECT_EQ(repeatedLabelText("A"),
              "A: This Label is repeated and this would cause error while calibration");
    items[4].Label = "C";
    EXPECT_EQ(firstRepeatedLabel(items), -1); // spacers may share a label
    // Each name appears once, in the order of first use, and the blank function of the spacers is
    // left out.
    EXPECT_EQ(functionNames(items), (std::vector<std::string>{"Grid", "Wind"}));

    // Levels up to 4 can be edited, while 5 and 99 are locked. A list goes by its first number, so
    // "3, 9" counts as 3. Empty or non-numeric text leaves the item editable, but the fraction 1.5
    // locks it although it is below 4.
    const struct {
        const char *secure;
        bool editable;
    } levels[] = {{"0", true},   {"4", true},    {"4.0", true}, {"-1", true},   {"", true},
                  {"abc", true}, {"3, 9", true}, {"5", false},  {"1.5", false}, {"99", false}};
    for (const auto &l : levels)
        EXPECT_EQ(editableLevel(l.secure), l.editable) << l.secure;
}

// ---------------------------------------------------------------------------------------
// The variable file

TEST(CalibVariableFile, LookupFindsOneRecordAndRefusesUnusableOnes) {
    testsupport::TempDir dir;
    // Each unusable record breaks one rule: _zero has no width, _flat has equal raw limits and so
    // no step size, _wide goes up to 70000 where two bytes end at 65535, _desc has its physical
    // limits reversed, and _nounit lacks the unit tag. _tail has no end line. _gain and _gain2
    // stand side by side to show that a name must match whole.
    const std::string text =
        "Header without records\n" + varRecord("_gain", 2, 0, 1000, 0, 100, 1, "%") +
        varRecord("_gain2", 1, 0, 255, 0, 25.5, 1) + varRecord("_zero", 0, 0, 10, 0, 1, 0) +
        varRecord("_flat", 2, 5, 5, 0, 1, 0) + varRecord("_wide", 2, 0, 70000, 0, 1, 0) +
        varRecord("_signed", 1, -128, 127, -12.8, 12.7, 1) +
        varRecord("_u32", 4, 0, 4294967295.0, 0, 4294967295.0, 0) +
        varRecord("_desc", 2, 0, 100, 10, 0, 0) +
        "<Variable>= _nounit\n<Longname>= x\n<Datatype>= 2\n<decmin>= 0\n<decmax>= 1\n"
        "<phymin>= 0\n<phymax>= 1\n<decpoint>= 0\n<end>\n"
        "<Variable>= _tail\n<Longname>= t\n<Datatype>= 2\n<decmin>= 0\n<decmax>= 9\n"
        "<phymin>= 0\n<phymax>= 9\n<decpoint>= 9\n<unit>= A\n";
    dir.write("variable.umr", text);
    const std::string path = dir.file("variable.umr");

    const VariableLookup g = Read_Variable_File(path, "_GAIN"); // letters without case
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g.details.datatype, 2);
    EXPECT_EQ(g.details.decmax, 1000);
    EXPECT_EQ(g.details.phymax, 100);
    EXPECT_EQ(g.details.unit, "%");
    EXPECT_EQ(g.details.longName, "_gain long");
    // The physical span divided by the raw span: (100 - 0) / (1000 - 0) = 0.1.
    EXPECT_DOUBLE_EQ(g.details.resolution(), 0.1);

    const std::string unusable = ": the ranges in 'variable.umr' file cannot be used";
    // _signed and _u32 pass because their limits fit one byte with a sign and four bytes without
    // one. _gai is the start of two existing names and must still be reported as not found.
    const struct {
        const char *name;
        bool ok;
        std::string message; // start of the text shown
    } cases[] = {
        {"_gain2", true, ""},
        {"_signed", true, ""},
        {"_u32", true, ""},
        {"_tail", true, ""}, // the last record may run to the end of the file
        {"_zero", false, "_zero" + unusable},
        {"_flat", false, "_flat" + unusable},
        {"_wide", false, "_wide" + unusable},
        {"_desc", false, "_desc" + unusable},
        {"_nounit", false, "_nounit: Tag<> Error while reading"},
        {"_gai", false,
         "_gai: unable to get the variable details from 'variable.umr' file.\n\nMay be the "
         "variable information is not enetered OR syntax error in the 'variable.umr' file!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VariableLookup v = Read_Variable_File(path, c.name);
        EXPECT_EQ(v.ok(), c.ok);
        // Only the start of the message is compared, up to the length given in the table. For the
        // usable records that length is 0, so ok() is what decides there.
        EXPECT_EQ(v.errorText.substr(0, c.message.size()), c.message);
        if (!c.ok) {
            EXPECT_EQ(v.errorTitle, "Error");
        }
    }
    // The record asks for 9 decimals, and the precision is limited to 7, which is also what
    // Format_sprintf falls back to.
    EXPECT_EQ(Read_Variable_File(path, "_tail").details.precision(), 7);
    // A file that cannot be read fails silently.
    const VariableLookup none = Read_Variable_File(dir.file("missing.umr"), "_gain");
    EXPECT_FALSE(none.ok());
    // The caller gets no text to show in this case, so it has to check ok() and not whether there
    // is a message.
    EXPECT_TRUE(none.errorText.empty());
}

// ---------------------------------------------------------------------------------------
// The secure code

TEST(CalibSecureCode, TheRuleIsPinned) {
    // Files already saved must verify in every later version: the seed and the byte term are
    // fixed. "<start>" counts itself; bytes of 0x80 and above count as negative.
    uint32_t expected = 0x5A17C3E5u;
    const std::string start = "<start>";
    // Each byte adds (value + 257) times its position in the line, counted from 1, so two swapped
    // characters change the sum.
    for (size_t i = 0; i < start.size(); ++i)
        expected += static_cast<uint32_t>((start[i] + 257) * (i + 1));
    // The position starts again at 1 on every line: (65 + 257) x 1 + (-1 + 257) x 2 = 322 + 512 =
    // 834. The header line, the CR and the line feeds add nothing.
    expected += (0x41 + 257) * 1 + (-1 + 257) * 2; // "A\xff"
    EXPECT_EQ(computeSecureCodeOfText("free header\n<start>\r\nA\xff\n").code, expected);
    EXPECT_EQ(secureFooterText(100), "\n\n<SecureFile>=100,12161,1779033803,14,3144134377,"
                                     "1013904256");
}

TEST(CalibSecureCode, TheFooterProvesTheRecordsButNotTheHeader) {
    // The body ends without a line feed, because the footer text begins with its own two.
    const std::string body = "<start>\n<Label>= A\n<type>= SPACE\n<end>";
    const uint32_t code = computeSecureCodeOfText(body).code;
    const std::string file = "header\n" + body + secureFooterText(code);

    const SecureCodeResult r = computeSecureCodeOfText(file);
    EXPECT_TRUE(r.hasFooter);
    EXPECT_TRUE(r.matches());
    EXPECT_EQ(r.footerFirst, code);

    // The code covers the lines from the first <start> on and leaves out CR, so a new header or a
    // change of line ends keeps a file valid, while one changed letter in a label does not.
    const struct {
        const char *rule;
        std::string text;
        bool matches;
    } cases[] = {
        {"other header text", "another header\nmore\n" + body + secureFooterText(code), true},
        {"CR LF line ends",
         "h\r\n<start>\r\n<Label>= A\r\n<type>= SPACE\r\n<end>" + secureFooterText(code), true},
        {"only the first footer number counts",
         "h\n" + body + "\n\n<SecureFile>=" + std::to_string(code) + ",1,2,3,4,5", true},
        {"an edit inside a record",
         "h\n<start>\n<Label>= B\n<type>= SPACE\n<end>" + secureFooterText(code), false},
        {"no footer", "h\n" + body + "\n", false},
        {"a footer number beyond 32 bits",
         "h\n" + body + "\n<SecureFile>=" + std::to_string(code + 4294967296.0), false},
        {"a stale footer before a new one",
         "h\n<start>\n<Label>= B\n<type>= SPACE\n<end>" + secureFooterText(code) +
             secureFooterText(
                 computeSecureCodeOfText("<start>\n<Label>= B\n<type>= SPACE\n<end>").code),
         false},
    };
    // The first footer number alone decides in each case; the others in the footer are not
    // compared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(computeSecureCodeOfText(c.text).matches(), c.matches);
    }
}

TEST(CalibSecureCode, AFileWithoutStartLinesCountsWhole) {
    const uint32_t a = computeSecureCodeOfText("<Variable>= _a\n<end>\n").code;
    const uint32_t b = computeSecureCodeOfText("<Variable>= _b\n<end>\n").code;
    // Variable files have no <start> line. Were the count to wait for one, the result would stay
    // at the seed and each such file would get the same code; a and b differ in a single letter
    // and must differ here.
    EXPECT_NE(a, kSecureSeed);
    EXPECT_NE(a, b);
}

TEST(CalibSecureCode, AppendingAFooterMakesTheFileVerify) {
    testsupport::TempDir dir;
    dir.write("v.umr", varRecord("_a", 2, 0, 10, 0, 1, 0));
    EXPECT_FALSE(compute_securefile_code(dir.file("v.umr")).matches());
    uint32_t code = 0;
    // Adds the footer to the existing file and hands the code out through the pointer, which may
    // be left out as in the last call. A file that cannot be opened gives -1.
    ASSERT_EQ(Put_securefile_code(dir.file("v.umr"), &code), 0);
    const SecureCodeResult r = compute_securefile_code(dir.file("v.umr"));
    EXPECT_TRUE(r.matches());
    EXPECT_EQ(r.code, code);
    EXPECT_FALSE(compute_securefile_code(dir.file("missing")).opened);
    EXPECT_EQ(Put_securefile_code(dir.file("missing")), -1);
}

// ---------------------------------------------------------------------------------------
// The writer

namespace {

// The rows come from the loader, so they carry the same fillers and kinds as a real table. The
// tests address them by position: 0 is P1, 1 is S1, 2 is C1 and 3 is M1.
std::vector<Calib_Item> sampleTable() {
    const DatasetLoadResult r = readDatasetText(
        paraRecord("P1", "_p", "12.5", "0", "Grid") + testsupport::spaceRecord("S1") +
        testsupport::curveRecord("C1", "_x", "1.0,2.0,", "_y", "3,4,") +
        "<Label>= M1\n<type>= MAP\n<LongName>= m\n<Secure>= 9\n<function>= Grid\n"
        "<source1>= _mx\n<data1>= 1,\n<source2>= _my\n<data2>= 2,\n<source3>= _mz\n"
        "<data3>= 3,\n<end>\n");
    return r.items;
}

DatasetHeader sampleHeader() {
    DatasetHeader h;
    h.comport = 3;
    h.netId = 7;
    h.variant = "005_70V";
    h.serialNumber = 42;
    h.reduction = 100;
    h.generatorPower = 1000;
    // This one is text and brings its own unit, whereas generatorPower is a number to which the
    // writer adds W, and reduction one to which it adds a percent sign.
    h.nominalPower = "1000 W";
    h.phase = "L1";
    h.bom = 3;
    h.bbid = 7;
    h.swid = 60;
    h.path = "/fw/005_70V/DataSet.txt";
    h.date = "12-15-2026";
    h.time = "08:00:00";
    return h;
}

} // namespace

TEST(CalibWriter, TheFileIsWrittenByteForByte) {
    // Line feeds stand before each line and not after it, so the text ends right at the last <end>
    // and the footer can follow. The serial number 42 is padded to four digits. Fillers are not
    // written: the spacer has just its label and type, and the parameter has no second or third
    // source.
    const std::string expected =
        "\n/******************* Machine Generated DataSet file ***********************/"
        "\nKamsa 1.60.1"
        "\nKamsa  COM3  Address:7  Variant:005_70V    S/N:0042    RED:100%    PGEN:1000W"
        "    PNOM:1000 W    phase:L1    BOM:3    BBID:7    SWID:60"
        "\nCalibrator Version: 1.12"
        "\nDatawriter Format code:1.02.34.61"
        "\nFile Name:/fw/005_70V/DataSet.txt"
        "\n12-15-2026(MM:DD:YY)\n08:00:00"
        "\n/**********************************************************************/"
        "\n\n<start>\n<Label>= P1\n<LongName>= P1 long\n<type>= PARA\n<Secure>= 0"
        "\n<function>= Grid\n<source1>= _p\n<data1>= 12.5\n<end>"
        "\n\n<start>\n<Label>= S1\n<type>= SPACE\n<end>"
        "\n\n<start>\n<Label>= C1\n<LongName>= C1 long\n<type>= CURVE\n<Secure>= 0"
        "\n<function>= Wind\n<source1>= _x\n<data1>= 1.0,2.0,\n<source2>= _y\n<data2>= 3,4,"
        "\n<end>"
        "\n\n<start>\n<Label>= M1\n<LongName>= m\n<type>= MAP\n<Secure>= 9\n<function>= Grid"
        "\n<source1>= _mx\n<data1>= 1,\n<source2>= _my\n<data2>= 2,\n<source3>= _mz"
        "\n<data3>= 3,\n<end>";
    EXPECT_EQ(datasetText(sampleTable(), sampleHeader()), expected);
}

TEST(CalibWriter, WhatItWritesVerifiesAndReadsBackUnchanged) {
    testsupport::TempDir dir;
    const auto items = sampleTable();
    uint32_t code = 0;
    // This call adds the footer that datasetText leaves out, and returns its code through the last
    // argument.
    ASSERT_EQ(writeDatasetFile(dir.file("DataSet.txt"), items, sampleHeader(), &code), kWriteOk);
    const SecureCodeResult sc = compute_securefile_code(dir.file("DataSet.txt"));
    EXPECT_TRUE(sc.matches());
    EXPECT_EQ(sc.code, code);
    const DatasetLoadResult back = readDatasetFile(dir.file("DataSet.txt"));
    ASSERT_TRUE(back.loaded);
    ASSERT_EQ(back.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back.items[i].Label, items[i].Label);
        EXPECT_EQ(back.items[i].data1, items[i].data1);
        // For P1 and C1 this compares the dashes: the writer leaves unused columns out and the
        // loader fills them in again, so the round trip gives the same table.
        EXPECT_EQ(back.items[i].data3, items[i].data3);
    }
    // Written at another time by another device, the records keep their code.
    DatasetHeader later = sampleHeader();
    later.time = "17:45:12";
    later.netId = 9;
    uint32_t again = 0;
    ASSERT_EQ(writeDatasetFile(dir.file("again.txt"), items, later, &again), kWriteOk);
    // The date, time and device stand in the header, which the code does not cover, so equal codes
    // mean equal records.
    EXPECT_EQ(again, code);
}

TEST(CalibWriter, NothingIsWrittenForAnEmptyTableOrALineTheReaderWouldCut) {
    testsupport::TempDir dir;
    EXPECT_EQ(writeDatasetFile(dir.file("e.txt"), {}, sampleHeader()), kWriteEmpty);
    auto items = sampleTable();
    // The data alone reaches the limit, and the tag in front of it takes the line over. Such a
    // line would be cut on loading, so the writer refuses the whole table, and row 2 is reported
    // as the cause.
    items[2].data2 = std::string(kMaxLineLength, '1');
    EXPECT_EQ(rowWithOverlongLine(items), 2);
    EXPECT_EQ(writeDatasetFile(dir.file("o.txt"), items, sampleHeader()), kWriteOverlong);
    // Both refusals come before the file is created, so no empty or partial dataset is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("e.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.txt")));
}

// ---------------------------------------------------------------------------------------
// Physical and raw values

TEST(CalibValues, PhysicalValuesBecomeRawIntegersAndBack) {
    // The fields are name, long name, width in bytes, raw minimum and maximum, physical minimum
    // and maximum, decimals and unit. The three cover a step of 0.1, a signed byte and the full
    // unsigned 32-bit range.
    Variable_Details tenth{"_v", "", 2, 0, 1000, 0, 100, 1, "V"};
    Variable_Details sbyte{"_s", "", 1, -128, 127, -128, 127, 0, ""};
    Variable_Details u32{"_u", "", 4, 0, 4294967295.0, 0, 4294967295.0, 0, ""};
    // Conversion cuts to whole steps, so 12.34 gives 123 and comes back as 12.3. Yet 0.3 / 0.1 is
    // slightly less than 3 in floating point, and plain cutting would give 2, so a value that
    // close to a step counts as the step. Values outside the physical range are held at its
    // limits: 150 writes 1000.
    const struct {
        const char *rule;
        const Variable_Details &d;
        double physical;
        int64_t raw;
        double back;
    } cases[] = {
        {"12.34 at 0.1 per step", tenth, 12.34, 123, 12.3},
        {"a hair below a whole step", tenth, 0.3, 3, 0.3},
        {"above phymax writes decmax", tenth, 150, 1000, 100},
        {"below phymin writes decmin", tenth, -5, 0, 0},
        {"an exact negative value stays", sbyte, -5, -5, -5},
        {"phymin is decmin", sbyte, -128, -128, -128},
        {"an unsigned 32-bit value above 2^31", u32, 4000000000.0, 4000000000, 4000000000.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        // 64 bits hold negative values as well as unsigned ones above 2^31, such as 4000000000,
        // without a change of sign.
        const int64_t raw = physicalToRaw(c.physical, c.d);
        EXPECT_EQ(raw, c.raw);
        ValueField f = makeField(c.d.name, c.d, c.physical, 1);
        f.set(rawToPhysical(raw, c.d));
        EXPECT_DOUBLE_EQ(f.value, c.back);
    }
    // What goes out is the low 32 bits: -5 becomes 2^32 - 5, which is 0xFFFFFFFB, and a narrower
    // variable uses the lowest bytes of it.
    EXPECT_EQ(rawBits(4000000000), 0xEE6B2800u);
    EXPECT_EQ(rawBits(-5), 0xFFFFFFFBu);
}

TEST(CalibValues, AnAnswerIsTakenWithTheVariablesWidthAndSignedness) {
    // Only the lowest bytes up to the width count, and then the top bit of that width decides the
    // sign. So 0xFB in one byte is 251 unsigned and 251 - 256 = -5 signed, whatever the upper
    // bytes hold, and 0x12345678 in two bytes is 0x5678.
    const struct {
        uint32_t bits;
        int width;
        bool isUnsigned;
        int64_t raw;
    } cases[] = {
        {0x000000FB, 1, false, -5},        {0x000000FB, 1, true, 251},
        {0xFFFFFFFB, 1, false, -5},        {0x0000FFFF, 2, false, -1},
        {0x12345678, 2, true, 0x5678},     {0x00800000, 3, false, -8388608},
        {0x80000000, 4, true, 2147483648}, {0x80000000, 4, false, -2147483648LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rawFromBits(c.bits, c.width, c.isUnsigned), c.raw)
            << std::hex << c.bits << " width " << c.width;
}

TEST(CalibValues, WindowsCopyTheirSeriesIntoTheTable) {
    auto items = sampleTable();
    CalibWindow w;
    w.kind = WindowKind::Map;
    // The window finds its row by its title, which must equal the label; the returned 3 is that
    // row.
    w.title = "M1";
    Variable_Details d{"_mx", "", 2, 0, 1000, 0, 100, 1, ""};
    // The last argument of makeField is the series, which selects the column: 1 goes to data1, 2
    // to data2 and 3 to data3.
    w.fields = {makeField("_mx[000]", d, 1.25, 1), makeField("_mx[001]", d, 2, 1),
                makeField("_my[000]", d, 3, 2), makeField("_mz[000]", d, 4, 3)};
    EXPECT_EQ(copyWindowToTable(items, w), 3);
    // Values are written with the one decimal of the variable and a comma after each element, the
    // form the loader reads back. The half in 1.25 is rounded up to 1.3.
    EXPECT_EQ(items[3].data1, "1.3,2.0,");
    EXPECT_EQ(items[3].data2, "3.0,");
    EXPECT_EQ(items[3].data3, "4.0,");
    // A parameter has no window title, so its row is found by the variable name in source1. Its
    // value is stored without a comma, and a name that no row uses gives -1.
    EXPECT_EQ(copyParameterToTable(items, makeField("_p", d, 7.77, 1)), 0);
    EXPECT_EQ(items[0].data1, "7.8");
    EXPECT_EQ(copyParameterToTable(items, makeField("_none", d, 1, 1)), -1);
    // Elements count from 0 and are padded to three digits, the form also seen in messages such as
    // _mz[002] for the third map value.
    EXPECT_EQ(elementLabel("_x", 7), "_x[007]");
}
