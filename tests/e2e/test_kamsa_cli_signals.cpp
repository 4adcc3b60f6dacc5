// kamsa-cli as a process against invsim: Ctrl+C and SIGTERM end a job as its own end would
// (the device left quiet, the files and the summary written) with exit status 130/143, and a
// port that goes away ends a network run at once as a failure.
#include "invsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Looks at `done` every 20 ms until it holds or `seconds` have passed.
bool waitUntil(const std::function<bool()> &done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace

TEST(EndToEnd, KamsaCliMeasureStopsTheStreamAndSavesOnSigterm) {
    testsupport::TempDir dir;
    const std::string examples = std::string(KAMSA_SOURCE_DIR) + "/examples/";
    std::filesystem::copy_file(examples + "demo_firmware.mp", dir.file("fw.mp"));
    dir.write("fw.deg", "/*VAR1_START*/_Heartbeat/*VAR1_END*/");
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1"});
    ASSERT_TRUE(sim.started());

    testsupport::ChildProcess cli("kamsa-cli",
                                  {"measure", "--com", "9", "--id", "1", "--map", "fw.mp", "--deg",
                                   "fw.deg", "--seconds", "600", "--out", "run.csv"},
                                  dir.str());
    // The sign of life: the recording beside the output holds a few lines.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string part = dir.read("run.csv.recording.part");
            return std::count(part.begin(), part.end(), '\n') >= 3;
        },
        20.0))
        << cli.out() << cli.err();
    ASSERT_TRUE(cli.signal(SIGTERM));
    EXPECT_EQ(cli.wait(10.0), 143) << cli.out() << cli.err();
    EXPECT_TRUE(contains(cli.err(), "kamsa-cli: measure: stopped by SIGTERM\n")) << cli.err();
    EXPECT_TRUE(contains(cli.out(), "File          : ")) << cli.out();
    EXPECT_TRUE(contains(dir.read("run.csv"), "\nTime,_Heartbeat,\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("run.csv.recording.part")));
    // The device was told to stop: the next job on the bus finds it quiet.
    EXPECT_EQ(sim.command("stream").rfind("stream off", 0), 0u) << sim.command("stream");
    EXPECT_EQ(sim.stop(), 0);
}

TEST(EndToEnd, KamsaCliNetworkEndsOnSigintAndFailsAtOnceWhenThePortGoesAway) {
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1-2"});
    ASSERT_TRUE(sim.started());
    const std::vector<std::string> args = {"network", "--com", "9",         "--max-id", "2",
                                           "--wait",  "0.05",  "--seconds", "600",      "--log"};
    {
        testsupport::ChildProcess cli("kamsa-cli", args, dir.str());
        ASSERT_TRUE(cli.waitForOut(" slot 00 ID 01: S/N", 20.0)) << cli.out() << cli.err();
        ASSERT_TRUE(cli.signal(SIGINT));
        EXPECT_EQ(cli.wait(10.0), 130) << cli.out() << cli.err();
        EXPECT_TRUE(contains(cli.out(), "Logger : datalogger_")) << cli.out();
        EXPECT_TRUE(contains(cli.err(), "kamsa-cli: network: stopped by SIGINT\n")) << cli.err();
    }
    testsupport::ChildProcess cli("kamsa-cli", args, dir.str());
    ASSERT_TRUE(cli.waitForOut(" slot 00 ID 01: S/N", 20.0)) << cli.out() << cli.err();
    EXPECT_EQ(sim.stop(), 0); // the port's far end goes away
    EXPECT_EQ(cli.wait(10.0), 1) << cli.out() << cli.err();
    EXPECT_TRUE(contains(cli.err(), "kamsa-cli: network: COM9 (")) << cli.err();
    EXPECT_TRUE(contains(cli.err(), " lost: ")) << cli.err();
}
