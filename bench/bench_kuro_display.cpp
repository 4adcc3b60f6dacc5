// Measures the KURO console and the display console over real pseudo-terminals against
// invsim: what an exchange costs beyond its fixed waits, the processor share of the KURO live
// view, and of the display console's RS-485 monitor while the display talks with its
// inverter once a second (with a check that no burst was printed in parts). Prints the
// figures.
#include "burnix/consoles/display_console.h"
#include "burnix/consoles/kuro_console.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/invsim_process.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

namespace {

struct Figures {
    double mean = 0, median = 0, max = 0;
};

// Runs `exchange` `rounds` times; the cost beyond `waits` seconds, in milliseconds.
Figures exchangeCost(plat::Clock &clock, int rounds, double waits,
                     const std::function<void()> &exchange) {
    std::vector<double> extra;
    for (int i = 0; i < rounds; ++i) {
        const double a = clock.seconds();
        exchange();
        extra.push_back((clock.seconds() - a - waits) * 1000.0);
    }
    std::sort(extra.begin(), extra.end());
    Figures f;
    for (double x : extra)
        f.mean += x / static_cast<double>(extra.size());
    f.median = extra[extra.size() / 2];
    f.max = extra.back();
    return f;
}

// Lets the event loop run for `seconds`; the processor time it took.
double cpuWhileRunning(plat::Clock &clock, plat::EventLoop &events, double seconds) {
    const std::clock_t cpu0 = std::clock();
    for (const double end = clock.seconds() + seconds; clock.seconds() < end;)
        events.waitEvents(0.05);
    return double(std::clock() - cpu0) / CLOCKS_PER_SEC;
}

size_t countOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-kuro-display";
    std::filesystem::create_directories(dir);
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    plat::Platform p{&clock, &events, &dialogs, &system, &out, dir.string()};
    int status = 0;

    {
        testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "18", "--kuro"});
        plat::QtSerialPort port(dir.string());
        cmn::BurnixMessageWindow messages;
        bz::con::KuroConsole kuro(p, port, messages);
        kuro.KURO_INI();
        if (!sim.started() || !kuro.link.connected) {
            std::fprintf(stderr, "bench_kuro_display: no KURO device found\n");
            return 1;
        }
        int failed = 0;
        const Figures f = exchangeCost(clock, rounds, 0.3, [&] {
            kuro.readlastevents();
            failed += !kuro.diagnostics.eventsRead;
            messages.PopupClose();
        });
        kuro.selectPage(bz::con::Page::Measurement);
        cpuWhileRunning(clock, events, 0.1);
        kuro.kuro_broadcast();
        const long frames0 = kuro.measurement.framesShown;
        const double cpu = cpuWhileRunning(clock, events, seconds);
        const long frames = kuro.measurement.framesShown - frames0;
        kuro.kuroquit();
        sim.stop();
        std::printf("KURO console over a pty:\n");
        std::printf("  last-events exchange (44-byte answer), %d runs (%d failed), cost beyond\n"
                    "    its 0.3 s of waits: mean %.2f ms, median %.2f ms, max %.2f ms\n",
                    rounds, failed, f.mean, f.median, f.max);
        std::printf("  live view for %.1f s: %ld frames shown (one every 0.25 s, 0.5 s hold-off),\n"
                    "    processor time %.3f s = %.2f %% of one core\n",
                    seconds, frames, cpu, 100.0 * cpu / seconds);
        status |= failed != 0;
    }
    {
        testsupport::InvsimProcess sim(
            {"--workdir", dir.string(), "--com", "0", "--display-traffic", "1.0"});
        plat::QtSerialPort port(dir.string());
        cmn::BurnixMessageWindow messages;
        out.str("");
        bz::con::DisplayConsole display(p, port, {}, messages);
        display.DISPLAY_INI();
        if (!sim.started() || !display.link.connected) {
            std::fprintf(stderr, "bench_kuro_display: no display board found\n");
            return 1;
        }
        int failed = 0;
        const Figures f = exchangeCost(clock, rounds, 0.5, [&] {
            display.readntc();
            failed += !display.page.sensorRead;
            messages.PopupClose();
        });
        // What the sensor exchanges left on the line is printed first; then the count starts.
        display.setMonitor(true);
        cpuWhileRunning(clock, events, 1.5);
        out.str("");
        const double cpu = cpuWhileRunning(clock, events, seconds);
        const std::string printed = out.str();
        // Each print-out of the monitor starts with a rule; a print-out that does not start
        // with the display's request would be a burst printed in parts.
        const size_t prints = countOf(printed, std::string(89, '-'));
        const size_t bursts = countOf(printed, "DISPLAY---->");
        const size_t answers = countOf(printed, "MERO <------");
        display.displayquit();
        sim.stop();
        std::printf("Display console over a pty:\n");
        std::printf("  sensor exchange, %d runs (%d failed), cost beyond its 0.5 s of waits:\n"
                    "    mean %.2f ms, median %.2f ms, max %.2f ms\n",
                    rounds, failed, f.mean, f.median, f.max);
        std::printf("  monitor for %.1f s with a burst every second: %zu print-outs, %zu of them\n"
                    "    starting with the display's request, %zu answers of the inverter,\n"
                    "    processor time %.3f s = %.2f %% of one core\n",
                    seconds, prints, bursts, answers, cpu, 100.0 * cpu / seconds);
        status |= failed != 0 || prints == 0 || bursts != prints || answers < bursts;
    }
    std::filesystem::remove_all(dir);
    return status;
}
