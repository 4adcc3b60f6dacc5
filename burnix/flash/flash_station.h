// The flashing station: one image into several boards at the same time, each on its own
// port and thread with the same Flash command as a single run, a failed board flashed again
// on request, a summary table and the results as JSON for the line's controller.
//   bzflash --com 3 --com 4 --com 5 --target qpx [--json FILE|-] [--retries N] FILE.hex
#pragma once

#include "bzflash.h"
#include "platform/port_workers.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bz {

enum class BoardOutcome { Unfinished, Passed, Failed };

// How one board's run ended.
struct BoardResult {
    int port = -1;
    BoardOutcome outcome = BoardOutcome::Unfinished;
    bool started = false;
    int attempts = 0;
    int pagesSent = 0;       // pages that went through in the last attempt
    uint32_t imageBytes = 0; // data bytes of the image
    std::string text;        // what ended it: the success line, the failure with its page
    std::optional<int> code; // the message number of `text` (527, 518, ...), if it has one
    int failedPage = -1;     // the page that failed, -1 when none did
    unsigned failedAddress = 0;
    plat::LocalTime start, end;
    double seconds = 0.0;
    std::vector<std::string> log; // the board's lines, every attempt (progress lines aside)
};

// The text of a board whose run was stopped before its end.
inline constexpr const char *kUnfinishedText = "unfinished (stopped)";

// The HEX file as the station read it when it started: its image, the reader's result and
// its log lines.
struct StationImage {
    FlashImage image{};
    HexReadResult read;
    std::vector<std::string> lines;
};

// Reads `path` once for the whole station.
std::unique_ptr<StationImage> readStationImage(const std::string &path);

// What a board reports while it runs, called on the board's thread.
struct BoardSink {
    std::function<void(const std::string &line)> line;
    std::function<void(int page, unsigned nextAddress)> page;
};

// Flashes `image` (read from `args.file`) into the board on `port`: the Flash command of a
// single run and, after a failure, again up to args.retries times, restart included, each
// attempt with the same image whatever became of the file. `stop` (called from this thread)
// ends the run at once, unfinished.
BoardResult flashBoard(const BzflashArgs &args, const StationImage &image, int port,
                       const plat::Platform &platform, plat::SerialPort &serial,
                       const cmn::BuildCodes &codes, const std::function<bool()> &stop,
                       const BoardSink &sink);

// The message number a log line starts with: 518 for "(518) Programmierfehler".
std::optional<int> messageNumber(const std::string &line);

// "COM3: " padded to `width` characters, so that the boards' lines line up.
std::string stationPrefix(int port, size_t width);

// The table printed when the station ends: port, pages, attempts, seconds and result per
// board, then a count line.
std::string stationSummary(const std::vector<BoardResult> &boards);

// The results as one JSON object: the program, "ok", "stopped" and a "boards" array with one
// object per board.
std::string stationJson(const BzflashArgs &args, const std::vector<BoardResult> &boards,
                        bool stopped);

struct StationIo {
    std::ostream &out;
    std::ostream &err;
    // True once the station is to stop (Ctrl+C). Called from every board's thread.
    std::function<bool()> stopRequested;
    // Each board's result as it ends (on the station's thread).
    std::function<void(const BoardResult &)> boardDone = nullptr;
};

// Runs the station: checks the HEX file once, starts a board per port on `workers`, prints
// each board's lines after its port as they come, then the summary, and writes the JSON.
// Returns kBzflashOk only when every board was flashed, else kBzflashFailed.
int runStation(const BzflashArgs &args, plat::PortWorkers &workers, const cmn::BuildCodes &codes,
               const StationIo &io);

} // namespace bz
