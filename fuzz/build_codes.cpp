// codes.cfg, the build codes file: the whole file, and its guard and console-code fields.
#include "common/build_codes.h"
#include "fuzz/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string path = fuzz::writeFile(text, "codes.cfg");
    (void)cmn::loadBuildCodesFile(path);
    (void)cmn::loadBuildCodes(fuzz::scratchDir(), fuzz::scratchDir());
    // Each line on its own as a field value.
    for (const std::string &line : fuzz::split(text, '\n')) {
        cmn::Guard g;
        cmn::ConsoleCodeRule r;
        (void)cmn::parseGuard(line, g);
        (void)cmn::parseConsoleCodeRule(line, r);
    }
    return 0;
}
