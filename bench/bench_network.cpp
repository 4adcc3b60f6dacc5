// Runs the network center over a real pseudo-terminal against invsim's bus of five inverters,
// with the data logger writing a line after every update, and prints how regularly the slots
// are updated, what a heartbeat tick costs and what writing a logger line costs.
#include "kamsa/shell/kamsa_core.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/invsim_process.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Returns mean, minimum, median and maximum in that order, which the printing relies on by index.
// The list comes by value, so sorting leaves the caller's order alone. With an even count the
// median is the upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives four
// zeros.
std::array<double, 4> stats(std::vector<double> v) {
    if (v.empty())
        return {0, 0, 0, 0};
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    return {sum / v.size(), v.front(), v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(3.0, std::atof(argv[1])) : 30.0;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-network";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "5", "--ids", "1-5"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_network: invsim did not start\n");
        return 1;
    }
    plat::RealClock clock;
    plat::QtEventLoop events;
    plat::ScriptedDialogs dialogs;
    plat::FakeSystem system;
    std::ostringstream out;
    plat::QtSerialPort port(dir.string());
    kamsa::KamsaCore core(plat::Platform{&clock, &events, &dialogs, &system, &out, dir.string()},
                          port, cmn::BuildCodes{});
    core.devices.max_netid = 6;
    core.link.searchWaitTime = 0.05;
    // The port must open before the search is tried, and exactly the five simulated devices must
    // answer.
    if (core.link.openPort(5) != 0 || core.connection.Search_Devices() != 5) {
        std::fprintf(stderr, "bench_network: the five devices were not found\n");
        return 1;
    }

    auto &net = core.network;
    net.Create_Datalogger_Controls();
    net.setLogger(true);
    net.setInterval(0.0);
    std::vector<double> updateTimes;
    int failed = 0;
    // Dimmed updates are timed too, so a failed slot does not appear as a longer gap.
    net.onSlotUpdate = [&](int, bool ok) {
        updateTimes.push_back(clock.seconds());
        failed += ok ? 0 : 1;
    };
    std::vector<double> ticks;
    net.opennetwork();
    const double start = clock.seconds();
    // The due times are counted from the start, so a long tick delays the next one at most until
    // it has caught up and the error does not add up.
    for (double next = start + 0.25; next - start <= seconds; next += 0.25) {
        const double now = clock.seconds();
        if (next > now)
            clock.delay(next - now);
        // Read after the delay, so the tick's figure holds the heartbeat alone and not the
        // waiting.
        const double t0 = clock.seconds();
        core.heartbeat();
        ticks.push_back(clock.seconds() - t0);
    }
    net.closenetwork();
    net.Datalogger_close();

    // Writing a logger line of the last slots' values alone, into a file of its own.
    kamsa::LoggerFile file;
    bool created = false;
    std::string why;
    std::vector<double> lines;
    std::array<kamsa::LoggerSlot, kamsa::kNetworkSlots> row;
    // The row keeps pointers to the slots' logger values instead of copies, so the slots must stay
    // in place until loggerLine() has made the text.
    for (size_t k = 0; k < row.size(); ++k)
        row[k] = {net.ctl.deviceSlots[k].dimmed, &net.ctl.deviceSlots[k].logger};
    const std::string line = kamsa::loggerLine("12-15-2026", "08:00:00", row);
    // When the file cannot be opened, lines stays empty and the writing times print as zeros; the
    // exit status is not touched.
    if (file.open((dir / "datalogger_bench.csv").string(), created, why) == 0) {
        // The text is made once before the loop, so the thousand timings hold the writing and not
        // the formatting.
        for (int i = 0; i < 1000; ++i) {
            const double t0 = clock.seconds();
            file.write(line, why);
            lines.push_back(clock.seconds() - t0);
        }
    }

    std::vector<double> gaps;
    // Starting at 1 needs no subtraction from the size, so no update or a single one simply gives
    // no gaps.
    for (size_t k = 1; k < updateTimes.size(); ++k)
        gaps.push_back(updateTimes[k] - updateTimes[k - 1]);
    const auto g = stats(gaps), t = stats(ticks), l = stats(lines);
    std::printf("network center over a pty, 5 devices, %.0f s, logger interval 0:\n", seconds);
    std::printf("  slot updates: %zu (%d dimmed), %d logger lines\n", updateTimes.size(), failed,
                net.linesWritten);
    std::printf("  time between updates: mean %.3f s, min %.3f s, median %.3f s, max %.3f s\n",
                g[0], g[1], g[2], g[3]);
    std::printf("  heartbeat tick: mean %.1f ms, min %.1f ms, median %.1f ms, max %.1f ms\n",
                t[0] * 1000, t[1] * 1000, t[2] * 1000, t[3] * 1000);
    std::printf("  writing a whole logger line (%zu bytes, flushed): mean %.1f us, max %.1f us\n",
                line.size(), l[0] * 1e6, l[3] * 1e6);
    port.close();
    sim.stop();
    std::filesystem::remove_all(dir);
    // Only dimmed updates decide the status; the times are printed for the reader and have no
    // limit here.
    return failed == 0 ? 0 : 1;
}
