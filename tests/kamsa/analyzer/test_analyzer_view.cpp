// The analyzer's view arithmetic and its state: rows at cursor times, value texts, zoom, pan,
// layout, thinning, signal list and ticks, the value lists and the analyzer's messages.
#include "kamsa/analyzer/analyzer.h"
#include "kamsa/panel_ids.h"
#include "platform/fakes/recorded_panels.h"
#include "platform/fakes/scripted_dialogs.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace kamsa::ana;

namespace {

// Rows 0, dt, 2 dt, ... written as the recorder writes them.
MeasurementData rasterTable(double dt, int rows, double start = 0.0) {
    // Row r holds the value r, so a row number is easy to recognise. Times are written with two
    // decimals: with dt 0.05 the fourth line reads "0.15,3,". The trailing commas match those of
    // the heading.
    std::string text = "Time,v,\n";
    char buf[64];
    for (int r = 0; r < rows; ++r) {
        std::snprintf(buf, sizeof buf, "%0.2f,%d,\n", start + r * dt, r);
        text += buf;
    }
    return parseMeasurementText(text);
}

// A DataAnalyzer with fake surroundings. The analyzer is initialised from the members above it, so
// it has to stay declared after them.
struct Rig {
    testsupport::TempDir dir;
    cmn::MessageWindow messages;
    plat::ScriptedDialogs dialogs;
    plat::RecordedPanels panels;
    std::vector<std::string> shown; // "title: text"
    DataAnalyzer a{{messages, dialogs, panels, dir.str()}};
    Rig() {
        // Stands in for a user who reads and dismisses each message. The text is recorded before
        // the window is closed, and the visible() test keeps a change caused by the closing from
        // being recorded as a second message.
        messages.onChange = [this] {
            if (messages.visible()) {
                shown.push_back(messages.title() + ": " + messages.text());
                messages.PopupClose();
            }
        };
    }
    // Writes the file into the rig's own folder and returns the analyzer's result, 0 when the read
    // succeeded.
    int load(const std::string &name, const std::string &text) {
        dir.write(name, text);
        return a.loadFile(dir.file(name));
    }
    std::vector<std::string> ticks() const {
        std::vector<std::string> out;
        // The names come out in signal list order, so the tests compare order as well as content.
        for (const auto &s : a.signalList)
            if (s.ticked)
                out.push_back(s.name);
        return out;
    }
};

// 0.0 ... 9.9 s at 0.1 s; an analogue value with two decimals and two binary signals.
std::string tenSeconds() {
    // Each cell can be worked out from its row. Row 20, at 2.00 s, is "2.00,200,0,0,32.34": Speed
    // is ten times the row, _flagRun is its lowest bit, B_Error is 1 from row 50 on, and Volt is
    // 12.34 plus the row.
    std::string text = "Time,Speed,_flagRun,B_Error,Volt,\n";
    char buf[96];
    for (int r = 0; r < 100; ++r) {
        std::snprintf(buf, sizeof buf, "%0.2f,%d,%d,%d,%0.2f,\n", r * 0.1, r * 10, r % 2,
                      r >= 50 ? 1 : 0, 12.34 + r);
        text += buf;
    }
    return text;
}

} // namespace

TEST(AnalyzerRows, RowAtTimeFollowsTheTimeColumn) {
    struct Case {
        // The rule is printed when its case fails, so it says what the case stands for.
        const char *rule;
        double dt;
        double start;
        double x;
        int row;
    };
    // In the first case 0.123 becomes 0.12, and among 0.00, 0.05, 0.10, 0.15 the first time not
    // below it is row 3. The tables have 20 rows, so the last one is 19. The large start time must
    // still find row 4, since 2.0 / 0.5 = 4.
    const std::vector<Case> cases = {
        {"0.123 rounds to 0.12, first row at or above is 0.15", 0.05, 0, 0.123, 3},
        {"0.80 with 0.1 s is row 8, not 9", 0.1, 0, 0.80, 8},
        {"every sample time of a 0.1 s file is its own row", 0.1, 0, 0.70, 7},
        {"a time before the first row is row 0", 0.1, 0, -3.0, 0},
        {"a time past the last row is the last row", 0.1, 0, 1e6, 19},
        {"a file that does not start at 0", 0.1, 100.0, 100.30, 3},
        {"seconds since 1970 do not loop", 0.5, 1.7e9, 1.7e9 + 2.0, 4},
    };
    for (const auto &c : cases) {
        // The times go through text, as in a real file. In floating point 7 * 0.1 lies slightly
        // above 0.7, but the written "0.70" reads back as 0.7, and a search at 0.70 must hit that
        // row.
        const MeasurementData d = rasterTable(c.dt, 20, c.start);
        EXPECT_EQ(rowAtTime(d, c.x), c.row) << c.rule;
    }
    // A table with a heading but no rows has no row to give, so the answer is -1 and not 0.
    EXPECT_EQ(rowAtTime(parseMeasurementText("Time,\n"), 1.0), -1);
}

TEST(AnalyzerRows, ValueTextsUseTheColumnsDecimals) {
    const MeasurementData d =
        parseMeasurementText("Time,raw,volt,B_x,\n0.10,12,12.34,0,\n0.20,15,10.5,2,\n");
    // The arguments are the table, the column, whether it is binary, and the row. Time is column
    // 0.
    EXPECT_EQ(cursorValueText(d, 0, false, 1), "0.20");
    EXPECT_EQ(cursorValueText(d, 1, false, 0), "12");
    EXPECT_EQ(cursorValueText(d, 2, false, 0), "12.34");
    // The file says 10.5, but the column has two decimals because of 12.34, so it is shown as
    // 10.50.
    EXPECT_EQ(cursorValueText(d, 2, false, 1), "10.50");
    EXPECT_EQ(cursorValueText(d, 3, true, 0), "False");
    // The stored value is 2: anything but 0 in this column reads as True.
    EXPECT_EQ(cursorValueText(d, 3, true, 1), "True");
    // First row minus second row: 0.10 - 0.20 = -0.10.
    EXPECT_EQ(differenceText(d, 0, 0, 1), "-0.10");
    EXPECT_EQ(differenceText(d, 2, 0, 1), "1.84");
    // A difference of binary values is shown as a number, 2 - 0 = 2, not as True or False.
    EXPECT_EQ(differenceText(d, 3, 1, 0), "2");
}

TEST(AnalyzerRows, BinaryValuesDrawAsBitsAboveTheirPosition) {
    const double values[] = {0, 0.5, 1, 2};
    const double want[] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) {
        // Each binary signal gets a band two units high, so position 3 starts at 2 * 3 = 6. Values
        // below 1, such as 0.5, draw low; 1 and above draw one unit higher.
        EXPECT_EQ(digitalLevel(values[k], 0), want[k]);
        EXPECT_EQ(digitalLevel(values[k], 3), want[k] + 6);
    }
}

TEST(AnalyzerView, ZoomStackPanAndQuarterCursors) {
    ZoomStack z;
    z.reset({0, 9.9});
    // The borders may come in either order, since the cursors can stand either way round; the
    // range is returned sorted.
    auto r = z.zoomIn(5.0, 2.0);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Range{2.0, 5.0}));
    EXPECT_EQ(z.level(), 1);
    // A quarter of the width in from each side: the range 2 to 5 is 3 wide, so the cursors go to 2
    // + 0.75 and 5 - 0.75.
    const auto q = quarterCursors(*r);
    EXPECT_DOUBLE_EQ(q[0], 2.75);
    EXPECT_DOUBLE_EQ(q[1], 4.25);
    EXPECT_EQ(z.zoomOut(), (Range{0, 9.9}));
    EXPECT_FALSE(z.zoomOut()); // level 0: scaled to the data by the caller
    // A range without width is refused and leaves the level as it was.
    EXPECT_FALSE(z.zoomIn(3.0, 3.0));
    EXPECT_EQ(z.level(), 0);

    // One zoom more than there are levels. The level stops at kZoomLevels and the newest range
    // takes the last slot, which is why that slot holds 100 / 31. Thirty steps out then lead back
    // to level 0.
    for (int k = 1; k <= 31; ++k)
        z.zoomIn(0, 100.0 / k);
    EXPECT_EQ(z.level(), kZoomLevels);
    EXPECT_EQ(z.slot(kZoomLevels), (Range{0, 100.0 / 31}));
    for (int k = 0; k < 30; ++k)
        ASSERT_TRUE(z.zoomOut());
    EXPECT_EQ(z.level(), 0);

    // The range that starts below 0 comes back unmoved, while 10 to 20 moves by 0.5, a twentieth
    // of its width.
    EXPECT_EQ(panned({-0.5, 9.5}, +1), (Range{-0.5, 9.5}));
    const Range p = panned({10, 20}, +1);
    EXPECT_DOUBLE_EQ(p.lower, 10.5);
    EXPECT_DOUBLE_EQ(p.upper, 20.5);
    EXPECT_DOUBLE_EQ(panned({10, 20}, -1).lower, 9.5);
}

TEST(AnalyzerView, GraphRatioLayout) {
    // The remembered layout: main graph 600 x 300, digital graph 600 x 200, window 800 x 520.
    // Asking for the same window with ratio 0 gives the same sizes back.
    const LayoutMemory m{600, 300, 600, 200, 800, 520};
    const GraphSizes same = graphSizes(m, 0, 800, 520);
    EXPECT_EQ(same.mainH, 300);
    EXPECT_EQ(same.digitalH, 200);
    const GraphSizes none = graphSizes(m, kNoDigitalRatio, 800, 520);
    // Without a digital graph the main one takes over its height, 300 + 200.
    EXPECT_EQ(none.mainH, 500);
    EXPECT_EQ(none.digitalH, 0);
    // Twice as high and 100 pixels wider: heights double, widths grow by 100.
    const GraphSizes big = graphSizes(m, 5, 900, 1040);
    // Doubling gives 600 and 400. The ratio of 5 then moves 100 pixels from the digital graph to
    // the main one, and the sum stays 1000.
    EXPECT_EQ(big.mainH, 700);
    EXPECT_EQ(big.digitalH, 300);
    EXPECT_EQ(big.mainW, 700);
    EXPECT_EQ(big.gap, 2);
}

TEST(AnalyzerView, ThinningKeepsExtremesAndEveryEdge) {
    std::vector<double> xs, ys, bits;
    for (int r = 0; r < 100000; ++r) {
        xs.push_back(r * 0.001);
        // One spike up and one down among values from 0 to 9. Thinning that merely picked regular
        // samples would most likely lose both.
        ys.push_back(r == 54321 ? 1000.0 : (r == 777 ? -1000.0 : r % 10));
        bits.push_back(r == 40000 ? 1 : 0); // one sample wide pulse
    }
    std::vector<double> ox, oy;
    thinPoints(xs, ys, true, {0, 100}, 500, false, ox, oy);
    // Of 100000 points at most four remain for each of the 500 asked for, and both spikes must be
    // among them.
    EXPECT_LE(ox.size(), 2000u);
    EXPECT_EQ(*std::max_element(oy.begin(), oy.end()), 1000.0);
    EXPECT_EQ(*std::min_element(oy.begin(), oy.end()), -1000.0);
    // Keeping the extremes must not put points out of time order, or the curve would be drawn
    // backwards in places.
    EXPECT_TRUE(std::is_sorted(ox.begin(), ox.end()));

    thinPoints(xs, bits, true, {0, 100}, 500, true, ox, oy);
    // Edges need extra points, so the limit here is five for each of the 500.
    EXPECT_LE(ox.size(), 2500u);
    // The pulse is one sample wide and must survive as exactly one high point, at its own sample
    // time of 40.0 and not at a rounded position.
    EXPECT_EQ(std::count(oy.begin(), oy.end(), 1.0), 1);
    EXPECT_EQ(ox[static_cast<size_t>(std::find(oy.begin(), oy.end(), 1.0) - oy.begin())], 40.0);

    // A zoomed view takes its rows and one beyond each edge, all of them when few.
    thinPoints(xs, ys, true, {10.0, 10.01}, 500, false, ox, oy);
    ASSERT_FALSE(ox.empty());
    EXPECT_LT(ox.front(), 10.0);
    EXPECT_GT(ox.back(), 10.01);
    // Rows 10000 to 10010 are 11, and one more on each side makes 13. The neighbours let the line
    // run to the edges of the view. The count also shows that each call replaces what the output
    // vectors held.
    EXPECT_EQ(ox.size(), 13u);
}

TEST(AnalyzerState, SignalListBinaryRuleAndTicks) {
    for (const auto &[name, binary] :
         std::vector<std::pair<std::string, bool>>{{"flagRun", true},
                                                   {"_flagRun", true},
                                                   {"__flagRun", false},
                                                   {"Flag", false},
                                                   {"myB_x", true},
                                                   {"b_x", false},
                                                   {"Speed", false}}) {
        // The name decides, and case matters: "flag" at the start, with at most one underscore
        // before it, or "B_" anywhere in the name.
        EXPECT_EQ(isBinarySignal(name), binary) << name;
    }
    Rig r;
    // Set as if the file before had no binary signals. Loading one that has them must bring the
    // digital graph back, and the file after that must hide it again.
    r.a.graphRatio = kNoDigitalRatio;
    ASSERT_EQ(r.load("f.csv", "Time,_flagRun,B_Error,Speed,\n0.00,1,0,5,\n0.10,0,1,6,\n"), 0);
    // A new file shows its signals: the binary ones and the first analogue ones.
    EXPECT_EQ(r.ticks(), (std::vector<std::string>{"_flagRun", "B_Error", "Speed"}));
    EXPECT_EQ(r.a.graphRatio, 0);
    // The colour labels are numbered like the columns, with Time at 0, so Speed is 3.
    EXPECT_EQ(r.a.colourLabels[3], "Speed");
    ASSERT_EQ(r.load("g.csv", "Time,Speed,\n0.00,5,\n0.10,6,\n"), 0);
    EXPECT_EQ(r.a.graphRatio, kNoDigitalRatio);
}

TEST(AnalyzerState, ReloadKeepsTicksOfSignalsStillThere) {
    Rig r;
    ASSERT_EQ(r.load("f.csv", "Time,a,B_b,c,\n0.00,1,0,2,\n0.10,1,1,2,\n"), 0);
    // Signals are numbered by column. Unticking B_b here makes the choice differ from the default,
    // so the reload can be told from a fresh load.
    r.a.setTick(1, true);  // a
    r.a.setTick(2, false); // B_b
    r.a.setTick(3, true);  // c
    r.dir.write("f.csv", "Time,a,B_b,\n0.00,1,0,\n0.10,1,1,\n0.20,1,1,\n");
    ASSERT_EQ(r.a.ga_File_Reload(), 0);
    // c has left the file and its tick goes with it, while B_b is still there and stays unticked.
    // The three rows show that the new content was read.
    EXPECT_EQ(r.ticks(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(r.a.data.rows, 3);
    // fullview() drops the user's choice, so B_b is ticked again.
    ASSERT_EQ(r.a.fullview(), 0); // default ticks
    EXPECT_EQ(r.ticks(), (std::vector<std::string>{"a", "B_b"}));
}

TEST(AnalyzerState, ANewFileShowsItsFirstEightAnalogueSignals) {
    Rig r;
    std::string heading = "Time", line = "0.00";
    for (int k = 1; k <= 10; ++k) {
        heading += ",s" + std::to_string(k);
        line += "," + std::to_string(k);
    }
    // Ten analogue columns are offered, and the default ticks stop after the eighth.
    ASSERT_EQ(r.load("f.csv", heading + ",\n" + line + ",\n" + line + ",\n"), 0);
    EXPECT_EQ(r.ticks(),
              (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}));
    ASSERT_EQ(r.load("t.csv", "Time,\n0.00,\n0.10,\n"), 0);
    EXPECT_EQ(r.ticks(), (std::vector<std::string>{"Time"})); // nothing else to show
}

TEST(AnalyzerState, UntickingEveryAnalogueSignalBringsBackTime) {
    Rig r;
    ASSERT_EQ(r.load("f.csv", "Time,a,B_b,\n0.00,1,0,\n0.10,1,1,\n"), 0);
    // Forgets any message from loading, so that the count below covers the untick alone.
    r.shown.clear();
    r.a.setTick(1, false);
    // a was the last analogue signal. Time is ticked in its place, and the binary signal keeps its
    // tick.
    EXPECT_EQ(r.ticks(), (std::vector<std::string>{"Time", "B_b"}));
    ASSERT_EQ(r.shown.size(), 1u);
    EXPECT_EQ(r.shown[0], "Select: Atleast one non-binary value should be selected !\n\nTime "
                          "value is auto selected to keep data consistency.");
}

TEST(AnalyzerState, CursorsZoomAndValueLists) {
    Rig r;
    ASSERT_EQ(r.load("ten.csv", tenSeconds()), 0);
    EXPECT_EQ(r.a.timeRange, (Range{0, 9.9}));
    // Cursors are numbered from 1 but stored from 0. Cursors 1 and 2 belong to the main graph, and
    // 3 and 4 are their twins on the digital one, so moving cursor 2 also moves cursors[3].
    r.a.moveCursor(1, 2.0, 0);
    r.a.moveCursor(2, 5.0, 0);
    EXPECT_EQ(r.a.lastMoved, 2);
    EXPECT_EQ(r.a.cursors[3].x, 5.0); // the twin follows
    // Row 20 of the table at the first cursor, row 50 at the second. B_Error turns to 1 exactly at
    // row 50, hence the True in the second list.
    EXPECT_EQ(r.a.valueLists[0],
              (std::vector<std::string>{"2.00", "200", "False", "False", "32.34"}));
    EXPECT_EQ(r.a.valueLists[1],
              (std::vector<std::string>{"5.00", "500", "False", "True", "62.34"}));
    // First cursor minus second, column by column. B_Error gives 0 - 1 = -1.
    EXPECT_EQ(r.a.valueLists[2], (std::vector<std::string>{"-3.00", "-300", "0", "-1", "-30.00"}));
    r.a.zoomin();
    // The two cursors become the borders of the view and then move in to its quarter points, so
    // that both stay inside and can be used again. The twin, cursors[2], goes along.
    EXPECT_EQ(r.a.timeRange, (Range{2.0, 5.0}));
    EXPECT_DOUBLE_EQ(r.a.cursors[0].x, 2.75);
    EXPECT_DOUBLE_EQ(r.a.cursors[1].x, 4.25);
    EXPECT_DOUBLE_EQ(r.a.cursors[2].x, 2.75);
    EXPECT_EQ(r.a.zoom.level(), 1);
    EXPECT_EQ(r.a.deltaText.substr(0, 16), "X Range=3.00 sec");
    r.a.unzoom();
    EXPECT_EQ(r.a.timeRange, (Range{0, 9.9}));
    EXPECT_EQ(r.a.zoom.level(), 0);

    // A moved digital cursor moves its main twin and becomes the most recent.
    r.a.moveCursor(4, 7.0, 1);
    // Twins follow in both directions: cursor 4 takes cursor 2, stored as cursors[1], with it.
    EXPECT_EQ(r.a.lastMoved, 4);
    EXPECT_EQ(r.a.cursors[1].x, 7.0);
}

TEST(AnalyzerState, TextsOnTheGraphs) {
    Rig r;
    ASSERT_EQ(r.load("ten.csv", tenSeconds()), 0);
    r.a.setTick(4, true); // Volt
    r.a.moveCursor(1, 3.0, 15.34);
    r.a.placeCursorValueText();
    ASSERT_EQ(r.a.comments.size(), 1u);
    // An unsnapped cursor writes its own height. The Volt curve has 42.34 at 3.00 s, but the text
    // says 15.34, the value given to moveCursor().
    EXPECT_EQ(r.a.comments[0].text, "15.34 @ 3.00 Sec");

    // The dialogs are answered from these lists, so the answers must be there before
    // writecomment() asks.
    r.dialogs.buttonAnswers = {1};
    r.dialogs.entryAnswers = {"pump starts"};
    r.a.writecomment();
    ASSERT_EQ(r.a.comments.size(), 2u);
    // The prompt names the cursor moved last, and the comment lands at that cursor's time, 3.0.
    EXPECT_TRUE(r.dialogs.sawText(
        "Enter your comment which will be printed at Green cursor (Recently moved..)"));
    EXPECT_EQ(r.a.comments[1].text, "pump starts");
    EXPECT_EQ(r.a.comments[1].x, 3.0);
    r.a.deleteplottext();
    EXPECT_EQ(r.a.comments.size(), 1u);

    // Snapped cursors sit on a curve and measure with its decimals.
    r.a.snaptogrid(true);
    r.a.moveCursor(1, 1.02, 13.0);
    r.a.moveCursor(2, 2.0, 30.0);
    // The cursor goes to the nearest sample, 1.00 s for 1.02, and to the nearest curve. There Volt
    // is 22.34 and Speed is 100, so a height of 13.0 picks Volt.
    EXPECT_EQ(r.a.cursors[0].y, 22.34);
    r.a.doscalemeasure(true);
    ASSERT_TRUE(r.a.overlay.shown);
    // dx is 1.00 - 2.00. dy is the distance from 22.34 to 32.34, the Volt value at the second
    // cursor, shown with Volt's two decimals.
    EXPECT_EQ(r.a.overlay.distance.text, "dx=-1.00s dy=10.00");
    EXPECT_EQ(r.a.overlay.atFrom.text, " 22.34 ");
    r.a.doscalemeasure(false);
    EXPECT_FALSE(r.a.overlay.shown);

    // Labels at the left edge: analogue at its value there, binary at 2 j.
    r.a.Put_Lables();
    // One label for each ticked signal in list order: Speed, _flagRun, B_Error, Volt. B_Error is
    // the second binary signal, so its position is 1 and its height 2 * 1. Volt's label stands at
    // its first value, 12.34.
    ASSERT_EQ(r.a.labels.size(), 4u);
    EXPECT_EQ(r.a.labels[1].text, "_flagRun");
    EXPECT_EQ(r.a.labels[2].y, 2.0);
    EXPECT_EQ(r.a.labels[3].y, 12.34);
}

TEST(AnalyzerState, MessagesColoursAndTheDelayedRefresh) {
    Rig r;
    r.a.aboutmeasurement(); // nothing loaded: nothing shown
    EXPECT_TRUE(r.shown.empty());
    ASSERT_EQ(r.load("ten.csv", tenSeconds()), 0);
    r.a.aboutmeasurement();
    ASSERT_EQ(r.shown.size(), 1u);
    // The first 65 characters cover the row count, 100, and the 0.10 s between rows.
    EXPECT_EQ(r.shown[0].substr(0, 65),
              "Measure Data Info: Number of X grid:100\n\nMeasured Ratser:0.10 Sec");
    // The five variables include Time. The text after "Measured on:" isn't compared.
    EXPECT_NE(r.shown[0].find("Total Variables:5\n\nMeasured on:"), std::string::npos);

    r.a.printtype(0);
    r.a.printtype(1);
    EXPECT_EQ(r.shown[1], "Print: You have selected to print only the Main graph");
    EXPECT_EQ(r.shown[2], "Print: You have selected to print entire window");
    EXPECT_EQ(r.a.printMode, 1);

    r.a.opencolours();
    ASSERT_TRUE(r.panels.visible(kamsa::panel::AnalyzerColours));
    r.a.gacolorchange(2, 0x123456);
    // Grid off and legend on, which the second analyzer must find again after reading the saved
    // file.
    r.a.setDisplaySettings(false, true);
    r.a.gacolorok(); // saves and hides the colour panel
    EXPECT_FALSE(r.panels.visible(kamsa::panel::AnalyzerColours));
    // A second rig has a folder and an analyzer of its own, so the colour file is copied across.
    // What it shows can have come from that file alone.
    Rig again;
    again.dir.write(kColourFile, r.dir.read(kColourFile));
    again.a.Init_Graph_Colors();
    EXPECT_EQ(again.a.colours[2], 0x123456u);
    EXPECT_FALSE(again.a.showGrid);
    EXPECT_TRUE(again.a.showLegend);
    // With no measurement loaded the labels are numbered from 1, so index 2 is "Signal 3".
    EXPECT_EQ(again.a.colourLabels[2], "Signal 3");

    // A cursor move refreshes again on the fourth tick after it.
    r.a.moveCursor(1, 1.0, 0);
    // moveCursor() has filled the list already. Emptying it by hand makes the delayed refresh
    // visible as the list being filled again.
    r.a.valueLists[0].clear();
    for (int k = 0; k < 3; ++k) {
        r.a.Triggered_Timer_Task();
        EXPECT_TRUE(r.a.valueLists[0].empty()) << k;
    }
    r.a.Triggered_Timer_Task();
    EXPECT_FALSE(r.a.valueLists[0].empty());
}

TEST(AnalyzerState, TheSwitchesOfTheWindowDecideHowTheGraphsAreDrawn) {
    Rig r;
    ASSERT_EQ(r.load("m.txt", tenSeconds()), 0);
    unsigned changes = 0;
    // The bits of all calls are gathered, so a check can ask whether a kind of change was reported
    // at all. The loop below resets them to tie the report to one call.
    r.a.onChange = [&](unsigned what) { changes |= what; };
    // Without auto value a reload keeps the value axis the user set; with it the axis goes
    // back to the data.
    r.a.setAutoScale(true, false);
    EXPECT_TRUE(changes & change::Settings);
    // A value axis far too small for the data, which reach 990, so a return to the data can't be
    // mistaken for it.
    r.a.ychange(0, 5);
    r.a.ga_File_Reload();
    EXPECT_EQ(r.a.valueRange, (Range{0, 5}));
    r.a.setAutoScale(true, true);
    r.a.ga_File_Reload();
    EXPECT_NE(r.a.valueRange, (Range{0, 5}));
    // A new plot style is drawn at once; a style the selector does not have is the nearest.
    const std::pair<int, int> styles[] = {{1, 1}, {7, 2}, {-1, 0}};
    for (const auto &[style, kept] : styles) {
        changes = 0;
        r.a.setPlotStyle(style);
        // Styles outside 0 to 2 are limited to that range: 7 becomes 2 and -1 becomes 0.
        EXPECT_EQ(r.a.plotStyle, kept);
        EXPECT_TRUE(changes & change::Curves);
    }
}

TEST(AnalyzerState, FailedReadsLeaveNothingToDraw) {
    Rig r;
    // Reloading before a file was chosen returns the error code without a message; loading a path
    // that can't be opened shows one.
    EXPECT_EQ(r.a.ga_File_Reload(), kReadOpenError); // nothing chosen yet
    EXPECT_TRUE(r.shown.empty());
    EXPECT_EQ(r.load("bad.csv", "no heading here\n1,2\n"), kReadNoTime);
    EXPECT_FALSE(r.a.loaded);
    // With nothing loaded these calls must return without touching any rows, and no text may
    // appear on the graph.
    r.a.zoomin();
    r.a.placeCursorValueText();
    EXPECT_TRUE(r.a.comments.empty());
    EXPECT_EQ(r.a.loadFile(r.dir.file("missing.csv")), kReadOpenError);
    EXPECT_EQ(r.shown.back(),
              "Error: File open error!\nCheck the file name and the path are entered correctly");
}
