// A measurement on Kamsa's core against a simulated inverter on a manual clock: the start
// sequence on the wire, refusals, decoding in both byte orders, the recording and its time
// column, the stops (user, no data, time, file size, closing), the off stream and saving.
#include "kamsa/inspector/frame_view.h"
#include "kamsa/panel_ids.h"
#include "measurement_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace kamsa::dbg;
using testsupport::MeasureRig;
using testsupport::splitLines;

namespace {

// The data lines of a recording (after the heading, or after the description block).
std::vector<std::string> dataLines(const std::string &text) {
    // Works both on the raw recording, whose first line is the heading, and on a saved file, where
    // a description block stands before it.
    auto lines = splitLines(text);
    // rfind with position 0 can match at the start of the line alone, so this is a prefix test.
    // The heading is the first line beginning with "Time", followed by whatever separator the
    // options chose.
    auto heading = std::find_if(lines.begin(), lines.end(),
                                [](const std::string &l) { return l.rfind("Time", 0) == 0; });
    // Without a heading the result is empty, so a caller that compares or indexes rows has to
    // assert their number first.
    if (heading == lines.end())
        return {};
    return {heading + 1, lines.end()};
}

// Field `k` of a data line (0 is the time column); `sep` separates the values.
std::string field(const std::string &line, size_t k, char sep = ' ') {
    // The time column ends in a comma whatever the value separator is. In "0.00,2.500;250;" with
    // ';', field 0 is "0.00", field 1 starts at index 5 and field 2 is "250", from index 11 up to
    // the ';' at 14. The column asked for must exist in the line.
    const size_t comma = line.find(',');
    if (k == 0)
        return line.substr(0, comma);
    size_t at = comma + 1;
    for (size_t i = 1; i < k; ++i)
        at = line.find(sep, at) + 1;
    // Each value is followed by a separator, the last one too, so the same search finds the end of
    // the last column.
    return line.substr(at, line.find(sep, at) - at);
}

} // namespace

// Checks the start sequence three ways: the raw frames and their order on the port, the log lines,
// and the cells the simulated device holds afterwards.
TEST(MeasurementStart, LoadsEveryCellByteThenSwitchesTheBroadcastOn) {
    MeasureRig r;
    // Differs from the 10 ms the rig sets, so the timing and the log text below show that the
    // option is really used.
    r.dbg().options.txGap = 50;
    r.select({"_Adc_uw"});
    // The 8 bytes of the array become four entries of 2 bytes, and each entry gives two cells,
    // hence the eight load frames below.
    ASSERT_EQ(r.dbg().list.size(), 4u);
    // The value is wider than a byte: the load frames carry its low byte 0xA5.
    r.dbg().watch.companions[1] = 0x1A5; // element [1]'s companion control
    // A name drawn in colour in the list is logged without its colour prefix.
    r.dbg().list[2].name = kamsa::dbg::colourPrefix(0x0000FF) + r.dbg().list[2].name;
    // Drops what was written before the press, so that index 0 below is the first frame of the
    // start sequence.
    r.port.written.clear();
    const double t0 = r.clock.seconds();
    ASSERT_TRUE(r.start()) << r.m().refusal;

    // The off frame as a precaution, eight load frames, the on frame, in this order.
    ASSERT_GE(r.port.written.size(), 10u);
    // With one off frame at index 0 and eight load frames at 1 to 8, the on frame has to stand at
    // index 9.
    const DebuggerFrame off = broadcastFrame(false, 100), on = broadcastFrame(true, 100);
    EXPECT_EQ(r.port.written.front(), std::vector<uint8_t>(off.begin(), off.end()));
    EXPECT_EQ(r.port.written[9], std::vector<uint8_t>(on.begin(), on.end()));
    const auto loads = r.framesWritten(0xF1);
    ASSERT_EQ(loads.size(), 8u);
    for (size_t i = 0; i < loads.size(); ++i) {
        SCOPED_TRACE(i);
        // Byte 6 holds twice the cell's index and bytes 7 and 8 the address, high byte first. For
        // i = 3 that is slot 6 and address 0x10C, the second byte of element [1].
        EXPECT_EQ(loads[i][6], 2 * i) << "slot";
        EXPECT_EQ((loads[i][7] << 8) | loads[i][8], 0x109 + static_cast<int>(i)) << "address";
        // Two cells make one element, so i / 2 is the element's index: cells 2 and 3 carry the
        // companion and the other six carry 0.
        const int companion = i / 2 == 1 ? 0xA5 : 0;
        EXPECT_EQ(loads[i][9], companion);
        EXPECT_EQ(loads[i][10], companion);
    }
    // Each load frame waits 0.02 s and then the tx gap (at least 10 ms).
    EXPECT_GE(r.clock.seconds() - t0, 8 * (0.02 + 0.05));
    // The option is in milliseconds and the log line in seconds: 50 is reported as 0.05.
    EXPECT_TRUE(r.logged("Tx gap=0.05 sec between the packets"));
    EXPECT_TRUE(r.logged("COM:Loading variable _Adc_uw [3] to target hardware......"));
    // This is the entry whose name was given a colour. logged() compares the end of a log line, so
    // a prefix left between "variable " and the name would make it fail.
    EXPECT_TRUE(r.logged("COM:Loading variable _Adc_uw [2] to target hardware......"));
    EXPECT_TRUE(r.logged("COM:Sent Broadcast on request.."));
    // The device took them: its cells are the array's bytes, its broadcast runs at 100 ms.
    EXPECT_EQ(r.stream->cells(),
              (std::vector<uint32_t>{0x109, 0x10A, 0x10B, 0x10C, 0x10D, 0x10E, 0x10F, 0x110}));
    EXPECT_TRUE(r.stream->broadcasting());
    EXPECT_EQ(r.stream->raster(), 100);
    // The whole load runs inside the call that starts the measurement, so the gate has already
    // gone from loading to requested when start() returns.
    EXPECT_TRUE(r.core->measurementGate.requested);
    EXPECT_FALSE(r.core->measurementGate.loading);
}

// Each case presses start under one condition that forbids a measurement, and expects a message, a
// silent port and a gate that is not busy.
TEST(MeasurementStart, RefusalsSendNothing) {
    struct Case {
        const char *rule;
        std::vector<std::pair<std::string, int>> vars;
        std::vector<std::string> ticked;
        bool connected;
        const char *title;
        const char *text;
    } cases[] = {
        {"not connected",
         testsupport::kMeasureVars,
         {"_Mode"},
         false,
         "Error",
         "***Not Connected yet..."},
        {"an empty debugger list",
         testsupport::kMeasureVars,
         {},
         true,
         "No Variables",
         "No variable is transfered to debugger list!!"},
        {"a frame that would carry no byte",
         {{"_Zero", 0}, {"_After", 2}},
         {"_Zero"},
         true,
         "No Variables",
         "Nothing to measure!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        // A fresh rig for each case, because the map differs and a message left by one case could
        // satisfy the next.
        MeasureRig r(c.vars);
        r.select(c.ticked);
        // The rig has connected in its constructor, so the link flag is overwritten by hand to get
        // the unconnected case. It follows select(), which therefore runs with the connection
        // still up.
        r.core->link.B_connected = c.connected;
        // Cleared last, right before the press, so an empty list afterwards speaks for the press
        // alone.
        r.port.written.clear();
        EXPECT_FALSE(r.start());
        EXPECT_TRUE(r.port.written.empty());
        EXPECT_EQ(r.core->messageWindow.title(), c.title);
        // The text is searched for rather than compared, since the window may show more around it.
        EXPECT_NE(r.core->messageWindow.text().find(c.text), std::string::npos)
            << r.core->messageWindow.text();
        EXPECT_FALSE(r.core->measurementGate.busy());
    }
}

TEST(MeasurementStart, BitsCountAWholeByteAgainstTheRastersLimit) {
    // Nine 2-byte variables and three bytes more than the 20 bytes of a 100 ms raster once
    // the cells are counted as they travel.
    MeasureRig r({{"_a", 2},
                  {"_b", 2},
                  {"_c", 2},
                  {"_d", 2},
                  {"_e", 2},
                  {"_f", 2},
                  {"_g", 2},
                  {"_h", 2},
                  {"_i", 2},
                  {"_j", 2},
                  {"_k", 1}});
    // Ten variables of 2 bytes fill the 20 bytes exactly. The last variable of the map is not
    // ticked, so what breaks the limit is the bit added below.
    r.select({"_a", "_b", "_c", "_d", "_e", "_f", "_g", "_h", "_i", "_j"});
    // The hook is not set yet, so the list holds just the ticked variables. The bit comes in when
    // the start refreshes the list again.
    ASSERT_EQ(r.dbg().list.size(), 10u);
    // A bit variable of a symbol file counts 0 bytes in the selection; it is added to each
    // list the start's refresh builds.
    r.dbg().onListBuilt = [&] {
        DebuggerEntry bit;
        bit.name = "_bit";
        bit.bitVariable = true;
        bit.bit = 3;
        // This is the address of the first ticked variable. The bit is still counted as a cell of
        // its own, although that byte already travels.
        bit.address = 0x100;
        r.dbg().list.push_back(bit);
    };
    // 10 * 2 bytes and one whole byte for the bit make 21, one more than the raster allows, so the
    // start is refused.
    EXPECT_FALSE(r.start());
    EXPECT_NE(r.core->messageWindow.text().find("You have selected 21 bytes of variables."),
              std::string::npos)
        << r.core->messageWindow.text();
}

// A press is tried in both phases in which the gate is busy without a running measurement: while
// the cells are loaded and while the off frames go out.
TEST(MeasurementStart, PressesWhileLoadingOrSendingOffFramesAreIgnored) {
    MeasureRig r;
    r.select({"_Temp1", "_Adc_uw"});
    // A press while the cells load (events run after each entry) changes nothing.
    int presses = 0;
    // The hook counts each idle pass during loading but presses on the first one alone. The press
    // comes from inside the start call that is still running, as a click handled between two
    // entries would.
    r.events.setIdleHook([&] {
        if (r.core->measurementGate.loading && presses++ == 0)
            r.m().Measurement_ON_OFF();
    });
    ASSERT_TRUE(r.start());
    // One entry for _Temp1 and four for the array make five, with one idle pass each. The count
    // also shows that loading went on after the press.
    EXPECT_EQ(presses, 5);
    // Five entries of two bytes are ten cells. A press that restarted the sequence would have
    // added load frames, and one that cancelled it would have left some out.
    EXPECT_EQ(r.framesWritten(0xF1).size(), 10u);
    r.events.setIdleHook(nullptr);
    r.run(1.0);
    r.m().Measurement_ON_OFF(); // stop
    // The display rate is 0.1 s, so 0.15 s takes in the tick that notices the stop but is too
    // short for the ten off frames to be finished.
    r.run(0.15);                // the stop edge arms the off stream
    ASSERT_GT(r.core->measurementGate.broadcastOffCounter, 0);
    // The clock does not move between these readings and the checks below, so a difference could
    // come from the press alone.
    const size_t written = r.port.written.size();
    const int counter = r.core->measurementGate.broadcastOffCounter;
    r.m().Measurement_ON_OFF();
    EXPECT_EQ(r.core->measurementGate.broadcastOffCounter, counter);
    EXPECT_EQ(r.port.written.size(), written);
    EXPECT_FALSE(r.m().requested());
}

// Follows the button through one full cycle: ready, loading, running, sending the off frames,
// ready again. The second member tells whether a press would be accepted.
TEST(MeasurementStart, TheStartButtonSaysWhatAPressWouldDo) {
    using kamsa::dbg::StartStopButton;
    MeasureRig r;
    r.select({"_Temp1", "_Adc_uw"});
    EXPECT_EQ(r.m().startStopButton(), (StartStopButton{"Start", true}));
    std::vector<StartStopButton> whileLoading;
    // Loading begins and ends inside start(), so the button can be sampled in that phase only from
    // the idle hook.
    r.events.setIdleHook([&] {
        if (r.core->measurementGate.loading)
            whileLoading.push_back(r.m().startStopButton());
    });
    ASSERT_TRUE(r.start());
    r.events.setIdleHook(nullptr);
    // Without a sample the loop below would pass having checked nothing.
    ASSERT_FALSE(whileLoading.empty());
    // The label turns to "Stop" only after loading. Until then it stays "Start", but not
    // pressable.
    for (const auto &b : whileLoading)
        EXPECT_EQ(b, (StartStopButton{"Start", false}));
    EXPECT_EQ(r.m().startStopButton(), (StartStopButton{"Stop", true}));
    r.run(0.5);
    r.m().Measurement_ON_OFF(); // stop
    r.run(0.15);                // the off frames go out
    ASSERT_GT(r.core->measurementGate.broadcastOffCounter, 0);
    EXPECT_EQ(r.m().startStopButton(), (StartStopButton{"Start", false}));
    r.stopAndSettle();
    EXPECT_EQ(r.m().startStopButton(), (StartStopButton{"Start", true}));
}

// Writes known values into the device's RAM and compares what the list shows after a second of
// streaming, with the option agreeing with the device or not.
TEST(MeasurementStream, CellsDecodeInTheChosenByteOrder) {
    // In the last case the orders disagree and each value comes out with its bytes reversed. The
    // device sends 0xBEEF as EF BE, which read high byte first is 0xEFBE. -123456 is 0xFFFE1DC0,
    // sent as C0 1D FE FF and read as 0xC01DFEFF, still taken as signed.
    struct Case {
        bool deviceLittle, optionLittle;
        double word, three, signedLong;
    } cases[] = {
        {false, false, 0xBEEF, 0x123456, -123456},
        {true, true, 0xBEEF, 0x123456, -123456},
        {true, false, 0xEFBE, 0x563412, static_cast<int32_t>(0xC01DFEFFu)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.deviceLittle) + std::to_string(c.optionLittle));
        // The variables are laid out one after the other from 0x100, so the sizes 2, 3 and 4 give
        // the addresses 0x100, 0x102 and 0x105 written below.
        MeasureRig r({{"_nvWord", 2}, {"_nvThree", 3}, {"_nvLong_ul", 4}, {"_Tail", 1}});
        const auto order =
            c.deviceLittle ? sim::ByteOrder::LittleEndian : sim::ByteOrder::BigEndian;
        // The stream and the RAM contents must use the same order. If one of them were left
        // behind, the expected values would not describe a real device.
        r.stream->order = order;
        r.device->ram.write(0x100, 2, 0xBEEF, order);
        r.device->ram.write(0x102, 3, 0x123456, order);
        r.device->ram.write(0x105, 4, static_cast<uint32_t>(-123456), order);
        // This is the decoder's side. It is set apart from the device's order so that the mismatch
        // can be tested.
        r.dbg().options.littleEndian = c.optionLittle;
        r.select({"_nvWord", "_nvThree", "_nvLong_ul"});
        ASSERT_TRUE(r.start());
        r.run(1.0);
        const auto &l = r.dbg().list;
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l[0].number, c.word);
        EXPECT_EQ(l[1].number, c.three);
        EXPECT_EQ(l[2].number, c.signedLong);
        EXPECT_TRUE(l[0].live);
        char text[32];
        // A value is shown as number, space, unit. Without a unit the space stays, so 0xBEEF is
        // shown as "48879 ".
        std::snprintf(text, sizeof text, "%0.0f ", c.word);
        EXPECT_EQ(l[0].value, text);
        r.stopAndSettle();
        // Values that no longer come from the device do not look live.
        EXPECT_FALSE(r.dbg().list[0].live);
    }
}

// The same RAM word is listed twice, once through a conversion and once raw, so both texts and
// both recorded columns can be compared from one frame.
TEST(MeasurementStream, ConvertedValuesCarryTheirDecimalsAndUnit) {
    MeasureRig r;
    // Two points define a straight line: raw 0 to 1000 becomes 0 to 10, so the 250 written below
    // gives 2.5, and decpoint=3 turns it into "2.500".
    r.dir.write("umrechnung.txt", "<start>\nsource=nvKp\ntarget=Gain\nx1val=0\nx2val=1000\n"
                                  "y1val=0\ny2val=10\nunit=V/A\ndecpoint=3\n<end>\n");
    r.device->ram.write(0x100, 2, 250);
    // This setting makes ';' the value separator of the recording, as the heading and the row
    // below show. The comma after the time is not affected.
    r.dbg().options.separator = 2;
    r.select({"\033fg0000FFGain (nvKp)", "_nvKp"});
    ASSERT_EQ(r.dbg().list.size(), 2u);
    ASSERT_TRUE(r.start());
    r.run(0.6);
    EXPECT_EQ(r.dbg().list[0].value, "2.500 V/A");
    EXPECT_EQ(r.dbg().list[0].decimals, 3);
    EXPECT_EQ(r.dbg().list[1].value, "250 ");
    const auto lines = splitLines(r.temp());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Time;\033fg0000FFGain (nvKp);_nvKp;");
    // The first good frame defines time zero. The recorded value keeps its three decimals but
    // drops the unit that the list shows.
    EXPECT_EQ(lines[1], "0.00,2.500;250;");
}

// Compares the time column with the heartbeat, which grows by one with each frame sent, so a
// missed or doubled frame shows up separately from a wrong time.
TEST(MeasurementStream, TheTimeColumnCountsFramesAtTheRasterTheDeviceWasGiven) {
    struct Case {
        int raster;
        double seconds;
        std::vector<std::string> ticked;
        double step;
        int decimals;
    } cases[] = {
        {100, 2.0, {"_Mode", "_Heartbeat"}, 0.1, 2},
        {500, 3.0, {"_Mode", "_Heartbeat"}, 0.255, 3}, // sent as 255 ms
        {15, 1.0, {"_Mode", "_Heartbeat"}, 0.015, 3},
        {1, 0.5, {"_Heartbeat"}, 0.002, 3}, // the line carries every second one
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raster);
        MeasureRig r;
        r.dbg().options.raster = c.raster;
        r.core->measurement.DispRate = 0.05;
        r.select(c.ticked);
        // 0x111 is the heartbeat's address: the variables before it in the map take 2 + 1 + 2 + 4
        // + 8 = 17 bytes from 0x100. It is read before the start so that the frames preceding the
        // first recorded one can be counted.
        const uint8_t before = static_cast<uint8_t>(r.device->ram.byte(0x111));
        ASSERT_TRUE(r.start());
        // Byte 7 of the on frame is the raster. One byte holds at most 255, which is why 500 ms
        // runs at 255 and the time column has to count in 0.255 s steps.
        EXPECT_EQ(r.framesWritten(0xF0).back()[7], std::min(c.raster, 255));
        r.run(c.seconds);
        r.stopAndSettle();
        const auto lines = dataLines(r.temp());
        ASSERT_GT(lines.size(), 3u);
        // The heartbeat is ticked last in each case and column 0 is the time, so the number of
        // ticked variables is also its column.
        const size_t hb = c.ticked.size(); // the heartbeat's column
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string t = field(lines[i], 0);
            // Counts the digits after the point: "0.00" has 4 characters and its point at index 1,
            // so 4 - 1 - 1 = 2.
            EXPECT_EQ(t.size() - t.find('.') - 1, static_cast<size_t>(c.decimals)) << t;
            // Compared with i * step from the first row on, not from row to row, so an error that
            // adds up over the recording would show.
            EXPECT_NEAR(std::stod(t), i * c.step, 0.006) << lines[i];
            // Every frame the device sent after the first good one is decoded.
            if (i > 0) {
                // The heartbeat is one byte and wraps. The mask makes the step from 255 to 0 count
                // as (0 - 255) & 0xFF = 1.
                EXPECT_EQ(
                    (std::stoi(field(lines[i], hb)) - std::stoi(field(lines[i - 1], hb))) & 0xFF, 1)
                    << lines[i - 1] << " / " << lines[i];
            }
        }
        // Only the synchronising frame went before the first good one.
        EXPECT_EQ((std::stoi(field(lines[0], hb)) - before) & 0xFF, 1);
        EXPECT_EQ(r.m().figures.frameErrors, 0);
        // Each good frame gives exactly one row, so the counter and the file have to agree.
        EXPECT_EQ(static_cast<size_t>(r.m().figures.goodFrames), lines.size());
        // At 1 ms the line is the limit, so the number of rows is not predicted. In the other
        // cases it follows from run time and step, for instance 2.0 / 0.1 = 20 rows, give or take
        // the two ends.
        if (c.raster == 1)
            EXPECT_GT(r.stream->framesDropped, 0) << "1 ms frames cannot all fit on the line";
        else
            EXPECT_NEAR(static_cast<double>(lines.size()), c.seconds / c.step, 2.0);
    }
}

// A lost frame must leave a gap in the time column and not pull the later rows forward. The
// heartbeat tells independently how many frames the device had sent in between.
TEST(MeasurementStream, EveryRowStandsAtItsTrueTimeWhenFramesAreLost) {
    struct Case {
        const char *fault;
        int raster;
        int spacing; // rasters between two frames the device sends
        double seconds;
        bool lost;
    } cases[] = {
        {"stray=20", 10, 1, 5.0, false}, // stray bytes on 5 % of the frames lose none
        {"corrupt=5", 10, 1, 3.0, true}, // every fifth frame is lost
        {"none", 1, 2, 1.0, true},       // the line carries every second frame only
        {"corrupt=4", 20, 1, 3.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        MeasureRig r;
        ASSERT_TRUE(sim::parseStreamFault(c.fault, r.stream->faults));
        r.dbg().options.raster = c.raster;
        r.core->measurement.DispRate = 0.1;
        r.select({"_Heartbeat"});
        ASSERT_TRUE(r.start());
        r.run(c.seconds);
        // Read before stopAndSettle(), so that it covers the run and not the time the off stream
        // takes.
        const double elapsed = r.m().figures.elapsed;
        r.stopAndSettle();
        const auto lines = dataLines(r.temp());
        ASSERT_GT(lines.size(), 10u);
        // The heartbeat counts the frames the device sent: between two rows the time column
        // moves by as many rasters as frames were sent, lost ones included.
        const double raster = c.raster / 1000.0;
        int64_t lost = 0;
        for (size_t i = 1; i < lines.size(); ++i) {
            // Frames sent between two rows, modulo 256. This holds as long as fewer than 256
            // frames lie between neighbouring rows.
            const int sent =
                (std::stoi(field(lines[i], 1)) - std::stoi(field(lines[i - 1], 1))) & 0xFF;
            const double step = std::stod(field(lines[i], 0)) - std::stod(field(lines[i - 1], 0));
            // With corrupt=5 at 10 ms, the rows around a lost frame have sent = 2 and must stand
            // 0.02 s apart. In the 1 ms case, neighbouring frames have sent = 1 and spacing 2,
            // hence 0.002 s.
            EXPECT_NEAR(step, sent * c.spacing * raster, 1e-6) << lines[i - 1] << " / " << lines[i];
            // One of the rasters passed belongs to the row itself and the rest are lost. In the 1
            // ms case each row therefore adds one, although no frame was corrupted.
            lost += sent * c.spacing - 1;
        }
        EXPECT_EQ(r.m().figures.lostFrames, lost);
        EXPECT_EQ(lost > 0, c.lost);
        // The recording spans the measurement, less the frames before the first good one.
        EXPECT_NEAR(std::stod(field(lines.back(), 0)), elapsed, 0.15);
        // The log line carries the total, so it is compared with the sum worked out from the rows.
        if (lost > 0) {
            EXPECT_TRUE(r.logged(std::to_string(lost) +
                                 " frames lost (the time column counts the rasters they took)"));
        }
    }
}

// The measured rate is the time per frame in milliseconds, so at a raster of 100 ms it has to be
// near 100 for each display rate.
TEST(MeasurementStream, TheMeasuredRateIsTheRasterWhateverTheDisplayRate) {
    // The frames that arrive before the first tick count, so the time does too.
    for (double rate : {0.05, 0.5, 1.0}) {
        SCOPED_TRACE(rate);
        MeasureRig r;
        r.core->measurement.DispRate = rate;
        r.select({"_Mode"});
        ASSERT_TRUE(r.start());
        r.run(3.0);
        // At a display rate of 1 s, about 30 frames come in during 3 s. If the first second were
        // left out of the time but not its frames, the result would be near 2000 / 30 = 67 ms, far
        // outside the tolerance of 4.
        EXPECT_NEAR(static_cast<double>(r.m().figures.measuredRate), 100.0, 4.0);
        r.stopAndSettle();
    }
}

// One fault damages frames and the other puts extra bytes into the stream. After both the decoder
// has to find the next frame boundary by itself and go on recording.
TEST(MeasurementStream, ABadHeaderIsCountedAndTheStreamSynchronisesAgain) {
    for (const char *fault : {"corrupt=7", "stray=5"}) {
        SCOPED_TRACE(fault);
        MeasureRig r;
        ASSERT_TRUE(sim::parseStreamFault(fault, r.stream->faults));
        r.core->measurement.DispRate = 0.25;
        r.select({"_Temp1", "_Heartbeat"});
        ASSERT_TRUE(r.start());
        // 6 s at 100 ms are about 60 frames. With every seventh one damaged there are about eight
        // errors, enough for the bound of more than 3 below.
        r.run(6.0);
        EXPECT_TRUE(r.m().requested()) << "frame errors do not stop a measurement";
        EXPECT_GT(r.m().figures.frameErrors, 3);
        EXPECT_GT(r.m().figures.goodFrames, 10);
        r.stopAndSettle();
        // Every recorded line is a frame the device sent whole and in order.
        const auto lines = dataLines(r.temp());
        EXPECT_EQ(static_cast<int64_t>(lines.size()), r.m().figures.goodFrames);
        // Column 2 is the heartbeat. A frame recorded twice would give 0, while a lost frame gives
        // 2 or more, which is allowed here.
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_GT((std::stoi(field(lines[i], 2)) - std::stoi(field(lines[i - 1], 2))) & 0xFF,
                      0);
    }
}

// The silence allowed is the longer of two limits: more than ten display ticks, and one second.
// Each case makes a different one decide.
TEST(MeasurementStop, NoDataStopsAfterMoreThanTenTicksAndAtLeastOneSecond) {
    struct Case {
        double dispRate;
        int raster;
        double earliest, latest; // seconds after the last data
    } cases[] = {
        {0.01, 100, 1.0, 1.05}, // ten ticks are 0.1 s: the second counts
        {0.5, 100, 5.5, 6.05},  // more than ten ticks
        {0.01, 500, 1.0, 1.05}, // 3 rasters of 255 ms are less than a second
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dispRate);
        MeasureRig r;
        r.dbg().options.raster = c.raster;
        r.core->measurement.DispRate = c.dispRate;
        // The device falls silent after 12 frames without any off request, so the stop can come
        // from the missing data alone.
        r.stream->faults.stopAfter = 12;
        r.select({"_Mode"});
        ASSERT_TRUE(r.start());
        // -1 stands for "not yet". frames also starts at -1, so the first pass records a time even
        // when no good frame has been counted.
        double lastFrames = -1, stoppedAt = -1;
        int64_t frames = -1;
        // The limit on the clock ends the loop if the measurement never stops. The assertion after
        // the loop then reports it.
        while (r.clock.seconds() < 30 && stoppedAt < 0) {
            r.run(0.01);
            if (r.m().figures.goodFrames != frames) { // the tick that read the last frames
                frames = r.m().figures.goodFrames;
                lastFrames = r.clock.seconds();
            }
            if (!r.m().requested())
                stoppedAt = r.clock.seconds();
        }
        ASSERT_GT(stoppedAt, 0);
        // The clock is looked at in steps of 0.01 s, so both moments can be late by one step. The
        // 0.011 s covers that.
        EXPECT_GE(stoppedAt - lastFrames, c.earliest - 0.011);
        EXPECT_LE(stoppedAt - lastFrames, c.latest);
        EXPECT_EQ(r.core->messageWindow.title(), "Communication Error!");
        EXPECT_EQ(r.core->messageWindow.priority(), 3);
        EXPECT_TRUE(r.logged("Measurement stopped due to no data received for long time..!"));
        EXPECT_EQ(r.m().stopReason, StopReason::NoData);
        // The stop itself just ends the request. The off frames go out afterwards on the timer, so
        // they need time to run.
        r.stopAndSettle();
        EXPECT_FALSE(r.stream->broadcasting()) << "the off stream follows";
    }
}

// 0.05 minutes are 3 s. The first check at 2.5 s lies before the limit and the second at 4.5 s
// after it, while 0 means no limit and the measurement is still running at both.
TEST(MeasurementStop, TheMaximumDurationStopsOnlyWhenAboveZero) {
    for (double minutes : {0.0, 0.05}) {
        SCOPED_TRACE(minutes);
        MeasureRig r;
        r.dbg().options.maxDuration = minutes;
        r.core->measurement.DispRate = 0.5;
        r.select({"_Mode"});
        ASSERT_TRUE(r.start());
        r.run(2.5);
        EXPECT_TRUE(r.m().requested());
        r.run(2.0);
        EXPECT_EQ(r.m().requested(), minutes == 0.0);
        if (minutes > 0) {
            // The message shows the limit with one decimal, so 0.05 minutes appears as 0.1.
            EXPECT_EQ(r.core->messageWindow.title(), "Time Reached");
            EXPECT_EQ(r.core->messageWindow.text(),
                      "Measurement running more than 0.1 minutes.\nso the measurement has been "
                      "stopped!");
            EXPECT_TRUE(r.logged("*** Measurement Time Reached !"));
            // Gives the timer time to send the off frames, after which the file is saved.
            r.run(1.0);
            // The recording is still saved.
            EXPECT_TRUE(std::filesystem::exists(r.dir.file("Veltrin_Measurefile.txt")));
        }
    }
}

// Small limits and a fast raster let the recording pass both thresholds in simulated time: first
// the warning, then the stop.
TEST(MeasurementStop, TheFileSizeWarnsOnceAndThenStops) {
    MeasureRig r;
    r.dbg().options.raster = 10;
    r.dbg().options.warnFileSize = 0.1;
    r.dbg().options.maxFileSize = 0.2;
    r.core->measurement.DispRate = 0.2;
    r.select({"_Mode", "_Temp1", "_EnergyTotal", "_Heartbeat"});
    ASSERT_TRUE(r.start());
    int warnings = 0;
    // Steps of one display tick, so each message is seen before the next one can replace it. The
    // clock limit ends the loop if the size never stops the measurement.
    while (r.m().requested() && r.clock.seconds() < 200) {
        r.run(0.2);
        // The warning is closed as soon as it is counted. If it came up a second time it would be
        // counted again, so a result of 1 means it was shown once.
        if (r.core->messageWindow.visible() &&
            r.core->messageWindow.title() == "File Size Warning !") {
            ++warnings;
            EXPECT_EQ(r.core->messageWindow.text(), "Measurement file has reached 0.1 Mbytes !");
            r.core->messageWindow.PopupClose();
        }
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(r.m().stopReason, StopReason::FileSize);
    EXPECT_EQ(r.core->messageWindow.title(), "File Size Reached");
    EXPECT_TRUE(r.logged("*** File Size Reached !"));
    EXPECT_GT(std::filesystem::file_size(r.dir.file("tempmeasfile.txt")), 200u * 1024u);
}

// First checks the timer's interval for chosen states of the gate, then counts the off frames of a
// real stop.
TEST(MeasurementStop, TheOffStreamPacesItsTenFrames) {
    MeasureRig r;
    auto &gate = r.core->measurementGate;
    r.core->measurement.DispRate = 0.3;
    struct Case {
        int remaining;
        // More than five frames left are paced at 0.05 s, five to three at 0.005 s, and from two
        // down the display rate is back. The rate of 0.3 s is unlike both fixed values, so the
        // three ranges cannot be confused.
        double interval;
    } cases[] = {{10, 0.05}, {6, 0.05}, {5, 0.005}, {3, 0.005}, {2, 0.3}, {0, 0.3}};
    for (const auto &c : cases) {
        // The counter is set by hand while no measurement runs, so each interval is checked
        // without sending a frame.
        gate.broadcastOffCounter = c.remaining;
        EXPECT_DOUBLE_EQ(r.m().timerInterval(), c.interval) << c.remaining;
    }
    gate.broadcastOffCounter = 0;
    // Outside the off stream the display rate is held between 0.01 s and 1 s: 0.001 becomes 0.01
    // and 5.0 becomes 1.0.
    for (double rate : {0.001, 5.0}) {
        r.core->measurement.DispRate = rate;
        EXPECT_DOUBLE_EQ(r.m().timerInterval(), rate < 0.01 ? 0.01 : 1.0);
    }

    r.core->measurement.DispRate = 0.1;
    r.select({"_Mode"});
    ASSERT_TRUE(r.start());
    r.run(1.0);
    // The start sends off and on frames with the same command byte, so they have to go before the
    // off frames of the stop are counted.
    r.port.written.clear();
    r.m().Measurement_ON_OFF();
    r.stopAndSettle();
    EXPECT_EQ(r.framesWritten(0xF0).size(), 10u);
    // Byte 6 is the switch, and 0 means off.
    EXPECT_EQ(r.framesWritten(0xF0).back()[6], 0);
    EXPECT_TRUE(r.logged("COM:Sent stream of Broadcast off requests.."));
    EXPECT_TRUE(r.logged("--------End of Measurement-----"));
    EXPECT_FALSE(r.stream->broadcasting());
}

// Measures twice with different lengths into the same file name and checks the description block
// line by line.
TEST(MeasurementSave, SaveModeOneReplacesItsFixedFileEveryTime) {
    MeasureRig r;
    r.dbg().options.saveMode = 1;
    r.select({"_Mode", "_Heartbeat"});
    std::string first;
    for (double seconds : {1.0, 2.0}) {
        ASSERT_TRUE(r.start());
        r.run(seconds);
        r.stopAndSettle();
        const std::string path = r.dir.file("Veltrin_Measurefile.txt");
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string saved = r.dir.readText("Veltrin_Measurefile.txt");
        // For the first run this compares with an empty string and shows that something was saved.
        // For the second it shows that the old contents are gone.
        EXPECT_NE(saved, first);
        first = saved;
        const auto lines = splitLines(saved);
        ASSERT_GT(lines.size(), 12u);
        EXPECT_EQ(lines[0], "/*Des_Start");
        EXPECT_EQ(lines[1], "Measure File: " + path);
        // The last digit of the seconds is left open, as it depends on how long loading and
        // measuring took.
        EXPECT_EQ(lines[2].rfind("Measured on:15-12-2026 @08:00:0", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], "Map File:" + r.dir.file("fw.mp"));
        EXPECT_EQ(lines[4], "Deg file:" + r.dir.file("fw.deg"));
        EXPECT_EQ(lines[5].rfind("Errors:0 , ", 0), 0u) << lines[5];
        EXPECT_EQ(lines[6].rfind("Set Rate:100ms       Measured Rate:", 0), 0u) << lines[6];
        EXPECT_EQ(lines[8], "User comment:");
        EXPECT_EQ(lines[9], "");
        EXPECT_EQ(lines[10], "Des_End*/");
        EXPECT_EQ(lines[11], "Time _Mode _Heartbeat ");
        // The saved file is the recording with the block put in front, so its rows must be
        // identical to those of the temporary file.
        EXPECT_EQ(dataLines(saved), dataLines(r.temp()));
        // Ten rows a second at 100 ms. The second run gives about 20 rows, where appending to the
        // first file would give about 30.
        EXPECT_NEAR(static_cast<double>(dataLines(saved).size()), seconds * 10, 2);
        EXPECT_TRUE(r.logged("Measurement file saved: " + path));
    }
    EXPECT_TRUE(r.dialogs.shown.empty()) << "save mode 1 asks nothing";

    // The last saved file opens in the text editor; an editor that cannot be started says so.
    r.m().viewmeasuredatafile();
    EXPECT_EQ(r.system.opened, std::vector<std::string>{r.dir.file("Veltrin_Measurefile.txt")});
    // From here on the simulated system reports that the editor could not be started.
    r.system.openResult = -1;
    r.m().viewmeasuredatafile();
    EXPECT_EQ(r.core->messageWindow.title(), "Error");
    EXPECT_TRUE(
        r.logged("Cannot open " + r.dir.file("Veltrin_Measurefile.txt") + " in the text editor."));
}

// Walks the save window through a whole session: a first save, the next proposal, a cancelled
// overwrite, two refused names, and a confirmed overwrite. The second recording must survive each
// refusal.
TEST(MeasurementSave, TheSaveWindowProposesAsksAndKeepsWhatItCannotSave) {
    MeasureRig r;
    r.dbg().options.saveMode = 2;
    r.dbg().options.fileType = 2;
    r.select({"_Mode"});
    std::vector<std::string> loaded;
    // Collects the paths handed to the analyzer, so the check below can tell that the file was
    // passed on once.
    r.m().analyzer.load = [&](const std::string &p) { loaded.push_back(p); };
    ASSERT_TRUE(r.start());
    r.run(1.0);
    r.stopAndSettle();
    ASSERT_TRUE(r.m().saveWindow.visible);
    EXPECT_TRUE(r.panels.visible(kamsa::panel::MeasurementSave));
    // The proposal holds the date and time of the measurement, of which the last digit is left
    // open, and ends in a running number.
    EXPECT_EQ(r.m().saveWindow.name.rfind("Veltrin_Measurefile_2026-12-15_08_00_0", 0), 0u);
    EXPECT_EQ(r.m().saveWindow.name.substr(r.m().saveWindow.name.size() - 4), "__01");
    // No new measurement while the last one waits to be saved.
    EXPECT_FALSE(r.start());
    EXPECT_EQ(r.core->messageWindow.title(), "Error");

    r.m().saveWindow.name = "run_07";
    r.m().saveWindow.comment = "fan at full speed";
    r.m().savemeasok();
    // File type 2 adds ".csv" to the name typed in.
    const std::string path = r.dir.file("run_07.csv");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(r.m().saveWindow.visible);
    EXPECT_EQ(r.m().lastSavedPath, path);
    EXPECT_EQ(loaded, std::vector<std::string>{path});
    EXPECT_TRUE(r.logged("Also new measurement loaded to DataAnalyzer"));
    EXPECT_NE(r.dir.readText("run_07.csv").find("User comment:\nfan at full speed\nDes_End*/"),
              std::string::npos);

    // The next measurement: the proposal counts on, the old comment comes back on request.
    ASSERT_TRUE(r.start());
    r.run(1.0);
    r.stopAndSettle();
    // The number at the end of the last saved name is counted up, keeping its leading zero.
    EXPECT_EQ(r.m().saveWindow.name, "run_08");
    EXPECT_EQ(r.m().saveWindow.comment, "");
    r.m().savemeasoldcomment();
    EXPECT_EQ(r.m().saveWindow.comment, "fan at full speed");

    // An existing file is replaced only when the user says so.
    const std::string before = r.dir.readText("run_07.csv");
    r.m().saveWindow.name = "run_07";
    // The answer has to be queued before savemeasok(), because the question is asked and answered
    // inside that call.
    r.dialogs.buttonAnswers.push_back(2); // Cancel
    r.m().savemeasok();
    EXPECT_EQ(r.dialogs.shown.back().title, "File exists");
    EXPECT_TRUE(r.m().saveWindow.visible);
    EXPECT_EQ(r.dir.readText("run_07.csv"), before);
    // The temporary recording's own name and a folder that takes no file are refused.
    r.dbg().options.fileType = 0;
    // File type 0 gives ".txt", so this name would be the file the recording itself is in. With
    // ".csv" the two names would not meet.
    r.m().saveWindow.name = "tempmeasfile";
    r.m().savemeasok();
    EXPECT_TRUE(r.m().saveWindow.visible);
    EXPECT_NE(r.core->messageWindow.text().find("temporary recording"), std::string::npos);
    // A directory already bearing the target name makes it impossible to create the file, which
    // brings about a failed save.
    std::filesystem::create_directory(r.dir.file("run_09.txt"));
    r.m().saveWindow.name = "run_09";
    r.core->logs.debuggerLog.clear();
    r.m().savemeasok();
    EXPECT_TRUE(r.m().saveWindow.visible);
    EXPECT_FALSE(r.logged("Measurement file saved: " + r.dir.file("run_09.txt")));
    EXPECT_EQ(r.core->messageWindow.title(), "Error");
    EXPECT_FALSE(dataLines(r.temp()).empty()) << "the recording stays";
    r.dialogs.buttonAnswers.push_back(1); // Replace
    r.m().saveWindow.name = "run_07";
    // Back to ".csv", so that the name means the file saved first and the question about replacing
    // it comes up again.
    r.dbg().options.fileType = 2;
    r.m().savemeasok();
    EXPECT_FALSE(r.m().saveWindow.visible);
    EXPECT_NE(r.dir.readText("run_07.csv"), before);
}

TEST(MeasurementSave, ClosingTheDebuggerClosesTheGraphAndTheSaveWindow) {
    MeasureRig r;
    r.dbg().options.saveMode = 2;
    r.select({"_Mode"});
    // The graph is opened before the start, so that closing the debugger has two windows to take
    // down.
    r.m().graph.menuopengraph();
    ASSERT_TRUE(r.start());
    r.run(1.0);
    r.stopAndSettle();
    ASSERT_TRUE(r.panels.visible(kamsa::panel::MeasurementSave));
    ASSERT_TRUE(r.panels.visible(kamsa::panel::Graph));
    r.dbg().CloseDebugger();
    EXPECT_FALSE(r.panels.visible(kamsa::panel::Graph));
    EXPECT_FALSE(r.panels.visible(kamsa::panel::MeasurementSave));
    // The recording stays in the temporary file, as the save window's Close leaves it; the
    // next measurement is not refused for a save window no one can see any more.
    EXPECT_FALSE(r.m().saveWindow.visible);
    // A save window still marked as visible would refuse this start, as it does when a recording
    // waits to be saved.
    EXPECT_TRUE(r.start());
}

// The same command is given in three states: before a measurement, during one, and after one has
// been saved.
TEST(MeasurementSave, TheGraphCommandOpensTheLiveGraphOrTheAnalyzer) {
    MeasureRig r;
    r.dbg().options.saveMode = 1;
    r.select({"_Mode"});
    std::vector<std::string> loaded;
    r.m().analyzer.load = [&](const std::string &p) { loaded.push_back(p); };
    // Nothing measured yet: the analyzer as it is.
    r.m().openGraph();
    EXPECT_TRUE(r.panels.visible(kamsa::panel::Analyzer));
    EXPECT_FALSE(r.panels.visible(kamsa::panel::Graph));
    EXPECT_TRUE(loaded.empty());
    // While a measurement runs: the real-time graph.
    ASSERT_TRUE(r.start());
    r.run(0.5);
    r.m().openGraph();
    EXPECT_TRUE(r.panels.visible(kamsa::panel::Graph));
    // The one showing is from the first call, so the second call did not touch the analyzer.
    EXPECT_EQ(r.panels.shows(kamsa::panel::Analyzer), 1);
    // After a saved measurement: the analyzer with the file just saved.
    r.stopAndSettle();
    // Removes anything the stop itself has handed to the analyzer, leaving what the command loads.
    loaded.clear();
    r.m().openGraph();
    EXPECT_EQ(loaded, std::vector<std::string>{r.dir.file("Veltrin_Measurefile.txt")});
}

TEST(MeasurementSave, ARecordingIsOfferedEvenWhenTheStreamJustLostItsSynchronisation) {
    MeasureRig r;
    r.dbg().options.saveMode = 2;
    r.select({"_Mode"});
    ASSERT_TRUE(r.start());
    r.run(1.0);
    r.stream->faults.corruptEvery = 1; // from now on every header is bad
    // Five rasters of bad frames are enough for the decoder to lose its synchronisation before the
    // stop.
    r.run(0.5);
    ASSERT_FALSE(r.m().synchronised());
    r.stopAndSettle();
    // Whether the save window opens depends on there being a recording and not on the state of the
    // stream at the moment of stopping.
    EXPECT_TRUE(r.m().saveWindow.visible);
}

TEST(MeasurementSave, ARecordingThatCannotBeCreatedLetsTheMeasurementRunOn) {
    MeasureRig r;
    // A directory under the recording's name makes creating the file fail.
    std::filesystem::create_directory(r.dir.file("tempmeasfile.txt"));
    r.select({"_Mode"});
    ASSERT_TRUE(r.start());
    r.run(1.0);
    EXPECT_TRUE(r.m().requested());
    EXPECT_GT(r.m().figures.goodFrames, 5);
    EXPECT_FALSE(r.m().recording());
    EXPECT_EQ(r.dbg().statusLine.rfind("Measurement is not recorded: ", 0), 0u)
        << r.dbg().statusLine;
    // Counts the log lines holding the message. The measurement goes on for many ticks, and the
    // failure must be reported once and not on each of them.
    int told = 0;
    for (const auto &l : r.core->logs.debuggerLog.lines())
        told += l.find("Measurement is not recorded") != std::string::npos;
    EXPECT_EQ(told, 1);
    r.stopAndSettle();
    EXPECT_FALSE(r.m().saveWindow.visible);
    EXPECT_FALSE(std::filesystem::exists(r.dir.file("Veltrin_Measurefile.txt")));
}

// Closing and quitting cannot wait for the timer, so the off frames and the save must be finished
// when the call returns. Both ways are tried with both save modes.
TEST(MeasurementSave, ClosingTheDebuggerOrQuittingWhileRecordingSavesFirst) {
    // Quit() takes a user interface, so this one does nothing and lets the test run without
    // windows.
    struct NoUi : kamsa::ShellUi {
        int loadPanel(int) override { return 0; }
        void putMenuCheckMark() override {}
        void setPanelTitle(int, const std::string &) override {}
        void hideStartupControl() override {}
        void showMainWindow() override {}
        void endEventLoop() override {}
    } ui;
    for (const bool quit : {false, true})
        for (int mode : {1, 2}) {
            SCOPED_TRACE(std::string(quit ? "quit" : "close the debugger") + ", save mode " +
                         std::to_string(mode));
            MeasureRig r;
            r.dbg().options.saveMode = mode;
            r.select({"_Mode", "_Heartbeat"});
            ASSERT_TRUE(r.start());
            r.run(1.5);
            r.port.written.clear();
            if (quit) {
                r.core->Quit(ui);
            } else {
                r.dbg().CloseDebugger();
                EXPECT_TRUE(r.logged("**Debugger window closed by user...."));
            }
            EXPECT_FALSE(r.m().requested());
            // The clock has not been run since the call, so the ten off frames were sent inside
            // it.
            EXPECT_EQ(r.framesWritten(0xF0).size(), 10u);
            EXPECT_FALSE(r.stream->broadcasting());
            // In mode 2 no one is left to answer the save window, so the file gets the proposed
            // name. The manual clock makes the time in it predictable.
            const std::string name = mode == 1 ? "Veltrin_Measurefile.txt"
                                               : "Veltrin_Measurefile_2026-12-15_08_00_01__01.txt";
            EXPECT_TRUE(std::filesystem::exists(r.dir.file(name))) << name;
            EXPECT_TRUE(r.logged("Measurement saved as " + r.dir.file(name)));
            // Nothing more follows: no second off stream, no save window.
            r.run(2.0);
            EXPECT_EQ(r.framesWritten(0xF0).size(), 10u);
            EXPECT_FALSE(r.m().saveWindow.visible);
            EXPECT_TRUE(r.m().idle());
        }
}

TEST(MeasurementSave, QuitWhileLoadingStopsTheStartSequence) {
    MeasureRig r;
    r.select({"_Temp1", "_Adc_uw"});
    // Calls the hook that ends the broadcast from the first idle pass during loading, that is
    // after the two cells of _Temp1. Hence two load frames and not ten.
    r.events.setIdleHook([&] {
        if (r.core->measurementGate.loading)
            r.core->hooks.endMeasurementBroadcast();
    });
    EXPECT_FALSE(r.start());
    EXPECT_EQ(r.framesWritten(0xF1).size(), 2u) << "the entry being loaded is the last";
    // The last broadcast frame is an off frame. Had the sequence gone on, an on frame with another
    // value in byte 6 would stand there.
    EXPECT_TRUE(r.framesWritten(0xF0).back()[6] == 0) << "no on frame";
    EXPECT_FALSE(r.core->measurementGate.busy());
}

TEST(MeasurementGraph, TheChartIsFedEveryFrameWhilePlottingAndKeepsOneScreen) {
    MeasureRig r;
    PlotSettings plot;
    plot.pointsPerScreen = 10; // travels with the .deg file
    r.select({"_Mode", "_Temp1", "_Heartbeat"}, plot);
    auto &g = r.m().graph;
    ASSERT_EQ(g.chart.traces(), 3);
    ASSERT_TRUE(r.start());
    // Unticks trace 1. Hiding changes the colour and not the feeding, which the points read below
    // confirm.
    g.gvarcheckchange(1, false);
    EXPECT_EQ(g.traceColours[1], kTransparent);
    EXPECT_EQ(g.traceColours[0], templateColour(0));
    EXPECT_EQ(g.traceColours[2], templateColour(2)) << "the others keep their colours";
    r.run(3.0);
    EXPECT_TRUE(g.plotting) << "the measurement switched it on";
    // About 30 frames arrive in 3 s, and the chart keeps the latest 10, as set by the plot
    // settings.
    EXPECT_EQ(g.chart.size(), 10u) << "one screen of points is kept";
    std::vector<double> xs, ys, hb;
    g.chart.points(1, xs, ys); // hidden, still fed
    EXPECT_EQ(ys.size(), 10u);
    g.chart.points(2, xs, hb);
    // The kept points must be neighbouring frames. A chart fed once per display tick could skip
    // some.
    for (size_t i = 1; i < hb.size(); ++i)
        EXPECT_EQ(static_cast<int>(hb[i] - hb[i - 1]) & 0xFF, 1);
    // Ten points at 0.1 s have nine steps between them, so the screen spans 0.9 s.
    EXPECT_NEAR(xs.back() - xs.front(), 0.9, 1e-9);
    // With the plotting switch off the chart stands still while the recording goes on.
    g.setPlotting(false);
    const double latest = g.chart.latestTime();
    const size_t lines = dataLines(r.temp()).size();
    r.run(1.0);
    EXPECT_EQ(g.chart.latestTime(), latest);
    // Another second brings about ten rows, and more than five leaves room for the ends.
    EXPECT_GT(dataLines(r.temp()).size(), lines + 5);
}

TEST(MeasurementAnalyzer, TheGrowingRecordingIsFlushedBeforeEachRefresh) {
    MeasureRig r;
    r.dbg().options.analyzerRefresh = 1;
    r.dbg().options.openAnalyzer = true;
    r.select({"_Mode", "_Heartbeat"});
    std::vector<size_t> linesSeen;
    std::vector<std::string> loaded;
    // Reads the file at the moment the analyzer would, so rows still held back in a buffer would
    // be missing here.
    r.m().analyzer.refresh = [&](const std::string &path) {
        EXPECT_EQ(path, r.dir.file("tempmeasfile.txt"));
        const std::string t = r.temp();
        // Whole lines only: the last one ends in its separator.
        EXPECT_EQ(t.back(), ' ');
        linesSeen.push_back(dataLines(t).size());
    };
    r.m().analyzer.load = [&](const std::string &path) { loaded.push_back(path); };
    ASSERT_TRUE(r.start());
    r.run(3.5);
    // One refresh a second gives three in 3.5 s.
    EXPECT_EQ(linesSeen.size(), 3u);
    // The file only grows between refreshes, so the row counts must not fall.
    EXPECT_TRUE(std::is_sorted(linesSeen.begin(), linesSeen.end()));
    r.stopAndSettle();
    // At the stop the analyzer gets the saved file, then (as the option asks) the recording.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], r.dir.file("Veltrin_Measurefile.txt"));
    EXPECT_EQ(loaded[1], r.dir.file("tempmeasfile.txt"));
    EXPECT_TRUE(r.logged("Opening/Refreshing DataAnalyzer as per MeasureOption settings.."));
}

// The table checks the pure rule for text and colour, the second part the blinking on a running
// measurement.
TEST(MeasurementStatus, TheStatusDisplayFollowsTheStream) {
    struct Case {
        bool measuring, synced, recording, shown;
        const char *text;
        uint32_t colour;
    } cases[] = {
        {false, true, true, true, " ", kStatusGrey},
        {true, false, true, false, "Syncing...", kStatusRed}, // steady, no blink
        {true, false, false, true, "Syncing...", kStatusGreen},
        {true, true, true, true, "Recording...", kStatusRed},
        {true, true, true, false, " ", kStatusGrey},
        {true, true, false, true, "Measurement\n   Running..", kStatusGreen},
    };
    // Without a measurement the display is blank, whatever the other flags say. Recording decides
    // between red and green, and "shown" blanks only the recording text.
    for (const auto &c : cases) {
        const StatusDisplay s = statusDisplay(c.measuring, c.synced, c.recording, c.shown);
        EXPECT_EQ(s.text, c.text);
        EXPECT_EQ(s.colour, c.colour) << c.text;
    }
    // On the heartbeat: shown for two ticks of 250 ms, blank for two.
    MeasureRig r;
    r.select({"_Mode"});
    ASSERT_TRUE(r.start());
    r.run(1.0);
    std::string blinks;
    for (int i = 0; i < 8; ++i) {
        // The beat is given by hand and the clock stands still, so no beat of the timer comes in
        // between.
        r.m().heartbeat();
        blinks += r.m().status.text == "Recording..." ? 'R' : '_';
    }
    // The pattern repeats every four beats. Where it stands after one second is not fixed, so each
    // of its four phases is accepted.
    EXPECT_TRUE(blinks == "RR__RR__" || blinks == "R__RR__R" || blinks == "__RR__RR" ||
                blinks == "_RR__RR_")
        << blinks;
}

// Reads the ring back after a disturbed measurement and matches it with the port's own record and
// the decoder's counters.
TEST(MeasurementFrames, DebuggerAndStreamFramesGoIntoTheFrameRing) {
    MeasureRig r;
    ASSERT_TRUE(sim::parseStreamFault("corrupt=7", r.stream->faults));
    r.core->measurement.DispRate = 0.25;
    r.select({"_Temp1", "_Heartbeat"});
    // Ring position and port record are reset at the same point, before the start, so the n-th
    // sent entry belongs to the n-th write.
    const uint64_t from = r.core->link.frames.end();
    r.port.written.clear();
    ASSERT_TRUE(r.start());
    r.run(4.0);
    r.stopAndSettle();

    const auto &ring = r.core->link.frames;
    size_t sent = 0, good = 0, refused = 0;
    for (uint64_t n = from; n < ring.end(); ++n) {
        const kamsa::FrameEntry &e = ring.at(n);
        SCOPED_TRACE(n);
        ASSERT_EQ(e.protocol, kamsa::FrameProtocol::Framed);
        EXPECT_EQ(e.device, 0xC0);
        if (e.direction == kamsa::FrameDirection::Sent) {
            // Guards the index below, in case the ring holds more sent frames than the port has
            // written.
            ASSERT_LT(sent, r.port.written.size());
            EXPECT_EQ(e.bytes, r.port.written[sent]) << "the bytes as written, in order";
            EXPECT_EQ(e.function, e.bytes[5]);
            EXPECT_EQ(e.outcome, kamsa::kFrameSentOnly);
            EXPECT_NE(kamsa::inspect::decodeFrame(e).find(e.function == 0xF1 ? "Load cell"
                                                                             : "Broadcast on/off"),
                      std::string::npos);
            ++sent;
            continue;
        }
        // What was not sent is a frame of the broadcast stream, good or refused. Both are kept at
        // the full frame length.
        EXPECT_EQ(e.function, kStreamCommand);
        EXPECT_EQ(e.bytes.size(), r.m().decoder().frameLength());
        const std::string line = kamsa::inspect::decodeFrame(e);
        EXPECT_NE(line.find("Measurement stream"), std::string::npos) << line;
        EXPECT_EQ(line.find("header refused") != std::string::npos,
                  e.outcome == kamsa::kFrameRefused)
            << line;
        if (e.outcome == 0)
            ++good;
        else if (e.outcome == kamsa::kFrameRefused)
            ++refused;
        else
            ADD_FAILURE() << "outcome " << int(e.outcome);
    }
    // Together with the comparison in the loop this means that no written frame is missing from
    // the ring.
    EXPECT_EQ(sent, r.port.written.size()) << "load, on and off frames";
    EXPECT_GT(refused, 0u);
    // The ring and the measurement count the same frames separately, so a frame entered twice or
    // left out would make them differ.
    EXPECT_EQ(static_cast<int64_t>(good), r.m().figures.goodFrames);
    EXPECT_EQ(static_cast<int64_t>(refused), r.m().figures.frameErrors);
    EXPECT_GT(ring.counters(0xC0).answers, 10u);
}
