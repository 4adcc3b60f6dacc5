// The legacy console link: frames and their CRC, the exchange and its waits, the answer
// acceptance, the port search and the broadcast switch.
#include "burnix/consoles/console_common.h"
#include "burnix/consoles/console_link.h"
#include "mero_rig.h"

#include "frame_builder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace bz::con;
using testsupport::ConsoleRig;

namespace {

// Drives a ConsoleLink of its own on the rig's port. make() is not called, so no console exists
// and every frame in port.written comes from the link under test.
struct LinkRig : ConsoleRig {
    ConsoleLink link{platform(), port, meroFamily()};
    std::vector<std::pair<std::string, std::string>> linkMessages;
    LinkRig() {
        // The link reports its messages through this callback, so they land in linkMessages and
        // not in the rig's message window.
        link.message = [this](const std::string &t, const std::string &x) {
            linkMessages.emplace_back(t, x);
        };
    }
    // Connecting tries the stored number first, so setting it to the device's port avoids a search
    // through the others.
    bool open() {
        link.portNumber = kPort;
        return link.connect();
    }
};

} // namespace

// Each BCD digit fills half a byte: 0x59 stands for decimal 59, not 89. Both functions are checked
// on the same pairs, so they have to be inverse to each other.
TEST(ConsoleBcd, BothDirections) {
    struct Case {
        int bcd;
        int decimal;
    };
    for (const Case c :
         {Case{0x59, 59}, Case{0x09, 9}, Case{0x20, 20}, Case{0x00, 0}, Case{0x99, 99}}) {
        EXPECT_EQ(STUPID_FORMAT_TO_HEX(c.bcd), c.decimal) << c.bcd;
        EXPECT_EQ(HEX_TO_STUPID_FORMAT(c.decimal), c.bcd) << c.decimal;
    }
    // A byte that is no BCD reads up to its first letter, as the digits are read back.
    EXPECT_EQ(STUPID_FORMAT_TO_HEX(0x5A), 5);
    // A negative number cannot be encoded. The call still returns a value, 0x7 for -7, and writes
    // its complaint to the stream it was given.
    std::ostringstream out;
    EXPECT_EQ(HEX_TO_STUPID_FORMAT(-7, &out), 0x7);
    EXPECT_EQ(out.str(), "Entered number is not Hexadecimal.Printed value is not correct.");
}

TEST(ConsoleLink, BroadcastOnFrameAndItsConfirmation) {
    LinkRig r;
    ASSERT_TRUE(r.open());
    // connect() has already written frames, so the count is taken here and exactly one more is
    // expected afterwards.
    const size_t before = r.port.written.size();
    EXPECT_EQ(r.link.BROADCAST_ON(), 0);
    ASSERT_EQ(r.port.written.size(), before + 1);
    // The frame has 14 bytes: a six-byte head ending in command 0x16, six parameters of which the
    // first is 1 for on, the check byte 0xCC and the end byte 0x03. The fourth byte, 0x09, is the
    // total length less five.
    EXPECT_EQ(r.port.written.back(),
              (std::vector<uint8_t>{0x02, 0xC0, 0xF0, 0x09, 0x00, 0x16, 0x01, 0x00, 0x00, 0x00,
                                    0x00, 0x00, 0xCC, 0x03}));
    EXPECT_TRUE(r.link.broadcastOn);
    // The first measurement frame follows the confirmation in the same exchange.
    ASSERT_TRUE(r.link.frameAfterConfirmation());
    // The measurement has 28 data bytes. With eight bytes of framing around them that makes 36.
    EXPECT_EQ(r.link.frameAfterConfirmation()->length, 36u);

    EXPECT_EQ(r.link.BROADCAST_OFF(), 0);
    EXPECT_FALSE(r.link.broadcastOn);
}

// A normal exchange takes 0.3 s whether or not an answer comes. The long wait ends once the answer
// is in, at 0.5 s for one that is 0.3 s late, or gives up at 2.5 s in all.
TEST(ConsoleLink, EveryExchangeTakesItsWaitsAndOnlyClearErrorsWaitsLonger) {
    struct Case {
        const char *what;
        double late;
        bool longWait;
        bool heard;
        double seconds;
    };
    const Case cases[] = {
        {"prompt answer", 0.0, false, true, 0.3},
        {"late answer is lost", 0.3, false, false, 0.3},
        {"late answer heard with the long wait", 0.3, true, true, 0.5},
        {"long wait gives up after 2.4 s", 2.5, true, false, 2.5},
    };
    for (const Case &c : cases) {
        LinkRig r;
        ASSERT_TRUE(r.open()) << c.what;
        // The delay is set after the port was opened, so that connecting still gets its prompt
        // answer.
        r.device->faults.lateBy = c.late;
        r.link.longWait = c.longWait;
        const double t0 = r.clock.seconds();
        // send() returns 0 even when no answer arrived; it only reports that the request went out.
        // Whether the device answered has to be asked with answerTo().
        EXPECT_EQ(r.link.send(cmd::Identify), 0);
        EXPECT_NEAR(r.clock.seconds() - t0, c.seconds, 1e-9) << c.what;
        EXPECT_EQ(r.link.answerTo(cmd::Identify).has_value(), c.heard) << c.what;
        // The long wait is used up by one exchange, heard or not. A caller that needs it again has
        // to set it again before the next send.
        EXPECT_FALSE(r.link.longWait) << "one-shot: " << c.what;
        EXPECT_FALSE(r.link.exchangeRunning);
    }
}

// Sending without an open port returns -1 and writes nothing. The two families word the message
// differently: the MERO one in German, the ZILO one in English.
TEST(ConsoleLink, WithoutAPortNothingIsSentAndTheConsoleSaysSo) {
    struct Case {
        const LinkFamily &family;
        const char *title;
        const char *text;
    };
    const Case cases[] = {
        {meroFamily(), "undefinierter COM-Port",
         "Bitte Verbindung prüfen und anschließend 'Verbindung' drücken."},
        {ziloFamily(), "Connection Error",
         "Undefined COM port.\n\nPlease connect the Hardware to COM port and press 'Connect' !"},
    };
    for (const Case &c : cases) {
        LinkRig r;
        // A second link is built here because the rig's own is fixed to the MERO family.
        ConsoleLink link(r.platform(), r.port, c.family);
        std::vector<std::string> shown;
        link.message = [&](const std::string &t, const std::string &x) { shown = {t, x}; };
        link.answerLength = 30; // an earlier answer must not survive
        EXPECT_EQ(link.send(cmd::Identify), -1);
        EXPECT_TRUE(r.port.written.empty());
        EXPECT_EQ(link.answerLength, 0);
        EXPECT_EQ(shown, (std::vector<std::string>{c.title, c.text}));
        // The flash programmer may use the link while it flashes.
        link.flashing = [] { return true; };
        r.port.addEmptyPort(9);
        // The port is opened directly and not through connect(), so the link has not found a
        // device. The flashing callback alone makes send() accept the open port.
        r.port.open(9, ConsoleLink::serialSettings());
        EXPECT_EQ(link.send(cmd::Identify), 0);
    }
}

// Ports 2 and 7 can be opened but stay silent, ports 1 and 3 do not exist, and the device is on 4.
// The search must pass over both kinds and stop at the first port that answers.
TEST(ConsoleLink, SearchTriesTheStoredPortFirstThenFindsTheDevice) {
    LinkRig r;
    r.port.addEmptyPort(2);
    r.port.addEmptyPort(7);
    r.link.portNumber = 7;
    std::vector<int> portsShown;
    r.link.showPort = [&](int n) { portsShown.push_back(n); };
    EXPECT_TRUE(r.link.connect());
    EXPECT_EQ(r.link.portNumber, ConsoleRig::kPort);
    // Failed opens count as attempts too, so the missing ports 1 and 3 appear here.
    EXPECT_EQ(r.port.openAttempts, (std::vector<int>{7, 1, 2, 3, 4}));
    // The try at the stored port 7 is not shown; the display starts with the search from 1.
    EXPECT_EQ(portsShown, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(r.port.number(), ConsoleRig::kPort);
    EXPECT_FALSE(r.link.connecting);
}

// With no device anywhere the search runs to its end. The old number survives, so a later attempt
// can start from the port that was stored.
TEST(ConsoleLink, EmptySearchClosesEveryPortAndKeepsTheOldNumber) {
    LinkRig r;
    // Attaching an empty bus replaces the one with the device: the port still opens, but nobody
    // answers on it.
    r.port.attach(ConsoleRig::kPort, std::make_shared<sim::SimBus>()); // no device there
    for (int n : {1, 2, 100, 254})
        r.port.addEmptyPort(n);
    r.link.portNumber = 2;
    int progress = -1;
    r.link.showProgress = [&](int p) { progress = p; };
    EXPECT_FALSE(r.link.connect());
    EXPECT_EQ(r.link.portNumber, 2);
    EXPECT_FALSE(r.port.isOpen());
    // Every port that was opened during the search must be closed again, or another program could
    // not use it.
    EXPECT_EQ(r.port.opens, r.port.closes);
    // The stored port 2 is tried twice, once first and once in its turn: 1 + 254 = 255 attempts.
    EXPECT_EQ(r.port.openAttempts.size(), 255u); // the stored port, then 1..254
    EXPECT_EQ(progress, 100);
    EXPECT_FALSE(r.link.connecting);
    EXPECT_FALSE(r.link.connected);
}

// connect() does not return until the search is over, so the cancel has to come from the idle
// hook, which runs while the search waits for an answer.
TEST(ConsoleLink, CancelledSearchStopsAtOnce) {
    LinkRig r;
    r.port.attach(ConsoleRig::kPort, std::make_shared<sim::SimBus>());
    r.events.setIdleHook([&] {
        if (r.port.openAttempts.size() >= 3)
            r.link.abortSearch = true;
    });
    EXPECT_FALSE(r.link.connect());
    // The flag is set once three attempts were made. A fourth is tolerated, as the search may
    // already be on its way to the next port.
    EXPECT_LE(r.port.openAttempts.size(), 4u);
}

// findAnswer() looks through a buffer for a complete frame with the wanted answer code and at
// least minLength bytes. An answer carries its request's code plus 0x80, so 0x93 answers 0x13.
TEST(ConsoleLink, AnswersAreTakenOnlyAsWholeFrames) {
    // Ten data bytes and eight bytes of framing make 18, which is why a minimum of 18 accepts this
    // frame and 19 rejects it.
    const auto good = testsupport::answerFrame(0x93, std::vector<uint8_t>(10, 0x11));
    const auto measurement = testsupport::answerFrame(0x96, std::vector<uint8_t>(28, 0x22));
    auto corrupt = good;
    // Index 9 is a data byte, so head and end stay intact and only the check byte can give the
    // damage away.
    corrupt[9] ^= 0x01;
    auto noEtx = good;
    noEtx.back() = 0x04;
    // The noise begins with 0x02, the start byte of a frame. The search must not stop at this
    // false start but go on to the real one.
    auto withNoise = std::vector<uint8_t>{0x02, 0x55, 0x03};
    withNoise.insert(withNoise.end(), good.begin(), good.end());
    // During a broadcast a measurement may arrive just ahead of the answer. It is a valid frame,
    // so the search has to step over it by its code.
    auto afterMeasurement = measurement;
    afterMeasurement.insert(afterMeasurement.end(), good.begin(), good.end());
    const std::vector<uint8_t> truncated(good.begin(), good.end() - 1);

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        size_t minLength;
        bool taken;
    };
    // A minimum of 8 is the size of a frame without data. Those cases therefore fail for their own
    // reason and not because of the length.
    const Case cases[] = {
        {"whole answer", good, 18, true},
        {"shorter than its decoding reads", good, 19, false},
        {"corrupt byte", corrupt, 8, false},
        {"no ETX", noEtx, 8, false},
        {"cut short", truncated, 8, false},
        {"noise before it", withNoise, 18, true},
        {"measurement frame before it", afterMeasurement, 18, true},
        {"another command's answer", measurement, 8, false},
        {"nothing", {}, 8, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(findAnswer(c.bytes.data(), c.bytes.size(), 0x93, c.minLength).has_value(),
                  c.taken)
            << c.what;
    // A corrupt byte anywhere in the frame rejects it.
    for (size_t i = 0; i < good.size(); ++i) {
        auto f = good;
        // One bit is flipped at each of the 18 positions in turn, so the head, the data, the check
        // byte and the end byte are all covered.
        f[i] ^= 0x40;
        EXPECT_FALSE(findAnswer(f.data(), f.size(), 0x93, 18)) << "byte " << i;
    }
}

// The broadcast state follows only what the device confirmed. Stray bytes do not spoil a valid
// confirmation, while a damaged or missing one leaves the state as it was.
TEST(ConsoleLink, CorruptOrMissingAnswersDoNotConfirm) {
    struct Case {
        const char *fault;
        bool confirmed;
    };
    for (const Case c : {Case{"none", true}, Case{"crc", false}, Case{"silent", false},
                         Case{"drop=1", false}, Case{"stray=AA,BB", true}}) {
        LinkRig r;
        ASSERT_TRUE(r.open());
        // Set after open(), because the port search needs a device that answers properly.
        sim::parseFault(c.fault, r.device->faults);
        const double t0 = r.clock.seconds();
        EXPECT_EQ(r.link.BROADCAST() == 0, c.confirmed) << c.fault;
        EXPECT_EQ(r.link.broadcastOn, c.confirmed) << c.fault;
        // The hold-off is started with 10 only by a confirmed switch and stays 0 after a failed
        // one.
        EXPECT_EQ(r.link.broadcastHoldOff, c.confirmed ? 10 : 0) << c.fault;
        EXPECT_NEAR(r.clock.seconds() - t0, 0.3, 1e-9);
        // Switching off tries four times, 0.01 s apart, before it gives up.
        r.link.broadcastOn = true;
        const size_t sent = r.port.written.size();
        const double t1 = r.clock.seconds();
        EXPECT_EQ(r.link.BROADCAST_OFF() == 0, c.confirmed) << c.fault;
        EXPECT_EQ(r.port.written.size() - sent, c.confirmed ? 1u : 4u) << c.fault;
        if (!c.confirmed) {
            // Each try takes the 0.3 s exchange and a 0.01 s pause, so four tries make 1.24 s.
            EXPECT_NEAR(r.clock.seconds() - t1, 4 * 0.31, 1e-9);
            EXPECT_TRUE(r.link.broadcastOn); // what the device last confirmed
        }
    }
}

// A traced exchange prints an empty line, the request in hex and then the answer on the next line.
// The expected text is built from the bytes really sent and received.
TEST(ConsoleLink, TracePrintsRequestAndAnswer) {
    LinkRig r;
    ASSERT_TRUE(r.open());
    // Drops whatever connecting has printed, so the comparison below sees one exchange only.
    r.out.str("");
    r.link.trace = true;
    r.link.send(cmd::Broadcast, {0});
    auto hex = [](const uint8_t *b, size_t n) {
        std::string s;
        char x[8];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(x, sizeof x, " %02x", b[i]);
            s += x;
        }
        return s;
    };
    const auto &req = r.port.written.back();
    EXPECT_EQ(hex(req.data(), 6), " 02 c0 f0 09 00 16");
    EXPECT_EQ(r.out.str(),
              "\n\n" + hex(req.data(), req.size()) + "\n" + hex(r.link.answer.data(), 8));
    // The confirmation carries no data, so it is just the eight bytes of framing.
    EXPECT_EQ(r.link.answerLength, 8);
    // Both lamps are set to their full tick count by the exchange. No timer of a console runs here
    // to count them down.
    EXPECT_EQ(r.link.rxLamp, kLampTicks);
    EXPECT_EQ(r.link.txLamp, kLampTicks);
    // Without the trace option nothing is printed.
    r.out.str("");
    r.link.trace = false;
    r.link.send(cmd::Broadcast, {0});
    EXPECT_EQ(r.out.str(), "");
}

// The stream has two readers: `out` gets the raw bytes with their carriage returns, the window
// gets finished lines with the overwritten text removed.
TEST(TraceOutput, KeepsLinesForTheWindowAndForwardsEveryByteUnchanged) {
    std::ostringstream out;
    // The second argument limits how many finished lines are kept.
    TraceOutput trace(&out, 3);
    trace << "one\ntwo\nidle 0.20\ridle 0.40\rthree\nfour\npart";
    trace.flush();
    EXPECT_EQ(out.str(), "one\ntwo\nidle 0.20\ridle 0.40\rthree\nfour\npart");
    // Only the newest three lines are kept; the carriage return started the line again.
    EXPECT_EQ(trace.lineCount(), 4u);
    EXPECT_EQ(trace.firstKept(), 1u);
    EXPECT_EQ(trace.text(), "two\nthree\nfour\npart");
    EXPECT_EQ(trace.currentLine(), "part");
}

// Frames are traced without a line end, so a long broadcast could grow one line without limit. The
// window cuts it into full pieces of kMaxLineLength.
TEST(TraceOutput, ALineWithoutEndIsKeptInPiecesOfBoundedLength) {
    std::ostringstream out;
    TraceOutput trace(&out);
    const std::string frame = " 02 f0 c0 17 00 96";
    std::string stream;
    for (int i = 0; i < 1000; ++i)
        stream += frame;
    // The 18 characters of the frame text, 1000 times over, give 18000 characters without a single
    // line end.
    trace << stream;
    EXPECT_EQ(out.str(), stream);
    ASSERT_GT(trace.lineCount(), 0u);
    std::string kept;
    // Line numbers run from firstKept() up to, but not including, lineCount().
    for (size_t n = trace.firstKept(); n < trace.lineCount(); ++n) {
        EXPECT_EQ(trace.line(n).size(), TraceOutput::kMaxLineLength);
        kept += trace.line(n);
    }
    EXPECT_LT(trace.currentLine().size(), TraceOutput::kMaxLineLength);
    // The pieces and the unfinished rest put together must give the input again, so no character
    // is lost or doubled at a cut.
    EXPECT_EQ(kept + trace.currentLine(), stream);
}
