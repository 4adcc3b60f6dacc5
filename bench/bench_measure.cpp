// A measurement through Kamsa's windows against invsim over a real pseudo-terminal, with the
// debugger window, the watch window and the live chart shown: prints Kamsa's processor share
// and whether every frame the device sent after the first good one was decoded. The device's
// heartbeat variable counts its frames, so a gap in the recording is a lost frame.
//   bench_measure [SECONDS [RASTER_MS [DISPLAY_RATE_S]]]     (default 60 1 0.1)
// Runs on the platform QT_QPA_PLATFORM names (offscreen, or xcb under Xvfb). It never waits
// for a click: its dialogs are scripted (every box shown is printed) and the run is cut after
// its time plus a minute. At a raster of 10 ms or more Kamsa may take at most 10 % of one
// core, whatever the display rate (0.01 s included): above that it exits 1.
#include "kamsa/panel_ids.h"
#include "platform/fakes/scripted_dialogs.h"
#include "platform/qt/qt_platform.h"
#include "tests/e2e/invsim_process.h"
#include "ui/kamsa/shell/kamsa_app.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Most of one core Kamsa may take at a raster of 10 ms or more.
constexpr double kShareLimit = 10.0;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

void write(const std::filesystem::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string read(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The frames the device has sent, from invsim's "stream ... sent=N ..." line.
int64_t sentFrames(const std::string &figures) {
    const size_t at = figures.find(" sent=");
    return at == std::string::npos ? -1 : std::stoll(figures.substr(at + 6));
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 60.0;
    const int raster = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const double dispRate = argc > 3 ? std::atof(argv[3]) : 0.1;
    // The whole run, invsim's start and Kamsa's included, ends in time even when something
    // blocks outside the event loop.
    alarm(static_cast<unsigned>(seconds) + 60);
    auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-measure";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(KAMSA_SOURCE_DIR) + "/examples/demo_firmware.mp",
                               dir / "fw.mp");
    // As many bytes as the raster's limit allows (1 at 1 ms, 10 at 10 ms), the heartbeat last.
    const char *vars = raster < 10 ? "/*VAR1_START*/_Heartbeat/*VAR1_END*/"
                                   : "/*VAR1_START*/_Mode/*VAR1_END*/"
                                     "/*VAR2_START*/_Udc/*VAR2_END*/"
                                     "/*VAR3_START*/_Pac/*VAR3_END*/"
                                     "/*VAR4_START*/_EnergyTotal/*VAR4_END*/"
                                     "/*VAR5_START*/_Heartbeat/*VAR5_END*/";
    write(dir / "fw.deg", vars);
    char settings[512];
    std::snprintf(settings, sizeof settings,
                  "\nB_mpfileloaded=1\nmpfilename_cb=%s\nB_degfileloaded=1\ndegfilename_cb=%s"
                  "\nDispRate=%0.2f\ncomport=5\nnetwrokid=0\nmaxnetwrokid=2\ncontout=0.05",
                  (dir / "fw.mp").c_str(), (dir / "fw.deg").c_str(), dispRate);
    write(dir / "Kamsa.log", settings);
    write(dir / "MesoptHandle.hdl",
          "MeasureRate=" + std::to_string(raster) + "\nSaveMode=1\nSeparator=1\n");

    testsupport::InvsimProcess sim({"--workdir", dir.string(), "--com", "5", "--ids", "1"});
    if (!sim.started()) {
        std::fprintf(stderr, "bench_measure: invsim did not start\n");
        return 1;
    }
    const std::string before = sim.command("ram 1 _Heartbeat"); // "0146 XX"
    const int h0 = static_cast<int>(std::stoul(before.substr(5), nullptr, 16));

    QApplication qapp(argc, argv);
    std::filesystem::current_path(dir);
    plat::QtPlatform qt;
    std::ostringstream trace;
    plat::Platform platform = qt.bundle(trace);
    plat::ScriptedDialogs dialogs; // answers every box with its first button
    platform.dialogs = &dialogs;
    ui::KamsaApp app(platform, qt.port, cmn::BuildCodes{});
    if (app.start() != 0 || !app.core().link.B_connected) {
        std::fprintf(stderr, "bench_measure: Kamsa did not connect to invsim\n");
        return 1;
    }
    auto &m = app.core().measurement;
    app.showPanel(kamsa::panel::Debugger);
    app.core().debugger.menuwatchwindow();

    double cpu0 = 0, wall0 = 0, cpu1 = 0, wall1 = 0;
    int64_t sentAtStop = -1;
    plat::RealClock clock;
    QTimer::singleShot(500, [&] {
        m.Measurement_ON_OFF();
        if (!m.requested()) {
            std::fprintf(stderr, "bench_measure: the measurement did not start: %s\n",
                         m.refusal.c_str());
            qapp.exit(1);
            return;
        }
        m.openGraph(); // the live chart
        cpu0 = cpuSeconds();
        wall0 = clock.seconds();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [&] {
            cpu1 = cpuSeconds();
            wall1 = clock.seconds();
            sentAtStop = sentFrames(sim.command("stream"));
            m.Measurement_ON_OFF();
            QTimer::singleShot(3000, [&] { qapp.exit(0); });
        });
    });
    const int rc = qapp.exec();
    if (rc != 0)
        return rc;
    const std::string stream = sim.command("stream");

    // The recording: the heartbeat is the last value of every line.
    std::istringstream in(read(dir / "Veltrin_Measurefile.txt"));
    bool data = false;
    int64_t lines = 0, gaps = 0, missing = 0;
    int first = -1, previous = -1;
    for (std::string line; std::getline(in, line);) {
        if (!data) {
            data = line.rfind("Time,", 0) == 0;
            continue;
        }
        const size_t end = line.find_last_of(',');
        const size_t start = line.find_last_of(',', end - 1);
        const int hb = std::stoi(line.substr(start + 1, end - start - 1));
        if (first < 0)
            first = hb;
        else if (((hb - previous) & 0xFF) != 1) {
            ++gaps;
            missing += ((hb - previous) & 0xFF) - 1;
        }
        previous = hb;
        ++lines;
    }
    const auto &f = m.figures;
    std::printf("bench_measure: raster %d ms, display rate %.2f s, %.0f s measured, platform %s\n",
                raster, dispRate, wall1 - wall0, qPrintable(QGuiApplication::platformName()));
    std::printf("  Kamsa's processor share      : %.2f %% of one core\n",
                100.0 * (cpu1 - cpu0) / (wall1 - wall0));
    std::printf("  invsim at the end             : %s\n", stream.c_str());
    std::printf("  frames sent up to the stop    : %lld (the synchronising frame and those still\n"
                "                                  queued at the stop are not decoded)\n",
                static_cast<long long>(sentAtStop));
    std::printf("  good frames                   : %lld (lines recorded %lld)\n",
                static_cast<long long>(f.goodFrames), static_cast<long long>(lines));
    std::printf("  frame errors                  : %lld\n", static_cast<long long>(f.frameErrors));
    std::printf("  frames before the first good  : %d (the synchronising frame)\n",
                first < 0 ? -1 : ((first - h0) & 0xFF));
    std::printf("  frames lost after the first   : %lld in %lld gaps\n",
                static_cast<long long>(missing), static_cast<long long>(gaps));
    std::printf("  lost frames (Kamsa's count)   : %lld\n", static_cast<long long>(f.lostFrames));
    std::printf("  measured rate                 : %lld ms\n",
                static_cast<long long>(f.measuredRate));
    for (const auto &shown : dialogs.shown)
        std::printf("  dialog answered               : %s: %s\n", shown.title.c_str(),
                    shown.text.c_str());
    const double share = 100.0 * (cpu1 - cpu0) / (wall1 - wall0);
    int result = 0;
    if (raster >= 10) {
        const bool within = share <= kShareLimit;
        std::printf("  limit                         : %s (at most %.0f %% of one core)\n",
                    within ? "within" : "OVER", kShareLimit);
        result = within ? 0 : 1;
    }
    sim.stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
    return result;
}
