// The frame ring as the link fills it, on the manual clock against simulated inverters that
// misbehave: each frame's outcome and answer times, retries, late answers found before the
// next request, the ring's limit, the per-device counters, the decoded lines and the CSV
// export read back.
#include "common/crc16.h"
#include "kamsa/inspector/frame_view.h"
#include "sim/modbus_slave.h"
#include "tests/kamsa/link_rig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using kamsa::FrameDirection;
using kamsa::FrameEntry;
using kamsa::FrameRing;

// Ten bits on the wire per byte at 57600 bits per second, about 0.174 ms.
constexpr double kByte = 10.0 / 57600.0;
// The simulated inverter starts its answer 1 ms after the request's last byte.
constexpr double kLatency = 0.001;

// The part of a ring entry that the fault table compares. Bytes and times are checked separately.
struct Row {
    FrameDirection direction;
    int outcome;
    bool retry;
};

std::vector<Row> rowsOf(const FrameRing &ring) {
    std::vector<Row> rows;
    // Frames are addressed by their running number and not by position, so the loop starts at
    // begin(), which is above 0 once old frames have dropped out.
    for (uint64_t n = ring.begin(); n < ring.end(); ++n) {
        const FrameEntry &e = ring.at(n);
        rows.push_back({e.direction, e.outcome, e.retry});
    }
    return rows;
}

constexpr auto S = FrameDirection::Sent;
constexpr auto R = FrameDirection::Received;

// Comparing two vectors of rows needs this operator, and the one below lets the test library print
// them. Both must stay in the namespace of Row to be found.
bool operator==(const Row &a, const Row &b) {
    return a.direction == b.direction && a.outcome == b.outcome && a.retry == b.retry;
}
std::ostream &operator<<(std::ostream &o, const Row &r) {
    return o << (r.direction == S ? "sent " : "received ") << kamsa::frameOutcomeName(r.outcome)
             << (r.retry ? " retry" : "");
}

TEST(FrameRing, EachFaultGivesItsOutcomeRetryAndTimes) {
    struct Case {
        const char *fault;
        // The request row carries the outcome of its whole exchange, so it always equals that of
        // the answer row after it. A failed exchange is repeated once, which gives four rows, the
        // last two marked as retry.
        std::vector<Row> rows;
        bool answered;     // whether the answer rows carry times
        double firstAfter; // of the first answer, beyond the 1 ms latency
    };
    // An answer 0.05 s late still falls within the 0.1 s wait, so it counts as valid and is not
    // asked for again.
    const Case cases[] = {
        {"none", {{S, 0, false}, {R, 0, false}}, true, 0.0},
        {"late=0.05", {{S, 0, false}, {R, 0, false}}, true, 0.05},
        {"crc", {{S, 2, false}, {R, 2, false}, {S, 2, true}, {R, 2, true}}, true, 0.0},
        {"from=7", {{S, 4, false}, {R, 4, false}, {S, 4, true}, {R, 4, true}}, true, 0.0},
        {"silent", {{S, -1, false}, {R, -1, false}, {S, -1, true}, {R, -1, true}}, false, 0.0},
    };
    for (const auto &c : cases) {
        testsupport::LinkRig r;
        auto inv = r.addInverter(3);
        // The fault text is parsed into the simulated device before the first request, and a text
        // that does not parse ends the test.
        ASSERT_TRUE(sim::parseFault(c.fault, inv->faults)) << c.fault;
        r.connect();
        r.quickReport(3);
        const FrameRing &ring = r.link.frames;
        EXPECT_EQ(rowsOf(ring), c.rows) << c.fault;
        for (uint64_t n = ring.begin(); n < ring.end(); ++n) {
            const FrameEntry &e = ring.at(n);
            EXPECT_EQ(e.device, 3) << c.fault; // an answer from elsewhere still counts for 3
            EXPECT_EQ(e.function, 0x23) << c.fault;
            if (e.direction == S) {
                EXPECT_EQ(e.bytes.size(), 6u);
                // NaN stands for "no time". It has to be tested with isnan, since NaN is not equal
                // even to itself.
                EXPECT_TRUE(std::isnan(e.firstAfter));
                continue;
            }
            // Silence is recorded too, as a received row without bytes and times, so each request
            // that waits has its partner row.
            if (!c.answered) {
                EXPECT_TRUE(e.bytes.empty()) << c.fault;
                EXPECT_TRUE(std::isnan(e.firstAfter) && std::isnan(e.lastAfter)) << c.fault;
                continue;
            }
            // The first byte lands one byte time after the device starts, the last one after
            // the whole answer.
            const double start = kLatency + c.firstAfter;
            // Without added delay the first byte is in after 1 + 0.174 = 1.174 ms, and a six-byte
            // answer is complete after about 2.04 ms.
            EXPECT_NEAR(e.firstAfter, start + kByte, 1e-9) << c.fault;
            EXPECT_NEAR(e.lastAfter, start + kByte * static_cast<double>(e.bytes.size()), 1e-9)
                << c.fault;
        }
        // Recording does not change the link's waits: 0.1 s, or 0.1 + 0.2 s with the retry.
        EXPECT_NEAR(r.clock.seconds(), c.rows.size() == 2 ? 0.1 : 0.3, 1e-9) << c.fault;
    }
}

TEST(FrameRing, AnAnswerAfterTheWaitIsFoundStaleBeforeTheNextRequest) {
    testsupport::LinkRig r;
    auto inv = r.addInverter(3);
    r.addInverter(4);
    // The answer starts about 0.151 s after the request, later than the wait of 0.1 s set below.
    inv->faults.lateBy = 0.15;
    r.connect();
    r.link.B_searching = true; // no retry: the late answer is still on its way
    r.link.searchWaitTime = 0.1;
    EXPECT_EQ(r.quickReport(3), kamsa::kFrameNothing);
    // Moves the clock past the late answer, so that its bytes lie waiting when the next request is
    // made.
    r.clock.advance(0.2);
    EXPECT_EQ(r.quickReport(4), kamsa::kFrameValid);

    const FrameRing &ring = r.link.frames;
    // The five frames are the request to 3, its empty answer, the late answer, the request to 4
    // and its answer. The late bytes are taken out before the second request, so they do not spoil
    // the answer of 4.
    ASSERT_EQ(ring.size(), 5u);
    const FrameEntry &stale = ring.at(ring.begin() + 2);
    EXPECT_EQ(stale.direction, R);
    EXPECT_EQ(stale.outcome, kamsa::kFrameStale);
    EXPECT_EQ(stale.device, 3); // the device of the request it answered
    ASSERT_GE(stale.bytes.size(), 5u);
    EXPECT_EQ(stale.bytes[0], 3);
    EXPECT_EQ(ring.at(ring.begin() + 4).outcome, kamsa::kFrameValid);
    // The late frame counts as a failure of device 3, and not of device 4, whose request brought
    // it to light.
    EXPECT_EQ(ring.counters(3).failuresOf(kamsa::kFrameStale), 1u);
    EXPECT_NE(kamsa::inspect::decodeFrame(stale).find("came after its wait"), std::string::npos);
}

TEST(FrameRing, KeepsTheNewestFramesUpToItsLimitAndNumbersOn) {
    plat::ManualClock clock;
    FrameRing ring(3);
    ring.setClock(&clock);
    uint8_t byte = 0;
    auto add = [&](uint8_t device) {
        kamsa::FrameRecord f;
        f.device = device;
        // Points at a variable that changes after each call, so the ring has to copy the bytes.
        // The loop below would otherwise find the same last value in each frame.
        f.bytes = &byte;
        f.length = 1;
        ring.record(f);
        ++byte;
    };
    for (int i = 0; i < 5; ++i)
        add(1);
    // Five frames get the numbers 0 to 4, and with a limit of 3 the frames 2, 3 and 4 remain.
    // end() is one past the newest.
    EXPECT_EQ(ring.begin(), 2u);
    EXPECT_EQ(ring.end(), 5u);
    for (uint64_t n = ring.begin(); n < ring.end(); ++n) {
        EXPECT_EQ(ring.at(n).number, n);
        // The byte starts at 0 and grows with each frame, so it equals the frame's number.
        EXPECT_EQ(ring.at(n).bytes, std::vector<uint8_t>{static_cast<uint8_t>(n)});
    }
    // Counters count every frame since the start, not only the ones kept.
    EXPECT_EQ(ring.counters(1).requests, 5u);

    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.counters(1).requests, 0u);
    // Asking for the counters of device 1 just before must not put it back in the list.
    EXPECT_TRUE(ring.devices().empty());
    add(2);
    add(2);
    // Clearing empties the frames and the counters but the numbers run on, so a number is not
    // given twice.
    EXPECT_EQ(ring.begin(), 5u);
    EXPECT_EQ(ring.at(6).bytes, std::vector<uint8_t>{6});
}

TEST(FrameRing, CountsRequestsAnswersFailuresAndAnswerTimesPerDevice) {
    testsupport::LinkRig r;
    r.addInverter(1);
    auto bad = r.addInverter(2);
    bad->faults.corruptCrc = true;
    auto slow = r.addInverter(5);
    slow->faults.lateBy = 0.02;
    r.connect();
    r.quickReport(1);
    r.quickReport(1);
    r.quickReport(2);
    r.quickReport(5);
    r.quickReport(9); // nobody there

    const FrameRing &ring = r.link.frames;
    // Device 9 is listed though it never answered, as being asked is enough.
    EXPECT_EQ(ring.devices(), (std::vector<uint8_t>{1, 2, 5, 9}));
    const auto &c1 = ring.counters(1);
    EXPECT_EQ(c1.requests, 2u);
    EXPECT_EQ(c1.answers, 2u);
    EXPECT_EQ(c1.failureTotal(), 0u);
    // The answer time runs to the last byte and not to the first: 1 ms plus six byte times, about
    // 2.04 ms.
    const double quick = kLatency + 6 * kByte; // the whole 6-byte answer
    EXPECT_NEAR(c1.answerTimeMean(), quick, 1e-9);

    const auto &c2 = ring.counters(2);
    // One call to a failing device counts as two requests, since the retry is a request too, and
    // each attempt adds its own failure. Bytes with a bad CRC do not count as an answer.
    EXPECT_EQ(c2.requests, 2u);
    EXPECT_EQ(c2.retries, 1u);
    EXPECT_EQ(c2.answers, 0u);
    EXPECT_EQ(c2.failuresOf(2), 2u);
    // Without any answer there is no mean, and NaN keeps it apart from a real time of 0.
    EXPECT_TRUE(std::isnan(c2.answerTimeMean()));

    EXPECT_NEAR(ring.counters(5).answerTimeMax, quick + 0.02, 1e-9);
    EXPECT_EQ(ring.counters(9).failuresOf(-1), 2u);
    EXPECT_EQ(ring.counters(9).retries, 1u);
}

TEST(FrameRing, SendsWithoutAnswerAreRecordedAsSentOnly) {
    testsupport::LinkRig r;
    r.addInverter(1);
    r.connect();
    r.link.ModBus_Request.addr = 1;
    r.link.ModBus_Request.func = 0x20;
    // With 0 as the second argument the link does not wait and returns -1. That leaves a single
    // frame in the ring, with no empty answer row after it.
    EXPECT_EQ(r.link.Transmit_ModBus_Frame_Read_as_option(4, 0), -1);
    ASSERT_EQ(r.link.frames.size(), 1u);
    const FrameEntry &e = r.link.frames.at(0);
    EXPECT_EQ(e.outcome, kamsa::kFrameSentOnly);
    // Nobody waited for an answer, so its absence is not a failure, although the request is
    // counted.
    EXPECT_FALSE(kamsa::frameOutcomeFailed(e.outcome));
    EXPECT_EQ(r.link.frames.counters(1).requests, 1u);
}

// Frames with their decoded lines: the command, the request's fields, the answer's record,
// or why the frame was refused.
TEST(FrameView, DecodedLinesNameTheCommandAndItsFieldsOrTheFault) {
    // Completes a frame with its CRC, low byte first as Modbus RTU has it, so the cases can state
    // just the part before it.
    auto modbus = [](std::vector<uint8_t> body) {
        uint8_t lo = 0, hi = 0;
        cmn::ModRTU_CRC(body.data(), static_cast<int>(body.size()), lo, hi);
        body.push_back(lo);
        body.push_back(hi);
        return body;
    };
    auto entry = [](FrameDirection d, int outcome, std::vector<uint8_t> bytes) {
        FrameEntry e;
        e.direction = d;
        e.outcome = static_cast<int8_t>(outcome);
        e.device = 3;
        // Read before the bytes are moved away two lines below. A frame shorter than two bytes has
        // no function, so it gets 0.
        e.function = bytes.size() > 1 ? bytes[1] : 0;
        e.bytes = std::move(bytes);
        return e;
    };
    std::vector<uint8_t> op1(21, 0);
    // The two bytes make 0x8064: the top bit marks charging, and the 0x64 = 100 below it is the
    // power in tenths of a watt.
    op1[7] = 0x80; // power: charging, 10.0 W
    op1[8] = 0x64;
    std::vector<uint8_t> op1Frame = {3, 0x33, 21};
    op1Frame.insert(op1Frame.end(), op1.begin(), op1.end());
    auto corrupt = modbus({3, 0x23, 1, 0xFF});
    // Flips bits in the last CRC byte only, so the data stays readable while the CRC no longer
    // fits.
    corrupt.back() ^= 0x55;

    struct Case {
        const char *rule;
        FrameEntry e;
        std::string expected;
    };
    // The expected texts are parts of the line and not the whole of it. The memory cell's data
    // reads as size 2, address 12 34 and the four value bytes 00 00 01 00, which is 256. The
    // frames of one or two bytes check that no field is read that did not arrive.
    const Case cases[] = {
        {"presence answer", entry(R, 0, modbus({3, 0x23, 1, 0xFF})),
         "Answer Quick_Report from device 3: device present"},
        {"request fields", entry(S, 0, modbus({3, 0x30, 10, 0x04, 0xD2, 1, 2, 3, 4, 5, 0, 0, 0})),
         "Request WriteProductionData to device 3: SN 1234, B1 1, B2 2, B3 3, BOM 4, ID 5"},
        {"charging power", entry(R, 0, modbus(op1Frame)), "10.0 W charging"},
        {"memory cell", entry(S, 0, modbus({3, 0x71, 7, 2, 0x12, 0x34, 0, 0, 1, 0})),
         "Request Write value to device 3: size 2, address 0x1234, value 256"},
        {"CRC fault", entry(R, 2, corrupt), "computed"},
        {"other address", entry(R, 4, modbus({7, 0x23, 1, 0xFF})),
         "answered from address 7 instead; device present"},
        {"count fault", entry(R, 3, modbus({3, 0x23, 4, 0xFF})), "byte count 4, but 1 data byte"},
        {"CRC fault of one byte", entry(R, 2, {3}), "CRC error; data 03"},
        {"count fault of two bytes", entry(R, 3, {3, 0x23}), "wrong byte count; data 03 23"},
        {"other address of one byte", entry(R, 4, {7}), "answered from another address; data 07"},
        {"nothing", entry(R, -1, {}), "nothing received within the wait"},
        {"record too short", entry(R, 0, modbus({3, 0x33, 2, 1, 2})),
         "data 01 02 (too short for its record)"},
        {"unknown function", entry(S, 0, modbus({3, 0x99, 1, 7})),
         "Request function 0x99 to device 3: data 07"},
    };
    for (const auto &c : cases)
        EXPECT_NE(kamsa::inspect::decodeFrame(c.e).find(c.expected), std::string::npos)
            << c.rule << ": " << kamsa::inspect::decodeFrame(c.e);

    // A byte count past the bytes that came: only the data bytes that came are shown, never
    // the CRC or what lies beyond the frame.
    for (int outcome : {0, 4}) {
        const std::string line =
            kamsa::inspect::decodeFrame(entry(R, outcome, modbus({7, 0x99, 200, 0xAB})));
        // The size is compared first because substr would throw if the subtraction wrapped around
        // on a shorter line.
        EXPECT_TRUE(line.size() > 8 && line.substr(line.size() - 8) == " data ab") << line;
    }
}

// Splits at each comma without regard to quotes, which is enough for the fields of this export.
std::vector<std::string> splitCsv(const std::string &line) {
    std::vector<std::string> f;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ','))
        f.push_back(cell);
    // getline gives no cell after a final comma, so "a,b," would yield two cells instead of three.
    // The empty last cell is added here to keep the column count right.
    if (!line.empty() && line.back() == ',')
        f.emplace_back();
    return f;
}

// Reads hex bytes separated by spaces. An empty text gives no bytes, which matches a frame where
// nothing was received.
std::vector<uint8_t> parseHex(const std::string &text) {
    std::vector<uint8_t> b;
    std::istringstream in(text);
    for (std::string h; in >> h;)
        b.push_back(static_cast<uint8_t>(std::stoul(h, nullptr, 16)));
    return b;
}

TEST(FrameView, CsvExportReadsBackFrameByFrame) {
    testsupport::LinkRig r;
    r.addInverter(1);
    auto bad = r.addInverter(2);
    bad->faults.corruptCrc = true;
    r.connect();
    r.quickReport(1);
    // The bad CRC causes a retry, so the ring holds two frames for device 1 and four for device 2.
    r.quickReport(2);
    const FrameRing &ring = r.link.frames;

    testsupport::TempDir dir;
    const std::string path = dir.str() + "/frames.csv";
    // An empty text means success, otherwise the result says what went wrong.
    ASSERT_EQ(kamsa::inspect::writeCsvFile(path, ring), "");
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(splitCsv(line).size(), 10u);
    uint64_t n = ring.begin();
    for (; std::getline(in, line); ++n) {
        // Fatal, so that a surplus line in the file does not lead to reading a frame past the end
        // of the ring.
        ASSERT_LT(n, ring.end());
        const FrameEntry &e = ring.at(n);
        const auto f = splitCsv(line);
        ASSERT_EQ(f.size(), 10u) << line;
        EXPECT_EQ(f[0], kamsa::timeOfDayText(ring.timeOfDay(e.at)));
        EXPECT_EQ(f[1], e.direction == S ? "sent" : "received");
        EXPECT_EQ(std::stoi(f[2]), e.device);
        EXPECT_EQ(std::stoul(f[3], nullptr, 16), e.function);
        EXPECT_EQ(f[4], "Quick_Report");
        EXPECT_EQ(f[5], kamsa::frameOutcomeName(e.outcome));
        // The file gives this time in milliseconds and leaves the cell empty where the frame has
        // none. The tolerance of 0.05 ms allows for rounding in the text.
        if (e.direction == S || std::isnan(e.firstAfter))
            EXPECT_EQ(f[6], "");
        else
            EXPECT_NEAR(std::stod(f[6]), e.firstAfter * 1000.0, 0.05);
        EXPECT_EQ(f[8], e.retry ? "1" : "0");
        EXPECT_EQ(parseHex(f[9]), e.bytes);
    }
    // The loop ends with the file, so this shows that no frame is missing from it.
    EXPECT_EQ(n, ring.end());
    // The manual clock starts at 08:00:00; the first request goes out at once.
    EXPECT_EQ(kamsa::timeOfDayText(ring.timeOfDay(ring.at(0).at)), "08:00:00.000");
    // Frame 2 is the first request to device 2. It goes out 0.1 s after the start because the link
    // lets the whole wait pass, even though the first answer was complete after about 2 ms.
    EXPECT_EQ(kamsa::timeOfDayText(ring.timeOfDay(ring.at(2).at)), "08:00:00.100");

    // The path is a directory, which cannot be opened as a file for writing, so an error text must
    // come back.
    EXPECT_NE(kamsa::inspect::writeCsvFile(dir.str(), ring), "");
}

} // namespace
