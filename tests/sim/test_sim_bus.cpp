/*
 * Tests a simulated serial bus on a manual clock, so arrival times can be checked to a fraction of
 * a byte without real waiting. A request frame goes through the port to an inverter on the bus,
 * the clock is moved, and the bytes that have arrived by then are counted and read. The answer
 * appears as time passes, so a test writes first and moves the clock before it reads.
 */
#include "common/crc16.h"
#include "platform/clock.h"
#include "sim/inverter.h"
#include "sim/sim_port.h"

#include <gtest/gtest.h>

namespace {

// The CRC covers the first four bytes and goes into the two spare ones behind them, so the vector
// must hold all six beforehand.
std::vector<uint8_t> quickReport(uint8_t addr) {
    std::vector<uint8_t> f = {addr, 0x23, 0x01, 0x01, 0, 0};
    cmn::appendModbusCrc(f.data(), 4);
    return f;
}

// The clock stands ahead of the port because members initialise in declaration order and the port
// is built on it.
struct Rig {
    plat::ManualClock clock;
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    sim::SimPort port{clock};
    std::shared_ptr<sim::Inverter> dev = std::make_shared<sim::Inverter>(5);
    Rig() {
        bus->add(dev);
        port.attach(2, bus);
        EXPECT_EQ(port.open(2, {}), 0);
    }
    void send(const std::vector<uint8_t> &f) { port.write(f.data(), static_cast<int>(f.size())); }
    std::vector<uint8_t> readAll() {
        std::vector<uint8_t> b(512);
        int n = port.read(b.data(), port.bytesWaiting());
        b.resize(static_cast<size_t>(std::max(0, n)));
        return b;
    }
};

} // namespace

TEST(SimBus, AnswerArrivesAtThePaceOfTheWire) {
    Rig r;
    r.send(quickReport(5));
    // Ten bits per byte at 57600 bits per second is about 173.6 microseconds, so both frames take
    // about 2.08 ms plus the latency.
    const double byte = 10.0 / 57600.0;
    // request (6 bytes) + latency + answer (6 bytes)
    const double done = 6 * byte + r.dev->responseLatency + 6 * byte;
    // Here 5.5 answer bytes have passed, and the unfinished one must not count.
    r.clock.set(done - byte / 2);
    EXPECT_EQ(r.port.bytesWaiting(), 5);
    r.clock.set(done);
    auto a = r.readAll();
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], 5);
    EXPECT_EQ(a[3], 0xFF);
    EXPECT_EQ(cmn::crc16Modbus(a.data(), a.size()), 0);
}

TEST(SimBus, WithoutWireTimingTheAnswerComesAfterTheLatencyOnly) {
    Rig r;
    r.bus->setWireTiming(false);
    r.send(quickReport(5));
    r.clock.set(r.dev->responseLatency);
    EXPECT_EQ(r.port.bytesWaiting(), 6);
}

TEST(SimBus, DeviceIgnoresForeignCorruptAndHalfFrames) {
    Rig r;
    r.send(quickReport(6)); // someone else's
    auto bad = quickReport(5);
    bad[4] ^= 1; // corrupt CRC
    r.send(bad);
    r.clock.advance(0.1);
    EXPECT_EQ(r.port.bytesWaiting(), 0);
    auto good = quickReport(5);
    // After the silence these three bytes must not be joined to the next frame, or the good
    // request would go unanswered.
    r.send(std::vector<uint8_t>(good.begin(), good.begin() + 3)); // half a frame, then silence
    r.clock.advance(0.1);
    r.send(good);
    r.clock.advance(0.1);
    EXPECT_EQ(r.readAll().size(), 6u);
    r.send(quickReport(0xFF)); // any device answers the address 0xFF
    r.clock.advance(0.1);
    EXPECT_EQ(r.readAll().size(), 6u);
}

TEST(SimBus, FaultsChangeTheAnswer) {
    struct Case {
        const char *fault;
        size_t length;
        uint8_t firstByte;
        bool crcOk;
        double delay;
    } cases[] = {
        {"silent", 0, 0, false, 0.1},   {"crc", 6, 5, false, 0.1},
        {"from=9", 6, 9, true, 0.1},    {"stray=AA,55", 8, 5, false, 0.1},
        {"drop=2", 4, 5, false, 0.1},   {"late=0.3", 0, 0, false, 0.1},
        {"late=0.3", 6, 5, true, 0.35},
    };
    // Each case gets a fresh rig, so faults do not add up. "drop=2" leaves 4 of 6 bytes, and
    // "late=0.3" shows nothing at 0.1 s but the whole answer at 0.35 s.
    for (const auto &c : cases) {
        Rig r;
        ASSERT_TRUE(sim::parseFault(c.fault, r.dev->faults));
        r.send(quickReport(5));
        r.clock.advance(c.delay);
        auto a = r.readAll();
        EXPECT_EQ(a.size(), c.length) << c.fault;
        if (!a.empty()) {
            EXPECT_EQ(a[0], c.firstByte) << c.fault;
            EXPECT_EQ(cmn::crc16Modbus(a.data(), a.size()) == 0, c.crcOk) << c.fault;
        }
    }
    sim::ModbusFaults f;
    EXPECT_FALSE(sim::parseFault("explode", f));
}

TEST(SimPort, OnlyConfiguredPortsOpenAndFlushDropsArrivedBytes) {
    plat::ManualClock clock;
    sim::SimPort p(clock);
    auto bus = std::make_shared<sim::SimBus>();
    bus->add(std::make_shared<sim::Inverter>(1));
    p.attach(4, bus);
    p.addEmptyPort(9);
    EXPECT_NE(p.open(3, {}), 0);
    EXPECT_EQ(p.bytesWaiting(), -1);
    EXPECT_EQ(p.open(9, {}), 0);
    EXPECT_EQ(p.bytesWaiting(), 0);
    EXPECT_EQ(p.open(4, {}), 0);
    auto f = quickReport(1);
    p.write(f.data(), 6);
    clock.advance(0.1);
    EXPECT_EQ(p.bytesWaiting(), 6);
    p.flushInput();
    EXPECT_EQ(p.bytesWaiting(), 0);
}
