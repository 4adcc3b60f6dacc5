// The MERO and ZILO consoles' answers: whole frames found in received bytes, the answer
// decoders and the measurement frame, on the frames found and on the raw bytes alike.
#include "burnix/consoles/console_common.h"
#include "burnix/consoles/console_link.h"
#include "burnix/consoles/mero_frames.h"
#include "burnix/consoles/mero_measurement.h"
#include "fuzz/support/fuzz_input.h"

#include <cmath>

using namespace bz::con;

namespace {

void decodeAll(const uint8_t *f, size_t n) {
    (void)decodeDeviceData(f, n);
    (void)decodeClockAnswer(f, n);
    (void)decodeErrorCounters(f, n);
    (void)decodeErrorDetails(f, n);
    (void)decodeDatedErrors(f, n);
    (void)decodeErrorHistory(f, n);
    (void)decodeOlderProtection(f, n);
    (void)decodeServiceConfig(f, n);
    if (const auto m = decodeMeasurementFrame(f, n)) {
        FUZZ_CHECK(n == kMeasurementShort || n == kMeasurementLong);
        const auto inRange = RANGE_CHECK(*m, defaultRangeTable());
        (void)inRange;
        (void)statusLamp(static_cast<int>((*m)[19]), false, StatusLamp{});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t code = data[0];
    decodeAll(data, size);
    for (size_t i = 0; i < size; ++i)
        if (const auto f = frameAt(data, size, i)) {
            FUZZ_CHECK(f->offset == i && f->length >= kMinFrame && f->length <= size - i);
            decodeAll(f->bytes, f->length);
        }
    if (const auto a = findAnswer(data, size, code, 12)) {
        FUZZ_CHECK(a->code() == code && a->length >= 12);
        FUZZ_CHECK(frameAt(data, size, a->offset).has_value());
    }
    return 0;
}
