// The simulated device's debugger stream: the frames it takes, the stream it sends at the
// raster and at what the line can carry, its moving variables and its faults.
#include "common/crc8_frame.h"
#include "sim/debug_stream.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// Feeds command frames to a simulated debug stream and checks the frames it then sends on its own.
// StreamRig puts an inverter and its DebugStream on one bus; load fills the list of RAM addresses
// with command 0xF1, broadcast switches sending on or off with 0xF0, and collect gathers the bytes
// that follow. All of them move the shared `now` forward, so what one call leaves on the bus is
// met by the next. The stream reads the inverter's RAM, and each address in the list adds one byte
// to a frame.
std::vector<uint8_t> request(uint8_t command, std::vector<uint8_t> params) {
    return cmn::buildCrc8Frame(0xC0, 0xF0, command, params, 14);
}

struct StreamRig {
    SimBus bus;
    std::shared_ptr<Inverter> device = std::make_shared<Inverter>(1);
    std::shared_ptr<DebugStream> stream = std::make_shared<DebugStream>(device);
    double now = 0;

    explicit StreamRig(const std::string &map = "0100 __bss_start\n0100 _nvPar\n0102 _Count\n"
                                                "0104 _Wave_uw\n010C _Long\n0110 _Heartbeat\n"
                                                "0111 __bss_end\n") {
        device->setRamLayout(*ramLayoutFromMap(map));
        bus.add(device);
        bus.add(stream);
    }
    // The 30 ms let the frame arrive. Nothing is read here, so bytes the device sends meanwhile
    // are left for collect.
    void send(const std::vector<uint8_t> &f) {
        bus.hostWrite(f.data(), f.size(), now);
        now += 0.03;
        bus.advance(now);
    }
    // Slot i is addressed as 2 * i, followed by the address with its high byte first: the third
    // entry 0x110 goes out as 4, 0x01, 0x10 and three zeros. Address bits above the lower 16 are
    // cut off.
    void load(const std::vector<uint32_t> &addresses) {
        for (size_t i = 0; i < addresses.size(); ++i)
            send(
                request(0xF1, {static_cast<uint8_t>(2 * i), static_cast<uint8_t>(addresses[i] >> 8),
                               static_cast<uint8_t>(addresses[i] & 0xFF), 0, 0, 0}));
    }
    void broadcast(bool on, int raster) {
        send(request(0xF0, {static_cast<uint8_t>(on), static_cast<uint8_t>(raster), 0, 0, 0, 0}));
    }
    // Everything that arrived at the host within `seconds`.
    std::vector<uint8_t> collect(double seconds) {
        std::vector<uint8_t> got;
        const double end = now + seconds;
        while (now < end) {
            now = std::min(end, now + 0.01);
            bus.advance(now);
            std::vector<uint8_t> b(bus.available());
            bus.take(b.data(), b.size());
            got.insert(got.end(), b.begin(), b.end());
        }
        return got;
    }
    // The stream cut into frames of `n` cells (the bytes must line up).
    static std::vector<std::vector<uint8_t>> frames(const std::vector<uint8_t> &bytes, size_t n) {
        std::vector<std::vector<uint8_t>> f;
        // A frame is 6 header bytes, n cells, CRC and ETX, hence n + 8. Cutting goes by length
        // alone and drops a partial frame at the end.
        for (size_t at = 0; at + n + 8 <= bytes.size(); at += n + 8)
            f.emplace_back(bytes.begin() + static_cast<long>(at),
                           bytes.begin() + static_cast<long>(at + n + 8));
        return f;
    }
};

} // namespace

TEST(DebugStream, SendsTheLoadedCellsAtTheRasterUntilSwitchedOff) {
    StreamRig r;
    r.device->ram.write(0x100, 2, 0xCAFE);
    r.load({0x100, 0x101, 0x110});
    EXPECT_EQ(r.stream->cells(), (std::vector<uint32_t>{0x100, 0x101, 0x110}));
    // A frame with a wrong CRC is not taken.
    auto bad = request(0xF0, {1, 100, 0, 0, 0, 0});
    // Byte 12 is the CRC, next to last in the 14-byte frame.
    bad[12] ^= 0x01;
    r.send(bad);
    EXPECT_FALSE(r.stream->broadcasting());
    r.broadcast(true, 100);
    const auto bytes = r.collect(1.0);
    const auto frames = StreamRig::frames(bytes, 3);
    ASSERT_EQ(frames.size() * 11, bytes.size());
    EXPECT_NEAR(static_cast<double>(frames.size()), 10, 1);
    uint8_t heartbeat = frames[0][8];
    for (const auto &f : frames) {
        // The fourth byte is 3 plus the number of cells: 6 here, 4 in the one-cell streams below.
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 6),
                  (std::vector<uint8_t>{0x02, 0xF0, 0xC0, 0x06, 0x00, 0x03}));
        EXPECT_EQ(f[6], 0xCA);
        EXPECT_EQ(f[7], 0xFE) << "parameters stay put";
        EXPECT_EQ(f[8], heartbeat++) << "the heartbeat counts the frames";
        EXPECT_EQ(f[9], cmn::Calc_CRC8(f.data(), f.size()));
        EXPECT_EQ(f[10], 0x03);
    }
    // A new list starts at slot 0; off ends the stream.
    r.load({0x102});
    EXPECT_EQ(r.stream->cells(), (std::vector<uint32_t>{0x102}));
    r.broadcast(false, 100);
    // Takes what was still under way before the silence is checked.
    r.collect(0.2);
    EXPECT_TRUE(r.collect(1.0).empty());
}

TEST(DebugStream, ARasterTheLineCannotCarryDropsFrames) {
    StreamRig r;
    r.load({0x110});
    r.broadcast(true, 1);
    const auto bytes = r.collect(1.0);
    // A 9-byte frame takes 1.56 ms at 57,600 baud: every second 1 ms frame is skipped.
    const auto frames = StreamRig::frames(bytes, 1);
    // Frames go out 2 ms apart. The 30 ms inside broadcast count too, so about 1.03 s of streaming
    // gives a little over 510 frames, and about as many are dropped.
    EXPECT_GT(frames.size(), 500u);
    EXPECT_NEAR(static_cast<double>(r.stream->framesDropped), static_cast<double>(frames.size()),
                2);
    // The heartbeat moves only with frames that are sent, so skipped ones leave no gap; the cast
    // handles the step from 255 to 0.
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(static_cast<uint8_t>(frames[i][6] - frames[i - 1][6]), 1);
}

TEST(DebugStream, VariablesMoveInTheDevicesByteOrder) {
    for (auto order : {ByteOrder::BigEndian, ByteOrder::LittleEndian}) {
        StreamRig r;
        r.stream->order = order;
        r.device->ram.write(0x100, 2, 0x1234, order);
        std::vector<uint32_t> words, longs;
        for (double t : {1.0, 2.3, 3.7, 4.1}) {
            r.stream->moveVariables(t);
            words.push_back(r.device->ram.read(0x104, 2, order));
            longs.push_back(r.device->ram.read(0x10C, 4, order));
        }
        EXPECT_EQ(r.device->ram.read(0x100, 2, order), 0x1234u);
        for (size_t i = 1; i < words.size(); ++i) {
            EXPECT_NE(words[i], words[i - 1]);
            EXPECT_NE(longs[i], longs[i - 1]);
        }
        // Written in the device's order: read the other way the wave leaves its range.
        const uint32_t w = r.device->ram.read(0x104, 2, order);
        // The range is 32768 plus or minus 30000.
        EXPECT_GE(w, 2768u);
        EXPECT_LE(w, 62768u);
    }
}

TEST(DebugStream, FaultsCorruptHeadersAddStrayBytesAndEndTheStream) {
    StreamRig r;
    ASSERT_TRUE(parseStreamFault("corrupt=3", r.stream->faults));
    ASSERT_TRUE(parseStreamFault("stopafter=9", r.stream->faults));
    EXPECT_FALSE(parseStreamFault("corrupt", r.stream->faults));
    EXPECT_FALSE(parseStreamFault("loud=3", r.stream->faults));
    r.load({0x110});
    r.broadcast(true, 50);
    auto frames = StreamRig::frames(r.collect(2.0), 1);
    // Nine frames, the corrupted ones included; without the stop, 2 s at 50 ms would give about
    // 40.
    ASSERT_EQ(frames.size(), 9u);
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][3] == 0x04, (i + 1) % 3 != 0) << i;
    EXPECT_FALSE(r.stream->broadcasting());

    StreamRig s;
    ASSERT_TRUE(parseStreamFault("stray=2", s.stream->faults));
    s.load({0x110});
    s.broadcast(true, 50);
    const auto bytes = s.collect(0.3);
    // Frames 2, 4, ... are followed by three bytes.
    ASSERT_GE(bytes.size(), 9u + 9u + 3u);
    // Two 9-byte frames fill bytes 0 to 17. The stray 0x02, 0xF0 look like the start of a frame
    // header, so a reader cannot find its place by those two bytes alone.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 21),
              (std::vector<uint8_t>{0x55, 0x02, 0xF0}));
    EXPECT_TRUE(parseStreamFault("none", s.stream->faults));
    EXPECT_EQ(s.stream->faults.strayEvery, 0);
}
