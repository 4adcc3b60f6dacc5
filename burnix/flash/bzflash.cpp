/*
 * Turns a command line into a flash run and reports how it went. parseBzflashArgs() fills a
 * BzflashArgs and returns an error text, empty when the arguments are usable; it has to succeed
 * before runBzflash() is called. runBzflash() copies the arguments into a fresh FlashProgrammer,
 * passes its log and page callbacks to the output stream and translates the final state into an
 * exit status and an optional BoardResult. It flashes one board on args.com and does not look at
 * the other ports, the retry count or the MQTT options.
 */
#include "bzflash.h"

#include "flash_station.h"

#include "common/cli_args.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bz {

namespace {

// Accepts decimal or 0x-prefixed hexadecimal within lo..hi, and writes `out` only on success.
// "0x1F" gives 31, and "010" gives 10 because a leading zero does not mean octal. The limit of
// five characters keeps the value far from the range of long.
bool parseNumber(const std::string &text, int lo, int hi, int &out) {
    if (text.empty() || text.size() > 5)
        return false;
    int base = 10;
    std::string digits = text;
    // A bare "0x" is too short for this branch; it is read as decimal, stops at the x and is
    // refused below.
    if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
        base = 16;
        digits = text.substr(2);
    }
    char *end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, base);
    // strtol would accept a leading sign and ignore trailing characters, so both are refused here.
    if (digits.empty() || *end != '\0' || digits[0] == '-' || digits[0] == '+')
        return false;
    if (v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

// "3", "3-10" or "3,5,7-9": appends the ports to `out`. False on anything else.
bool parsePortList(const std::string &text, std::vector<int> &out) {
    // "3,5,7-9" appends 3, 5, 7, 8, 9. An empty item, as in "3,,5" or a trailing comma, fails
    // because parseNumber refuses empty text. On failure `out` may already hold the ports of
    // earlier items, so the caller must discard it.
    size_t from = 0;
    while (true) {
        const size_t comma = text.find(',', from);
        // Without a further comma, npos serves as the length and takes the rest of the text.
        const std::string item =
            text.substr(from, comma == std::string::npos ? comma : comma - from);
        // Splits at the first dash only; in "3-4-5" the second half "4-5" is then refused as a
        // number.
        const size_t dash = item.find('-');
        int lo = 0, hi = 0;
        if (dash == std::string::npos) {
            if (!parseNumber(item, kFlashPortMin, kFlashPortMax, lo))
                return false;
            hi = lo;
        } else if (!parseNumber(item.substr(0, dash), kFlashPortMin, kFlashPortMax, lo) ||
                   !parseNumber(item.substr(dash + 1), kFlashPortMin, kFlashPortMax, hi) ||
                   hi < lo) {
            return false;
        }
        for (int n = lo; n <= hi; ++n)
            out.push_back(n);
        if (comma == std::string::npos)
            return true;
        from = comma + 1;
    }
}

} // namespace

const char *bzflashUsage() {
    // Ranges and exit statuses are plain text here, so changing kMaxRetries or the port limits
    // means changing these lines as well.
    return "usage: bzflash --com N --target qpx|display [--address A] FILE.hex\n"
           "       bzflash --com N --com M ... --target qpx|display [--address A]\n"
           "               [--json FILE|-] [--retries N] FILE.hex\n"
           "  --com N          COM port number (0..254); comports.cfg of the working folder\n"
           "                   (of ~/.config/kamsa-burnix when the working folder holds no\n"
           "                   configuration) maps it to a device. Several ports (--com 3\n"
           "                   --com 4, a range --com 3-6, a list --com 3,5,7) make a\n"
           "                   station: the image goes into every board at the same time,\n"
           "                   each on its own port\n"
           "  --target T       qpx: the control board, display: the display board\n"
           "  --address A      bus address of the control board (1..255, default 1)\n"
           "  --json FILE      station: the results of every board as JSON in FILE, written\n"
           "                   when the station ends (- : standard output; the log then goes\n"
           "                   to standard error)\n"
           "  --retries N      station: flash a board that failed again, restart included,\n"
           "                   up to N times (0..10, default 0)\n"
           "  --mqtt           publish every board's result to the MQTT broker of mqtt.cfg\n"
           "                   in the working folder (<prefix>/<station>/flash/COMn)\n"
           "  --mqtt-config F  the same with the configuration file F\n"
           "  --help, --version\n"
           "Options also take the form --name=value. Errors go to standard error. A station\n"
           "prints each board's lines after its port and a summary table at the end; Ctrl+C\n"
           "or SIGTERM stops every run, closes its port and exits with 130 or 143.\n"
           "With --mqtt a result that did not reach the broker within 5 s of the end fails\n"
           "the run.\n"
           "Exit status: 0 flashed (every board), 1 a run failed, 2 bad arguments.\n";
}

// Stops at the first problem and returns its text; `o` may then be partly filled. Missing
// arguments are noticed only after the whole line has been read, so the options can come in any
// order.
std::string parseBzflashArgs(const std::vector<std::string> &args, BzflashArgs &o) {
    // Remembers that --target was given, because the value in o.target cannot show whether it came
    // from the command line.
    bool haveTarget = false;
    cmn::ArgReader in(args);
    while (in.next()) {
        const std::string &a = in.name();
        if (a == "--help" || a == "-h" || a == "--version") {
            if (in.hasInlineValue())
                return a + " takes no value";
            (a == "--version" ? o.version : o.help) = true;
        } else if (a == "--com") {
            const auto v = in.value();
            std::vector<int> ports;
            if (!v || !parsePortList(*v, ports))
                return "--com needs a port number 0..254, a range 3-6 or a list 3,5,7";
            // The comparison runs against the ports of all --com options so far: "--com 3-5 --com
            // 4" is refused with "COM4 is given twice".
            for (int n : ports) {
                if (std::find(o.coms.begin(), o.coms.end(), n) != o.coms.end())
                    return "COM" + std::to_string(n) + " is given twice";
                o.coms.push_back(n);
            }
        } else if (a == "--json") {
            const auto v = in.value();
            if (!v || v->empty())
                return "--json needs a file name, or - for standard output";
            o.json = *v;
        } else if (a == "--retries") {
            const auto v = in.value();
            if (!v || !parseNumber(*v, 0, kMaxRetries, o.retries))
                return "--retries needs a count 0.." + std::to_string(kMaxRetries);
            o.retriesGiven = true;
        } else if (a == "--mqtt") {
            if (in.hasInlineValue())
                return "--mqtt takes no value (--mqtt-config FILE names the configuration)";
            o.mqtt = true;
        } else if (a == "--mqtt-config") {
            const auto v = in.value();
            if (!v || v->empty())
                return "--mqtt-config needs a file name";
            o.mqttConfig = *v;
            // Naming a configuration switches publishing on by itself, so --mqtt is not needed
            // beside it.
            o.mqtt = true;
        } else if (a == "--target") {
            const auto v = in.value();
            if (v && *v == "qpx")
                o.target = FlashTarget::ControlBoard;
            else if (v && *v == "display")
                o.target = FlashTarget::DisplayBoard;
            else
                return "--target needs qpx or display";
            haveTarget = true;
        } else if (a == "--address") {
            const auto v = in.value();
            if (!v || !parseNumber(*v, 1, 255, o.address))
                return "--address needs a bus address 1..255";
        } else if (in.isOption()) {
            return "unknown option " + a;
        } else {
            // The first argument that is not an option becomes the HEX file; another one is an
            // error and does not replace it.
            if (!o.file.empty())
                return "only one HEX file, please";
            o.file = a;
        }
    }
    // Help and version need no port, target or file. An invalid option elsewhere on the line has
    // already been returned as an error by then.
    if (o.help || o.version)
        return {};
    if (o.coms.empty())
        return "--com is missing";
    // The single-board run uses the first port given.
    o.com = o.coms.front();
    if (!haveTarget)
        return "--target is missing";
    if (o.file.empty())
        return "the HEX file is missing";
    return {};
}

// nextAddress is the address after the page just sent, so 0x0100 is shown as 0x00ff. The mask
// gives 0xffff for 0x10000 and also for a value that wrapped to 0.
std::string bzflashProgressLine(int page, unsigned nextAddress) {
    // The last address written, so that even page 255 ends in four hex digits (0xffff).
    char buf[80];
    std::snprintf(buf, sizeof buf, "page %d/255 sent, last address 0x%04x", page,
                  (nextAddress - 1) & 0xFFFFu);
    return buf;
}

// Returns when the run is over. `result` may be null; otherwise it is filled for passed and failed
// runs alike, before the exit status is returned.
int runBzflash(const BzflashArgs &args, const plat::Platform &platform, plat::SerialPort &port,
               const cmn::BuildCodes &codes, std::ostream &out, std::ostream &err,
               BoardResult *result) {
    FlashProgrammer fp(platform, port, codes);
    const plat::LocalTime start = platform.clock->localTime();
    // The clock's seconds give the duration as a simple difference; the local times serve only as
    // start and end stamps.
    const double t0 = platform.clock->seconds();
    int pages = 0;
    fp.startTime = GET_PC_TIME_ALL_FORMAT(*platform.clock);
    fp.targets = {};
    fp.targets.controlBoard = args.target == FlashTarget::ControlBoard;
    fp.targets.displayBoard = args.target == FlashTarget::DisplayBoard;
    fp.panel.port = args.com;
    fp.panel.deviceAddr = args.address;
    fp.hexfilepath = args.file;
    fp.imageLoaded = true;
    // The callbacks refer to local variables and to the caller's streams, which is valid because
    // Flash() runs within this function.
    fp.onLog = [&](const std::string &line) { out << line << std::endl; };
    fp.onPageSent = [&](int page, unsigned next) {
        ++pages;
        out << bzflashProgressLine(page, next) << std::endl;
    };
    // The link's time-outs advance only with the tick, so it must be on before Flash() starts.
    fp.setTickEnabled(true);
    fp.Flash();
    fp.setTickEnabled(false);
    if (result) {
        BoardResult &r = *result;
        r.port = args.com;
        r.started = true;
        // One call is one attempt; a caller that repeats a board has to keep its own count.
        r.attempts = 1;
        // Counts the pages reported during the run, so a failed run shows how far it got.
        r.pagesSent = pages;
        r.imageBytes = fp.byteTotal;
        r.outcome = fp.lastRunResult == 0 ? BoardOutcome::Passed : BoardOutcome::Failed;
        r.text = fp.lastRunResult == 0 ? std::string(kSuccessLine)
                                       : FlashProgrammer::failureText(fp.lastFailure);
        // Derived from the text just stored, so r.text has to be set first and the two agree.
        r.code = messageNumber(r.text);
        // On success -1 stands for no failed page, and the address 0 then carries no information.
        r.failedPage = fp.lastRunResult == 0 ? -1 : fp.lastFailure.page;
        r.failedAddress = fp.lastRunResult == 0 ? 0 : fp.lastFailure.address;
        r.start = start;
        r.end = platform.clock->localTime();
        r.seconds = platform.clock->seconds() - t0;
    }
    if (fp.lastRunResult == 0)
        return kBzflashOk;
    // The reason on standard error as well, where a production line's script looks for it.
    err << "bzflash: " << FlashProgrammer::failureText(fp.lastFailure) << std::endl;
    return kBzflashFailed;
}

} // namespace bz
