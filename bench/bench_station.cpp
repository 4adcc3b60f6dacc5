// The flashing station against four invsim boards with 57,600-baud wire timing: a full 64 KiB
// image into one board alone, then into four boards at once, in the same run. Prints both
// times and their ratio (four boards should take at most 1.15 times one board), and what the
// station costs the processor.
//   bench_station [ROUNDS]
#include "tests/burnix/hex_text.h"
#include "tests/e2e/invsim_process.h"
#include "tests/support/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFirstCom = 41;
constexpr int kBoards = 4;
constexpr double kLimit = 1.15;

struct Timed {
    int status = -1;
    double wall = 0.0;
    double cpu = 0.0; // user + system seconds of the station process
};

// Runs bin/bzflash in `dir` with `args` and times it; its output stays in dir/bzflash.out.
Timed runBzflash(const std::string &dir, const std::vector<std::string> &args) {
    const auto t0 = std::chrono::steady_clock::now();
    const testsupport::ProgramRun run = testsupport::runProgram("bzflash", dir, args);
    Timed t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.status = run.status;
    t.cpu = run.cpuSeconds;
    return t;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const auto dir = std::filesystem::temp_directory_path() / "kamsa-bench-station";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string hex = (dir / "full.hex").string();
    {
        // Random bytes: every one of the 256 pages carries data.
        std::ofstream(hex, std::ios::binary)
            << testsupport::hexFile({{0x0000, testsupport::bytesOf(0x10000, 77)}}, 32, true);
    }
    // One simulator per port, each with its own wire timing, started one after the other.
    std::vector<std::unique_ptr<testsupport::InvsimProcess>> sims;
    for (int i = 0; i < kBoards; ++i) {
        sims.push_back(std::make_unique<testsupport::InvsimProcess>(std::vector<std::string>{
            "--workdir", dir.string(), "--com", std::to_string(kFirstCom + i), "--ids", "1"}));
        if (!sims.back()->started()) {
            std::fprintf(stderr, "bench_station: invsim did not start\n");
            return 1;
        }
    }
    const std::string last = std::to_string(kFirstCom + kBoards - 1);
    const std::vector<std::string> one = {
        "--com", std::to_string(kFirstCom), "--target", "qpx", "--json", "one.json", hex};
    const std::vector<std::string> four = {
        "--com", std::to_string(kFirstCom) + "-" + last, "--target", "qpx", "--json", "four.json",
        hex};

    std::printf("image: 65536 bytes (256 pages per board), %d boards on COM%d..COM%s, "
                "57600 Bd wire timing\n",
                kBoards, kFirstCom, last.c_str());
    std::printf("load average before: %s\n", loadAverage().c_str());
    std::vector<double> ratios;
    double cpuFour = 0, wallFour = 0;
    for (int r = 1; r <= rounds; ++r) {
        const Timed a = runBzflash(dir.string(), one);
        const Timed b = runBzflash(dir.string(), four);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "bench_station: a run failed (see %s)\n", dir.c_str());
            return 1;
        }
        const double ratio = b.wall / a.wall;
        ratios.push_back(ratio);
        cpuFour += b.cpu;
        wallFour += b.wall;
        std::printf("round %d: one board %.2f s, four boards %.2f s, ratio %.3f "
                    "(processor %.2f s / %.2f s), load %s\n",
                    r, a.wall, b.wall, ratio, a.cpu, b.cpu, loadAverage().c_str());
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("station time of four boards / one board: %.3f (median of %d; limit %.2f) %s\n",
                median, rounds, kLimit, median <= kLimit ? "ok" : "TOO SLOW");
    std::printf("station processor share with four boards: %.1f %% of one core\n",
                100.0 * cpuFour / wallFour);
    for (auto &s : sims)
        s->stop();
    return median <= kLimit ? 0 : 1;
}
