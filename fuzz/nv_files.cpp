// The programs' settings files read at start-up: Kamsa.log, BZnv.log and BZplugin.log,
// Merocon.log/Zilocon.log. The first byte picks the file, the rest is its text.
#include "burnix/consoles/mero_files.h"
#include "common/burnix_files.h"
#include "common/settings_store.h"
#include "fuzz/support/fuzz_input.h"
#include "kamsa/shell/nv_settings.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned which = in.pick(4);
    const std::string path = fuzz::writeFile(in.rest());
    switch (which) {
    case 0: {
        kamsa::KamsaSettings s;
        FUZZ_CHECK(kamsa::NV_READ(path, s, 1234) == 0);
        // What was read is within the fields it belongs to.
        kamsa::KamsaSettings clamped = s;
        kamsa::clampToFields(clamped);
        FUZZ_CHECK(kamsa::NV_WRITE(fuzz::scratchDir() + "/written", clamped) == 0);
        break;
    }
    case 1: {
        cmn::BurnixNvValues nv;
        FUZZ_CHECK(cmn::readNvFile(path, nv, cmn::burnixNvKeys()) == 0);
        cmn::PluginHandOver handOver;
        FUZZ_CHECK(cmn::readNvFile(path, handOver, cmn::pluginKeys()) == 0);
        break;
    }
    case 2:
    case 3: {
        // The console settings' keys through the store's own readers, then the console's.
        bz::con::ConsoleSettings fields;
        cmn::NvStore store;
        FUZZ_CHECK(store.open(path, "r") == 0);
        for (const auto &k : bz::con::consoleSettingsKeys(fields))
            (void)(k.real ? store.GET_NV_DOUBLE_ROUTINE(k.key) : store.GET_NV_INT_ROUTINE(k.key));
        const auto s = bz::con::MERO_NV_READ(path);
        FUZZ_CHECK(s.has_value());
        FUZZ_CHECK(std::isfinite(s->fdiv));
        break;
    }
    }
    return 0;
}
