// The debugger's measurement stream: bytes from the line cut into reads of any size, walked
// by the stream decoder as the COM task does, and the cells of each good frame decoded.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/debugger/measurement/stream_protocol.h"

#include <cmath>
#include <vector>

using namespace kamsa::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const size_t dataBytes = 1 + in.pick(64);
    const bool little = in.flag();
    const unsigned chunkSeed = in.byte();
    const std::string_view line = in.rest();

    // A list whose cells fill the frame: widths 1..4 and a bit variable, cycled.
    std::vector<DebuggerEntry> list;
    size_t filled = 0;
    for (int i = 0; filled < dataBytes; ++i) {
        DebuggerEntry e;
        e.bytes = 1 + i % 4;
        if (i % 5 == 4) {
            // A bit variable has no whole byte of its own; its byte travels.
            e.bytes = 0;
            e.bitVariable = true;
            e.bit = i % 8;
        }
        if (filled + static_cast<size_t>(cellWidth(e)) > dataBytes) {
            e.bytes = static_cast<int>(dataBytes - filled);
            e.bitVariable = false;
        }
        filled += static_cast<size_t>(cellWidth(e));
        list.push_back(e);
    }
    FUZZ_CHECK(frameDataBytes(list) == dataBytes);

    StreamDecoder decoder(dataBytes);
    std::vector<uint8_t> queue;
    size_t at = 0;
    int64_t lastGood = 0;
    unsigned step = chunkSeed;
    while (at < line.size() || !queue.empty()) {
        // This tick's arrivals.
        step = step * 1103515245u + 12345u;
        const size_t arrive = std::min<size_t>(line.size() - at, 1 + (step >> 16) % 97);
        queue.insert(queue.end(), line.begin() + static_cast<std::ptrdiff_t>(at),
                     line.begin() + static_cast<std::ptrdiff_t>(at + arrive));
        at += arrive;
        const size_t n = decoder.toRead(queue.size());
        FUZZ_CHECK(n <= queue.size() && n <= kMaxBytesPerTick);
        if (n == 0) {
            if (at >= line.size())
                break;
            continue;
        }
        int good = 0;
        const TickRead r = decoder.take(queue.data(), n, [&](const uint8_t *cells) {
            ++good;
            const uint8_t *p = cells;
            for (const DebuggerEntry &e : list) {
                const double v = decodeCell(p, e, little);
                FUZZ_CHECK(std::isfinite(v));
                if (e.bitVariable)
                    FUZZ_CHECK(v == 0.0 || v == 1.0);
                p += cellWidth(e);
            }
            FUZZ_CHECK(static_cast<size_t>(p - cells) == dataBytes);
        });
        FUZZ_CHECK(r.consumed <= n && r.goodFrames == good);
        FUZZ_CHECK(decoder.goodFrames == lastGood + good);
        lastGood = decoder.goodFrames;
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(r.consumed));
        if (r.consumed == 0 && at >= line.size())
            break;
    }
    return 0;
}
