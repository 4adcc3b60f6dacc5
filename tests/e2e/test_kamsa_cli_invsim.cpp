// kamsa-cli against invsim over a pseudo-terminal: each subcommand once, as a production line
// would run it in invsim's working folder.
#include "invsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

testsupport::ProgramRun kamsaCli(const testsupport::TempDir &dir,
                                 const std::vector<std::string> &args) {
    return testsupport::runProgram("kamsa-cli", dir.str(), args);
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(EndToEnd, KamsaCliScansReadsAndClearsInvsimsDevices) {
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "2,3"});
    ASSERT_TRUE(sim.started());

    auto scan = kamsaCli(dir, {"scan", "--com", "9", "--max-id", "4", "--wait", "0.05"});
    EXPECT_EQ(scan.status, 0) << scan.err;
    EXPECT_TRUE(contains(scan.out, "Found 2 device(s) out of total 5 searched\n")) << scan.out;
    EXPECT_TRUE(contains(scan.out, "\nCOM : 9\nDevices : 02, 03\n")) << scan.out;

    // The frame trace goes to standard error, the results to standard output.
    auto info = kamsaCli(dir, {"info", "--com=9", "--id=2", "--trace"});
    EXPECT_EQ(info.status, 0) << info.err;
    for (const char *line : {"  Serial number : 2002\n", "  Type : WIND\n", "  S/N : 2002\n",
                             "  Udc : ", "  State : "})
        EXPECT_TRUE(contains(info.out, line)) << line << "\n" << info.out;
    EXPECT_TRUE(contains(info.err, "--->  02 31 01 01")) << info.err;
    EXPECT_TRUE(contains(info.err, "<---  02 31 08 07 d2")) << info.err;
    EXPECT_FALSE(contains(info.out, "--->"));

    // Device 2 starts with counters of its own; a clear leaves them all at 0.
    auto errors = kamsaCli(dir, {"errors", "--com", "9", "--id", "2"});
    EXPECT_EQ(errors.status, 0) << errors.err;
    EXPECT_TRUE(contains(errors.out, "AC Max : 6\n")) << errors.out;
    auto cleared = kamsaCli(dir, {"errors", "--com", "9", "--id", "2", "--clear"});
    EXPECT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_TRUE(contains(cleared.out, "Error counters cleared; read again after 0.5 s\n"));
    size_t zeros = 0;
    for (size_t at = 0; (at = cleared.out.find(" : 0\n", at)) != std::string::npos; ++at)
        ++zeros;
    EXPECT_EQ(zeros, 20u) << cleared.out;

    // A device that is not there is a failure.
    auto absent = kamsaCli(dir, {"errors", "--com", "9", "--id", "5"});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "kamsa-cli: errors: device 5 on COM9: no answer to the error counters "
                          "request\n");
    EXPECT_EQ(sim.stop(), 0);
}

TEST(EndToEnd, KamsaCliNetworkRotatesThroughInvsimsBusAndLogsIt) {
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1-3"});
    ASSERT_TRUE(sim.started());

    auto run = kamsaCli(dir, {"network", "--com", "9", "--max-id", "3", "--wait", "0.05",
                              "--seconds", "4", "--log"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Devices : 01, 02, 03\n")) << run.out;
    EXPECT_TRUE(contains(run.out, " slot 00 ID 01: S/N 2001, Udc ")) << run.out;
    EXPECT_TRUE(contains(run.out, " slot 01 ID 02: S/N 2002, Udc ")) << run.out;

    // The month's file in the working folder: the header and a line per update.
    std::string name;
    for (const auto &entry : std::filesystem::directory_iterator(dir.str()))
        if (entry.path().filename().string().rfind("datalogger_", 0) == 0)
            name = entry.path().filename().string();
    ASSERT_FALSE(name.empty());
    const std::string file = dir.read(name);
    EXPECT_EQ(file.rfind("Date,Time,N00-ID01:S/N,", 0), 0u);
    EXPECT_TRUE(contains(run.out, "Logger : " + name + ", ")) << run.out;
    EXPECT_GE(std::count(file.begin(), file.end(), '\n'), 2);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(EndToEnd, KamsaCliMeasuresInvsimsStreamForTwoSeconds) {
    testsupport::TempDir dir;
    const std::string examples = std::string(KAMSA_SOURCE_DIR) + "/examples/";
    std::filesystem::copy_file(examples + "demo_firmware.mp", dir.file("fw.mp"));
    // The parameters _nvrange2 (an array without a type in its name: the command line takes
    // long words) and the heartbeat, which counts the frames the device sent.
    dir.write("fw.deg",
              "/*VAR1_START*/_nvrange2/*VAR1_END*/\n/*VAR2_START*/_Heartbeat/*VAR2_END*/");
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1"});
    ASSERT_TRUE(sim.started());

    auto run = kamsaCli(dir, {"measure", "--com", "9", "--id", "1", "--map", "fw.mp", "--deg",
                              "fw.deg", "--raster", "100", "--seconds", "2", "--out", "run.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Frame errors  : 0\n")) << run.out;
    const auto lines = [&] {
        std::vector<std::string> l;
        std::istringstream in(dir.read("run.csv"));
        bool data = false;
        for (std::string line; std::getline(in, line);) {
            if (data)
                l.push_back(line);
            data = data || line.rfind("Time,", 0) == 0;
        }
        return l;
    }();
    // Every line a frame the device sent, none lost between the first and the last (the
    // heartbeats below count on by one); how many frames two seconds carry is the benchmark's.
    const std::string stream = sim.command("stream");
    const auto sentAt = stream.find(" sent=");
    ASSERT_NE(sentAt, std::string::npos) << stream;
    EXPECT_GE(lines.size(), 2u);
    EXPECT_LE(lines.size(), std::stoul(stream.substr(sentAt + 6))) << stream;
    // The first long word of _nvrange2 as the simulator holds it, and every frame counted.
    const std::string ram = sim.command("ram 1 0110 4"); // "0110 XXXXXXXX"
    ASSERT_EQ(ram.size(), 13u) << ram;
    const auto word = static_cast<int32_t>(std::stoul(ram.substr(5), nullptr, 16));
    int previous = -1;
    for (const auto &line : lines) {
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            f.push_back(field);
        ASSERT_EQ(f.size(), 6u) << line;
        EXPECT_EQ(std::stol(f[1]), word) << line;
        const int heartbeat = std::stoi(f[5]);
        if (previous >= 0) {
            EXPECT_EQ((heartbeat - previous) & 0xFF, 1) << line;
        }
        previous = heartbeat;
    }
    EXPECT_EQ(stream.rfind("stream off raster=100 cells=17 sent=", 0), 0u) << stream;
    EXPECT_EQ(sim.stop(), 0);
}

// The calibrator over the pty, one item written and read back: the whole-dataset operations
// (write-all, read-all, compare) run the same exchanges and are covered in process, but for
// the failed store below.
TEST(EndToEnd, KamsaCliWritesAndReadsBackACalibrationItemOfInvsimsBoard) {
    testsupport::TempDir dir;
    const std::string examples = std::string(KAMSA_SOURCE_DIR) + "/examples/";
    std::filesystem::copy_file(examples + "demo_firmware.mp", dir.file("fw.mp"));
    std::filesystem::copy(examples + "005_70V", dir.file("005_70V"));
    // A solar inverter of variant 005_70V, its RAM laid out from the same map file.
    testsupport::InvsimProcess sim(
        {"--workdir", dir.str(), "--com", "9", "--ids", "1", "--map", dir.file("fw.mp")});
    ASSERT_TRUE(sim.started());

    auto run = kamsaCli(dir, {"calib", "--com", "9", "--id", "1", "--map", "fw.mp", "--variant",
                              "005_70V", "KP_CURRENT", "--write", "12.34"});
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_TRUE(contains(run.out, "KP_CURRENT (_Kp_Iac) = 12.3 %\n")) << run.out;
    // The board holds the raw value the item's scale gives: "ADDR VALUE".
    const std::string ram = sim.command("ram 1 _Kp_Iac");
    ASSERT_EQ(ram.size(), 9u) << ram;
    EXPECT_EQ(std::stoul(ram.substr(5), nullptr, 16), 123u) << ram;
    EXPECT_EQ(sim.stop(), 0);
}

// A board that never confirms the store into its EEPROM: write-all fails and sends no reset,
// which would reload the old EEPROM and lose every value just written.
TEST(EndToEnd, KamsaCliWriteAllFailsWithoutResetWhenTheStoreIsNotConfirmed) {
    testsupport::TempDir dir;
    const std::string examples = std::string(KAMSA_SOURCE_DIR) + "/examples/";
    std::filesystem::copy_file(examples + "demo_firmware.mp", dir.file("fw.mp"));
    std::filesystem::copy(examples + "005_70V", dir.file("005_70V"));
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "9", "--ids", "1", "--map",
                                    dir.file("fw.mp"), "--fault", "1:calib-nostore"});
    ASSERT_TRUE(sim.started());

    auto run = kamsaCli(dir, {"calib", "--com", "9", "--id", "1", "--map", "fw.mp", "write-all",
                              "--yes", "--trace"});
    EXPECT_EQ(run.status, 1) << run.err << run.out;
    EXPECT_TRUE(contains(run.err, "did not confirm the store into its EEPROM")) << run.err;
    EXPECT_TRUE(contains(run.err, "--->  01 64 04")) << "the store was asked for";
    EXPECT_FALSE(contains(run.err, "--->  01 4f")) << "a reset frame went out";
    EXPECT_FALSE(contains(run.out, "stored and reset"));
    EXPECT_EQ(sim.stop(), 0);
}
