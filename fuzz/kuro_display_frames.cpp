// The KURO console's and the display console's answers: every decoder on the raw bytes and
// on each whole frame found in them, and the monitor's burst print-out.
#include "burnix/consoles/console_link.h"
#include "burnix/consoles/display_frames.h"
#include "burnix/consoles/kuro_frames.h"
#include "fuzz/support/fuzz_input.h"

#include <cmath>

using namespace bz::con;

namespace {

void decodeAll(const uint8_t *f, size_t n) {
    if (const auto c = decodeConfiguration(f, n))
        FUZZ_CHECK(n >= kConfigAnswerLength);
    if (const auto e = decodeLastEvents(f, n))
        FUZZ_CHECK(n >= kLastEventsLength);
    (void)decodeFurtherValues(f, n);
    if (const auto m = decodeKuroMeasurement(f, n))
        FUZZ_CHECK(n >= kKuroMeasurementLength);
    if (const auto v = decodeSensorVolts(f, n))
        FUZZ_CHECK(std::isfinite(*v));
    (void)decodeDisplayValues(f, n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    decodeAll(data, size);
    for (size_t i = 0; i < size; ++i)
        if (const auto f = frameAt(data, size, i)) {
            FUZZ_CHECK(f->length <= size - i);
            decodeAll(f->bytes, f->length);
        }
    if (size >= kEventRecordSize)
        (void)Compose_Event(data);
    const std::string burst = formatBurst(data, size, "15-12-2026", "10:00:00");
    FUZZ_CHECK(size == 0 || !burst.empty());
    return 0;
}
