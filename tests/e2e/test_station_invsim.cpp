// bzflash as a flashing station against several invsim boards over pseudo-terminals.
#include "burnix/flash/hex_reader.h"
#include "invsim_process.h"
#include "tests/burnix/hex_text.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// One invsim per port, started one after the other in `dir`: COM<com> serves control board
// `id`, its flash written to flash<com>.bin.
std::vector<std::unique_ptr<testsupport::InvsimProcess>>
startBoards(const testsupport::TempDir &dir, const std::vector<int> &coms,
            const std::vector<std::string> &extra) {
    std::vector<std::unique_ptr<testsupport::InvsimProcess>> sims;
    for (int com : coms) {
        std::vector<std::string> args = {
            "--workdir",   dir.str(),
            "--com",       std::to_string(com),
            "--ids",       "2",
            "--flash-out", dir.file("flash" + std::to_string(com) + ".bin")};
        args.insert(args.end(), extra.begin(), extra.end());
        sims.push_back(std::make_unique<testsupport::InvsimProcess>(args));
    }
    return sims;
}

} // namespace

TEST(EndToEnd, StationFlashesThreeBoardsAndReportsTheOneWithAWrongEcho) {
    testsupport::TempDir dir;
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(0x500, 8)}}));
    auto sims = startBoards(dir, {31, 32, 33}, {"--no-wire-timing"});
    for (auto &s : sims)
        ASSERT_TRUE(s->started());
    ASSERT_EQ(sims[1]->command("bootfault 2 echo@3"), "ok");

    const auto run = testsupport::runProgram("bzflash", dir.str(),
                                             {"--com", "31-33", "--target", "qpx", "--address", "2",
                                              "--json", "results.json", dir.file("fw.hex")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("COM32: (518) Programmierfehler\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("3 boards: 2 flashed, 1 failed\n"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("bzflash: COM32: (518) Programmierfehler, Seite 3, Adresse 0x0300"),
              std::string::npos)
        << run.err;

    const auto j = nlohmann::json::parse(dir.read("results.json"));
    ASSERT_EQ(j["boards"].size(), 3u);
    const int expectedCodes[] = {527, 518, 527};
    for (size_t i = 0; i < 3; ++i) {
        const auto &b = j["boards"][i];
        EXPECT_EQ(b["port"], 31 + static_cast<int>(i));
        EXPECT_EQ(b["code"], expectedCodes[i]);
        EXPECT_EQ(b["imageBytes"], 0x500);
        EXPECT_FALSE(b["log"].empty());
    }
    EXPECT_EQ(j["boards"][1]["pagesSent"], 3);

    bz::FlashImage image;
    ASSERT_EQ(bz::readHexFile(dir.file("fw.hex"), image, {}).result, 0);
    const std::string written(image.begin(), image.begin() + 0x500);
    for (int com : {31, 33})
        EXPECT_EQ(dir.read("flash" + std::to_string(com) + ".bin").substr(0, 0x500), written)
            << "COM" << com;
}

TEST(EndToEnd, CtrlCEndsEveryBoardsRunAndStillPrintsTheSummary) {
    testsupport::TempDir dir;
    // 64 pages at 57,600 baud: about three seconds per board, far longer than the test waits.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(0x4000, 9)}}));
    auto sims = startBoards(dir, {34, 35}, {});
    for (auto &s : sims)
        ASSERT_TRUE(s->started());

    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        dup2(open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::string exe = std::string(KAMSA_BIN_DIR) + "/bzflash";
        std::vector<std::string> args = {exe,         "--com=34,35", "--target", "qpx",
                                         "--address", "2",           "--json=-", "fw.hex"};
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // Wait until both boards are taking pages, then press Ctrl+C.
    for (int i = 0; i < 100; ++i) {
        const std::string err = dir.read("err.txt");
        if (err.find("COM34: page 1/") != std::string::npos &&
            err.find("COM35: page 1/") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const auto pressed = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (std::chrono::steady_clock::now() - pressed >= std::chrono::seconds(5)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "still running 5 s after Ctrl+C";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Each run ends within a wait slice of the link, however long its page would take.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));

    const std::string err = dir.read("err.txt");
    EXPECT_NE(err.find("2 boards: 0 flashed, 0 failed, 2 unfinished"), std::string::npos) << err;
    const auto j = nlohmann::json::parse(dir.read("out.txt"));
    EXPECT_EQ(j["stopped"], true);
    for (const auto &b : j["boards"]) {
        EXPECT_EQ(b["result"], "unfinished");
        EXPECT_GT(b["pagesSent"], 0);
        EXPECT_LT(b["pagesSent"], 64);
    }
}
