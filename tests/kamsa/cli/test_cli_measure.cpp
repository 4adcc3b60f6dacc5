// kamsa-cli measure in process, on a manual clock against a simulated inverter: the file it
// writes, its figures in text and JSON, and the failures that must not end as a success.
#include "sim/debug_stream.h"
#include "sim/inverter.h"
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/kamsa/debugger/debugger_rig.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include <sys/resource.h>

namespace {

using Json = nlohmann::ordered_json;

struct MeasureCliRig : testsupport::CliRig {
    std::shared_ptr<sim::Inverter> device = std::make_shared<sim::Inverter>(2);
    std::shared_ptr<sim::DebugStream> stream = std::make_shared<sim::DebugStream>(device);

    explicit MeasureCliRig(bool streaming = true) : CliRig({"measure"}) {
        const std::string map =
            testsupport::iccMap({{"_nvGain", 2}, {"_Mode", 1}, {"_Heartbeat", 1}, {"_Tail", 1}});
        mp.dir.write("fw.mp", map);
        mp.dir.write("fw.deg", "/*VAR1_START*/_nvGain/*VAR1_END*/\n/*VAR2_START*/_Heartbeat/*"
                               "VAR2_END*/");
        device->setRamLayout(*sim::ramLayoutFromMap(map));
        device->ram.write(0x100, 2, 4321);
        auto bus = std::make_shared<sim::SimBus>();
        bus->add(device);
        if (streaming)
            bus->add(stream);
        mp.port.attach(5, bus);
    }
};

const std::vector<std::string> kArgs = {"--com", "5",     "--id",   "2",         "--map",
                                        "fw.mp", "--deg", "fw.deg", "--seconds", "2"};

// The data lines of a saved measurement file: the lines after the heading.
int dataLines(const std::string &file) {
    const size_t heading = file.find("\nTime");
    if (heading == std::string::npos)
        return -1;
    return static_cast<int>(
               std::count(file.begin() + static_cast<long>(heading) + 1, file.end(), '\n')) -
           1;
}

std::vector<std::string> with(std::vector<std::string> extra) {
    std::vector<std::string> a = kArgs;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

} // namespace

TEST(KamsaCliMeasure, WritesTheRecordingWithItsDescriptionAndPrintsTheFigures) {
    MeasureCliRig r;
    ASSERT_EQ(r.run(with({"--out", "run.csv", "--comment", "bench 3"})), 0) << r.err.str();
    const std::string text = r.out.str();
    EXPECT_NE(text.find("Measuring device 2 on COM5: 2 variable(s), 3 byte(s) a frame, 100 ms "
                        "raster, 2 s\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Frame errors  : 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("File          : " + r.mp.dir.file("run.csv") + "\n"), std::string::npos);
    const std::string file = r.mp.dir.readText("run.csv");
    EXPECT_EQ(file.rfind("/*Des_Start\nMeasure File: " + r.mp.dir.file("run.csv") + "\n", 0), 0u);
    EXPECT_NE(file.find("\nUser comment:\nbench 3\nDes_End*/\nTime,_nvGain,_Heartbeat,\n"
                        "0.00,4321,"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.back(), '\n');

    ASSERT_EQ(
        r.run(with({"--out", "run.csv", "--raster", "500", "--separator", "semicolon", "--json"})),
        0)
        << r.err.str();
    const Json j = Json::parse(r.out.str());
    EXPECT_EQ(j["command"], "measure");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["raster"], 500);
    EXPECT_EQ(j["variables"], Json::array({"_nvGain", "_Heartbeat"}));
    EXPECT_EQ(j["frameErrors"], 0);
    // 2 s at 255 ms: the synchronising frame and about seven more.
    EXPECT_GE(j["goodFrames"].get<int>(), 6);
    EXPECT_EQ(j["lines"], j["goodFrames"]);
    EXPECT_NE(r.mp.dir.readText("run.csv").find("Time;_nvGain;_Heartbeat;\n0.000,4321;"),
              std::string::npos);
    // 255 ms is no multiple of 10 ms: three decimals, and the raster the device was given.
    EXPECT_NE(r.mp.dir.readText("run.csv").find("\n0.255,4321;"), std::string::npos);
    EXPECT_NE(r.mp.dir.readText("run.csv").find("\nSet Rate:255ms"), std::string::npos);
}

TEST(KamsaCliMeasure, LostFramesAreCountedAndTheTimeColumnKeepsTheTrueTime) {
    struct Case {
        const char *rule;
        const char *raster;
        const char *fault;
    } cases[] = {
        {"the line carries every second 1 ms frame", "1", "none"},
        {"every fifth 10 ms frame is corrupt", "10", "corrupt=5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        MeasureCliRig r;
        ASSERT_TRUE(sim::parseStreamFault(c.fault, r.stream->faults));
        r.mp.dir.write("hb.deg", "/*VAR1_START*/_Heartbeat/*VAR1_END*/");
        ASSERT_EQ(r.run({"--com", "5", "--id", "2", "--map", "fw.mp", "--deg", "hb.deg",
                         "--seconds", "3", "--raster", c.raster, "--out", "run.csv", "--json"}),
                  0)
            << r.err.str();
        const Json j = Json::parse(r.out.str());
        EXPECT_GT(j["lostFrames"].get<int>(), 0);
        // The last row stands within one raster (and the frames before the first good one) of
        // the time measured.
        const std::string file = r.mp.dir.readText("run.csv");
        const size_t last = file.rfind('\n', file.size() - 2) + 1;
        const double lastTime = std::stod(file.substr(last, file.find(',', last) - last));
        EXPECT_NEAR(lastTime, j["duration"].get<double>(), 0.15) << file.substr(last);
        EXPECT_NEAR(lastTime, 3.0, 0.15);
    }
}

TEST(KamsaCliMeasure, FailuresEndWithStatusOneOrTwo) {
    {
        MeasureCliRig r(false); // a device that never streams
        EXPECT_EQ(r.run(with({"--out", "run.csv"})), 1);
        EXPECT_EQ(r.err.str(), "kamsa-cli: measure: device 2 on COM5: no data from the device "
                               "(Communication Error!)\n");
        EXPECT_NE(r.out.str().find("Communication Error!: ********** No Data found!"),
                  std::string::npos)
            << r.out.str();
        EXPECT_FALSE(std::filesystem::exists(r.mp.dir.file("run.csv")));
    }
    {
        MeasureCliRig r;
        EXPECT_EQ(r.run({"--com", "5", "--id", "2", "--map", "missing.mp", "--deg", "fw.deg",
                         "--out", "run.csv"}),
                  1);
        EXPECT_NE(r.err.str().find("cannot read the map file missing.mp: no such file"),
                  std::string::npos)
            << r.err.str();
    }
    {
        MeasureCliRig r;
        r.mp.dir.write("empty.deg", "/* nothing */");
        EXPECT_EQ(r.run({"--com", "5", "--id", "2", "--map", "fw.mp", "--deg", "empty.deg", "--out",
                         "run.csv"}),
                  1);
        EXPECT_NE(r.err.str().find("the measurement did not start: No Variables"),
                  std::string::npos)
            << r.err.str();
    }
    MeasureCliRig r;
    EXPECT_EQ(r.run(kArgs), 2) << "--out is required";
    EXPECT_EQ(r.run(with({"--out", "a.csv", "--separator", "tab"})), 2);
    EXPECT_EQ(r.run(with({"--out", "a.csv", "--raster", "0"})), 2);
}

// Where the output cannot be written, nothing is measured: the device never starts streaming.
TEST(KamsaCliMeasure, AnOutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
    struct Case {
        const char *out;
        const char *reason;
    };
    for (const Case &c : {Case{"nowhere/run.csv", "nowhere does not exist"},
                          Case{"fw.mp/run.csv", "fw.mp is not a folder"},
                          Case{"taken.csv", "taken.csv is a folder"}}) {
        MeasureCliRig r;
        std::filesystem::create_directory(r.mp.dir.file("taken.csv"));
        EXPECT_EQ(r.run(with({"--out", c.out})), 2) << c.out;
        EXPECT_NE(r.err.str().find(c.reason), std::string::npos) << r.err.str();
        EXPECT_FALSE(r.stream->broadcasting());
        EXPECT_EQ(r.device->ram.read(0x100, 2), 4321u);
    }
}

// The .deg file is the run's input: it is never rewritten, and a name the map does not hold
// is not dropped without a word.
TEST(KamsaCliMeasure, TheDegFileIsOnlyReadAndNamesTheMapLacksFailTheRun) {
    const std::string deg = "/*VAR1_START*/_nvGain/*VAR1_END*/\n/*VAR2_START*/_Gone/*VAR2_END*/\n"
                            "/*VAR3_START*/_Heartbeat/*VAR3_END*/";
    MeasureCliRig r;
    r.mp.dir.write("fw.deg", deg);
    EXPECT_EQ(r.run(with({"--out", "run.csv"})), 1);
    EXPECT_NE(r.err.str().find("holds no _Gone of fw.deg"), std::string::npos) << r.err.str();
    EXPECT_FALSE(std::filesystem::exists(r.mp.dir.file("run.csv")));
    EXPECT_EQ(r.mp.dir.readText("fw.deg"), deg);

    ASSERT_EQ(r.run(with({"--out", "run.csv", "--allow-missing", "--json"})), 0) << r.err.str();
    EXPECT_EQ(r.err.str(), "kamsa-cli: measure: not in the map file, not measured: _Gone\n");
    const Json j = r.json();
    EXPECT_EQ(j["missing"], Json::array({"_Gone"}));
    EXPECT_EQ(j["variables"], Json::array({"_nvGain", "_Heartbeat"}));
    EXPECT_EQ(r.mp.dir.readText("fw.deg"), deg);
}

// A Kamsa in the same folder may still offer its last recording for saving: the command line
// records beside its own output and leaves nothing behind.
TEST(KamsaCliMeasure, RecordsBesideItsOutputNeverIntoKamsasTemporaryRecording) {
    MeasureCliRig r;
    r.mp.dir.write("tempmeasfile.txt", "Time,_Kept\n0.00,1");
    ASSERT_EQ(r.run(with({"--out", "run.csv"})), 0) << r.err.str();
    EXPECT_EQ(r.mp.dir.readText("tempmeasfile.txt"), "Time,_Kept\n0.00,1");
    EXPECT_NE(r.mp.dir.readText("run.csv").find("Time,_nvGain,_Heartbeat,"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(r.mp.dir.file("run.csv.recording.part")));
}

// A stop signal ends the measurement as Stop does: the device stops streaming, the file is
// saved with what was measured, the figures are printed, and the exit status tells the signal.
// A second signal does not wait for the ten off frames.
TEST(KamsaCliMeasure, AStopSignalEndsItLikeStopAndExitsWithTheSignalsStatus) {
    struct Case {
        int signal;
        int count;
        int status;
        const char *name;
    };
    for (const Case &c : {Case{SIGTERM, 1, 143, "SIGTERM"}, Case{SIGINT, 1, 130, "SIGINT"},
                          Case{SIGINT, 2, 130, "SIGINT"}}) {
        MeasureCliRig r;
        // The signals arrive 1 s into the 60 s measurement.
        r.env.stopSignals = [&r, c] {
            return r.mp.clock.seconds() < 1.0 ? plat::StopSignals{}
                                              : plat::StopSignals{c.signal, c.count};
        };
        EXPECT_EQ(r.run({"--com", "5", "--id", "2", "--map", "fw.mp", "--deg", "fw.deg",
                         "--seconds", "60", "--out", "run.csv", "--json"}),
                  c.status)
            << c.name << " x" << c.count;
        EXPECT_EQ(r.err.str(), std::string("kamsa-cli: measure: stopped by ") + c.name + "\n");
        EXPECT_FALSE(r.stream->broadcasting()) << "the device was told to stop";
        EXPECT_LT(r.mp.clock.seconds(), 3.0);
        const Json j = r.json();
        EXPECT_EQ(j["ok"], false);
        EXPECT_EQ(j["stopped"], c.name);
        EXPECT_GE(j["lines"].get<int>(), 5);
        EXPECT_EQ(j["file"], r.mp.dir.file("run.csv"));
        const std::string file = r.mp.dir.readText("run.csv");
        EXPECT_EQ(dataLines(file), j["lines"].get<int>()) << file;
        EXPECT_FALSE(std::filesystem::exists(r.mp.dir.file("run.csv.recording.part")));
    }
}

#ifndef _WIN32
// A file size limit stands in for a full disk: every write past it fails.
struct FileSizeLimit {
    rlimit saved{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, SIG_DFL);
    }
};

// A recording that stops is a failure that names the file and the system's reason, and the
// lines it reports are the lines the file holds.
TEST(KamsaCliMeasure, ARecordingThatStopsOrCannotStartIsAFailure) {
    {
        MeasureCliRig r;
        int status = 0;
        {
            FileSizeLimit limit(400);
            status = r.run(with({"--out", "run.csv", "--raster", "10", "--json"}));
        }
        EXPECT_EQ(status, 1);
        const std::string part = r.mp.dir.file("run.csv.recording.part");
        EXPECT_NE(r.err.str().find("the recording stopped after "), std::string::npos)
            << r.err.str();
        EXPECT_NE(r.err.str().find(part + ": File too large"), std::string::npos) << r.err.str();
        const Json j = r.json();
        EXPECT_EQ(j["ok"], false);
        // The description block does not fit either: the recording stays where it is.
        const std::string recorded = r.mp.dir.readText("run.csv.recording.part");
        EXPECT_GT(j["lines"].get<int>(), 0);
        // (The temporary recording starts every line with its line feed.)
        EXPECT_EQ(std::count(recorded.begin(), recorded.end(), '\n'), j["lines"].get<int>())
            << recorded;
        EXPECT_FALSE(r.stream->broadcasting());
    }
    MeasureCliRig r;
    std::filesystem::create_directory(r.mp.dir.file("run.csv.recording.part"));
    EXPECT_EQ(r.run(with({"--out", "run.csv"})), 1);
    EXPECT_NE(r.err.str().find("the recording could not start: " +
                               r.mp.dir.file("run.csv.recording.part") + ": "),
              std::string::npos)
        << r.err.str();
    EXPECT_EQ(r.err.str().find("no frame of the stream"), std::string::npos) << r.err.str();
    EXPECT_TRUE(std::filesystem::is_directory(r.mp.dir.file("run.csv.recording.part")));
}
#endif
