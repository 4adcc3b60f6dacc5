// Kamsa's processor share during a device search at the fastest wait (0.01 s per address),
// with the frame inspector closed and with it open, against invsim on a pseudo-terminal
// with faulty devices. The whole program runs (main window, connect panel, heartbeat) on
// the offscreen platform; the phases alternate so that load from elsewhere on the machine
// falls on both alike. Prints the share of each phase and their ratio.
//   bench_inspector [SECONDS_PER_PHASE] [ROUNDS]
#include "platform/qt/qt_platform.h"
#include "tests/e2e/invsim_process.h"
#include "ui/kamsa/shell/kamsa_app.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Searches again and again for `seconds`; returns the share of one core used meanwhile.
double searchShare(ui::KamsaApp &kamsa, double seconds, int &frames) {
    const uint64_t before = kamsa.core().link.frames.end();
    const double cpu0 = processSeconds(), wall0 = wallSeconds();
    while (wallSeconds() - wall0 < seconds)
        kamsa.core().connection.Search_Devices();
    frames += static_cast<int>(kamsa.core().link.frames.end() - before);
    return (processSeconds() - cpu0) / (wallSeconds() - wall0);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const double seconds = argc > 1 ? std::max(2.0, std::atof(argv[1])) : 10.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    QApplication app(argc, argv);

    const auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-inspector";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Five inverters, two of them faulty (CRC errors, answers from another address), so that
    // failures come into the table as they do in the field.
    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "7", "--ids", "1-5",
                                    "--fault", "2:crc", "--fault", "4:from=9"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_inspector: invsim did not start\n");
        return 1;
    }
    {
        std::ofstream settings(dir / "Kamsa.log");
        settings << "\ncomport=7\nmaxnetwrokid=246\ncontout=0.01\nStopsearch=0\n";
    }
    QDir::setCurrent(QString::fromStdString(dir.string()));
    plat::QtPlatform qt;
    std::ostringstream trace;
    plat::Platform p = qt.bundle(trace);
    ui::KamsaApp kamsa(p, qt.port, cmn::BuildCodes{});
    kamsa.onQuit = [] {};
    if (kamsa.start() != 0 || !kamsa.core().link.B_connected) {
        std::fprintf(stderr, "bench_inspector: Kamsa found no device\n");
        return 1;
    }

    double closed = 0, open = 0;
    int framesClosed = 0, framesOpen = 0;
    for (int r = 0; r < rounds; ++r) {
        if (kamsa.frameInspector())
            kamsa.frameInspector()->hide();
        closed += searchShare(kamsa, seconds, framesClosed);
        kamsa.showFrameInspector();
        open += searchShare(kamsa, seconds, framesOpen);
    }
    closed /= rounds;
    open /= rounds;
    std::printf("search at 0.01 s per address, 247 addresses, %d x %.0f s per phase\n", rounds,
                seconds);
    std::printf("inspector closed: %5.1f %% of one core (%d frames)\n", closed * 100, framesClosed);
    std::printf("inspector open:   %5.1f %% of one core (%d frames, %d rows shown)\n", open * 100,
                framesOpen, kamsa.frameInspector()->frames().rowCount());
    std::printf("ratio open / closed: %.2f (limit 1.20)\n", open / closed);
    kamsa.core().link.closePort();
    return 0;
}
