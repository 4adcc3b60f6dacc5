// The debugger stream's frames and its decoder: the frames to the device byte for byte, the
// cells of each entry kind in both byte orders, and a stream fed in any chunk sizes.
#include "common/crc8_frame.h"
#include "kamsa/debugger/measurement/stream_protocol.h"

#include <gtest/gtest.h>

#include <functional>

#include <deque>
#include <random>

using namespace kamsa::dbg;

namespace {

std::vector<uint8_t> bytes(const DebuggerFrame &f) {
    return {f.begin(), f.end()};
}

DebuggerEntry entry(int bytes, bool bitVariable = false, int bit = kNoBit) {
    DebuggerEntry e;
    e.bytes = bytes;
    e.bitVariable = bitVariable;
    e.bit = bit;
    return e;
}

// A stream frame with `cells` as a device sends it.
std::vector<uint8_t> streamFrame(const std::vector<uint8_t> &cells) {
    std::vector<uint8_t> f(cells.size() + 8, 0);
    const auto h = streamHeader(cells.size());
    std::copy(h.begin(), h.end(), f.begin());
    std::copy(cells.begin(), cells.end(), f.begin() + 6);
    cmn::finishCrc8Frame(f.data(), f.size());
    return f;
}

// A queue that the stream arrives in and COM ticks read from, as the measurement does.
struct TickFeed {
    StreamDecoder decoder;
    std::deque<uint8_t> queue;
    std::vector<std::vector<uint8_t>> decoded; // cells of each good frame
    int noDataTicks = 0;
    std::function<void()> onGood; // called with each good frame, after `decoded` took it

    explicit TickFeed(size_t n) : decoder(n) {}
    void arrive(const std::vector<uint8_t> &b) { queue.insert(queue.end(), b.begin(), b.end()); }
    void tick() {
        const size_t want = decoder.toRead(queue.size());
        if (want == 0) {
            ++noDataTicks;
            return;
        }
        std::vector<uint8_t> read(queue.begin(), queue.begin() + static_cast<long>(want));
        const TickRead r = decoder.take(read.data(), read.size(), [&](const uint8_t *cells) {
            decoded.emplace_back(cells, cells + decoder.dataBytes());
            if (onGood)
                onGood();
        });
        queue.erase(queue.begin(), queue.begin() + static_cast<long>(r.consumed));
    }
};

std::vector<std::vector<uint8_t>> cellsOfFrames(int count, size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> c(n);
        for (auto &b : c)
            b = static_cast<uint8_t>(rng()); // header bytes occur among the cells too
        frames.push_back(c);
    }
    return frames;
}

} // namespace

TEST(StreamFrames, FramesToTheDeviceByteForByte) {
    struct Case {
        const char *rule;
        DebuggerFrame frame;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"on at 100 ms",
         broadcastFrame(true, 100),
         {0x02, 0xC0, 0xF0, 0x09, 0x00, 0xF0, 0x01, 0x64, 0x00, 0x00, 0x00, 0x00, 0xF3, 0x03}},
        {"off at 100 ms",
         broadcastFrame(false, 100),
         {0x02, 0xC0, 0xF0, 0x09, 0x00, 0xF0, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0xC4, 0x03}},
        {"a raster above 255 ms goes out as 255",
         broadcastFrame(true, 500),
         {0x02, 0xC0, 0xF0, 0x09, 0x00, 0xF0, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}},
        {"load: slot, address high and low, companion low byte twice",
         loadFrame(14, 0x0136, 0x1A5),
         {0x02, 0xC0, 0xF0, 0x09, 0x00, 0xF1, 0x0E, 0x01, 0x36, 0xA5, 0xA5, 0x00, 0x00, 0x03}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.rule);
        auto got = bytes(c.frame);
        // The CRC is the frame's own (bit 7 set); the table fixes it where it is known.
        EXPECT_EQ(got[12], cmn::Calc_CRC8(got.data(), got.size()));
        EXPECT_TRUE(got[12] & 0x80);
        if (c.expected[12] == 0)
            c.expected[12] = got[12];
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(deviceRaster(500), 255);
    EXPECT_EQ(deviceRaster(255), 255);
    EXPECT_EQ(deviceRaster(1), 1);
}

TEST(StreamFrames, FrameLengthAndHeaderFollowTheCellWidths) {
    // One 2-byte and one 4-byte entry.
    const std::vector<DebuggerEntry> list = {entry(2), entry(4)};
    EXPECT_EQ(frameDataBytes(list), 6u);
    const auto h = streamHeader(6);
    EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.end()),
              (std::vector<uint8_t>{0x02, 0xF0, 0xC0, 0x09, 0x00, 0x03}));
    EXPECT_EQ(StreamDecoder(6).frameLength(), 14u);

    // A bit travels as its whole byte and counts one byte; a row without a size counts none.
    const std::vector<DebuggerEntry> mixed = {entry(1), entry(0, true, 3), entry(3), entry(0)};
    EXPECT_EQ(frameDataBytes(mixed), 5u);
}

TEST(StreamFrames, CellsDecodeByWidthAndByteOrder) {
    const uint8_t b[4] = {0x80, 0x01, 0x02, 0xFE};
    struct Case {
        const char *rule;
        DebuggerEntry e;
        double big, little;
    } cases[] = {
        {"1 byte, unsigned", entry(1), 128, 128},
        {"2 bytes, unsigned", entry(2), 0x8001, 0x0180},
        {"3 bytes, unsigned, in the chosen order", entry(3), 0x800102, 0x020180},
        {"4 bytes, signed", entry(4), static_cast<int32_t>(0x800102FEu),
         static_cast<int32_t>(0xFE020180u)},
        {"a bit shows bit 7 of its byte", entry(0, true, 7), 1, 1},
        {"a bit shows bit 1 of its byte", entry(0, true, 1), 0, 0},
        {"a physical row of a bit shows the whole byte", entry(0, true, kBitNone), 128, 128},
        {"a row without a size has no cell", entry(0), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        EXPECT_EQ(decodeCell(b, c.e, false), c.big);
        EXPECT_EQ(decodeCell(b, c.e, true), c.little);
    }
    EXPECT_EQ(cellWidth(entry(0, true, 2)), 1);
    EXPECT_EQ(cellWidth(entry(0)), 0);
    EXPECT_EQ(cellWidth(entry(3)), 3);
}

TEST(StreamDecoder, ASecondStartByteRestartsTheMatchWithoutBeingTriedAsAStart) {
    TickFeed feed(2);
    const auto good = streamFrame({0x12, 0x34});
    // 02 02 F0 C0 05 00 03 ...: the second 02 breaks the match and is not a new start, so the
    // first frame is skipped and synchronisation completes on the next one.
    std::vector<uint8_t> first = {0x02};
    first.insert(first.end(), good.begin(), good.end());
    feed.arrive(first);
    feed.arrive(good);
    feed.arrive(streamFrame({0x56, 0x78}));
    feed.tick();
    EXPECT_TRUE(feed.decoder.synchronised());
    EXPECT_EQ(feed.queue.size(), 10u) << "only the frame after the synchronising one is left";
    feed.tick();
    ASSERT_EQ(feed.decoded.size(), 1u);
    EXPECT_EQ(feed.decoded[0], (std::vector<uint8_t>{0x56, 0x78}));
    EXPECT_EQ(feed.decoder.frameErrors, 0);
}

TEST(StreamDecoder, AnyChunkingDecodesTheSameFramesOnceSynchronised) {
    const size_t n = 5;
    const auto frames = cellsOfFrames(300, n, 7);
    std::vector<uint8_t> stream = {0x03, 0x02, 0xF0, 0x11}; // a tail of something before
    for (const auto &c : frames) {
        const auto f = streamFrame(c);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    std::mt19937 rng(99);
    for (int maxChunk : {1, 3, 13, 64, 0}) {
        SCOPED_TRACE(maxChunk);
        TickFeed feed(n);
        size_t at = 0;
        while (at < stream.size()) {
            const size_t chunk =
                maxChunk == 0 ? stream.size() : 1 + rng() % static_cast<unsigned>(maxChunk);
            const size_t end = std::min(stream.size(), at + chunk);
            feed.arrive(
                {stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(end)});
            at = end;
            feed.tick();
        }
        for (int i = 0; i < 3; ++i)
            feed.tick();
        EXPECT_EQ(feed.decoder.frameErrors, 0);
        // The synchronising frame is taken whole; every frame after it is decoded in order.
        ASSERT_EQ(feed.decoded.size(), frames.size() - 1);
        EXPECT_TRUE(std::equal(feed.decoded.begin(), feed.decoded.end(), frames.begin() + 1));
        EXPECT_TRUE(feed.queue.empty());
    }
}

TEST(StreamDecoder, ABadHeaderScansOnInTheSameReadAndCountsTheSkippedFrames) {
    const size_t n = 3;
    const auto cells = cellsOfFrames(12, n, 3);
    struct Case {
        const char *rule;
        std::vector<uint8_t> stray; // bytes before frame 4
        bool corrupt4;              // frame 4's header is corrupt
        std::vector<size_t> decoded;
        int64_t skipped;
    } cases[] = {
        {"stray bytes shorter than a frame lose no frame",
         {0x55, 0x02, 0xF0},
         false,
         {1, 2, 3, 4, 5, 6, 7, 8},
         0},
        {"a corrupt header loses its frame only", {}, true, {1, 2, 3, 5, 6, 7, 8}, 1},
        {"stray bytes and a corrupt header", {0x02, 0x02}, true, {1, 2, 3, 5, 6, 7, 8}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        TickFeed feed(n);
        feed.arrive(streamFrame(cells[0]));
        feed.tick(); // synchronised on frame 0
        ASSERT_TRUE(feed.decoder.synchronised());
        std::vector<uint8_t> read;
        for (size_t i = 1; i <= 8; ++i) {
            auto f = streamFrame(cells[i]);
            if (i == 4) {
                read.insert(read.end(), c.stray.begin(), c.stray.end());
                if (c.corrupt4)
                    f[5] = 0x13; // a corrupt command byte in the header
            }
            read.insert(read.end(), f.begin(), f.end());
        }
        std::vector<int64_t> skippedBefore;
        feed.onGood = [&] { skippedBefore.push_back(feed.decoder.skippedBefore); };
        feed.arrive(read);
        feed.tick();
        feed.tick(); // what the first read left after a stray byte
        std::vector<std::vector<uint8_t>> expected;
        for (size_t i : c.decoded)
            expected.push_back(cells[i]);
        EXPECT_EQ(feed.decoded, expected);
        EXPECT_EQ(feed.decoder.frameErrors, 1);
        EXPECT_EQ(feed.decoder.skippedFrames, c.skipped);
        EXPECT_TRUE(feed.decoder.synchronised());
        EXPECT_TRUE(feed.queue.empty());
        // The skipped frames are told with the frame after them.
        ASSERT_EQ(skippedBefore.size(), c.decoded.size());
        EXPECT_EQ(skippedBefore[3], c.skipped);
    }
}

TEST(StreamDecoder, AHeaderSplitOverTwoReadsIsFoundWhenTheRestArrives) {
    const size_t n = 2;
    const auto cells = cellsOfFrames(4, n, 7);
    TickFeed feed(n);
    feed.arrive(streamFrame(cells[0]));
    feed.tick();
    ASSERT_TRUE(feed.decoder.synchronised());
    // Stray bytes, then the first header bytes of frame 1: the read ends inside its header.
    const auto f1 = streamFrame(cells[1]);
    std::vector<uint8_t> part = {0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E};
    part.insert(part.end(), f1.begin(), f1.begin() + 3);
    feed.arrive(part);
    feed.tick();
    EXPECT_TRUE(feed.decoded.empty());
    EXPECT_EQ(feed.decoder.frameErrors, 1);
    feed.arrive({f1.begin() + 3, f1.end()});
    const auto f2 = streamFrame(cells[2]);
    feed.arrive(f2);
    feed.tick();
    feed.tick();
    EXPECT_EQ(feed.decoded, (std::vector<std::vector<uint8_t>>{cells[1], cells[2]}));
    EXPECT_EQ(feed.decoder.frameErrors, 1);
    EXPECT_EQ(feed.decoder.skippedFrames, 0);
}

TEST(StreamDecoder, RandomBytesCountFrameErrorsAndTheStreamRecovers) {
    const size_t n = 4;
    std::mt19937 rng(2024);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TickFeed feed(n);
        const auto cells = cellsOfFrames(40, n, static_cast<uint32_t>(round));
        // Frames with bursts of random bytes between them, read in random chunks.
        for (size_t i = 0; i < 30; ++i) {
            feed.arrive(streamFrame(cells[i]));
            if (rng() % 3 == 0) {
                std::vector<uint8_t> junk(rng() % 40);
                for (auto &b : junk)
                    b = static_cast<uint8_t>(rng() % 4 == 0 ? 0x02 : rng());
                feed.arrive(junk);
            }
            if (rng() % 2)
                feed.tick();
        }
        // Then a clean stretch: it decodes once the decoder has found it.
        for (size_t i = 30; i < 40; ++i) {
            feed.arrive(streamFrame(cells[i]));
            feed.tick();
        }
        for (int i = 0; i < 3; ++i)
            feed.tick();
        ASSERT_FALSE(feed.decoded.empty());
        EXPECT_EQ(feed.decoded.back(), cells[39]);
    }
}

TEST(StreamDecoder, ATickTakesWholeFramesOfAtMostTenThousandBytes) {
    StreamDecoder d(2); // 10-byte frames
    EXPECT_EQ(d.toRead(9), 0u) << "less than a frame: no data";
    EXPECT_EQ(d.toRead(25), 25u) << "unsynchronised: all that waits, byte by byte";
    const auto f = streamFrame({1, 2});
    d.take(f.data(), f.size(), nullptr);
    ASSERT_TRUE(d.synchronised());
    EXPECT_EQ(d.toRead(25), 20u);
    EXPECT_EQ(d.toRead(50000), 10000u);
    StreamDecoder wide(25); // 33-byte frames: 303 of them fit
    const auto g = streamFrame(std::vector<uint8_t>(25, 7));
    wide.take(g.data(), g.size(), nullptr);
    EXPECT_EQ(wide.toRead(50000), 303u * 33u);
}
