// kamsa-cli measure in process, on a manual clock against a simulated inverter: the file it
// writes, its figures in text and JSON, and the failures that must not end as a success.
#include "sim/debug_stream.h"
#include "sim/inverter.h"
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/kamsa/debugger/debugger_rig.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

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
    {
        MeasureCliRig r;
        std::filesystem::create_directory(r.mp.dir.file("taken.csv"));
        EXPECT_EQ(r.run(with({"--out", "taken.csv"})), 1);
        EXPECT_NE(r.err.str().find("cannot save the measurement: "), std::string::npos);
    }
    MeasureCliRig r;
    EXPECT_EQ(r.run(kArgs), 2) << "--out is required";
    EXPECT_EQ(r.run(with({"--out", "a.csv", "--separator", "tab"})), 2);
    EXPECT_EQ(r.run(with({"--out", "a.csv", "--raster", "0"})), 2);
}
