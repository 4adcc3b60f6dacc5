// Saved panel states (name=value lines), as the measurement options panel recalls them.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/debugger/measure_options.h"
#include "platform/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz::writeFile({reinterpret_cast<const char *>(data), size});
    plat::PanelState state;
    FUZZ_CHECK(plat::recallPanelState(path, state) == 0);
    for (const auto &[name, value] : state)
        FUZZ_CHECK(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
    kamsa::dbg::MeasureOptions o;
    FUZZ_CHECK(kamsa::dbg::recallMeasureOptions(path, o) == 0);
    // What was recalled saves and recalls to the same options.
    const std::string again = fuzz::scratchDir() + "/again";
    FUZZ_CHECK(kamsa::dbg::saveMeasureOptions(again, o) == 0);
    kamsa::dbg::MeasureOptions back;
    FUZZ_CHECK(kamsa::dbg::recallMeasureOptions(again, back) == 0);
    FUZZ_CHECK(kamsa::dbg::toPanelState(back) == kamsa::dbg::toPanelState(o));
    return 0;
}
