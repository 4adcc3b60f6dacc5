// Byte limits, statistics, the debugger list's array expansion, the watch window's layout
// and the .deg format.
#include "kamsa/debugger/debugger_list.h"
#include "kamsa/debugger/deg_file.h"

#include <gtest/gtest.h>

using namespace kamsa::dbg;

namespace {

// Derives the size text and the type label from the size with the same functions the debugger code
// offers, so a row cannot contradict itself. Rows are ticked unless a test says otherwise.
SymbolRow row(const std::string &name, const std::string &address, double size,
              bool selected = true) {
    SymbolRow r;
    r.name = name;
    r.address = address;
    r.size = size;
    r.sizeText = formatSize(size);
    r.typeLabel = typeLabelForSize(size);
    r.selected = selected;
    return r;
}

} // namespace

TEST(ByteLimit, FollowsTheRasterAndKeepsThePreviousLimitForOthers) {
    // One object serves all steps because it remembers its last limit: 15 ms is not a known raster
    // and returns the 10 left by the step before, and 150 ms returns the 20 left by 100 ms.
    // Reordering the steps changes the expected values.
    ByteLimit b;
    struct Step {
        int raster, limit;
    } steps[] = {{50, 2},   {1, 1},     {10, 10}, {15, 10}, {100, 20}, {150, 20},
                 {200, 32}, {5000, 32}, {0, 32},  {1, 1},   {-3, 1}};
    for (const auto &s : steps)
        EXPECT_EQ(b.forRaster(s.raster), s.limit) << s.raster << " ms";
}

TEST(Statistics, CountsBitsAsTheByteTheyTravelInAndNeverNegativeSizes) {
    SymbolTable t = {row("_a", "100", 2), row("_bit", "0", kBitSize), row("_b", "102", 4, false),
                     row("_c", "110", -16), row("_d", "120", 3)};
    // The raster and the limit are only carried along for the last lines of the text. They do not
    // affect the sums.
    SelectionStatistics s = computeStatistics(t, 100, 20);
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.allBytes, 9); // the bit counts 0, the negative size 0
    EXPECT_EQ(s.ticked, 4);
    EXPECT_EQ(s.selectedBytes, 6); // 2 + 1 (the bit's byte, as the frame carries it) + 0 + 3
    // _b is larger with 4 bytes, but it is not ticked, so the largest is _d with 3.
    EXPECT_EQ(s.largestTicked, 3);
    EXPECT_EQ(statisticsText(s),
              "Total Declared Variables=5 \n\nTotal RAM (bytes)=9 \n\nSelected Variables=4 "
              "\n\nSelected Variables(bytes)=6 \n\n\nMaximum Allowed bytes=20\nfor 100ms measure "
              "raster");
}

TEST(DebuggerList, ExpandsArraysByTheirNameAndStopsAtLargeRows) {
    // The addresses are written in different ways on purpose: leading zero, 0x prefix and bare hex
    // all have to come out as plain upper-case hex. _skip is unticked and must not appear.
    SymbolTable t = {row("_speed", "0100", 2),    row("_skip", "0102", 1, false),
                     row("_adc_uw", "0x0103", 8), row("_pair_ul", "10B", 6),
                     row("_bytes_uc", "111", 5),  row("_neg", "116", -4),
                     row("_huge", "120", 33),     row("_after", "200", 1)};
    // The callback would give the element size of an array whose name does not tell it. Here each
    // array has a telling ending, so the 0 it returns must have no effect.
    ListBuild b = buildDebuggerList(t, [](const SymbolRow &) { return 0; });
    struct Want {
        const char *name, *size, *address;
        int bytes;
    } want[] = {
        {"_speed", "2", "100", 2},        {"_adc_uw [0]", "2", "103", 2},
        {"_adc_uw [1]", "2", "105", 2},   {"_adc_uw [2]", "2", "107", 2},
        {"_adc_uw [3]", "2", "109", 2},   {"_pair_ul [0]", "4", "10B", 4},
        {"_pair_ul [1]", "4", "10F", 4},  {"_bytes_uc [0]", "1", "111", 1},
        {"_bytes_uc [1]", "1", "112", 1}, {"_bytes_uc [2]", "1", "113", 1},
        {"_bytes_uc [3]", "1", "114", 1}, {"_bytes_uc [4]", "1", "115", 1},
        {"_neg", "-4.000", "116", 0},
    };
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // position. _pair_ul has 6 bytes and elements of 4, and the count is rounded up to 2.
    ASSERT_EQ(b.entries.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(b.entries[i].name, want[i].name);
        EXPECT_EQ(b.entries[i].sizeText, want[i].size);
        EXPECT_EQ(b.entries[i].addressText, want[i].address);
        EXPECT_EQ(b.entries[i].bytes, want[i].bytes);
    }
    // _huge has 33 bytes, more than the 32 of the largest limit. The build ends there and _after
    // is not listed, so the caller needs the flag and the name to report it.
    EXPECT_TRUE(b.stoppedAtLargeRow);
    EXPECT_EQ(b.largeRowName, "_huge");
}

TEST(DebuggerList, AsksForTheElementSizeOfAnUnnamedArray) {
    SymbolTable t = {row("_table", "100", 8), row("_next", "108", 1)};
    // The callback answers with an element size in bytes, not with a button number: 8 bytes give
    // 8, 4 or 2 elements. With 0 the array is left out, but the build goes on to the next row.
    for (auto [answer, count] : {std::pair{1, 8}, {2, 4}, {4, 2}, {0, 0}}) {
        std::vector<std::string> asked;
        ListBuild b = buildDebuggerList(t, [&](const SymbolRow &r) {
            asked.push_back(r.name);
            return answer;
        });
        // Asked once for the whole array and not once per element. _next has a single byte and
        // raises no question.
        EXPECT_EQ(asked, std::vector<std::string>{"_table"});
        EXPECT_EQ(b.entries.size(), static_cast<size_t>(count) + 1) << "answer " << answer;
        EXPECT_EQ(b.entries.back().name, "_next");
    }
    // Name rules in order, case-sensitive: _uc before _uw/_w before _ul.
    EXPECT_EQ(arrayElementSize("_x_uc_ul"), 1);
    EXPECT_EQ(arrayElementSize("_x_w"), 2);
    EXPECT_EQ(arrayElementSize("_x_ul"), 4);
    EXPECT_EQ(arrayElementSize("_x_UW"), 0);
}

TEST(DebuggerList, ElementSuffixIsStrippedOnlyFromElementNames) {
    EXPECT_EQ(withoutElementSuffix("_adc_uw [2]"), "_adc_uw");
    EXPECT_EQ(withoutElementSuffix("_adc_uw [12]"), "_adc_uw");
    EXPECT_EQ(withoutElementSuffix("_plain"), "_plain");
    // The blank before the bracket is what marks an element name. Without it the bracket belongs
    // to the variable's own name and stays.
    EXPECT_EQ(withoutElementSuffix("_odd[3]"), "_odd[3]");
}

TEST(WatchWindowLayout, ColumnsOfFiveCutAtTheByteLimit) {
    struct Case {
        size_t entries;
        int limit;
        int cells, width, height;
    } cases[] = {
        {14, 32, 14, 450, 400}, {14, 10, 10, 300, 400},  {1, 32, 1, 150, 100}, {2, 32, 2, 150, 175},
        {3, 32, 3, 150, 250},   {4, 32, 4, 150, 325},    {5, 32, 5, 150, 400}, {6, 32, 6, 300, 400},
        {0, 32, 0, 150, 100},   {40, 32, 32, 1050, 400},
    };
    // A column is 150 wide and holds five cells, and the height is 25 + 75 per row of the fullest
    // column: 2 entries give 175, 5 give 400. 14 entries need three columns, 450 wide. 40 entries
    // are cut to 32, which takes seven columns, 1050 wide. No entries give the size of one.
    for (const auto &c : cases) {
        WatchLayout l = watchWindowLayout(c.entries, c.limit);
        EXPECT_EQ(static_cast<int>(l.cells.size()), c.cells) << c.entries << "/" << c.limit;
        EXPECT_EQ(l.width, c.width) << c.entries << "/" << c.limit;
        EXPECT_EQ(l.height, c.height) << c.entries << "/" << c.limit;
    }
    WatchLayout l = watchWindowLayout(14, 32);
    EXPECT_EQ(l.cells[0].top, 40);
    EXPECT_EQ(l.cells[4].top, 320);
    // Cell 7 is in column 1, row 2, as cells run down a column first: 40 + 2 x 70 = 180. Its left
    // edge is 150 + 5 = 155, and cell 13 in column 2 has its display at 300 + 20 = 320.
    EXPECT_EQ(l.cells[7].top, 180);
    EXPECT_EQ(l.cells[7].companionLeft, 155);
    EXPECT_EQ(l.cells[13].displayLeft, 320);
}

TEST(DegFile, RoundTripsSettingsAndNames) {
    PlotSettings p{800, 250, -50, 3, 1, 2};
    // The second name carries an escape prefix and a blank, as the label of a conversion row may.
    // It has to come back unchanged, or it would no longer match its row.
    const std::vector<std::string> names = {"_speed", "\033fg0000FFTemp (temp)", "_adc_uw"};
    const std::string text = degFileText(p, names);
    EXPECT_EQ(text.rfind("\n/* Machine Generated file */\n/* Debugger File List: Format v1.1.0 / "
                         "18-Jan-2012 */\n/* Load the map file or sym file before using *.Deg "
                         "file */\n\n\n\n/*CONST_DEBUGGERPLOT_1_START*/800/*CONST_DEBUGGERPLOT_1_"
                         "END*/",
                         0),
              0u);
    // Tag number 3 occurs twice in the format, first for yMin and then for the line setting. Only
    // their order tells them apart, so the two must not be swapped or renumbered.
    EXPECT_NE(text.find("/*CONST_DEBUGGERPLOT_3_START*/-50/*CONST_DEBUGGERPLOT_3_END*/\n\n/*"
                        "CONST_DEBUGGERPLOT_3_START*/3/*CONST_DEBUGGERPLOT_3_END*/"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n/*VAR3_START*/_adc_uw/*VAR3_END*/"), std::string::npos);

    DegContents c = parseDegText(text);
    PlotSettings back;
    c.applyTo(back);
    EXPECT_EQ(back.pointsPerScreen, 800);
    EXPECT_EQ(back.yMax, 250);
    EXPECT_EQ(back.yMin, -50);
    EXPECT_EQ(back.lineSetting, 3);
    EXPECT_EQ(back.displayA, 1);
    EXPECT_EQ(back.displayB, 2);
    EXPECT_EQ(c.names, names);
}

TEST(DegFile, ReadsUpToTheFirstMissingVariableAndLeavesEmptySettings) {
    const std::string text = "/*CONST_DEBUGGERPLOT_1_START*//*CONST_DEBUGGERPLOT_1_END*/"
                             "/*CONST_DEBUGGERPLOT_2_START*/77abc/*CONST_DEBUGGERPLOT_2_END*/"
                             "/*CONST_DEBUGGERPLOT_3_START*/5/*CONST_DEBUGGERPLOT_3_END*/"
                             "/*CONST_DEBUGGERPLOT_4_START*/99999999999/*CONST_DEBUGGERPLOT_4_END*/"
                             "/*VAR1_START*/_one/*VAR1_END*/"
                             "/*VAR3_START*/_three/*VAR3_END*/"
                             "/*VAR11_START*/_eleven/*VAR11_END*/";
    // VAR2 is missing, so the names end after _one, and VAR11 must not be taken for VAR1. Numbers
    // are read up to the first character that does not fit, so 77abc gives 77, and a value too
    // large for an int becomes the largest int.
    DegContents c = parseDegText(text);
    EXPECT_EQ(c.names, std::vector<std::string>{"_one"});
    PlotSettings p;
    c.applyTo(p);
    EXPECT_EQ(p.pointsPerScreen, PlotSettings{}.pointsPerScreen); // empty value: unchanged
    EXPECT_EQ(p.yMax, 77);
    EXPECT_EQ(p.yMin, 5);
    EXPECT_EQ(p.lineSetting, PlotSettings{}.lineSetting); // the second tag 3 is missing
    EXPECT_EQ(p.displayA, 2147483647);
    EXPECT_FALSE(c.displayB);

    // Missing end tags and garbage: nothing is taken.
    c = parseDegText("/*VAR1_START*/_one /*VAR2_END*/ \xff\xfe");
    // VAR1 is opened but closed by the end tag of VAR2, so it does not count as a name.
    EXPECT_TRUE(c.names.empty());
    EXPECT_FALSE(c.pointsPerScreen);
    // Settings alone do not make a file worth asking about. This is the distinction needed before
    // an empty selection replaces a saved one.
    EXPECT_FALSE(degNamesVariables(degFileText({}, {})));
    EXPECT_TRUE(degNamesVariables(degFileText({}, {"_a"})));
}
