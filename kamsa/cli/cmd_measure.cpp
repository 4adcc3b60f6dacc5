// measure: a measurement as the debugger runs it (the variables a .deg file names, read from
// the map file), for a given time, saved as a measurement file with its description block.
#include "kamsa/debugger/deg_file.h"
#include "kamsa/debugger/measurement/recorder.h"
#include "platform/file_guard.h"
#include "session.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kamsa::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kDefaultSeconds = 10.0;
constexpr double kMaxSeconds = 86400.0;
constexpr double kTick = 0.25;          // the program's heartbeat
constexpr double kDisplayRate = 0.1;    // the COM tick
constexpr double kOffStreamLimit = 5.0; // the off frames take well under a second
// The recording is written beside the output file under this suffix until it is saved.
constexpr const char *kPartSuffix = ".recording.part";

int separatorOf(const std::string &name) {
    if (name == "space")
        return 0;
    if (name == "comma")
        return 1;
    if (name == "semicolon")
        return 2;
    return -1;
}

// Runs the program's events (the COM timer) and its heartbeat until `done` or `until`.
template <typename Done> void runUntil(KamsaCore &core, double until, Done done) {
    plat::Clock &clock = *core.platform.clock;
    double beat = clock.seconds() + kTick;
    while (!done()) {
        const double now = clock.seconds();
        if (now >= until)
            break;
        core.platform.events->waitEvents(std::min({0.05, beat - now, until - now}));
        if (clock.seconds() >= beat) {
            core.heartbeat();
            beat += kTick;
        }
    }
}

std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

std::string padded(const std::string &label) {
    return label + std::string(14 - label.size(), ' ');
}

// Why the measurement file `out` cannot be written where it is named ("" when it can): its
// folder must exist and be a folder, and `out` must not be one.
std::string outFolderProblem(const std::string &out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(out);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const auto st = fs::status(folder, ec);
    if (!fs::exists(st))
        return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(st))
        return folder.string() + " is not a folder";
    if (fs::is_directory(fs::status(file, ec)))
        return out + " is a folder";
    return {};
}

// The names of the .deg file that the symbol table does not hold.
std::vector<std::string> namesNotInMap(const dbg::Debugger &d) {
    std::string text;
    std::vector<std::string> missing;
    if (plat::readRegularFile(d.resolve(d.degfilename_cb), dbg::kDegReadLimit, text) != 0)
        return missing;
    for (const auto &name : dbg::parseDegText(text).names)
        if (dbg::findRow(d.symbols, name) < 0)
            missing.push_back(dbg::fgGetLabelFromIndex(name));
    return missing;
}

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const auto &n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

int runMeasure(Session &s) {
    KamsaCore &core = s.core();
    const ParsedArgs &a = s.args();
    const std::string map = a.text("map"), deg = a.text("deg");
    const std::string out = core.debugger.resolve(a.text("out"));
    const int separator = separatorOf(a.text("separator", "comma"));
    if (separator < 0) {
        s.fail("--separator must be space, comma or semicolon");
        return kExitBadArguments;
    }
    // Nothing is measured that could not be saved.
    if (const std::string why = outFolderProblem(out); !why.empty()) {
        s.fail("cannot write --out " + a.text("out") + ": " + why);
        return kExitBadArguments;
    }
    const double seconds = a.real("seconds", kDefaultSeconds);
    auto &opt = core.debugger.options;
    opt.raster = static_cast<int>(a.integer("raster", 100));
    opt.littleEndian = a.flag("little-endian");
    opt.separator = separator;
    opt.saveMode = 2; // the file is saved here, under --out
    opt.maxDuration = 0;
    s.result()["map"] = map;
    s.result()["deg"] = deg;
    s.result()["raster"] = opt.raster;
    s.result()["seconds"] = seconds;
    s.result()["littleEndian"] = opt.littleEndian;
    for (const auto &[file, what] : {std::pair{map, "map file"}, std::pair{deg, ".deg file"}})
        if (const std::string why = plat::notRegularFileReason(core.debugger.resolve(file));
            !why.empty())
            return s.fail("cannot read the " + std::string(what) + " " + file + ": " + why);

    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    auto &d = core.debugger;
    d.mpfilename_cb = d.resolve(map);
    d.B_mpfileloaded = 1;
    d.degfilename_cb = d.resolve(deg);
    d.B_degfileloaded = 1;
    d.Debugger_Refresh(); // the list the start needs; the start reads both files again
    const std::vector<std::string> missing = namesNotInMap(d);
    if (!missing.empty()) {
        s.result()["missing"] = missing;
        if (!a.flag("allow-missing"))
            return s.fail("the map file " + map + " holds no " + joined(missing) + " of " + deg +
                          " (--allow-missing measures the others)");
        s.warn("not in the map file, not measured: " + joined(missing));
    }
    auto &m = core.measurement;
    m.DispRate = kDisplayRate;
    // The .deg file is this run's input: it stays as it is. The recording goes beside the
    // output file, never into the temporary recording a Kamsa in this folder may still offer.
    m.saveDegAtStart = false;
    m.recordingPath = out + kPartSuffix;
    m.Measurement_ON_OFF();
    if (!m.requested())
        return s.fail("the measurement did not start: " +
                      (m.refusal.empty() ? std::string("the device took no cells") : m.refusal));
    Json names = Json::array(), colours = Json::array();
    std::vector<std::string> shown;
    for (const auto &e : d.list) {
        shown.push_back(dbg::fgGetLabelFromIndex(e.name));
        names.push_back(shown.back());
        const std::string colour = labelColour(e.name);
        colours.push_back(colour.empty() ? Json() : Json(colour));
    }
    s.result()["variables"] = names;
    s.result()["colours"] = colours;
    s.log("Measuring " + s.deviceName() + ": " + std::to_string(d.list.size()) + " variable(s), " +
          std::to_string(m.decoder().dataBytes()) + " byte(s) a frame, " +
          std::to_string(opt.raster) + " ms raster, " + secondsText(seconds) + " s");
    s.print(padded("Variables") + ": " + joined(shown));

    // A stop signal ends the measurement as Stop does: the off frames go out and the
    // recording is saved. A second one ends the off stream after one more off frame. A
    // recording that cannot go on (a full disk) stops the measurement too.
    plat::Clock &clock = *core.platform.clock;
    runUntil(core, clock.seconds() + seconds,
             [&] { return !m.requested() || s.stopping() || !m.recordingError().empty(); });
    if (m.requested())
        m.Measurement_ON_OFF();
    runUntil(core, clock.seconds() + kOffStreamLimit,
             [&] { return m.idle() || s.stoppingAtOnce(); });
    if (!m.idle()) {
        m.Debugger_Brodcast_on_off(0);
        s.log("Stopped at once: one broadcast off frame sent");
    }
    m.savemeasclose(); // the save window the stop opened: the file is saved below instead

    const auto &f = m.figures;
    const int64_t lines = m.recordedLines();
    s.result()["goodFrames"] = f.goodFrames;
    s.result()["frameErrors"] = f.frameErrors;
    s.result()["lostFrames"] = f.lostFrames;
    s.result()["ticksWithoutData"] = f.ticksWithoutData;
    s.result()["measuredRate"] = f.measuredRate;
    s.result()["duration"] = f.elapsed;
    s.result()["lines"] = lines;
    s.print(padded("Good frames") + ": " + std::to_string(f.goodFrames));
    s.print(padded("Frame errors") + ": " + std::to_string(f.frameErrors));
    s.print(padded("Lost frames") + ": " + std::to_string(f.lostFrames));
    s.print(padded("Measured rate") + ": " + std::to_string(f.measuredRate) + " ms");
    s.print(padded("Lines") + ": " + std::to_string(lines));

    // A recording that stopped or never started is a failure even when the device streamed:
    // the file holds less than was measured. The lines it holds are still saved.
    int status = kExitOk;
    const std::string &recordingError = m.recordingError();
    if (!recordingError.empty())
        status = s.fail(lines == 0 ? "the recording could not start: " + recordingError
                                   : "the recording stopped after " + std::to_string(lines) +
                                         " line(s): " + recordingError);
    const std::string part = m.recordingPath;
    std::error_code ec;
    if (lines > 0) {
        std::string error;
        if (m.saveRecording(out, a.text("comment"), error) != 0)
            return s.fail("cannot save the measurement: " + error + "; the recording stays in " +
                          part);
        s.result()["file"] = out;
        s.print(padded("File") + ": " + out);
    }
    // Only the recording this run wrote goes away (a folder of that name is not this run's).
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(part, ec)))
        std::filesystem::remove(part, ec);
    if (status != kExitOk)
        return status;
    if (m.stopReason == dbg::StopReason::NoData)
        return s.fail(s.deviceName() + ": no data from the device (Communication Error!)");
    if (lines == 0 && !s.stopping())
        return s.fail(s.deviceName() + ": no frame of the stream could be decoded");
    return kExitOk;
}

} // namespace

const Subcommand &measureSubcommand() {
    static const Subcommand command{
        "measure",
        "measure the variables of a .deg file and save them as a measurement file",
        "Connects to the device, reads the map file and the .deg file as the debugger does,\n"
        "loads the variables' cells into the device and lets it stream them at the raster\n"
        "for the given time. Every frame becomes a line of the measurement file OUT, which\n"
        "starts with the description block (map and .deg files, frame errors, duration,\n"
        "set and measured rate, --comment). The time column counts frames at the raster the\n"
        "device was given (255 ms for any raster above). At the end the good frames, the\n"
        "frame errors and the measured rate are printed. A device that sends no data (the\n"
        "\"Communication Error!\" of the debugger) or a stream that cannot be decoded is a\n"
        "failure; the frames recorded until then are still saved. So is a recording that\n"
        "stops (a full disk): the lines it holds are counted and saved.\n\n"
        "The .deg file is only read: a name it holds that the map file does not is a failure\n"
        "unless --allow-missing is given. The recording is written to OUT.recording.part\n"
        "beside OUT and saved as OUT at the end; OUT's folder is checked before the device\n"
        "is asked. Ctrl+C or SIGTERM stops the measurement as Stop does (off frames, OUT saved,\n"
        "figures printed) and exits with 130 or 143; a second signal ends the off frames\n"
        "at once.",
        {comOption(true), idOption(),
         textOption("map", "FILE", "the firmware's map or symbol file", true),
         textOption("deg", "FILE", "the .deg file naming the variables", true),
         integerOption("raster", "MS", 1, 10000, "measure raster in ms (default 100)"),
         realOption("seconds", "S", 0.1, kMaxSeconds, "how long to measure (default 10)"),
         flagOption("little-endian", "cells of 2 and 4 bytes are least significant byte first"),
         textOption("separator", "space|comma|semicolon",
                    "separator of the value columns (default comma)"),
         textOption("comment", "TEXT", "the user comment of the description block"),
         flagOption("allow-missing",
                    "measure the variables the map holds when the .deg file names others"),
         textOption("out", "FILE", "the measurement file to write (replaced)", true)},
        {},
        {"measure --com 3 --id 1 --map fw.mp --deg fw.deg --out run.csv",
         "measure --com 3 --id 1 --map fw.mp --deg fw.deg --raster 10 --seconds 60 "
         "--little-endian --out run.csv --json"},
        runMeasure};
    return command;
}

} // namespace kamsa::cli
