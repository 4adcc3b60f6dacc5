// kamsa-cli table: a measurement file as the data analyzer reads it.
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Prefixes the table command to the arguments, so each test passes a measurement file written to
// the scratch folder plus options, then checks the status and the text or JSON printed.
struct TableRig : testsupport::CliRig {
    TableRig() : CliRig({"table"}) {}
};

// Every heading and data line ends in a separator, which must not count as a fifth signal. The
// times are 0.1 s apart, the dt expected below.
const char *kRun = "/*Des_Start\nMeasure File: run.csv\nDes_End*/\n"
                   "Time,Speed,B_Pump,Volt,\n"
                   "0.00,100,0,12.34,\n0.10,110,0,12.5,\n0.20,120,1,12.75,\n";

} // namespace

TEST(KamsaCliTable, PrintsSignalsRowsAndTheValuesAtCursorTimes) {
    TableRig r;
    r.mp.dir.write("run.csv", kRun);
    // Gives --at twice, in both spellings; the answers come back in the order of the arguments.
    ASSERT_EQ(r.run({r.mp.dir.file("run.csv"), "--at", "0.1", "--at=7", "--json"}), 0)
        << r.err.str();
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["result"], 0);
    EXPECT_EQ(j["message"], "");
    EXPECT_EQ(j["description"], "\nMeasure File: run.csv\n");
    ASSERT_EQ(j["signals"].size(), 4u);
    // The nested braces build a JSON object because each inner pair starts with a string; the flat
    // list of strings further down builds an array.
    EXPECT_EQ(j["signals"][2], (nlohmann::json{{"name", "B_Pump"}, {"binary", true}}));
    EXPECT_EQ(j["signals"][0]["binary"], false);
    EXPECT_EQ(j["rows"], 3);
    EXPECT_EQ(j["dt"], 0.1);
    ASSERT_EQ(j["at"].size(), 2u);
    EXPECT_EQ(j["at"][0]["row"], 1);
    // Values are formatted, not copied from the file: 12.5 becomes 12.50 and the 0 of the binary
    // signal becomes False. Time is the first value, as it is signal 0.
    EXPECT_EQ(j["at"][0]["values"], (nlohmann::json{"0.10", "110", "False", "12.50"}));
    EXPECT_EQ(j["at"][1]["time"], 7.0);
    EXPECT_EQ(j["at"][1]["row"], 2); // past the end: the last row
    EXPECT_EQ(j["at"][1]["values"][2], "True");

    ASSERT_EQ(r.run({r.mp.dir.file("run.csv"), "--at", "0.2"}), 0);
    EXPECT_NE(r.out.str().find("signal 2: B_Pump (binary)\n"), std::string::npos) << r.out.str();
    EXPECT_NE(r.out.str().find("rows: 3  dt: 0.10 s\n"), std::string::npos);
    EXPECT_NE(r.out.str().find("at 0.20 s: row 2: 0.20\t120\tTrue\t12.75\n"), std::string::npos);
}

TEST(KamsaCliTable, ReaderFailuresAndBadArguments) {
    TableRig r;
    r.mp.dir.write("bad.csv", "Speed,Volt\n1,2\n");
    // A file the reader rejects still yields JSON on out, with the result and message, while err
    // carries the message too.
    EXPECT_EQ(r.run({r.mp.dir.file("bad.csv"), "--json"}), 1);
    const auto j = nlohmann::json::parse(r.out.str());
    EXPECT_EQ(j["result"], -1);
    EXPECT_EQ(j["message"], "Error! Missing 'Time' variable syntax.Can not proceed");
    EXPECT_NE(r.err.str().find("Missing 'Time'"), std::string::npos);

    EXPECT_EQ(r.run({r.mp.dir.file("missing.csv")}), 1);
    EXPECT_NE(r.err.str().find("File open error!"), std::string::npos);

    EXPECT_EQ(r.run({}), 2);
    // bad.csv alone ends with 1, so status 2 shows that the unreadable time is what decides here.
    EXPECT_EQ(r.run({r.mp.dir.file("bad.csv"), "--at", "soon"}), 2);
    EXPECT_EQ(r.run({"--help"}), 0);
    EXPECT_NE(r.out.str().find("[--at T]..."), std::string::npos) << r.out.str();
}
