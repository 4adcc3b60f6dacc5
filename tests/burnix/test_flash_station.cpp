// The flashing station: boards side by side on ports of their own, each on its own thread and
// manual clock, its lines after its port, retries, stopping, the summary and the JSON.
#include "burnix/flash/flash_station.h"
#include "flash_rig.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

namespace {

using testsupport::bytesOf;
using testsupport::splitLines;
using testsupport::testCodes;

// One control board on a port and a manual clock of its own.
struct StationBoard {
    // Members are destroyed in reverse order, so this platform goes after the bus and the board. A
    // thread still using it would outlive its port, which is why BoardThreads joins before the
    // boards go.
    testsupport::ManualPlatform mp;
    std::shared_ptr<sim::SimBus> bus = std::make_shared<sim::SimBus>();
    std::shared_ptr<sim::ControlBoard> board;

    // Every board here gets a bus to itself, so several boards can carry the same id without
    // hearing each other's frames.
    StationBoard(int com, uint8_t id)
        : board(std::make_shared<sim::ControlBoard>(id, testCodes())) {
        bus->add(board);
        mp.port.attach(com, bus);
        // The wake source captures `this`, so a StationBoard has to stay where it was built: do
        // not copy or move it. The tests keep them as locals and pass pointers.
        mp.events.addWakeSource([this] { return mp.port.nextArrival(); });
    }
    sim::BootLoader &loader() { return board->bootLoader(); }
    // Restart requests the board received (Modbus function 0x4F).
    int restarts() const {
        int n = 0;
        // The size test comes first, so `w[1]` is read only in a ten-byte frame. The whole
        // condition is a bool that adds 0 or 1.
        for (const auto &w : mp.port.written)
            n += w.size() == 10 && w[1] == 0x4F;
        return n;
    }
};

// The k-th job started runs on the k-th board, on a thread of its own.
class BoardThreads : public plat::PortWorkers {
public:
    // The pointers are borrowed. Declare the boards before this object, so that its destructor has
    // joined the threads before the boards are destroyed.
    explicit BoardThreads(std::vector<StationBoard *> boards) : boards_(std::move(boards)) {}
    // Destroying a joinable std::thread ends the program, so the join has to happen here as well,
    // for a test that leaves early through an ASSERT.
    ~BoardThreads() override { waitAll(); }
    void start(Job job) override {
        // The number of threads before the new one is added is the index of its board: the first
        // job gets boards_[0]. `at` throws when more jobs start than there are boards.
        StationBoard *b = boards_.at(threads_.size());
        // The job is moved into the lambda, so it lives as long as its thread and not just as long
        // as the call to start().
        threads_.emplace_back([b, job = std::move(job)] { job(b->mp.platform(), b->mp.port); });
    }
    // A joined thread is no longer joinable, so a second call, such as the one from the
    // destructor, does nothing.
    void waitAll() override {
        for (auto &t : threads_)
            if (t.joinable())
                t.join();
    }
    // Joined threads stay in the vector, so this still counts the jobs after waitAll().
    size_t started() const { return threads_.size(); }

private:
    std::vector<StationBoard *> boards_;
    std::vector<std::thread> threads_;
};

// The lines printed after `prefix`, without it.
std::vector<std::string> linesOf(const std::string &out, const std::string &prefix) {
    std::vector<std::string> v;
    // `rfind(prefix, 0)` looks at position 0 only, which makes it a starts-with test. Callers pass
    // the padding too: "COM3:  " and "COM12: " have the same width.
    for (const std::string &l : splitLines(out))
        if (l.rfind(prefix, 0) == 0)
            v.push_back(l.substr(prefix.size()));
    return v;
}

// A column that is never reached keeps its -1, which cannot pass for a real page or attempt count.
struct SummaryRow {
    std::string port;
    int pages = -1;
    int attempts = -1;
    double seconds = -1;
    std::string result;
};

// The rows of the summary table, by port.
std::map<std::string, SummaryRow> summaryRows(const std::string &out) {
    std::map<std::string, SummaryRow> rows;
    bool inTable = false;
    for (const std::string &l : splitLines(out)) {
        // Rows count only after the header line. The boards' own output before it also starts with
        // "COM" and would otherwise be read as rows.
        if (l.rfind("port  ", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || l.rfind("COM", 0) != 0)
            continue;
        std::istringstream in(l);
        SummaryRow r;
        in >> r.port >> r.pages >> r.attempts >> r.seconds;
        // The result text contains blanks, so it is the rest of the line and not one more word.
        std::getline(in >> std::ws, r.result);
        rows[r.port] = r;
    }
    return rows;
}

bz::BzflashArgs stationArgs(std::vector<int> coms, const std::string &file, uint8_t address) {
    bz::BzflashArgs a;
    a.coms = std::move(coms);
    // Read from `a.coms`, since `coms` has been moved from. The list must not be empty. A run with
    // `coms` cleared, like the single run below, still has this port.
    a.com = a.coms.front();
    a.target = bz::FlashTarget::ControlBoard;
    a.address = address;
    a.file = file;
    return a;
}

// Shared by all boards in these tests, so only the port tells one board from another.
constexpr uint8_t kId = 9;

} // namespace

// Three boards run together and the middle one fails. The outcome is checked in five places: board
// output, simulated flash, summary table, standard error and JSON.
TEST(FlashStation, EveryBoardRunsTheSingleRunsSequenceAndOneFailureStopsNoOther) {
    testsupport::TempDir dir;
    // Six pages of data.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x600, 5)}}));
    // One- and two-digit port numbers together show the padding after the port.
    StationBoard a(3, kId), b(4, kId), c(12, kId);
    b.loader().faults.kind = sim::BootFaults::Kind::Echo;
    // Pages 0 to 2 are answered correctly and the wrong echo starts at page 3.
    b.loader().faults.fromPage = 3;
    BoardThreads threads({&a, &b, &c});
    bz::BzflashArgs args = stationArgs({3, 4, 12}, dir.file("fw.hex"), kId);
    args.json = dir.file("results.json");
    std::ostringstream out, err;
    const int status = bz::runStation(args, threads, testCodes(), {out, err, {}});
    EXPECT_EQ(status, bz::kBzflashFailed);

    // A passing board prints, after its port, exactly what a single run prints.
    StationBoard single(3, kId);
    // A copy of the same arguments, with the port list and the JSON file removed, so both runs
    // differ only in being a station run or not.
    bz::BzflashArgs one = args;
    one.coms.clear();
    one.json.clear();
    std::ostringstream singleOut, singleErr;
    ASSERT_EQ(bz::runBzflash(one, single.mp.platform(), single.mp.port, testCodes(), singleOut,
                             singleErr),
              bz::kBzflashOk);
    EXPECT_EQ(linesOf(out.str(), "COM3:  "), splitLines(singleOut.str()));
    EXPECT_EQ(linesOf(out.str(), "COM12: "), splitLines(singleOut.str()));
    const auto failing = linesOf(out.str(), "COM4:  ");
    // The checks below index back to `size() - 3`, so fewer lines would read outside the vector.
    ASSERT_GE(failing.size(), 3u);
    // A page is 0x100 bytes, so page 2 covers 0x0200 to 0x02ff.
    EXPECT_EQ(failing[failing.size() - 3], "page 2/255 sent, last address 0x02ff");
    EXPECT_EQ(failing[failing.size() - 2], "(518) Programmierfehler");

    for (StationBoard *s : {&a, &c}) {
        // 0x600 bytes in pages of 0x100 give six pages.
        EXPECT_EQ(s->loader().pagesWritten().size(), 6u);
        EXPECT_FALSE(s->mp.port.isOpen());
    }
    // Page 3 did reach the flash; only its answer was wrong. The board therefore holds four pages
    // while the summary counts three as sent.
    EXPECT_EQ(b.loader().pagesWritten(), (std::set<int>{0, 1, 2, 3}));
    EXPECT_FALSE(b.mp.port.isOpen());

    auto rows = summaryRows(out.str());
    // The size is asserted first because `rows[...]` below would silently insert an empty row for
    // a missing port.
    ASSERT_EQ(rows.size(), 3u) << out.str();
    EXPECT_EQ(rows["COM3"].pages, 6);
    EXPECT_EQ(rows["COM3"].attempts, 1);
    EXPECT_GT(rows["COM3"].seconds, 0.0);
    EXPECT_EQ(rows["COM3"].result, "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_EQ(rows["COM4"].pages, 3);
    // The address is where the failed page starts: 3 * 0x100 = 0x0300.
    EXPECT_EQ(rows["COM4"].result, "(518) Programmierfehler, Seite 3, Adresse 0x0300");
    EXPECT_EQ(rows["COM12"].result, "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_EQ(splitLines(out.str()).back(), "3 boards: 2 flashed, 1 failed");
    // Compared as a whole, so the two passing boards must leave nothing on standard error.
    EXPECT_EQ(err.str(), "bzflash: COM4: (518) Programmierfehler, Seite 3, Adresse 0x0300\n");

    const auto j = nlohmann::json::parse(dir.read("results.json"));
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["stopped"], false);
    // The boards appear in the order of the port list, 3, 4, 12, whichever thread ends first.
    ASSERT_EQ(j["boards"].size(), 3u);
    const auto &ok = j["boards"][0];
    EXPECT_EQ(ok["port"], 3);
    EXPECT_EQ(ok["target"], "qpx");
    EXPECT_EQ(ok["address"], kId);
    EXPECT_EQ(ok["file"], dir.file("fw.hex"));
    EXPECT_EQ(ok["imageBytes"], 0x600);
    EXPECT_EQ(ok["pagesSent"], 6);
    EXPECT_EQ(ok["result"], "ok");
    // The same number that stands in parentheses at the start of the result line.
    EXPECT_EQ(ok["code"], 527);
    EXPECT_FALSE(ok.contains("failedPage"));
    EXPECT_EQ(ok["log"].back(), "(527) Flashprogrammierung erfolgreich beendet");
    EXPECT_EQ(ok["start"].get<std::string>().size(), 19u); // 2026-12-15T08:00:00
    const auto &bad = j["boards"][1];
    EXPECT_EQ(bad["result"], "failed");
    EXPECT_EQ(bad["code"], 518);
    EXPECT_EQ(bad["text"], "(518) Programmierfehler, Seite 3, Adresse 0x0300");
    EXPECT_EQ(bad["failedPage"], 3);
    EXPECT_EQ(bad["failedAddress"], 0x300);
    EXPECT_EQ(bad["pagesSent"], 3);
    EXPECT_EQ(j["boards"][2]["port"], 12);
}

TEST(FlashStation, RetriesFlashAFailedBoardAgainRestartIncludedWithTheSameImage) {
    struct Case {
        const char *name;
        // Counts the attempts after the first, so a board gets at most 1 + retries of them.
        int retries;
        int faultyAnswers; // wrong echoes at page 1 before the board behaves
        bz::BoardOutcome outcome;
        int attempts;
    };
    // With two retries, one wrong echo costs one attempt and the second passes. A count of -1
    // keeps the fault for all three attempts.
    const Case cases[] = {
        {"no retries: the first failure is final", 0, 1, bz::BoardOutcome::Failed, 1},
        {"the second attempt passes", 2, 1, bz::BoardOutcome::Passed, 2},
        {"every attempt fails", 2, -1, bz::BoardOutcome::Failed, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x300, 2)}}));
        StationBoard s(5, kId);
        s.loader().faults = {sim::BootFaults::Kind::Echo, 0.0, 1, c.faultyAnswers};
        bz::BzflashArgs args = stationArgs({5}, dir.file("fw.hex"), kId);
        args.retries = c.retries;
        // The image is read once, before the hook below can replace the file, and flashBoard()
        // works from this copy.
        const auto image = bz::readStationImage(args.file);
        // A new file dropped in while the first attempt runs reaches no later attempt.
        s.loader().onPage = [&](int) {
            dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x300, 3)}}));
        };
        std::vector<std::string> lines;
        // Called directly on the test's thread, without BoardThreads. The empty stop function
        // means the run is never stopped.
        const bz::BoardResult r =
            bz::flashBoard(args, *image, 5, s.mp.platform(), s.mp.port, testCodes(), {},
                           {[&](const std::string &l) { lines.push_back(l); }, {}});
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.attempts, c.attempts);
        // Each attempt restarts the board (a board still in its boot loader does not answer,
        // so the request goes out twice then).
        EXPECT_EQ(
            std::count(lines.begin(), lines.end(), "(505) Neustart des Gerätes angefordert..."),
            c.attempts);
        // One request in the first attempt and two in each later one: 1, 3 and 5 requests for 1, 2
        // and 3 attempts. The log line above still appears once per attempt.
        EXPECT_EQ(s.restarts(), 1 + 2 * (c.attempts - 1));
        EXPECT_EQ(r.log, lines);
        // The marker is expected from the second attempt on, for example "attempt 2 of 3" with two
        // retries.
        for (int n = 2; n <= c.attempts; ++n) {
            const std::string marker =
                "attempt " + std::to_string(n) + " of " + std::to_string(1 + c.retries);
            EXPECT_NE(std::find(lines.begin(), lines.end(), marker), lines.end()) << marker;
        }
        if (c.outcome == bz::BoardOutcome::Passed) {
            EXPECT_EQ(r.pagesSent, 3); // of the last attempt
            EXPECT_EQ(r.code, 527);
            // The bytes must come from seed 2. Seed 3 here would mean that the retry had read the
            // replaced file.
            const std::vector<uint8_t> &flash = s.loader().flash();
            EXPECT_EQ(std::vector<uint8_t>(flash.begin(), flash.begin() + 0x300),
                      bytesOf(0x300, 2));
        } else {
            EXPECT_EQ(r.text, "(518) Programmierfehler, Seite 1, Adresse 0x0100");
            // Only page 0 was confirmed before the wrong echo at page 1.
            EXPECT_EQ(r.pagesSent, 1);
        }
    }
}

TEST(FlashStation, AStopEndsTheRunAtOnceWithItsPortClosedAndNoRetry) {
    testsupport::TempDir dir;
    // Eight pages, so five are still to come when the stop arrives at page 2.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x800, 4)}}));
    StationBoard s(6, kId);
    std::atomic<bool> stop{false};
    // The stop arrives while page 2 waits for its answer.
    s.loader().onPage = [&](int page) { stop = page == 2 || stop; };
    bz::BzflashArgs args = stationArgs({6}, dir.file("fw.hex"), kId);
    // Retries are allowed on purpose, so that a single attempt shows the stop and not the limit.
    args.retries = 3;
    const bz::BoardResult r =
        bz::flashBoard(args, *bz::readStationImage(args.file), 6, s.mp.platform(), s.mp.port,
                       testCodes(), [&] { return stop.load(); }, {});
    EXPECT_EQ(r.outcome, bz::BoardOutcome::Unfinished);
    EXPECT_EQ(r.attempts, 1);
    // Pages 0 and 1 were confirmed. Page 2 was written but its answer was not waited for, so it is
    // in pagesWritten() below and not in this count.
    EXPECT_EQ(r.pagesSent, 2);
    EXPECT_EQ(r.text, bz::kUnfinishedText);
    EXPECT_FALSE(r.code.has_value());
    EXPECT_FALSE(s.mp.port.isOpen());
    EXPECT_EQ(s.restarts(), 1);
    // Neither a link error nor the cabling hint: the run was stopped, nothing went wrong.
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[r.log.size() - 2], "(545) Starte flashen der Firmware ---->>>>>>>>>>");
    EXPECT_EQ(r.log.back(), "stopped: the board is not completely flashed");
    // No page frame after page 2.
    EXPECT_EQ(s.loader().pagesWritten(), (std::set<int>{0, 1, 2}));
}

// The stop function returns true from its first call, so no port may even be tried.
TEST(FlashStation, AStopBeforeTheBoardsStartLeavesThemUnfinishedAndUntouched) {
    testsupport::TempDir dir;
    dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x100, 4)}}));
    StationBoard a(3, kId), b(4, kId);
    BoardThreads threads({&a, &b});
    bz::BzflashArgs args = stationArgs({3, 4}, dir.file("fw.hex"), kId);
    args.json = "-";
    std::ostringstream out, err;
    EXPECT_EQ(bz::runStation(args, threads, testCodes(), {out, err, [] { return true; }}),
              bz::kBzflashFailed);
    EXPECT_TRUE(a.mp.port.openAttempts.empty());
    EXPECT_TRUE(b.mp.port.openAttempts.empty());
    // With the JSON on standard output, everything else is on standard error.
    const auto j = nlohmann::json::parse(out.str());
    EXPECT_EQ(j["stopped"], true);
    for (const auto &board : j["boards"]) {
        EXPECT_EQ(board["result"], "unfinished");
        EXPECT_EQ(board["attempts"], 0);
        // The key is there with the value null. `board` is const, and operator[] on a const object
        // needs the key to exist.
        EXPECT_EQ(board["code"], nullptr);
    }
    const auto rows = summaryRows(err.str());
    ASSERT_EQ(rows.size(), 2u) << err.str();
    EXPECT_EQ(rows.at("COM4").result, "unfinished (stopped)");
    // Searched for and not compared whole, because the table and the messages share this stream
    // here.
    EXPECT_NE(err.str().find("2 boards: 0 flashed, 0 failed, 2 unfinished\n"), std::string::npos);
    EXPECT_NE(err.str().find("bzflash: COM3: unfinished (stopped)\n"), std::string::npos);
}

TEST(FlashStation, AFileThatCannotBeFlashedFailsEveryBoardBeforeAnyPortOpens) {
    testsupport::TempDir dir;
    // A correct end record and nothing else: well-formed HEX, but no data to flash.
    dir.write("fw.hex", ":00000001FF\n");
    StationBoard a(3, kId), b(4, kId);
    BoardThreads threads({&a, &b});
    bz::BzflashArgs args = stationArgs({3, 4}, dir.file("fw.hex"), kId);
    std::ostringstream out, err;
    EXPECT_EQ(bz::runStation(args, threads, testCodes(), {out, err, {}}), bz::kBzflashFailed);
    // The image is checked before the first job starts, yet each port still gets its row and its
    // message.
    EXPECT_EQ(threads.started(), 0u);
    const auto rows = summaryRows(out.str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("COM3").result, "Hexdatei enthält keine Daten");
    EXPECT_EQ(rows.at("COM3").attempts, 0);
    EXPECT_NE(err.str().find("bzflash: COM4: Hexdatei enthält keine Daten\n"), std::string::npos);
}

TEST(FlashStation, AResultsFileThatCannotBeWrittenIsRefusedBeforeAnyBoard) {
    testsupport::TempDir dir;
    dir.write("fw.hex", testsupport::hexFile({{0x0000, bytesOf(0x100, 4)}}));
    StationBoard a(3, kId);
    BoardThreads threads({&a});
    bz::BzflashArgs args = stationArgs({3}, dir.file("fw.hex"), kId);
    // The folder does not exist, so the file cannot be created in it.
    args.json = dir.file("no-such-folder/results.json");
    std::ostringstream out, err;
    EXPECT_EQ(bz::runStation(args, threads, testCodes(), {out, err, {}}), bz::kBzflashFailed);
    EXPECT_EQ(threads.started(), 0u);
    // Only the start of the message is compared; the reason after the colon is left open.
    EXPECT_EQ(err.str().rfind("bzflash: cannot write " + args.json + ": ", 0), 0u) << err.str();
}

// A number counts only as digits between parentheses at the start of the line. A letter among the
// digits, nothing between the parentheses or a missing closing one gives no number.
TEST(FlashStation, MessageNumbers) {
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"(518) Programmierfehler", 518},
        {"(527) Flashprogrammierung erfolgreich beendet", 527},
        {"COM3 kann nicht geöffnet werden", std::nullopt},
        {"(5a8) x", std::nullopt},
        {"() x", std::nullopt},
        {"(518", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[line, number] : cases)
        EXPECT_EQ(bz::messageNumber(line), number) << line;
}
