// Command lines: kamsa-cli's arguments (every subcommand, on a port with an empty bus), and the
// option parsers of bzflash (and its flashing station) and of the simulator. The input's words are
// separated by zero bytes.
//
// The run's files stay in the scratch folder: it is the working folder, and a word with a
// '/' is not taken. The network rotation runs as long as it is told (up to a day of its
// clock), so runs of more than a minute are not taken either.
#include "burnix/flash/bzflash.h"
#include "fuzz/support/fuzz_input.h"
#include "kamsa/cli/cli.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "sim/boot_loader.h"
#include "sim/invsim_options.h"
#include "sim/modbus_slave.h"
#include "sim/sim_port.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

bool runsLong(const std::vector<std::string> &words) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        const size_t at = w.find("seconds");
        if (at == std::string::npos)
            continue;
        const std::string value = w.find('=') != std::string::npos ? w.substr(w.find('=') + 1)
                                  : i + 1 < words.size()           ? words[i + 1]
                                                                   : "";
        if (std::strtod(value.c_str(), nullptr) > 60.0 ||
            value.find_first_of("xXeEpP") != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool inScratch = [] {
        // The folder of a run's files, and a symbol file to list in it.
        const std::string dir = fuzz::scratchDir();
        fuzz::writeFile("0020 count\n0021-0022 total\n\nROM Allocation:\n", "a.sym");
        return ::chdir(dir.c_str()) == 0;
    }();
    FUZZ_CHECK(inScratch);

    const std::vector<std::string> words =
        fuzz::split({reinterpret_cast<const char *>(data), size}, '\0');
    for (const std::string &w : words)
        if (w.find('/') != std::string::npos)
            return 0;

    // The simulator's own option words.
    for (const std::string &w : words) {
        sim::ModbusFaults mf;
        (void)sim::parseFault(w, mf);
        sim::BootFaults bf;
        (void)sim::parseBootFault(w, bf);
        std::vector<int> ids;
        if (sim::parseIdList(w, ids))
            for (int id : ids)
                FUZZ_CHECK(id >= 0 && id <= 255);
        double seconds = 0;
        (void)sim::parseSeconds(w, seconds);
    }
    {
        std::vector<std::string> argvText{"invsim"};
        argvText.insert(argvText.end(), words.begin(), words.end());
        std::vector<char *> argv;
        for (std::string &a : argvText)
            argv.push_back(a.data());
        sim::InvsimOptions o;
        (void)sim::parseInvsimOptions(static_cast<int>(argv.size()), argv.data(), o);
    }

    {
        // bzflash: what it accepts is within the ranges its runs rely on.
        bz::BzflashArgs a;
        if (bz::parseBzflashArgs(words, a).empty() && !a.help && !a.version) {
            FUZZ_CHECK(!a.coms.empty() && a.com == a.coms.front());
            for (size_t i = 0; i < a.coms.size(); ++i) {
                FUZZ_CHECK(a.coms[i] >= 0 && a.coms[i] <= 254);
                for (size_t j = 0; j < i; ++j)
                    FUZZ_CHECK(a.coms[i] != a.coms[j]);
            }
            FUZZ_CHECK(a.retries >= 0 && a.retries <= bz::kMaxRetries);
            FUZZ_CHECK(a.address >= 1 && a.address <= 255);
            FUZZ_CHECK(a.target != bz::FlashTarget::None && !a.file.empty());
        }
    }

    if (runsLong(words))
        return 0;
    plat::ManualClock clock;
    plat::ManualEventLoop events{clock};
    sim::SimPort port{clock};
    port.attach(1, std::make_shared<sim::SimBus>());
    events.addWakeSource([&] { return port.nextArrival(); });
    std::ostringstream out, err;
    kamsa::cli::Environment env;
    env.clock = &clock;
    env.events = &events;
    env.workDir = ".";
    env.port = &port;
    env.out = &out;
    env.err = &err;
    const int status = kamsa::cli::runCli(words, env);
    FUZZ_CHECK(status == kamsa::cli::kExitOk || status == kamsa::cli::kExitFailed ||
               status == kamsa::cli::kExitBadArguments);
    // A failed run says why.
    FUZZ_CHECK(status == kamsa::cli::kExitOk || !err.str().empty());
    return 0;
}
