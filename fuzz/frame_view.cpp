// The frame inspector's reading of recorded frames: the decoded line and the CSV line of any
// bytes on the link, with any address, function, outcome and direction, through a small ring.
#include "kamsa/inspector/frame_view.h"
#include "fuzz/support/fuzz_input.h"
#include "kamsa/bus/frame_ring.h"

#include <sstream>

using namespace kamsa;
using namespace kamsa::inspect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    FrameRing ring(4);
    // Up to six frames, each: protocol, direction, outcome, retry, length, bytes.
    for (int i = 0; i < 6 && !in.empty(); ++i) {
        FrameRecord r;
        r.protocol = in.flag() ? FrameProtocol::Framed : FrameProtocol::Modbus;
        r.direction = in.flag() ? FrameDirection::Received : FrameDirection::Sent;
        r.outcome = kFrameOutcomeMin + static_cast<int>(in.pick(kFrameOutcomeCount));
        r.retry = in.flag();
        const std::string_view bytes = in.take(in.byte());
        r.bytes = reinterpret_cast<const uint8_t *>(bytes.data());
        r.length = bytes.size();
        r.device = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
        r.function = bytes.size() < 2 ? 0 : static_cast<uint8_t>(bytes[1]);
        r.at = i * 0.1;
        if (r.direction == FrameDirection::Received) {
            r.firstAfter = 0.01 * in.byte();
            r.lastAfter = r.firstAfter + 0.001 * in.byte();
        }
        ring.record(r);
    }
    FUZZ_CHECK(ring.size() <= ring.capacity());
    for (uint64_t n = ring.begin(); n < ring.end(); ++n) {
        const FrameEntry &e = ring.at(n);
        (void)decodeFrame(e);
        const std::string line = csvLine(ring, e);
        FUZZ_CHECK(line.find('\n') == std::string::npos);
    }
    std::ostringstream out;
    FUZZ_CHECK(writeCsv(out, ring));
    return 0;
}
