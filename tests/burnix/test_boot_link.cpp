// The boot-loader link: time-outs in 0.1 s ticks, the answer checks, the attempts, and the
// restart commands with their second try.
#include "burnix/flash/boot_link.h"
#include "common/crc16.h"
#include "flash_rig.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Seconds one byte takes on the wire at 57600 baud, with ten bits per byte: eight data bits, a
// start and a stop bit.
constexpr double kByte = 10.0 / 57600.0;

// Answers every write from the host with the next scripted reply (or nothing).
class ScriptedResponder : public sim::SimDevice {
public:
    // Used from the front, one per host write. An empty vector uses up its turn without sending a
    // byte, while an empty queue keeps the device silent from then on.
    std::deque<std::vector<uint8_t>> replies;
    int heard = 0;
    void onHostBytes(const uint8_t *, size_t, double t,
                     std::vector<sim::Transmission> &out) override {
        // Counted before the queue is checked, so writes that get no reply are included.
        ++heard;
        if (replies.empty())
            return;
        out.push_back({t + 0.001, replies.front()});
        replies.pop_front();
    }
};

// Builds the nine-byte answer to a page. Each parameter spoils one field, so a test can trigger a
// single check at a time.
std::vector<uint8_t> answer(uint8_t page, uint8_t stx = 0x02, uint8_t ident = 0x33,
                            uint8_t etx = 0x03, int sumDelta = 0) {
    std::vector<uint8_t> a{stx, ident, 0, 0, page, 0, 0, 0, etx};
    uint8_t s = 0;
    // The sum covers bytes 1 to 6, leaving out the start and end marks. A wrong identification or
    // page thus still has a right sum, and the failure comes from its own check.
    for (int i = 1; i <= 6; ++i)
        s = static_cast<uint8_t>(s + a[static_cast<size_t>(i)]);
    a[7] = static_cast<uint8_t>(s + sumDelta);
    return a;
}

// A control-board page frame for `page` with a simple pattern.
void setPageFrame(bz::BootLink &link, uint8_t page) {
    auto &t = link.transmit;
    t[0] = 0x02;
    t[1] = 0xEF;
    t[2] = 0x80;
    t[3] = 0x00;
    t[4] = page;
    uint8_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(5 + i)] = static_cast<uint8_t>(i ^ page);
        sum = static_cast<uint8_t>(sum + t[static_cast<size_t>(5 + i)]);
    }
    t[261] = sum;
    t[262] = 0x03;
    link.transmitLength = 263;
    link.expectedLength = 9;
}

// The declaration order matters: the loop, the port and the link take references to members above
// them, and the timer, declared last, is destroyed before the link its callback uses.
struct ScriptRig {
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    sim::SimPort port{clock};
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<ScriptedResponder> dev = std::make_shared<ScriptedResponder>();
    bz::BootLink link{port, events};
    std::unique_ptr<plat::Timer> tick;

    ScriptRig() {
        // Without wire timing a reply arrives 1 ms after the write whatever its size. At 57600
        // baud the 33000-byte flood would need about 5.7 s, far longer than the time-out.
        bus->setWireTiming(false);
        bus->add(dev);
        port.attach(1, bus);
        events.addWakeSource([this] { return port.nextArrival(); });
        // The link does not measure time itself: its time-outs advance by these ticks, so without
        // the timer an unanswered attempt would not end.
        tick = events.createTimer([this] { link.tick(); });
        tick->start(0.1);
        link.portNumber = 1;
        EXPECT_EQ(link.open(), 0);
    }
};

} // namespace

TEST(BootLink, RestartFramesCarryAddressGuardAndCrc) {
    const cmn::Guard g{0xB0, 0x07, 0xAA, 0x55};
    auto f = bz::bootRestartFrame(9, g);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 8),
              (std::vector<uint8_t>{9, 0x4F, 0x05, 0x02, 0xB0, 0x07, 0xAA, 0x55}));
    uint8_t lo = 0, hi = 0;
    // The CRC covers the first eight bytes and is appended low byte first, as in Modbus RTU.
    cmn::ModRTU_CRC(f.data(), 8, lo, hi);
    EXPECT_EQ(f[8], lo);
    EXPECT_EQ(f[9], hi);
}

TEST(BootLink, AnAnswerCompleteOnlyAfterTheEleventhTickFailsTheAttempt) {
    testsupport::FlashRig r;
    auto &link = r.fp->link;
    link.portNumber = r.kPort;
    ASSERT_EQ(link.open(), 0);
    // The board has to be in its boot loader before it takes page frames, so the restart comes
    // first.
    ASSERT_EQ(link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(
                  r.kBoardId, testsupport::testCodes().bootGuardControl),
              0);
    // Ticks fall on multiples of 0.1 s; write the page 0.05 s after one.
    r.events.runFor(0.25 - std::fmod(r.clock.seconds(), 0.1));
    // The time a normal answer needs: 263 bytes out, 9 bytes back and the loader's own delay.
    // Subtracting it from the target time gives the extra delay that completes the answer at
    // exactly that moment.
    const double wire = (263 + 9) * kByte + r.board->bootLoader().responseLatency;
    link.attempts = 1;
    // A time-out of n ticks ends on tick n + 1. With the write 0.05 s after a tick, the first tick
    // comes at 0.05 s and the eleventh at 1.05 s, so this attempt lasts longer than the nominal
    // 1.0 s.
    link.timeout = 1.0;
    setPageFrame(link, 0);

    // Complete 1.00 s after the write: after the 10th tick (0.95 s), before the 11th.
    r.board->bootLoader().faults.kind = sim::BootFaults::Kind::Late;
    r.board->bootLoader().faults.lateBy = 1.0 - wire;
    double t0 = r.clock.seconds();
    EXPECT_EQ(link.COM_SEND_RECEIVE_BOOT(bz::kCheckAll), 0);
    EXPECT_NEAR(r.clock.seconds() - t0, 1.0, 1e-6);
    EXPECT_EQ(link.receivedCount, 9u);

    // Complete 1.10 s after the write: the 11th tick (1.05 s) has ended the attempt.
    ASSERT_TRUE(r.board->bootLoader().inBootMode());
    r.board->bootLoader().faults.lateBy = 1.10 - wire;
    t0 = r.clock.seconds();
    EXPECT_EQ(link.COM_SEND_RECEIVE_BOOT(bz::kCheckAll), 1);
    EXPECT_EQ(link.errorText, "(512) Zeitüberschreitung");
    EXPECT_NEAR(r.clock.seconds() - t0, 1.05, 1e-6);

    // With a second attempt the same frame goes out again and the run goes on.
    r.events.runFor(0.15);
    // The loader must still be active after the failed attempt and the pause, or the next frame
    // would go unanswered for another reason than the one tested.
    ASSERT_TRUE(r.board->bootLoader().active(r.clock.seconds()));
    // Limits the delay to one answer, so the first attempt times out and the second succeeds. That
    // accounts for two writes although five attempts are allowed.
    r.board->bootLoader().faults.times = 1;
    r.port.written.clear();
    link.attempts = 5;
    EXPECT_EQ(link.COM_SEND_RECEIVE_BOOT(bz::kCheckAll), 0);
    ASSERT_EQ(r.port.written.size(), 2u);
    EXPECT_EQ(r.port.written[0], r.port.written[1]);
}

TEST(BootLink, AnswerChecksGiveTheirCodesAndTexts) {
    struct Case {
        const char *name;
        std::vector<uint8_t> reply;
        // A bit mask of the checks to make. 0x1F leaves out the identification and the page echo,
        // so an answer wrong in both still returns 0.
        int checks;
        int code;
        const char *text;
    };
    std::vector<uint8_t> flood(33000, 0x02);
    // Code 1 is the time-out, tested separately. The number in each text is the code plus 511, so
    // 2 belongs to (513) and 7 to (518).
    const Case cases[] = {
        {"good answer", answer(4), 0xFF, 0, ""},
        {"too many bytes", flood, 0xFF, 2,
         "(513) Bus ist nicht verfügbar ... zu viele Bytes empfangen"},
        {"no STX", answer(4, 0x12), 0xFF, 3,
         "(514) STX- Fehler beim Starten  der Datenübertragung"},
        {"wrong sum", answer(4, 0x02, 0x33, 0x03, 1), 0xFF, 4,
         "(515) Prüfsummenfehler während der Datenübertragung"},
        {"no ETX", answer(4, 0x02, 0x33, 0x13), 0xFF, 5,
         "(516) ETX-Fehler beim Ende der Datenüertragung"},
        {"identification 0x32 with a right sum", answer(4, 0x02, 0x32), 0xFF, 6,
         "(517) Boot - Kennung  fehlerhaft"},
        {"echo of another page", answer(5), 0xFF, 7, "(518) Programmierfehler"},
        {"unselected checks are not made", answer(5, 0x02, 0x32), 0x1F, 0, ""},
        {"bit 0x80 selects nothing", answer(5, 0x12, 0x32, 0x13, 1), 0x80, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptRig r;
        r.dev->replies.push_back(c.reply);
        // Page 4 is sent, so `answer(4)` is the matching echo and `answer(5)` the wrong one.
        setPageFrame(r.link, 4);
        r.link.attempts = 1;
        r.link.timeout = 1.0;
        r.link.errorText.clear();
        EXPECT_EQ(r.link.COM_SEND_RECEIVE_BOOT(c.checks), c.code);
        EXPECT_EQ(r.link.errorText, c.text);
    }
}

TEST(BootLink, AttemptsZeroMakesOneAttemptAndSilenceTimesOut) {
    // 0 is treated like 1. The frame goes out at least once, and the total time grows with the
    // number of attempts.
    for (int attempts : {0, 1, 3}) {
        SCOPED_TRACE(attempts);
        ScriptRig r;
        setPageFrame(r.link, 0);
        r.link.attempts = attempts;
        r.link.timeout = 0.5;
        const double t0 = r.clock.seconds();
        EXPECT_EQ(r.link.COM_SEND_RECEIVE_BOOT(bz::kCheckAll), 1);
        EXPECT_EQ(r.link.errorText, "(512) Zeitüberschreitung");
        const int expected = attempts < 1 ? 1 : attempts;
        EXPECT_EQ(r.dev->heard, expected);
        // Each attempt ends on the 6th tick after its start.
        EXPECT_NEAR(r.clock.seconds() - t0, 0.6 * expected, 1e-6);
    }
}

TEST(BootLink, RestartIsSentAgainWhenFewerThanSixBytesCameBack) {
    struct Case {
        std::vector<size_t> replies; // reply sizes, 0 for none
        int writes;
        int result;
    };
    const Case cases[] = {
        {{6}, 1, 0}, {{5, 6}, 2, 0}, {{5, 5}, 2, 1}, {{0, 0}, 2, 1}, {{0, 9}, 2, 0},
    };
    for (const Case &c : cases) {
        ScriptRig r;
        // The filler bytes form no proper answer, which shows that the restart is judged by the
        // number of bytes alone: six or more count as success, five do not.
        for (size_t n : c.replies)
            r.dev->replies.push_back(std::vector<uint8_t>(n, 0x4F));
        const double t0 = r.clock.seconds();
        EXPECT_EQ(r.link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(3, {1, 2, 3, 4}), c.result);
        EXPECT_EQ(r.dev->heard, c.writes);
        EXPECT_EQ(r.port.written.size(), static_cast<size_t>(c.writes));
        // Collecting mode lasts the full 0.5 s time-out (six ticks) per attempt.
        EXPECT_NEAR(r.clock.seconds() - t0, 0.6 * c.writes, 0.1 + 1e-6);
        EXPECT_EQ(r.port.written[0][0], 3);
    }
}

// The steps build on each other: the board has to be still in its application when the right guard
// arrives, and in its boot loader for the last, unanswered restart.
TEST(BootLink, RestartCommandsReachOnlyTheirBoard) {
    testsupport::FlashRig r;
    auto &link = r.fp->link;
    link.portNumber = r.kPort;
    ASSERT_EQ(link.open(), 0);
    const auto codes = testsupport::testCodes();
    // Wrong guard: the board stays in its application and does not answer.
    EXPECT_EQ(link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(r.kBoardId, codes.bootGuardDisplay),
              1);
    EXPECT_FALSE(r.board->bootLoader().inBootMode());
    // The display board's broadcast restart leaves the control board alone.
    EXPECT_EQ(link.DISP_RESET(codes.bootGuardDisplay), 0);
    EXPECT_TRUE(r.display->bootLoader().inBootMode());
    EXPECT_FALSE(r.board->bootLoader().inBootMode());
    // Address 0 is the broadcast, so the control board hears this frame too. The guard keeps it
    // from restarting.
    EXPECT_EQ(r.port.written.back()[0], 0x00);
    EXPECT_EQ(link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(r.kBoardId, codes.bootGuardControl),
              0);
    EXPECT_TRUE(r.board->bootLoader().inBootMode());
    // Already in the boot loader: the restart gets no answer.
    EXPECT_EQ(link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(r.kBoardId, codes.bootGuardControl),
              1);
}

TEST(BootLink, PortListNamesThePortsThatOpen) {
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    sim::SimPort port{clock};
    // The ports are added out of order, yet the list must be ascending. Ports with no device
    // behind them are listed as well, since being able to open them is what counts.
    port.attach(3, std::make_shared<sim::SimBus>());
    port.addEmptyPort(12);
    port.addEmptyPort(0);
    bz::BootLink link{port, events};
    EXPECT_EQ(link.COM_List(), "COM: 0, 3, 12,");
    // Listing opens ports to try them, so it must leave none open, or a later `open` could find
    // its port taken.
    EXPECT_FALSE(port.isOpen());
}
