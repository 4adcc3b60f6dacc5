// Measures what a bus transaction costs beyond its specified wait, over a real
// pseudo-terminal against invsim, and prints the figures.
#include "kamsa/bus/link.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_serial_port.h"
#include "tests/e2e/invsim_process.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

// Times the same one-register style of request in two situations: at addresses the simulator
// serves, and at one where nobody answers. The lambda run sends a request and hands back the
// elapsed time and the response status; the known waits are then subtracted, and stats reduces
// each list to mean, median and maximum in milliseconds.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-link";
    std::filesystem::create_directories(dir);
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "5", "--ids", "1,2,3"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_link: invsim did not start\n");
        return 1;
    }
    plat::RealClock clock;
    plat::ScriptedDialogs dialogs;
    std::ostringstream trace;
    plat::QtSerialPort port(dir.string());
    kamsa::BusLink link(port, clock, dialogs, trace);
    link.comport = 5;
    // The link is marked connected by hand, as no device search runs here; comport matches the
    // simulator's --com 5.
    link.B_connected = true;

    auto run = [&](uint8_t addr) {
        link.ModBus_Request.addr = addr;
        link.ModBus_Request.func = 0x23;
        link.ModBus_Request.data[0] = 1;
        double t0 = clock.seconds();
        link.Transmit_ModBus_Frame_Read_as_option(1, 1);
        return std::make_pair(clock.seconds() - t0, static_cast<int>(link.ModBus_Response.status));
    };
    // Its time and status are dropped, so that opening the port does not weigh on the first
    // measured exchange.
    run(1); // opens the port
    std::vector<double> good, failed;
    int errors = 0;
    for (int i = 0; i < rounds; ++i) {
        // Cycles through the addresses 1, 2, 3, 1 and so on, the ones given with --ids.
        auto [dt, st] = run(static_cast<uint8_t>(1 + i % 3));
        errors += st != 0;
        good.push_back(dt - 0.1);
    }
    // A tenth of the rounds, but at least one: 100 gives 10, and 5 gives 1 instead of 0. stats
    // needs this, since it reads v.back() and divides by the size.
    for (int i = 0; i < std::max(1, rounds / 10); ++i) {
        auto [dt, st] = run(9); // nobody: 0.1 s + retry 0.2 s
        failed.push_back(dt - 0.3);
    }
    // Takes a copy, so sorting leaves the caller's list in its order.
    auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v)
            sum += x;
        return std::array<double, 3>{sum / v.size() * 1000, v[v.size() / 2] * 1000,
                                     v.back() * 1000};
    };
    auto g = stats(good), f = stats(failed);
    std::printf("transaction over a pty, %d answered exchanges (%d with errors):\n", rounds,
                errors);
    std::printf("  cost beyond the 0.1 s wait: mean %.2f ms, median %.2f ms, max %.2f ms\n", g[0],
                g[1], g[2]);
    std::printf("failed exchange with retry, %zu runs:\n", failed.size());
    std::printf("  cost beyond the 0.3 s of waits: mean %.2f ms, median %.2f ms, max %.2f ms\n",
                f[0], f[1], f[2]);
    port.close();
    sim.stop();
    std::filesystem::remove_all(dir);
    // Errors at address 9 are expected and do not affect the exit code.
    return errors == 0 ? 0 : 1;
}
