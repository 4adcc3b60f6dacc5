// bzflash as a flashing station against several invsim boards over pseudo-terminals.
#include "burnix/flash/hex_reader.h"
#include "invsim_process.h"
#include "tests/burnix/hex_text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>

namespace {

// One invsim per port, started one after the other in `dir`: COM<com> serves control board
// `id`, its flash written to flash<com>.bin.
std::vector<std::unique_ptr<testsupport::InvsimProcess>>
startBoards(const testsupport::TempDir &dir, const std::vector<int> &coms,
            const std::vector<std::string> &extra) {
    std::vector<std::unique_ptr<testsupport::InvsimProcess>> sims;
    // Each board answers as ID 2, the address both tests pass to bzflash; the ports tell the
    // boards apart. With com 31 the flash goes to flash31.bin.
    for (int com : coms) {
        std::vector<std::string> args = {
            "--workdir",   dir.str(),
            "--com",       std::to_string(com),
            "--ids",       "2",
            "--flash-out", dir.file("flash" + std::to_string(com) + ".bin")};
        args.insert(args.end(), extra.begin(), extra.end());
        // The callers check started() themselves, because GoogleTest's ASSERT macros return
        // without a value and so cannot stand in a function that returns one.
        sims.push_back(std::make_unique<testsupport::InvsimProcess>(args));
    }
    return sims;
}

} // namespace

TEST(EndToEnd, StationFlashesThreeBoardsAndReportsTheOneWithAWrongEcho) {
    testsupport::TempDir dir;
    // 0x500 bytes make five pages of 0x100 bytes, counted from 0, so a fault at page 3 leaves
    // pages both before and after it.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(0x500, 8)}}));
    auto sims = startBoards(dir, {31, 32, 33}, {"--no-wire-timing"});
    for (auto &s : sims)
        ASSERT_TRUE(s->started());
    // Index 1 is COM32. The fault has to be set before bzflash starts, as the run below goes
    // straight through to its end.
    ASSERT_EQ(sims[1]->command("bootfault 2 echo@3"), "ok");

    const auto run = testsupport::runProgram("bzflash", dir.str(),
                                             {"--com", "31-33", "--target", "qpx", "--address", "2",
                                              "--json", "results.json", dir.file("fw.hex")});
    // One failed board is enough for exit status 1, although the other two are flashed to the end.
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
    // Page 3 starts at 3 * 0x100 = 0x0300, the address in the error line; the three pages sent are
    // 0, 1 and 2.
    EXPECT_EQ(j["boards"][1]["pagesSent"], 3);

    bz::FlashImage image;
    ASSERT_EQ(bz::readHexFile(dir.file("fw.hex"), image, {}).result, 0);
    // Only the first 0x500 bytes are compared, the part the hex file fills. COM32 is left out
    // below because its run broke off at page 3.
    const std::string written(image.begin(), image.begin() + 0x500);
    for (int com : {31, 33})
        EXPECT_EQ(dir.read("flash" + std::to_string(com) + ".bin").substr(0, 0x500), written)
            << "COM" << com;
}

TEST(EndToEnd, CtrlCEndsEveryBoardsRunAndStillPrintsTheSummary) {
    testsupport::TempDir dir;
    // 64 pages at 57,600 baud: about three seconds per board, far longer than the test waits.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(0x4000, 9)}}));
    // Wire timing stays on here, unlike in the test above: without it the boards could be done
    // before the signal arrives.
    auto sims = startBoards(dir, {34, 35}, {});
    for (auto &s : sims)
        ASSERT_TRUE(s->started());

    testsupport::ChildProcess flash(
        "bzflash", {"--com=34,35", "--target", "qpx", "--address", "2", "--json=-", "fw.hex"},
        dir.str(), {false, "out.txt", {}});
    // Wait until both boards are taking pages, then press Ctrl+C.
    ASSERT_TRUE(flash.waitForErr("COM34: page 1/", 10.0)) << flash.err();
    // Both ports are awaited because the check at the end wants pagesSent above 0 for each board.
    ASSERT_TRUE(flash.waitForErr("COM35: page 1/", 10.0)) << flash.err();
    ASSERT_TRUE(flash.signal(SIGINT));
    const auto pressed = std::chrono::steady_clock::now();
    const int status = flash.wait(5.0);
    ASSERT_TRUE(flash.ended()) << "still running 5 s after Ctrl+C";
    ASSERT_FALSE(flash.endedBySignal()) << "ended by signal " << flash.endingSignal();
    // 130 is 128 + 2, the number of SIGINT, returned by a normal exit; the check before it rules
    // out death by the signal itself.
    EXPECT_EQ(status, 130);
    // Each run ends within a wait slice of the link, however long its page would take.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));

    const std::string &err = flash.err();
    EXPECT_NE(err.find("2 boards: 0 flashed, 0 failed, 2 unfinished"), std::string::npos) << err;
    // The JSON report goes to standard output, caught in out.txt. The whole file has to parse, so
    // progress and summary lines belong on standard error.
    const auto j = nlohmann::json::parse(dir.read("out.txt"));
    EXPECT_EQ(j["stopped"], true);
    for (const auto &b : j["boards"]) {
        EXPECT_EQ(b["result"], "unfinished");
        EXPECT_GT(b["pagesSent"], 0);
        // 0x4000 / 0x100 = 64 pages would be a complete run, so a count below that shows the board
        // was interrupted midway.
        EXPECT_LT(b["pagesSent"], 64);
    }
}
