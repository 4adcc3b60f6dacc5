// The editing windows: the group edit, the layout rules, the details box, building windows
// from ticked items with their registry by title, and writing a window to a simulated board.
#include "tests/kamsa/calibrator/calib_rig.h"

#include <gtest/gtest.h>

using namespace kamsa::cal;
using testsupport::CalibRig;

namespace {

// A window with series of the given values; every field takes -10000..10000 at 0.01.
CalibWindow window(std::vector<double> x, std::vector<double> y, std::vector<double> z = {}) {
    // The window is a curve or a map depending only on whether z holds values, so a test picks the
    // kind by passing or omitting the third vector. Sizes are not checked against each other: a
    // map with two x and two y values needs four z values from the caller.
    CalibWindow w;
    w.kind = z.empty() ? WindowKind::Curve : WindowKind::Map;
    const std::vector<double> *series[] = {&x, &y, &z};
    // Fields go in as all x, then all y, then all z, with series numbered from 1. Tests that
    // compare fields by index rely on this order.
    for (int s = 0; s < 3; ++s)
        for (double v : *series[s]) {
            ValueField f;
            f.series = s + 1;
            f.min = -10000;
            f.max = 10000;
            f.precision = 2;
            f.value = v;
            w.fields.push_back(f);
        }
    return w;
}

// Picks one series in field order, so the result lines up element by element with the vector given
// to window().
std::vector<double> values(const CalibWindow &w, int series) {
    std::vector<double> out;
    for (const auto &f : w.fields)
        if (f.series == series)
            out.push_back(f.value);
    return out;
}

} // namespace

// An answer without a prefix goes to series 3 on a map and series 2 on a curve; x= or y= picks the
// series instead. After the prefix an operator still counts as one: "x=-1.05" turns 10 into 8.95,
// while "=-5" has no series name and fills with -5. Two numbers are spread evenly from the first
// to the last point, so 1000,2000 over five points steps by 250.
TEST(CalibGroupEdit, AnswersChangeTheSeriesTheyName) {
    const std::vector<double> x = {10, 20, 30}, y = {1, 2, 3, 4, 5}, z = {1, 2, 3, 4, 5, 6};
    const std::vector<double> cy = {100, 200, 300};
    const struct {
        const char *answer;
        bool map;
        int series;
        std::vector<double> expected;
    } cases[] = {
        {"*2", true, 3, {2, 4, 6, 8, 10, 12}},                    // map values
        {"x=*2", true, 1, {20, 40, 60}},                          // the x grid
        {"X=/4", true, 1, {2.5, 5, 7.5}},                         // case does not matter
        {"y=1000,2000", true, 2, {1000, 1250, 1500, 1750, 2000}}, // spread over 5 points
        {"y=+10", true, 2, {11, 12, 13, 14, 15}},
        {"x=-1.05", true, 1, {8.95, 18.95, 28.95}},
        {"-10", false, 2, {90, 190, 290}}, // curve values
        {"=100", false, 2, {100, 100, 100}},
        {"6.32", false, 2, {6.32, 6.32, 6.32}}, // a bare number fills
        {"=-5", false, 2, {-5, -5, -5}},        // fills with -5, sign included
        {"+3.2", false, 2, {103.2, 203.2, 303.2}},
        {"%4", false, 2, {25, 50, 75}},
        {"+*/2", false, 2, {50, 100, 150}}, // a later operator wins
        {"y=7", false, 2, {7, 7, 7}},       // a curve's y=: its values
        {"x=0,100", false, 1, {0, 50, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case gets a freshly built window because applyGroupEdit changes its argument in
        // place; results would otherwise pile up from case to case.
        CalibWindow w = c.map ? window(x, y, z) : window(x, cy);
        const GroupEditResult r = applyGroupEdit(w, c.answer);
        EXPECT_TRUE(r.changed) << r.why;
        EXPECT_EQ(r.series, c.series);
        const auto got = values(w, c.series);
        // Stops here on a size mismatch, since the loop below indexes both vectors with the same
        // i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
    }
}

// Two numbers need at least two points, because n points are spread over n-1 steps and one point
// has none. The bare numbers x=5 and y=5 are refused on a map, whereas y=7 on a curve is accepted,
// since there y is the value series and not a grid.
TEST(CalibGroupEdit, AnswersThatCannotBeAppliedChangeNothingAndSayWhy) {
    const struct {
        const char *answer;
        bool map;
        std::vector<double> y;
    } cases[] = {
        {"", true, {1, 2}},
        {"zz-*/%..--qwertyuiopasdfghjklzxcvbnmqwertyuiopas", true, {1, 2}}, // no number
        {"/0", false, {1, 2}},                                              // division by zero
        {"x=/0.0", true, {1, 2}},
        {"1000,2000", false, {5}}, // two numbers for one element
        {"x=5", true, {1, 2}},     // a grid value needs an operator
        {"y=5", true, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        CalibWindow w = c.map ? window({1, 2}, c.y, {3, 4, 5, 6}) : window({1}, c.y);
        // The copy is taken before the edit so that every field, not just the addressed series,
        // can be compared exactly afterwards.
        const CalibWindow before = w;
        const GroupEditResult r = applyGroupEdit(w, c.answer);
        EXPECT_FALSE(r.changed);
        EXPECT_FALSE(r.why.empty());
        for (size_t i = 0; i < w.fields.size(); ++i)
            EXPECT_EQ(w.fields[i].value, before.fields[i].value);
    }
}

// 9000 doubled is 18000 and stops at the field maximum 10000, while 100 becomes 200. Limiting one
// element neither rejects the edit nor affects the others.
TEST(CalibGroupEdit, ResultsStayWithinTheFieldsRange) {
    CalibWindow w = window({1}, {9000, 100});
    EXPECT_TRUE(applyGroupEdit(w, "*2").changed);
    EXPECT_EQ(values(w, 2), (std::vector<double>{10000, 200}));
}

// A position is {column, row}, that is index / 5 and index % 5, so index 5 starts column 1.
// Indexes past 49 all share the last position {9, 4}, and the column count likewise stops at 10:
// six items need two columns, 200 items still ten.
TEST(CalibWindowLayout, ParametersStandFiveToAColumnUpToTheFiftiethPosition) {
    EXPECT_EQ(parameterPosition(0), (Position{0, 0}));
    EXPECT_EQ(parameterPosition(4), (Position{0, 4}));
    EXPECT_EQ(parameterPosition(5), (Position{1, 0}));
    EXPECT_EQ(parameterPosition(49), (Position{9, 4}));
    EXPECT_EQ(parameterPosition(50), (Position{9, 4}));
    EXPECT_EQ(parameterPosition(120), (Position{9, 4}));
    EXPECT_EQ(parameterColumns(6), 2);
    EXPECT_EQ(parameterColumns(200), 10);
    // Map values run x-major: all y values of the first x first.
    EXPECT_EQ(mapValuePosition(0, 3), (Position{0, 0}));
    // With three y values per x, index 4 gives 4 / 3 = 1 for x and 4 % 3 = 1 for y.
    EXPECT_EQ(mapValuePosition(4, 3), (Position{1, 1}));
}

TEST(CalibWindowLayout, DetailsNameTheElementsAddressRange) {
    Variable_Details d;
    d.name = "_curve_y";
    d.longName = "curve y";
    d.datatype = 2;
    d.decmin = 0;
    d.decmax = 5000;
    d.phymin = 0;
    d.phymax = 500;
    d.decpoint = 1;
    d.unit = "W";
    const std::string t = detailsText(d, 4, 0.1, 0x200, 8);
    // The element address is the start plus index times the two bytes of a Word: 0x200 + 4 * 2 =
    // 0x208, ending at 0x209. The whole text is compared, so trailing spaces and tabs count too.
    EXPECT_EQ(t, "From Variable.umr file:\n--------------------------\n\nVariable Name: "
                 "_curve_y\nLong Name: curve y\nData Type: Word\nGrid Index(for Curve&Map): 4 "
                 "(from 0)\nDecimal Range: 0 to 5000\t\t\nPhysical Range: 0.000 to 500.000 "
                 "W\nPrecision: 1 \nResolution(Perbit value): 0.100000 W \n\n\nFrom *.m(a)p "
                 "file:\n----------------------\n\nVariable start Address: 0x200 \nVariable size: "
                 "8\t\t\n\nAddress: 0x208 - 0x209");
}

namespace {

// Rig whose standard dataset is loaded on construction. tickOnly clears all ticks first, so the
// next transfer sees just the named items, whatever an earlier step ticked.
struct Loaded : CalibRig {
    Loaded() { loadStandard(); }
    void tickOnly(std::initializer_list<const char *> labels) {
        cal().parauntickall();
        for (const char *l : labels)
            cal().tickItem(row(l), true);
    }
};

} // namespace

TEST(CalibWindows, TransferBuildsTheParameterAndCurveWindowsOnceEach) {
    Loaded r;
    auto &cal = r.cal();
    r.tickOnly({"P_GAIN", "P_OFFSET", "C_K", "P_LOCK"});
    ASSERT_EQ(cal.Transfer_Calib_Items(), 0);
    EXPECT_TRUE(r.logged("Trasfer: Requested"));
    EXPECT_TRUE(r.logged("Trasfer: Done!"));

    const CalibWindow &p = cal.parameterWindow;
    ASSERT_EQ(p.fields.size(), 3u);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.itemLabels, (std::vector<std::string>{"P_GAIN", "P_OFFSET", "P_LOCK"}));
    EXPECT_EQ(p.fields[0].label, "_gain");
    EXPECT_EQ(p.fields[0].value, 12.5);
    EXPECT_EQ(p.units[0], "%");
    EXPECT_FALSE(p.fields[2].enabled); // locked item

    ASSERT_EQ(cal.curveWindows.size(), 1u);
    // This reference points into curveWindows; it must not be used once VariantSelect has emptied
    // the container.
    CalibWindow &c = cal.curveWindows.front();
    EXPECT_EQ(cal.currentWindow, &p); // P_LOCK comes last in the table
    EXPECT_EQ(c.title, "C_K");
    EXPECT_EQ(curveXText(c), "X=_curve_x[4]");
    EXPECT_EQ(curveYText(c), "Y=_curve_y[4]");
    ASSERT_EQ(c.fields.size(), 8u);
    EXPECT_EQ(c.fields[1].label, "_curve_x[001]");
    EXPECT_EQ(c.fields[1].value, 20.0);
    EXPECT_EQ(c.fields[1].background, 0x00FF00u);
    // Index 6 is past the four x fields, so it is y element 2.
    EXPECT_EQ(c.fields[6].label, "_curve_y[002]");
    EXPECT_EQ(c.fields[6].value, 400.0);
    EXPECT_EQ(c.fields[6].background, 0xFFFF00u);

    // The same curve again: the window is shown, not built a second time, and keeps its values.
    c.fields[6].set(444);
    // Hidden on purpose, so that being visible after the second transfer shows the transfer did
    // it.
    c.visible = false;
    r.tickOnly({"C_K"});
    ASSERT_EQ(cal.Transfer_Calib_Items(), 0);
    ASSERT_EQ(cal.curveWindows.size(), 1u);
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.fields[6].value, 444.0);
    // The parameter window is rebuilt from the ticked items: none now.
    EXPECT_TRUE(cal.parameterWindow.fields.empty());
    // A load discards every window.
    cal.VariantSelect();
    EXPECT_TRUE(cal.curveWindows.empty());
    EXPECT_EQ(cal.currentWindow, nullptr);
}

TEST(CalibWindows, AGroupEditIsWrittenToTheBoardAndCopiedIntoTheTable) {
    Loaded r;
    auto &cal = r.cal();
    r.tickOnly({"C_K"});
    ASSERT_EQ(cal.Transfer_Calib_Items(), 0);
    CalibWindow &c = *cal.currentWindow;
    // Scripted answers are used up in order, one entry and one button per controla call. Button 1
    // accepts and 2 cancels.
    r.dialogs.entryAnswers.push_back("=-5");
    r.dialogs.entryAnswers.push_back("y=1000,4000");
    r.dialogs.buttonAnswers = {1, 1};
    // "=-5" fills the curve values with -5, which the variable limits to its minimum 0, and
    // says so.
    ASSERT_EQ(cal.controla(c), 0);
    EXPECT_EQ(r.dialogs.shown.back().title, "Group edit");
    EXPECT_EQ(r.dialogs.shown.back().text, "4 of 4 values limited to 0..5000");
    EXPECT_TRUE(r.logged("Group edit: 4 of 4 values limited to 0..5000"));
    EXPECT_EQ(cal.items[r.row("C_K")].data2, "0,0,0,0,");
    ASSERT_EQ(cal.controla(c), 0);
    EXPECT_EQ(cal.items[r.row("C_K")].data2, "1000,2000,3000,4000,");
    // Offset 6 is the fourth two-byte element, which holds the end of the spread
    // 1000,2000,3000,4000.
    EXPECT_EQ(r.ram(testsupport::kCurveYAddress + 6, 2), 4000u);
    EXPECT_EQ(cal.items[r.row("C_K")].data1, "10.0,20.0,30.0,40.0,");

    // Cancel and an answer without a number leave board and table alone.
    const auto writes = r.board->calib.writes;
    r.dialogs.buttonAnswers = {2};
    // controla returns 1 when nothing was applied, as opposed to 0 for a completed edit and -1 for
    // a locked window.
    EXPECT_EQ(cal.controla(c), 1);
    r.dialogs.entryAnswers.push_back("abc");
    r.dialogs.buttonAnswers = {1};
    EXPECT_EQ(cal.controla(c), 1);
    EXPECT_EQ(r.board->calib.writes, writes);
    EXPECT_EQ(cal.items[r.row("C_K")].data2, "1000,2000,3000,4000,");
}

TEST(CalibWindows, ALockedItemsWindowRefusesItsCommands) {
    // Starts from the bare rig because the test writes its own dataset, which has to be in place
    // before VariantSelect reads it.
    CalibRig r;
    r.openMap();
    // Lock it through its Secure level.
    std::string ds = "Locked curve\n" + testsupport::curveRecord("C_L", "_curve_x", "1,2,3,4,",
                                                                 "_curve_y", "5,6,7,8,");
    // The 11 is the length of the text being replaced. If the record's Secure line is worded
    // differently, find returns npos and replace throws.
    ds.replace(ds.find("<Secure>= 0"), 11, "<Secure>= 9");
    r.writeVariant(ds, testsupport::calibVariables());
    r.cal().VariantSelect();
    ASSERT_EQ(r.cal().datasetLoaded, 1);
    r.cal().paratickall();
    ASSERT_EQ(r.cal().Transfer_Calib_Items(), 0);
    CalibWindow &w = *r.cal().currentWindow;
    EXPECT_TRUE(w.locked);
    for (const auto &f : w.fields)
        EXPECT_FALSE(f.enabled);
    EXPECT_EQ(r.cal().controlw(w), -1);
    EXPECT_EQ(r.cal().controlr(w), -1);
    EXPECT_EQ(r.cal().controla(w), -1);
    // Both counters must be zero, so the refusal happens before any board access, not after a
    // failed one.
    EXPECT_EQ(r.board->calib.writes + r.board->calib.reads, 0);
}

TEST(CalibWindows, RightClickShowsTheDetailsOfTheElement) {
    Loaded r;
    r.tickOnly({"C_K"});
    ASSERT_EQ(r.cal().Transfer_Calib_Items(), 0);
    // The argument is a field index: 6 less the four x fields is y element 2, the grid index
    // shown. Two elements of two bytes before 0x137 put the start of the series at 0x133.
    const std::string t = r.cal().Get_control_Details(*r.cal().currentWindow, 6);
    EXPECT_EQ(r.dialogs.shown.back().title, kDetailsTitle);
    EXPECT_NE(t.find("Grid Index(for Curve&Map): 2 (from 0)"), std::string::npos) << t;
    EXPECT_NE(t.find("Address: 0x137 - 0x138"), std::string::npos) << t;
}
