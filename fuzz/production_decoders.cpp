// The production and service panels' decoders on any answer data (a valid frame's checks are
// the link's, see modbus_link): the first byte picks the software ID, the rest is the data.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/production/decoders.h"

#include <cmath>

using namespace kamsa::prod;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const int swid = in.byte();
    const std::string_view rest = in.rest();
    const auto *d = reinterpret_cast<const uint8_t *>(rest.data());
    const size_t n = rest.size();

    FUZZ_CHECK(decodeProductionData(d, n).has_value() == (n >= kProductionDataLength));
    if (const auto v = decodeOpValues1(d, n)) {
        FUZZ_CHECK(std::isfinite(acVoltage(v->uacByte)));
        FUZZ_CHECK(std::isfinite(temperatureCelsius(v->temperatureRaw)));
        FUZZ_CHECK(std::isfinite(frequencyHz(v->frequencyRaw)));
        FUZZ_CHECK(std::isfinite(powerWatts(v->powerRaw)));
        FUZZ_CHECK(std::isfinite(nightOffSeconds(v->nightOffRaw, swid)));
        (void)brummValue(v->brmGRaw);
    }
    if (const auto v = decodeOpValues2(d, n)) {
        if (const auto f = voltageClassFactor(v->voltageClass))
            FUZZ_CHECK(std::isfinite(*f));
        FUZZ_CHECK(std::isfinite(decodeCosPhi(v->cosPhiRaw).value));
        FUZZ_CHECK(std::isfinite(energyWattHours(v->energyRaw)));
        FUZZ_CHECK(powerLimitWatts(v->powerLimitRaw) >= 0);
        (void)jumperText(v->jumper);
    }
    (void)decodeConfiguration(d, n);
    FUZZ_CHECK(decodeErrorCounters(d, n).has_value() == (n >= kErrorCountersLength));
    for (size_t i = 0; i < n; ++i)
        (void)deviceIdFromAddress(d[i]);
    return 0;
}
