/*
 * Flashes one HEX file into several boards in parallel and reports the outcome as live lines, a
 * table and optional JSON. runStation reads the file once, then starts one worker per port; each
 * worker runs flashBoard against the shared, read-only image. Workers do not print: they post
 * events to a mutex-guarded queue, and the calling thread drains it, writes the streams and fills
 * the result vector. That vector is indexed like the port list, and the summary, the JSON and the
 * exit status are all derived from it once the workers have ended.
 */
#include "flash_station.h"

#include "platform/file_guard.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace bz {

namespace {

// How often the station looks at the stop request while no board reports anything.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

std::string isoTime(const plat::LocalTime &t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

const char *outcomeName(BoardOutcome o) {
    switch (o) {
    case BoardOutcome::Passed:
        return "ok";
    case BoardOutcome::Failed:
        return "failed";
    case BoardOutcome::Unfinished:
        break;
    }
    return "unfinished";
}

// The list wins over the single port, which counts only when the list is empty, so the result has
// at least one entry.
std::vector<int> stationPorts(const BzflashArgs &args) {
    return args.coms.empty() ? std::vector<int>{args.com} : args.coms;
}

} // namespace

// Takes one to five digits between the parentheses, so `n` stays at or below 99999 and cannot
// overflow. For "(518) ..." `close` is 4 and `n` grows 5, 51, 518; "()" and "(51a)" give no
// number.
std::optional<int> messageNumber(const std::string &line) {
    if (line.size() < 3 || line[0] != '(')
        return std::nullopt;
    const size_t close = line.find(')');
    if (close == std::string::npos || close < 2 || close > 6)
        return std::nullopt;
    int n = 0;
    for (size_t i = 1; i < close; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return std::nullopt;
        n = n * 10 + (line[i] - '0');
    }
    return n;
}

std::string stationPrefix(int port, size_t width) {
    std::string p = "COM" + std::to_string(port) + ":";
    // At least one blank follows the colon even when `width` is too small: port 3 with width 7
    // gives "COM3:" and two blanks, port 12 with width 4 gives "COM12:" and one.
    p.resize(std::max(width, p.size() + 1), ' ');
    return p;
}

// The struct holds the 64 KiB image inline, so it is kept on the heap. The reader's lines are
// collected instead of printed because flashBoard replays them into the log of each attempt.
std::unique_ptr<StationImage> readStationImage(const std::string &path) {
    auto s = std::make_unique<StationImage>();
    s->read =
        readHexFile(path, s->image, [&](const std::string &line) { s->lines.push_back(line); });
    return s;
}

BoardResult flashBoard(const BzflashArgs &args, const StationImage &image, int port,
                       const plat::Platform &platform, plat::SerialPort &serial,
                       const cmn::BuildCodes &codes, const std::function<bool()> &stop,
                       const BoardSink &sink) {
    BoardResult r;
    r.port = port;
    r.started = true;
    r.start = platform.clock->localTime();
    const double t0 = platform.clock->seconds();
    // Each line goes both into the result's log, which the JSON carries, and to the live sink,
    // which may be empty.
    auto say = [&](const std::string &line) {
        r.log.push_back(line);
        if (sink.line)
            sink.line(line);
    };
    // Calling an empty std::function throws, so an absent stop callback is recognised here once.
    const bool stopping = static_cast<bool>(stop);
    const int tries = 1 + args.retries;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // Tested before each attempt, the first included. A stop between two attempts replaces the
        // earlier Failed with Unfinished, and `attempts` does not count the one that was not
        // begun.
        if (stopping && stop()) {
            r.outcome = BoardOutcome::Unfinished; // also when a retry was still due
            break;
        }
        if (attempt > 1)
            say("attempt " + std::to_string(attempt) + " of " + std::to_string(tries));
        r.attempts = attempt;

        // A new programmer per attempt means that no state of a failed run reaches the next one.
        // Its callbacks refer to locals of this iteration, so it must not outlive the loop body.
        FlashProgrammer fp(platform, serial, codes);
        fp.startTime = GET_PC_TIME_ALL_FORMAT(*platform.clock);
        fp.targets = {};
        fp.targets.controlBoard = args.target == FlashTarget::ControlBoard;
        fp.targets.displayBoard = args.target == FlashTarget::DisplayBoard;
        fp.panel.port = port;
        fp.panel.deviceAddr = args.address;
        fp.hexfilepath = args.file;
        fp.imageLoaded = true;
        // Stands in for reading the file: the path is ignored, the image read at the start is
        // copied in, and the stored lines and result are handed back as if the file had just been
        // read.
        fp.readHex = [&image](const std::string &, FlashImage &into, const LogSink &log) {
            into = image.image;
            for (const std::string &line : image.lines)
                log(line);
            return image.read;
        };
        // Starts again at zero for each attempt, so `pagesSent` describes the last attempt and not
        // the sum of all.
        int pages = 0;
        fp.onLog = say;
        fp.onPageSent = [&](int page, unsigned next) {
            ++pages;
            if (sink.page)
                sink.page(page, next);
        };
        fp.stopRequested = stop;
        fp.setTickEnabled(true);
        fp.Flash();
        fp.setTickEnabled(false);

        r.pagesSent = pages;
        r.imageBytes = fp.byteTotal;
        if (fp.lastRunResult == 0) {
            r.outcome = BoardOutcome::Passed;
            r.text = kSuccessLine;
            // An earlier failed attempt may have left its page here; a board that passed on a
            // retry must not report one.
            r.failedPage = -1;
            break;
        }
        // A run ended by the stop request is no failure of the board, so it is neither recorded as
        // one nor tried again.
        if (fp.lastFailure.stopped) {
            r.outcome = BoardOutcome::Unfinished;
            break;
        }
        r.outcome = BoardOutcome::Failed;
        r.text = FlashProgrammer::failureText(fp.lastFailure);
        r.failedPage = fp.lastFailure.page;
        r.failedAddress = fp.lastFailure.address;
    }
    // Both ways of stopping end up here. Clearing the page also keeps the address of an earlier
    // failure out of the JSON, which writes the two together.
    if (r.outcome == BoardOutcome::Unfinished) {
        r.text = kUnfinishedText;
        r.failedPage = -1;
        say("stopped: the board is not completely flashed");
    }
    // Derived from the final text, so the two cannot disagree; the unfinished text does not start
    // with a parenthesis and gives no number.
    r.code = messageNumber(r.text);
    r.end = platform.clock->localTime();
    r.seconds = platform.clock->seconds() - t0;
    return r;
}

std::string stationSummary(const std::vector<BoardResult> &boards) {
    // Four is the width of the heading "port"; longer names such as "COM12" widen the column.
    size_t portWidth = 4;
    for (const BoardResult &b : boards)
        portWidth = std::max(portWidth, ("COM" + std::to_string(b.port)).size());
    std::string text;
    char row[128];
    std::snprintf(row, sizeof row, "%-*s  %5s  %8s  %8s  %s\n", static_cast<int>(portWidth), "port",
                  "pages", "attempts", "seconds", "result");
    text += row;
    // Each board raises exactly one of these counters, so together they equal the number of
    // boards.
    int passed = 0, failed = 0, unfinished = 0;
    for (const BoardResult &b : boards) {
        const std::string port = "COM" + std::to_string(b.port);
        std::snprintf(row, sizeof row, "%-*s  %5d  %8d  %8.2f  ", static_cast<int>(portWidth),
                      port.c_str(), b.pagesSent, b.attempts, b.seconds);
        // The result text is appended as a string and not formatted into `row`, so its length is
        // not limited by that buffer.
        text += row + b.text + "\n";
        (b.outcome == BoardOutcome::Passed   ? passed
         : b.outcome == BoardOutcome::Failed ? failed
                                             : unfinished)++;
    }
    text += std::to_string(boards.size()) + (boards.size() == 1 ? " board: " : " boards: ") +
            std::to_string(passed) + " flashed, " + std::to_string(failed) + " failed";
    if (unfinished > 0)
        text += ", " + std::to_string(unfinished) + " unfinished";
    return text + "\n";
}

std::string stationJson(const BzflashArgs &args, const std::vector<BoardResult> &boards,
                        bool stopped) {
    using nlohmann::ordered_json;
    ordered_json list = ordered_json::array();
    // Same rule as the exit status in runStation: an empty list is not a success.
    bool ok = !boards.empty();
    for (const BoardResult &b : boards) {
        ok = ok && b.outcome == BoardOutcome::Passed;
        ordered_json o;
        o["port"] = b.port;
        o["target"] = args.target == FlashTarget::DisplayBoard ? "display" : "qpx";
        // The display board is restarted by broadcast: no address of its own.
        o["address"] = args.target == FlashTarget::DisplayBoard ? ordered_json(nullptr)
                                                                : ordered_json(args.address);
        o["file"] = args.file;
        o["imageBytes"] = b.imageBytes;
        o["pagesSent"] = b.pagesSent;
        o["attempts"] = b.attempts;
        o["result"] = outcomeName(b.outcome);
        o["code"] = b.code ? ordered_json(*b.code) : ordered_json(nullptr);
        o["text"] = b.text;
        // These two keys are left out when no page failed, so a consumer must test for them; other
        // absent values are written as null.
        if (b.failedPage >= 0) {
            o["failedPage"] = b.failedPage;
            o["failedAddress"] = b.failedAddress;
        }
        // A board refused because of the HEX file never started, so its default times are written
        // as null.
        o["start"] = b.started ? ordered_json(isoTime(b.start)) : ordered_json(nullptr);
        o["end"] = b.started ? ordered_json(isoTime(b.end)) : ordered_json(nullptr);
        // Rounded to milliseconds: 12.34567 becomes 12345.67, then 12346, then 12.346.
        o["seconds"] = std::round(b.seconds * 1000.0) / 1000.0;
        o["log"] = b.log;
        list.push_back(std::move(o));
    }
    ordered_json top;
    top["program"] = "bzflash";
    top["version"] = kBurnixVersion;
    top["ok"] = ok;
    top["stopped"] = stopped;
    top["boards"] = std::move(list);
    // Log lines may hold bytes that are not valid UTF-8. With the default handler dump would throw
    // on them; `replace` writes a substitute character instead.
    return top.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

int runStation(const BzflashArgs &args, plat::PortWorkers &workers, const cmn::BuildCodes &codes,
               const StationIo &io) {
    const bool jsonToOut = args.json == "-";
    const bool jsonToFile = !args.json.empty() && !jsonToOut;
    // With the JSON on standard output, the lines for people go to standard error.
    std::ostream &human = jsonToOut ? io.err : io.out;
    const std::vector<int> ports = stationPorts(args);
    std::vector<BoardResult> boards(ports.size());
    for (size_t i = 0; i < ports.size(); ++i)
        boards[i].port = ports[i];

    // Checked before any flashing, so that a bad results path is reported while the boards are
    // still untouched.
    if (jsonToFile) {
        if (const std::string why = plat::checkWritable(args.json); !why.empty()) {
            io.err << "bzflash: cannot write " << why << std::endl;
            return kBzflashFailed;
        }
    }

    // The file is read once: every board gets the same image. One that cannot be flashed
    // fails every board alike, before any port is touched.
    const std::unique_ptr<StationImage> image = readStationImage(args.file);
    const HexReadResult &hex = image->read;
    const std::vector<std::string> &readerLines = image->lines;
    bool stopped = false;
    if (hex.result != 0) {
        for (const std::string &line : readerLines)
            human << line << '\n';
        // flashBoard is not called on this path, so the results are filled in here; `started`
        // stays false and `attempts` stays 0.
        for (BoardResult &b : boards) {
            b.outcome = BoardOutcome::Failed;
            b.text = hex.error;
            b.code = messageNumber(hex.error);
            b.imageBytes = hex.byteTotal;
            b.log = readerLines;
            if (io.boardDone)
                io.boardDone(b);
        }
    } else {
        struct Event {
            size_t board = 0;
            enum Kind { Line, Page, Done } kind = Line;
            std::string line;
            int page = 0;
            unsigned next = 0;
            BoardResult result;
        };
        // The workers hold references to these locals, which therefore have to live until waitAll
        // has returned.
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<Event> queue;
        auto post = [&](Event e) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(std::move(e));
            }
            arrived.notify_one();
        };
        size_t width = 0;
        for (int p : ports)
            width = std::max(width, ("COM" + std::to_string(p) + ": ").size());

        for (size_t i = 0; i < ports.size(); ++i) {
            // `i` is captured by value because the loop goes on changing it while the workers run.
            workers.start([&, i](const plat::Platform &platform, plat::SerialPort &serial) {
                BoardSink sink;
                sink.line = [&, i](const std::string &line) {
                    Event e;
                    e.board = i;
                    e.line = line;
                    post(std::move(e));
                };
                sink.page = [&, i](int page, unsigned next) {
                    Event e;
                    e.board = i;
                    e.kind = Event::Page;
                    e.page = page;
                    e.next = next;
                    post(std::move(e));
                };
                // Posted after flashBoard has returned, so it is the board's last event and its
                // lines are printed before its result is taken. The loop below counts these events
                // to know when to end.
                Event done;
                done.board = i;
                done.kind = Event::Done;
                done.result = flashBoard(args, *image, ports[i], platform, serial, codes,
                                         io.stopRequested, sink);
                post(std::move(done));
            });
        }

        size_t finished = 0;
        while (finished < ports.size()) {
            std::vector<Event> batch;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The timeout lets the loop look at the stop request even when the boards are
                // silent; the batch is then empty.
                arrived.wait_for(lock, kStopPoll, [&] { return !queue.empty(); });
                // Taking the whole queue at once keeps the lock short: workers can post while this
                // thread prints.
                batch.swap(queue);
            }
            for (Event &e : batch) {
                const std::string prefix = stationPrefix(ports[e.board], width);
                if (e.kind == Event::Line) {
                    human << prefix << e.line << '\n';
                } else if (e.kind == Event::Page) {
                    human << prefix << bzflashProgressLine(e.page, e.next) << '\n';
                } else {
                    boards[e.board] = std::move(e.result);
                    ++finished;
                    if (io.boardDone)
                        io.boardDone(boards[e.board]);
                }
            }
            human.flush();
            // This only announces the stop, once. The workers query the same callback themselves,
            // and the loop goes on until each has delivered its result.
            if (!stopped && io.stopRequested && io.stopRequested()) {
                stopped = true;
                io.err << "bzflash: stopping: every run ends and closes its port" << std::endl;
            }
        }
        // A worker may still be inside `post` after its last event was counted, so the queue,
        // mutex and condition variable must not go away before this.
        workers.waitAll();
        // Catches a request that came after the last look in the loop.
        stopped = stopped || (io.stopRequested && io.stopRequested());
    }

    human << '\n' << stationSummary(boards);
    human.flush();
    bool allPassed = !boards.empty();
    for (const BoardResult &b : boards) {
        if (b.outcome != BoardOutcome::Passed) {
            allPassed = false;
            io.err << "bzflash: COM" << b.port << ": " << b.text << '\n';
        }
    }
    io.err.flush();

    int status = allPassed ? kBzflashOk : kBzflashFailed;
    if (!args.json.empty()) {
        const std::string json = stationJson(args, boards, stopped);
        if (jsonToOut) {
            io.out << json;
            // Buffered output may fail only when flushed, so the stream is tested afterwards.
            io.out.flush();
            if (!io.out) {
                io.err << "bzflash: cannot write the results to standard output" << std::endl;
                status = kBzflashFailed;
            }
        } else if (const std::string why = plat::writeFileDurably(args.json, json); !why.empty()) {
            io.err << "bzflash: cannot write " << why << std::endl;
            // Lost results fail the run even when every board passed.
            status = kBzflashFailed;
        }
    }
    return status;
}

} // namespace bz
