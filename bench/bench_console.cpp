// Measures the MERO console over a real pseudo-terminal against invsim: what a device-data
// exchange costs beyond its fixed waits, and the processor share while the live view runs
// on the console's 50 ms timer. Prints the figures.
#include "burnix/consoles/mero_console.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/invsim_process.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <vector>

// Connects a MERO console to the simulator and times two things in turn: a series of
// MEROCON_PDREAD exchanges, then a stretch of live view. Both need the link that MERO_INI sets up,
// so a start without a device ends the program with 1. The two optional arguments are the number
// of exchanges and the live seconds; each is raised to at least 1, which also keeps the list of
// times from being empty.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const double liveSeconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-console";
    std::filesystem::create_directories(dir);
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "6", "--mero"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_console: invsim did not start\n");
        return 1;
    }
    {
        // The number here has to match the --com value given to the simulator above, 6 in both
        // places.
        std::FILE *f = std::fopen((dir / bz::con::kMeroSettingsFile).c_str(), "w");
        std::fputs("\nCOMnumber=6", f);
        std::fclose(f);
    }
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    plat::QtSerialPort port(dir.string());
    cmn::BurnixMessageWindow messages;
    bz::con::MeroConsole console({&clock, &events, &dialogs, &system, &out, dir.string()}, port, {},
                                 messages, false);
    const double t0 = clock.seconds();
    console.MERO_INI();
    const double startSeconds = clock.seconds() - t0;
    if (!console.link.connected) {
        std::fprintf(stderr, "bench_console: no device found\n");
        return 1;
    }

    std::vector<double> extra;
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const double a = clock.seconds();
        failed += console.MEROCON_PDREAD() != 0;
        // What counts is the time beyond the fixed 0.3 s: an exchange of 0.312 s gives 12 ms. A
        // failed exchange stays in the list and so moves the figures too.
        extra.push_back((clock.seconds() - a - 0.3) * 1000.0);
    }
    // The print-out relies on this order: the last element is the maximum and the middle one the
    // median. With 30 runs that is index 15, the upper of the two middle values.
    std::sort(extra.begin(), extra.end());
    double sum = 0;
    for (double x : extra)
        sum += x;

    console.selectPage(bz::con::Page::Measurement);
    console.broadcast();
    // Baseline taken after the live view is switched on; it is subtracted later, so frames shown
    // earlier do not count.
    const long frames0 = console.measurement.framesShown;
    const std::clock_t cpu0 = std::clock();
    const double live0 = clock.seconds();
    while (clock.seconds() - live0 < liveSeconds)
        events.waitEvents(0.05);
    const double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    // The loop looks at the clock between waits and can overrun liveSeconds, so the share is
    // worked out from the time that really passed: 0.05 s of processor time in 10 s is 0.50 %.
    const double wall = clock.seconds() - live0;
    const long frames = console.measurement.framesShown - frames0;
    console.meroquit();

    std::printf("MERO console over a pty:\n");
    std::printf("  start-up with connect, variant and device data: %.2f s\n", startSeconds);
    std::printf("  device-data exchange, %d runs (%d failed), cost beyond its 0.3 s of waits:\n"
                "    mean %.2f ms, median %.2f ms, max %.2f ms\n",
                rounds, failed, sum / extra.size(), extra[extra.size() / 2], extra.back());
    std::printf("  live view for %.1f s: %d frames shown (device sends one every 0.25 s),\n"
                "    processor time %.3f s = %.2f %% of one core\n",
                wall, static_cast<int>(frames), cpu, 100.0 * cpu / wall);
    sim.stop();
    std::filesystem::remove_all(dir);
    return failed == 0 ? 0 : 1;
}
