// comports.cfg, the map of COM numbers to device paths: parsed, looked up and rewritten.
#include "platform/port_map.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const int number = in.byte();
    const std::string text(in.rest());
    const plat::PortMapResult map = plat::parsePortMap(text);
    for (const auto &[n, path] : map.entries)
        FUZZ_CHECK(n >= 0 && n <= 254 && !path.empty());

    fuzz::writeFile(text, plat::kPortMapFile);
    int logged = 0;
    (void)plat::resolvePort(number, fuzz::scratchDir(), [&](const std::string &) { ++logged; });
    // Rewriting keeps the other lines and puts this one in; reading back finds it.
    if (number >= 1 && number <= 254 &&
        plat::writePortMapEntry(fuzz::scratchDir(), number, "/dev/ttyFUZZ") == 0)
        FUZZ_CHECK(plat::resolvePort(number, fuzz::scratchDir()) == "/dev/ttyFUZZ");
    return 0;
}
