// Flashes a full 64 KiB image (256 non-empty pages) into invsim with 57,600-baud wire timing
// and prints how long the page phase takes against the wire time of its bytes, and how much
// processor the flasher uses meanwhile.
#include "burnix/flash/flash_programmer.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/burnix/hex_text.h"
#include "tests/e2e/invsim_process.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace {

// Runs one complete Flash() against the simulator and judges its page phase by two limits, time
// against wire time and processor share. The programmer reports progress through callbacks: two
// log lines mark the start and end of the phase, and onPageSent counts the pages from which the
// wire time is worked out. The callbacks must therefore be set before Flash() is called. Processor
// time is user plus system time of this process alone.
double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-flash";
    std::filesystem::create_directories(dir);
    const std::string hex = (dir / "full.hex").string();
    {
        // Random bytes: every one of the 256 pages carries data.
        std::ofstream(hex, std::ios::binary)
            << testsupport::hexFile({{0x0000, testsupport::bytesOf(0xFFFF, 77)}}, 32, true);
    }
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "6", "--ids", "1"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_flash: invsim did not start\n");
        return 1;
    }

    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::QtSerialPort port(dir.string());
    plat::Platform p;
    p.clock = &clock;
    p.events = &events;
    p.workDir = dir.string();
    const cmn::BuildCodes codes =
        cmn::loadBuildCodes(dir.string(), QCoreApplication::applicationDirPath().toStdString());
    bz::FlashProgrammer fp(p, port, codes);
    fp.targets.controlBoard = true;
    // Port and address must match the simulator's --com 6 and --ids 1.
    fp.panel.port = 6;
    fp.panel.deviceAddr = 1;
    fp.hexfilepath = hex;
    // Set by hand, because no loading step comes before Flash() here.
    fp.imageLoaded = true;

    double wallStart = 0, wallEnd = 0, cpuStart = 0, cpuEnd = 0;
    int pages = 0;
    fp.onLog = [&](const std::string &line) {
        // rfind with position 0 is a prefix test, so the number must open the line. If a marker
        // came twice, the later one would count.
        if (line.rfind("(545)", 0) == 0) {
            wallStart = clock.seconds();
            cpuStart = cpuSeconds();
        } else if (line.rfind("(527)", 0) == 0) {
            wallEnd = clock.seconds();
            cpuEnd = cpuSeconds();
        }
    };
    fp.onPageSent = [&](int, unsigned) { ++pages; };
    fp.setTickEnabled(true);
    fp.Flash();
    fp.setTickEnabled(false);
    // Without the end marker wallEnd is still 0, which this test turns into a failed run instead
    // of a meaningless ratio.
    if (fp.lastRunResult != 0 || wallEnd <= wallStart) {
        std::fprintf(stderr, "bench_flash: the run failed\n");
        return 1;
    }

    const double bytes = pages * (263.0 + 9.0);
    // Ten bit times per byte: eight data bits with a start and a stop bit. For 256 pages that is
    // 256 * 272 = 69,632 bytes or about 12.09 s, so the phase may last about 13.3 s.
    const double wire = bytes * 10.0 / 57600.0;
    const double phase = wallEnd - wallStart;
    const double ratio = phase / wire;
    const double share = (cpuEnd - cpuStart) / phase;
    std::printf("pages sent:             %d\n", pages);
    std::printf("bytes exchanged:        %.0f (page frames and answers)\n", bytes);
    std::printf("wire time at 57600 Bd:  %.3f s\n", wire);
    std::printf("page phase:             %.3f s\n", phase);
    std::printf("ratio phase / wire:     %.3f (limit 1.10) %s\n", ratio,
                ratio <= 1.10 ? "ok" : "TOO SLOW");
    std::printf("flasher processor share while waiting: %.1f %% of one core (limit 15 %%) %s\n",
                share * 100.0, share < 0.15 ? "ok" : "TOO HIGH");
    // The exit code repeats both verdicts: a ratio of exactly 1.10 still passes, a share of
    // exactly 0.15 does not.
    return ratio <= 1.10 && share < 0.15 ? 0 : 1;
}
