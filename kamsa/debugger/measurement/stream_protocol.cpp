/*
 * Builds the command frames for the device, computes how long stream frames occupy the line, and
 * decodes the stream that comes back. Call reset() with the data size of the current list first,
 * since the expected header follows from it. toRead() then says how many waiting bytes to fetch,
 * and take() first aligns to a frame boundary, then passes each good frame's cells to a callback,
 * where decodeCell() can turn them into numbers. Bytes beyond TickRead::consumed must be offered
 * again.
 */
#include "stream_protocol.h"

#include "common/crc8_frame.h"

#include "kamsa/bus/link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kamsa::dbg {

namespace {

DebuggerFrame frameOf(uint8_t command, const std::vector<uint8_t> &parameters) {
    const std::vector<uint8_t> f = cmn::buildCrc8Frame(kDeviceAddress, cmn::kPcAddress, command,
                                                       parameters, kDebuggerFrameLength);
    DebuggerFrame out{};
    std::copy(f.begin(), f.end(), out.begin());
    return out;
}

} // namespace

int deviceRaster(int rasterMs) {
    return std::clamp(rasterMs, 0, kMaxDeviceRaster);
}

double frameWireSeconds(size_t dataBytes) {
    return static_cast<double>(dataBytes + kStreamOverhead) * kLineByteSeconds;
}

int shortestRaster(size_t dataBytes) {
    // The tiny subtraction absorbs floating-point noise: 5.0000000001 ms stays 5, while 5.2 ms
    // becomes 6.
    return static_cast<int>(std::ceil(frameWireSeconds(dataBytes) * 1000.0 - 1e-9));
}

int rastersPerFrame(size_t dataBytes, int deviceRasterMs) {
    if (deviceRasterMs <= 0)
        return 1;
    const double rasters = frameWireSeconds(dataBytes) * 1000.0 / deviceRasterMs;
    // A frame of 12 ms on a raster of 5 ms gives 2.4 and thus needs 3 rasters.
    return std::max(1, static_cast<int>(std::ceil(rasters - 1e-9)));
}

DebuggerFrame broadcastFrame(bool on, int rasterMs) {
    return frameOf(kCmdBroadcast, {static_cast<uint8_t>(on ? 1 : 0),
                                   static_cast<uint8_t>(deviceRaster(rasterMs)), 0, 0, 0, 0});
}

DebuggerFrame loadFrame(uint8_t slot, uint32_t address, int companion) {
    const auto c = static_cast<uint8_t>(companion & 0xFF);
    return frameOf(kCmdLoadCell, {slot, static_cast<uint8_t>((address >> 8) & 0xFF),
                                  static_cast<uint8_t>(address & 0xFF), c, c, 0});
}

int cellWidth(const DebuggerEntry &e) {
    if (e.bytes >= 1 && e.bytes <= 4)
        return e.bytes;
    // A bit variable without its own size still takes a whole byte in the frame; any other entry
    // without a width from 1 to 4 takes none.
    return e.bitVariable ? 1 : 0;
}

size_t frameDataBytes(const std::vector<DebuggerEntry> &list) {
    size_t n = 0;
    for (const auto &e : list)
        n += static_cast<size_t>(cellWidth(e));
    return n;
}

double decodeCell(const uint8_t *b, const DebuggerEntry &e, bool littleEndian) {
    const int w = cellWidth(e);
    if (w == 0)
        return 0;
    if (e.bitVariable && e.bytes == 0)
        return e.bit >= 0 && e.bit <= 7 ? static_cast<double>((b[0] >> e.bit) & 1) : b[0];
    uint32_t v = 0;
    for (int i = 0; i < w; ++i) {
        // Walks from the most significant byte down: 0x34, 0x12 in little-endian order gives
        // 0x1234, which is 4660.
        const uint8_t byte = littleEndian ? b[w - 1 - i] : b[i];
        v = (v << 8) | byte;
    }
    // Only four-byte cells are signed: FF FF decodes to 65535, FF FF FF FF to -1.
    if (w == 4)
        return static_cast<double>(static_cast<int32_t>(v));
    return static_cast<double>(v);
}

std::array<uint8_t, 6> streamHeader(size_t dataBytes) {
    return {cmn::kStx, cmn::kPcAddress, kDeviceAddress, static_cast<uint8_t>(dataBytes + 3),
            0x00,      kStreamCommand};
}

void StreamDecoder::reset(size_t dataBytes) {
    n_ = dataBytes;
    header_ = streamHeader(dataBytes);
    synced_ = false;
    match_ = 0;
    frameRead_ = 0;
    goodFrames = 0;
    frameErrors = 0;
    skippedFrames = 0;
    frameOffset = 0;
    skippedBefore = 0;
    scanning_ = false;
    skippedBytes_ = 0;
}

size_t StreamDecoder::toRead(size_t waiting) const {
    const size_t l = frameLength();
    if (waiting < l)
        return 0;
    if (!synced_)
        return waiting;
    // Whole frames only, so the stream stays aligned: 50 waiting bytes with a frame length of 20
    // give 40, if the tick limit allows.
    const size_t frames = std::min(waiting / l, kMaxBytesPerTick / l);
    return frames * l;
}

size_t StreamDecoder::synchronise(const uint8_t *data, size_t n, TickRead &r) {
    const size_t l = frameLength();
    for (size_t i = 0; i < n; ++i) {
        if (frameRead_ == 0) {
            if (data[i] != header_[match_]) {
                match_ = 0; // the mismatching byte is not tried as a new start
                continue;
            }
            // Five of the six header bytes start the count; the rest of this frame is only counted
            // off, so its cells do not reach onGood.
            if (++match_ < 5)
                continue;
            frameRead_ = 5;
            match_ = 0;
            continue;
        }
        if (++frameRead_ == l) {
            frameRead_ = 0;
            synced_ = true;
            r.synchronisedNow = true;
            return i + 1; // the rest stays for the next tick
        }
    }
    return n;
}

TickRead StreamDecoder::take(const uint8_t *data, size_t n,
                             const std::function<void(const uint8_t *cells)> &onGood) {
    TickRead r;
    if (!synced_) {
        r.consumed = synchronise(data, n, r);
        return r;
    }
    const size_t l = frameLength();
    const size_t h = header_.size();
    size_t at = 0;
    while (at + l <= n) {
        const uint8_t *f = data + at;
        if (std::memcmp(f, header_.data(), h) == 0) {
            skippedBefore = 0;
            if (scanning_) {
                // Integer division reports whole frames lost: 45 skipped bytes at a length of 20
                // count as 2. It is set before onGood runs, so the callback can read it.
                skippedBefore = static_cast<int64_t>(skippedBytes_ / l);
                skippedFrames += skippedBefore;
                scanning_ = false;
                skippedBytes_ = 0;
            }
            ++goodFrames;
            ++r.goodFrames;
            if (observer)
                observer({FrameOutcome::Good, f, l});
            frameOffset = at;
            if (onGood)
                onGood(f + h);
            at += l;
            continue;
        }
        // One run of bad bytes counts as one error, even across reads, because scanning_ stays set
        // until a good header appears.
        if (!scanning_) {
            ++frameErrors;
            r.badHeader = true;
            scanning_ = true;
            if (observer)
                observer({FrameOutcome::BadHeader, f, l});
        }
        // The next whole header in this read; without one, the last bytes that may begin a
        // header stay for the next read.
        const uint8_t *end = data + n;
        const uint8_t *next = std::search(f + 1, end, header_.begin(), header_.end());
        // With a 6-byte header and no match in 100 bytes, to becomes 95, so a header split between
        // reads survives; at + 1 guarantees progress.
        const size_t to = next != end ? static_cast<size_t>(next - data)
                                      : std::max(at + 1, n >= h ? n - (h - 1) : at + 1);
        skippedBytes_ += to - at;
        at = to;
    }
    r.consumed = at;
    return r;
}

} // namespace kamsa::dbg
