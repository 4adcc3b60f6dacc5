// The CRC-8 frame codec: any request built from the input is a whole frame to the reader,
// and finishing a frame of any bytes makes it one when its count byte gives its length.
#include "common/crc8_frame.h"
#include "burnix/consoles/console_link.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t destination = in.byte(), source = in.byte(), command = in.byte();
    const bool longFrame = in.flag();
    const std::string_view rest = in.rest();
    const std::vector<uint8_t> parameters(rest.begin(), rest.end());

    const size_t length = longFrame ? cmn::kLongFrame : cmn::kShortFrame;
    const std::vector<uint8_t> frame =
        cmn::buildCrc8Frame(destination, source, command, parameters, length);
    FUZZ_CHECK(frame.size() == length);
    const auto f = bz::con::frameAt(frame.data(), frame.size(), 0);
    FUZZ_CHECK(f && f->length == length && f->code() == command);
    FUZZ_CHECK(frame[1] == destination && frame[2] == source);
    // A CRC byte never looks like STX or ETX.
    FUZZ_CHECK(frame[length - 2] != cmn::kStx && frame[length - 2] != cmn::kEtx);
    std::vector<uint8_t> raw(parameters);
    if (raw.size() >= bz::con::kMinFrame) {
        cmn::finishCrc8Frame(raw.data(), raw.size());
        if (static_cast<size_t>(raw[3]) + 5 == raw.size())
            FUZZ_CHECK(bz::con::frameAt(raw.data(), raw.size(), 0).has_value());
    }
    return 0;
}
