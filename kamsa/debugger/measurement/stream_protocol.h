// The debugger's stream protocol: the 14-byte frames that load the cells into the device and
// switch its broadcast on and off, the width of each debugger entry's cell, the stream frames
// the device sends back (N data bytes between a six-byte header and two trailing bytes) and
// the decoder that finds and walks them.
#pragma once

#include "kamsa/debugger/debugger_list.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kamsa::dbg {

inline constexpr uint8_t kDeviceAddress = 0xC0;
inline constexpr uint8_t kCmdBroadcast = 0xF0;
inline constexpr uint8_t kCmdLoadCell = 0xF1;
inline constexpr uint8_t kStreamCommand = 0x03;
inline constexpr size_t kDebuggerFrameLength = 14;
// Bytes around the cells of a stream frame: six header bytes, CRC and end byte.
inline constexpr size_t kStreamOverhead = 8;
// Most bytes one COM tick takes from the port.
inline constexpr size_t kMaxBytesPerTick = 10000;
// The largest raster byte 7 of the on frame can carry.
inline constexpr int kMaxDeviceRaster = 255;

using DebuggerFrame = std::array<uint8_t, kDebuggerFrameLength>;

// The broadcast on (1) / off (0) frame; a raster above 255 ms goes out as 255.
DebuggerFrame broadcastFrame(bool on, int rasterMs);
// The frame that loads one cell byte: slot, the byte's address, the companion value (low
// byte, twice).
DebuggerFrame loadFrame(uint8_t slot, uint32_t address, int companion);

// The raster the device is given (and so the time between two of its frames), in ms.
int deviceRaster(int rasterMs);

// Seconds one stream frame of N data bytes takes on the line (N + 8 bytes of 10 bits at
// 57,600 baud).
double frameWireSeconds(size_t dataBytes);
// The shortest raster (ms) at which the device can send every frame of N data bytes.
int shortestRaster(size_t dataBytes);
// How many rasters at least lie between two frames the device sends: a frame cannot start
// while the one before is still on the line, and frames start on the raster.
int rastersPerFrame(size_t dataBytes, int deviceRasterMs);

// Bytes of an entry's cell in the stream, used alike for its load frames, the frame length
// and decoding: its whole bytes when 1 to 4; 1 for a bit variable (its whole byte travels);
// 0 for an entry without a size, which is not measured.
int cellWidth(const DebuggerEntry &e);
// N: the cell bytes of one stream frame.
size_t frameDataBytes(const std::vector<DebuggerEntry> &list);

// A cell's raw value: 1 byte unsigned; 2 and 3 bytes unsigned and 4 bytes signed, big-endian
// unless `littleEndian`; for a bit variable the bit (0 or 1), or the whole byte when the
// entry names no bit.
double decodeCell(const uint8_t *bytes, const DebuggerEntry &e, bool littleEndian);

// The six header bytes of a stream frame with N data bytes.
std::array<uint8_t, 6> streamHeader(size_t dataBytes);

// What the decoder saw of one frame: a good frame, or one whose header did not match (the
// decoder then scans on for the next header). `bytes` points at the frame's L bytes as read.
enum class FrameOutcome { Good, BadHeader };
struct FrameEvent {
    FrameOutcome outcome = FrameOutcome::Good;
    const uint8_t *bytes = nullptr;
    size_t length = 0;
};

// What one COM tick's read did.
struct TickRead {
    size_t consumed = 0; // bytes taken; the rest of what was read stays queued
    bool synchronisedNow = false;
    int goodFrames = 0;
    bool badHeader = false;
};

// Finds the frame boundaries of the stream and walks its frames, one COM tick at a time.
// Unsynchronised it tests the bytes one by one against the first five header bytes (a
// mismatch starts again at the first, without testing the mismatching byte as a new start)
// and then takes the rest of that frame, also when it ends in a later read; only then is the
// stream synchronised. Synchronised it takes whole frames and checks each header; at a bad
// one it counts a frame error and scans on, in the same read, for the next whole header, and
// goes on from there (the frames whose bytes it skipped are counted as lost). Bytes that may
// still begin a header stay for the next read.
class StreamDecoder {
public:
    explicit StreamDecoder(size_t dataBytes = 0) { reset(dataBytes); }

    // A new measurement: frame length N + 8, not synchronised, counters cleared.
    void reset(size_t dataBytes);
    size_t dataBytes() const { return n_; }
    size_t frameLength() const { return n_ + kStreamOverhead; }
    // Frames are found where they are expected: synchronised, and no bad header since the last
    // good frame.
    bool synchronised() const { return synced_ && !scanning_; }
    // Whether take() walks whole frames (also while it scans past a bad header) rather than
    // searching the first header.
    bool walking() const { return synced_; }

    // How many of the `waiting` bytes this tick reads: none when fewer than a frame wait (no
    // data); unsynchronised all of them; synchronised whole frames, at most 10,000 bytes.
    size_t toRead(size_t waiting) const;
    // One tick over the `n` bytes read. `onGood` gets the cells of each good frame in order.
    TickRead take(const uint8_t *data, size_t n,
                  const std::function<void(const uint8_t *cells)> &onGood);

    int64_t goodFrames = 0;
    int64_t frameErrors = 0;
    // Frames whose bytes were skipped while scanning for a header (stray bytes shorter than a
    // frame lose none).
    int64_t skippedFrames = 0;
    // While `onGood` runs: where the frame starts in the read, and how many frames were skipped
    // right before it.
    size_t frameOffset = 0;
    int64_t skippedBefore = 0;
    // Sees every frame's outcome (a frame inspector may record them).
    std::function<void(const FrameEvent &)> observer;

private:
    size_t synchronise(const uint8_t *data, size_t n, TickRead &r);

    size_t n_ = 0;
    std::array<uint8_t, 6> header_{};
    bool synced_ = false;
    size_t match_ = 0;      // header bytes matched while synchronising
    size_t frameRead_ = 0;  // bytes of the synchronising frame taken so far (0: no header yet)
    bool scanning_ = false; // a bad header was met and no good frame followed yet
    size_t skippedBytes_ = 0;
};

} // namespace kamsa::dbg
