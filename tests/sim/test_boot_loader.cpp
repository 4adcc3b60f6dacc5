// The simulated boards' boot loaders: restart into boot mode, page-frame checks, the flash
// image, the idle exit and the faults.
#include "burnix/flash/boot_link.h"
#include "sim/control_board.h"
#include "sim/display_board.h"

#include <gtest/gtest.h>

namespace {

// Drives two simulated boards on one bus and checks their boot loaders by what they send back and
// by the flash image they keep. Bus owns the simulated time: send writes at t, moves t on and
// takes whatever came back, so the wait passed to it decides both which answers are seen and which
// timeouts expire. A board has to be restarted with its own guard before it takes page frames, and
// pageFrame builds those, correct or broken on purpose. The two guards differ in each byte, so a
// restart taken by the wrong board shows up.
const cmn::Guard kCtrl{0x11, 0x22, 0x33, 0x44};
const cmn::Guard kDisp{0x55, 0x66, 0x77, 0x88};

cmn::BuildCodes codes() {
    cmn::BuildCodes c;
    c.bootGuardControl = kCtrl;
    c.bootGuardDisplay = kDisp;
    return c;
}

// The sum covers the data bytes only, modulo 256, not the header. A 256-byte page holds each byte
// value once whatever `fill` is, so its sum is 0x80 (32640 mod 256); 128 bytes from 7 add up to
// 9024, which leaves 0x40. sumDelta and etx spoil one field and leave the rest valid.
std::vector<uint8_t> pageFrame(uint8_t cmd, uint8_t len, size_t size, uint8_t page, uint8_t fill,
                               int sumDelta = 0, uint8_t etx = 0x03) {
    std::vector<uint8_t> f{0x02, cmd, len, 0x00, page};
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) {
        f.push_back(static_cast<uint8_t>(fill + i));
        sum = static_cast<uint8_t>(sum + f.back());
    }
    f.push_back(static_cast<uint8_t>(sum + sumDelta));
    f.push_back(etx);
    return f;
}

struct Bus {
    sim::SimBus bus;
    double t = 1.0;
    std::shared_ptr<sim::ControlBoard> board = std::make_shared<sim::ControlBoard>(4, codes());
    std::shared_ptr<sim::DisplayBoard> display = std::make_shared<sim::DisplayBoard>(codes());
    Bus() {
        bus.add(board);
        bus.add(display);
    }
    // Sends `bytes`, waits `wait` seconds and returns what came back.
    std::vector<uint8_t> send(const std::vector<uint8_t> &bytes, double wait = 0.1) {
        bus.hostWrite(bytes.data(), bytes.size(), t);
        t += wait;
        bus.advance(t);
        std::vector<uint8_t> got(bus.available());
        bus.take(got.data(), got.size());
        return got;
    }
    std::vector<uint8_t> restart(uint8_t address, const cmn::Guard &g) {
        auto f = bz::bootRestartFrame(address, g);
        return send({f.begin(), f.end()}, 0.3);
    }
};

} // namespace

TEST(SimBootLoader, RestartWithTheGuardEntersBootModeAndPagesAreStored) {
    Bus b;
    EXPECT_TRUE(b.restart(4, kDisp).empty()); // wrong guard: nothing
    EXPECT_FALSE(b.board->bootLoader().inBootMode());
    EXPECT_EQ(b.restart(4, kCtrl).size(), 6u);
    EXPECT_TRUE(b.board->bootLoader().inBootMode());
    EXPECT_FALSE(b.display->bootLoader().inBootMode());
    // Silent to Modbus now.
    EXPECT_TRUE(b.restart(4, kCtrl).empty());

    auto a = b.send(pageFrame(0xEF, 0x80, 256, 9, 0x10));
    // The byte before ETX is 0x33 plus the page: 0x33 + 9 = 0x3C.
    EXPECT_EQ(a, (std::vector<uint8_t>{0x02, 0x33, 0x00, 0x00, 9, 0x00, 0x00, 0x3C, 0x03}));
    const auto &flash = b.board->bootLoader().flash();
    EXPECT_EQ(flash[9 * 256], 0x10);
    EXPECT_EQ(flash[9 * 256 + 255], static_cast<uint8_t>(0x10 + 255));
    // Last byte of the page below: it is still 0xFF, so the write began at 9 * 256 = 2304 and not
    // earlier.
    EXPECT_EQ(flash[8 * 256 + 255], 0xFF);
    EXPECT_EQ(b.board->bootLoader().pagesWritten(), std::set<int>{9});
}

TEST(SimBootLoader, BrokenFramesGetNoAnswerAndAFrameSplitInPiecesIsTaken) {
    Bus b;
    b.restart(4, kCtrl);
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
    };
    auto good = pageFrame(0xEF, 0x80, 256, 1, 0);
    auto noStx = good;
    noStx[0] = 0x12;
    const Case cases[] = {
        {"no STX", noStx},
        {"display command", pageFrame(0xCC, 0x80, 256, 1, 0)},
        {"wrong length byte", pageFrame(0xEF, 0x01, 256, 1, 0)},
        {"wrong page sum", pageFrame(0xEF, 0x80, 256, 1, 0, 1)},
        {"no ETX", pageFrame(0xEF, 0x80, 256, 1, 0, 0, 0x13)},
        {"short frame", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(b.send(c.frame, 0.2).empty()); // the gap drops any half frame
    }
    EXPECT_EQ(b.board->bootLoader().framesAccepted, 0);
    // Bytes arriving in pieces, with a stray STX in front.
    std::vector<uint8_t> first{0x02, 0x4F};
    // The loader has to give up on the stray 0x02 when 0x4F follows and start over at the real
    // one. The 0.01 s pause is short enough to keep the half frame; the 0.2 s used above drops it.
    first.insert(first.end(), good.begin(), good.begin() + 100);
    b.send(first, 0.01);
    EXPECT_EQ(b.send({good.begin() + 100, good.end()}).size(), 9u);
}

TEST(SimBootLoader, LeavesBootModeAfterTwoSecondsWithoutFrames) {
    Bus b;
    b.restart(4, kCtrl);
    b.send(pageFrame(0xEF, 0x80, 256, 0, 0), 1.9);
    // 1.9 s of silence keeps boot mode, so this page is answered; the 2.1 s that follow run past
    // the two seconds.
    EXPECT_EQ(b.send(pageFrame(0xEF, 0x80, 256, 1, 0), 2.1).size(), 9u);
    // Back in its application: a page frame goes unanswered, the restart is answered again.
    EXPECT_TRUE(b.send(pageFrame(0xEF, 0x80, 256, 2, 0), 0.2).empty());
    EXPECT_FALSE(b.board->bootLoader().inBootMode());
    EXPECT_EQ(b.restart(4, kCtrl).size(), 6u);
}

TEST(SimBootLoader, DisplayBoardTakesTheBroadcastRestartAndSmallPages) {
    Bus b;
    EXPECT_TRUE(b.restart(0, kCtrl).empty());
    EXPECT_EQ(b.restart(0, kDisp).size(), 6u);
    EXPECT_TRUE(b.display->bootLoader().inBootMode());
    EXPECT_FALSE(b.board->bootLoader().inBootMode());
    EXPECT_TRUE(b.send(pageFrame(0xEF, 0x80, 256, 1, 0)).empty());
    // Page 255 at 128 bytes starts at 0x7F80 and ends the 0x8000-byte image exactly.
    EXPECT_EQ(b.send(pageFrame(0xCC, 0x01, 128, 255, 7), 0.2).size(), 9u);
    EXPECT_EQ(b.display->bootLoader().flash().size(), 0x8000u);
    EXPECT_EQ(b.display->bootLoader().flash()[255 * 128], 7);
}

TEST(SimBootLoader, FaultsFromAPageOn) {
    struct Case {
        const char *spec;
        std::vector<size_t> sizes; // answer sizes for pages 0..3
        int byte;                  // byte of page 3's answer to look at (-1: none)
        uint8_t value;
    };
    const Case cases[] = {
        {"none", {9, 9, 9, 9}, 1, 0x33},
        {"silent@2", {9, 9, 0, 0}, -1, 0},
        {"silent@1x2", {9, 0, 0, 9}, -1, 0},
        {"late=0.5@3", {9, 9, 9, 0}, -1, 0},
        {"ident@3", {9, 9, 9, 9}, 1, 0x32},
        {"echo@0", {9, 9, 9, 9}, 4, 4},
        {"sum@3", {9, 9, 9, 9}, 7, static_cast<uint8_t>(~(0x33 + 3))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        Bus b;
        ASSERT_TRUE(sim::parseBootFault(c.spec, b.board->bootLoader().faults));
        b.restart(4, kCtrl);
        std::vector<uint8_t> last;
        for (uint8_t p = 0; p < 4; ++p) {
            // An answer that is 0.5 s late misses the 0.2 s window and counts as none. The number
            // after @ is the first page affected and the one after x limits how many, so
            // silent@1x2 skips pages 1 and 2 and page 3 is answered again.
            last = b.send(pageFrame(0xEF, 0x80, 256, p, p), 0.2);
            EXPECT_EQ(last.size(), c.sizes[p]) << int(p);
        }
        if (c.byte >= 0) {
            ASSERT_EQ(last.size(), 9u);
            EXPECT_EQ(last[static_cast<size_t>(c.byte)], c.value);
        }
        // The faults bend only the answer; the pages are stored in each case.
        EXPECT_EQ(b.board->bootLoader().pagesWritten().size(), 4u);
    }
    sim::BootFaults f;
    for (const char *bad : {"loud", "echo@", "echo@x", "sum x1", "silentx"})
        EXPECT_FALSE(sim::parseBootFault(bad, f)) << bad;
}
