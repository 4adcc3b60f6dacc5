// kamsa-cli in process, on a manual clock with simulated buses: the argument errors, help and
// version, the failures that must never end as a success, and the JSON object against the
// text output.
#include "kamsa/cli/cli.h"
#include "platform/port_map.h"
#include "sim/inverter.h"
#include "tests/kamsa/cli/cli_rig.h"
#include "tests/kamsa/scripted_device.h"
#include "tests/support/manual_platform.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

using testsupport::CliRig;

// Runs kamsa-cli command lines through a rig and checks the exit status, both output streams and
// what was left on the ports and in the working folder. A test puts simulated inverters or
// scripted devices on numbered COM ports, calls run, then takes the captured text apart or parses
// it as JSON. Buses and faults must be in place before run, because the whole command is over when
// it returns. Text is split into lines, and for info further into labelled values, so that it can
// be set against the JSON members. The tables of cases build a new rig in each pass, so no bus,
// clock or output carries over.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Strips spaces and nothing else, so a tab would stay. A string of spaces alone has no first
// non-space character, and the npos test turns it into "" before substr could throw on that
// position.
std::string trim(const std::string &s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The text output of info: section -> label -> value ("  Label : value" lines).
std::map<std::string, std::map<std::string, std::string>> sections(const std::string &text) {
    // A line that does not start with two spaces becomes the current section, and the indented
    // lines after it are filed under that name. The split is at the first colon, so a value may
    // hold further colons. Lines without a colon are dropped, and a label that comes twice in a
    // section keeps its last value.
    std::map<std::string, std::map<std::string, std::string>> result;
    std::string section;
    for (const auto &line : lines(text)) {
        if (line.rfind("  ", 0) != 0) {
            section = line;
            continue;
        }
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            result[section][trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return result;
}

} // namespace

// Each case must leave exactly two lines on standard error, nothing on standard output, and no
// attempt to open a port. Arguments are therefore judged as a whole before the first port is
// touched.
TEST(KamsaCli, ArgumentErrorsPrintOneLineAndAHintAndExit2) {
    struct Case {
        // May be empty: the first case runs the program with no arguments at all.
        std::vector<std::string> args;
        std::string problem; // the first line on standard error
        std::string hint;
    };
    // The hint follows how far parsing came. Before a subcommand is recognised it points to the
    // general help, as for "--frob scan", where the bad option stands first. Once the subcommand
    // is known it points to that subcommand's help, as for "--json scan --json", where the option
    // before the subcommand and the one after it count as the same option given twice.
    const std::string overview = "Try 'kamsa-cli --help'.";
    const std::string scan = "Try 'kamsa-cli scan --help'.";
    const std::string info = "Try 'kamsa-cli info --help'.";
    const std::string errors = "Try 'kamsa-cli errors --help'.";
    const std::string network = "Try 'kamsa-cli network --help'.";
    // The numeric cases sit just outside the limits: 255 against 0..254 and 247 against 0..246.
    // "3x" and "1.5" show that the whole text must be a number, not just its start. "nan" and
    // "inf" are texts that common number parsers accept, so they have to be refused apart from
    // ordinary range errors.
    const Case cases[] = {
        {{}, "kamsa-cli: a subcommand is missing", overview},
        {{"--json"}, "kamsa-cli: a subcommand is missing", overview},
        {{"frobnicate"}, "kamsa-cli: unknown subcommand 'frobnicate'", overview},
        {{"help", "frobnicate"}, "kamsa-cli: unknown subcommand 'frobnicate'", overview},
        {{"--frob", "scan"}, "kamsa-cli: unknown option '--frob'", overview},
        {{"info", "--id", "1"}, "kamsa-cli: info: --com is missing", info},
        {{"info", "--com", "3"}, "kamsa-cli: info: --id is missing", info},
        {{"info", "--com", "255", "--id", "1"},
         "kamsa-cli: info: --com needs a whole number 0..254, not '255'",
         info},
        {{"info", "--com=-1", "--id", "1"},
         "kamsa-cli: info: --com needs a whole number 0..254, not '-1'",
         info},
        {{"info", "--com", "3", "--id", "247"},
         "kamsa-cli: info: --id needs a whole number 0..246, not '247'",
         info},
        {{"info", "--com", "3x", "--id", "1"},
         "kamsa-cli: info: --com needs a whole number 0..254, not '3x'",
         info},
        {{"scan", "--max-id", "1.5"},
         "kamsa-cli: scan: --max-id needs a whole number 0..246, not '1.5'",
         scan},
        {{"scan", "--wait", "0"}, "kamsa-cli: scan: --wait needs a number 0.01..5, not '0'", scan},
        {{"scan", "--wait=nan"}, "kamsa-cli: scan: --wait needs a number 0.01..5, not 'nan'", scan},
        {{"scan", "--wait=inf"}, "kamsa-cli: scan: --wait needs a number 0.01..5, not 'inf'", scan},
        {{"scan", "--max-id"}, "kamsa-cli: scan: --max-id needs a value (M)", scan},
        {{"scan", "--max-id="}, "kamsa-cli: scan: --max-id needs a value (M)", scan},
        {{"scan", "--json=1"}, "kamsa-cli: scan: --json takes no value", scan},
        {{"scan", "--com", "3", "--com=4"}, "kamsa-cli: scan: --com is given twice", scan},
        {{"--json", "scan", "--json"}, "kamsa-cli: scan: --json is given twice", scan},
        {{"scan", "extra"}, "kamsa-cli: scan: unexpected argument 'extra'", scan},
        {{"scan", "-x"}, "kamsa-cli: scan: unknown option '-x'", scan},
        {{"scan", "--id", "3"}, "kamsa-cli: scan: unknown option '--id'", scan},
        {{"errors", "--com", "3", "--id", "1", "--clear=yes"},
         "kamsa-cli: errors: --clear takes no value",
         errors},
        {{"network", "--com", "3"}, "kamsa-cli: network: --seconds is missing", network},
        {{"network", "--com", "3", "--seconds", "0"},
         "kamsa-cli: network: --seconds needs a whole number 1..86400, not '0'",
         network},
        {{"network", "--com", "3", "--seconds", "5", "--interval", "-1"},
         "kamsa-cli: network: --interval needs a number 0..86400, not '-1'",
         network},
    };
    for (const auto &c : cases) {
        CliRig r;
        // The arguments in one string, printed with a failed check. Without it a failure inside
        // the loop would not tell which command line it belongs to.
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.run(c.args), kamsa::cli::kExitBadArguments) << joined;
        // Comparing the whole vector also catches an additional line, which a search for the two
        // expected texts would miss.
        EXPECT_EQ(lines(r.err.str()), (std::vector<std::string>{c.problem, c.hint})) << joined;
        EXPECT_EQ(r.out.str(), "") << joined;
        EXPECT_TRUE(r.mp.port.openAttempts.empty()) << joined; // nothing was tried on the bus
    }
}

// Help and version win whether the bad argument stands before or after them. 999 is out of range
// for --com and precedes --help, while "x" is no number for --wait and follows --version, and both
// runs end with success and an empty standard error.
TEST(KamsaCli, HelpAndVersionWinOverEverythingElse) {
    const struct {
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {{"--help"}, "usage: kamsa-cli SUBCOMMAND [OPTIONS]"},
        {{"help"}, "usage: kamsa-cli SUBCOMMAND [OPTIONS]"},
        {{"help", "info"}, "usage: kamsa-cli info --com N --id I [--json] [--trace]"},
        {{"info", "--com", "999", "--help"},
         "usage: kamsa-cli info --com N --id I [--json] [--trace]"},
        {{"errors", "-h"}, "usage: kamsa-cli errors --com N --id I [--clear] [--json] [--trace]"},
        {{"--version"}, "kamsa-cli (Kamsa 1.60.1)"},
        {{"scan", "--version", "--wait", "x"}, "kamsa-cli (Kamsa 1.60.1)"},
    };
    for (const auto &c : cases) {
        CliRig r;
        EXPECT_EQ(r.run(c.args), kamsa::cli::kExitOk) << c.firstLine;
        EXPECT_EQ(lines(r.out.str()).front(), c.firstLine);
        EXPECT_EQ(r.err.str(), "");
    }
    // Every subcommand is listed in the overview.
    CliRig r;
    r.run({"--help"});
    // The spaces around the names tie the search to the indented entry of the list, so that a name
    // merely mentioned in running text is less likely to satisfy it.
    for (const char *name : {"  scan ", "  info ", "  errors ", "  network "})
        EXPECT_NE(r.out.str().find(name), std::string::npos) << name;
}

TEST(KamsaCli, OptionValuesMayFollowAnEqualsSignOrComeAsTheNextArgument) {
    // Two rigs with the same bus, so that the two spellings start from the same device state and
    // clock and their outputs can be compared as whole strings.
    CliRig a, b;
    a.busOn(4, {2});
    b.busOn(4, {2});
    EXPECT_EQ(a.run({"errors", "--com", "4", "--id", "2"}), 0) << a.err.str();
    EXPECT_EQ(b.run({"errors", "--com=4", "--id=2"}), 0) << b.err.str();
    EXPECT_EQ(a.out.str(), b.out.str());
    // Equality alone would also hold for two empty outputs. This line shows that a counter was
    // really read from the device.
    EXPECT_NE(a.out.str().find("AC Max : 6\n"), std::string::npos) << a.out.str();
}

// A device that does not answer, or answers only part of a job, fails the run: exit 1, the
// reason on standard error, and the same reason as "error" of a JSON object that says
// "ok": false.
TEST(KamsaCli, RunsThatDidNotGetTheirAnswersFail) {
    struct Case {
        const char *name;
        // Prepares the rig before the run. Cases that need a bare rig have an empty body here, so
        // the loop can call it without a test.
        std::function<void(CliRig &)> setUp;
        std::vector<std::string> args;
        // The reason without the "kamsa-cli: subcommand: " prefix, because the JSON "error"
        // carries it bare. The loop puts the prefix in front for standard error.
        std::string error;
    };
    // Puts one device with ID 7 on COM4 that answers from a table of function code to data bytes.
    // A code that is not in the table gets no answer, while a code with an empty list is answered
    // without data. The cases that use it must therefore address ID 7 or search up to it.
    const auto scripted = [](CliRig &r, std::map<uint8_t, std::vector<uint8_t>> answers) {
        auto bus = std::make_shared<sim::SimBus>();
        auto device = std::make_shared<testsupport::ScriptedDevice>(7);
        device->answers = std::move(answers);
        bus->add(device);
        r.mp.port.attach(4, bus);
    };
    // The first two bytes are the serial number, high byte first: 0x07 * 256 + 0xD2 = 1792 + 210 =
    // 2002, the value checked after the loop. The short record case sends the first three bytes of
    // this same record.
    const std::vector<uint8_t> production = {0x07, 0xD2, 1, 2, 3, 4, 60, 7};
    const std::vector<uint8_t> configuration = {2, 6, 4, 10, 100, 3, 0};
    // The expected texts take the port path from plat::defaultPortPath because it differs between
    // platforms. The rest of each message is fixed and compared in full.
    const Case cases[] = {
        {"empty bus",
         [](CliRig &r) { r.busOn(4, {}); },
         {"scan", "--com", "4", "--max-id", "5"},
         "no device answered on COM4 (" + plat::defaultPortPath(4) + ") (network IDs 0..5)"},
        {"no bus anywhere",
         [](CliRig &r) {},
         {"scan", "--max-id", "2"},
         "no device answered on any port (network IDs 0..2)"},
        {"port that does not open",
         [](CliRig &r) {},
         {"info", "--com", "6", "--id", "2"},
         "cannot open COM6 (" + plat::defaultPortPath(6) + ")"},
        {"absent device",
         [](CliRig &r) { r.busOn(4, {2}); },
         {"info", "--com", "4", "--id", "7"},
         "device 7 on COM4: no answer to the production data request"},
        {"corrupt answers",
         [](CliRig &r) {
             // The static cast is not checked at run time. It relies on busOn having put a
             // sim::Inverter in first place, which a bus with some other kind of device would
             // break.
             auto bus = r.busOn(4, {2});
             std::static_pointer_cast<sim::Inverter>(bus->devices()[0])->faults.corruptCrc = true;
         },
         {"errors", "--com", "4", "--id", "2"},
         "device 2 on COM4: the answer to the error counters request has a CRC error"},
        {"answer from another address",
         [](CliRig &r) {
             // The inverter is asked as ID 2 but answers as 9. A complete answer from the wrong
             // address must fail with its own message instead of being taken for the values of
             // device 2.
             auto bus = r.busOn(4, {2});
             std::static_pointer_cast<sim::Inverter>(bus->devices()[0])->faults.answerFrom = 9;
         },
         {"info", "--com", "4", "--id", "2"},
         "device 2 on COM4: the answer to the production data request came from address 9"},
        {"short record",
         [&](CliRig &r) {
             // The serial number is complete in these three bytes, but the record is not. The run
             // must fail on the length rather than report the part that arrived.
             scripted(r, {{0x31, {0x07, 0xD2, 1}}});
         },
         {"info", "--com", "4", "--id", "7"},
         "device 7 on COM4: the answer to the production data request is too short (3 data "
         "bytes)"},
        {"operating values missing",
         [&](CliRig &r) {
             // Production data and configuration are answered, so the failure falls in the middle
             // of the job. The check after the loop uses the same setup to see what was kept.
             scripted(r, {{0x31, production}, {0x43, configuration}});
         },
         {"info", "--com", "4", "--id", "7"},
         "device 7 on COM4: no answer to the operating values 2 request"},
        {"clear not confirmed",
         [&](CliRig &r) {
             // Code 0x40 reads the counters and 0x41 clears them. Here reading works but the clear
             // has no answer, so the run may not claim that the counters were cleared.
             scripted(r, {{0x40, std::vector<uint8_t>(40)}});
         },
         {"errors", "--com", "4", "--id", "7", "--clear"},
         "device 7 on COM4: no answer to the clear error counters request"},
        {"no reading after the clear",
         [&](CliRig &r) {
             // The opposite of the case before: the clear is confirmed by an answer without data,
             // and the reading that should follow it is not answered.
             scripted(r, {{0x41, {}}});
         },
         {"errors", "--com", "4", "--id", "7", "--clear"},
         "device 7 on COM4: no answer to the error counters request"},
        {"no device for the network center",
         [](CliRig &r) { r.busOn(4, {5}); },
         {"network", "--com", "4", "--max-id", "3", "--seconds", "3"},
         "no device answered on COM4 (" + plat::defaultPortPath(4) + ") (network IDs 0..3)"},
        {"no device read during the rotation",
         [&](CliRig &r) {
             scripted(r, {{0x23, {0xFF}}}); // answers the search, nothing else
         },
         {"network", "--com", "4", "--max-id", "7", "--seconds", "3"},
         "no device was read in 3 s (the first device is read after about a second)"},
        {"logger file in the way",
         [](CliRig &r) {
             // A folder that already has the name of the month's file makes it impossible to open
             // for writing. The name can be known beforehand because the rig's clock is set by
             // hand.
             r.busOn(4, {1});
             std::filesystem::create_directory(r.mp.dir.file("datalogger_12_2026.csv"));
         },
         {"network", "--com", "4", "--max-id", "1", "--seconds", "3", "--log"},
         "DataLogger OFF: cannot write datalogger_12_2026.csv (is a directory)"},
    };
    for (const auto &c : cases) {
        CliRig r;
        c.setUp(r);
        std::vector<std::string> args = c.args;
        // With --json added, one run gives both the message on standard error and the object, so
        // the two reasons are compared for the same failure.
        args.push_back("--json");
        EXPECT_EQ(r.run(args), kamsa::cli::kExitFailed) << c.name;
        // args[0] is the subcommand in each of these cases, which is what the message names after
        // the program. The full comparison also rules out further lines.
        EXPECT_EQ(r.err.str(), "kamsa-cli: " + args[0] + ": " + c.error + "\n") << c.name;
        const Json j = r.json();
        EXPECT_EQ(j["ok"], false) << c.name;
        EXPECT_EQ(j["error"], c.error) << c.name;
    }

    // What a partly answered run did get is still in its object.
    CliRig r;
    scripted(r, {{0x31, production}, {0x43, configuration}});
    r.run({"info", "--com", "4", "--id", "7", "--json"});
    EXPECT_EQ(r.json()["productionData"]["serialNumber"], 2002);
    EXPECT_EQ(r.json()["configuration"]["typeLabel"], "WIND");
    // contains tells an absent member from a null one: a part that was not answered is left out of
    // the object altogether.
    EXPECT_FALSE(r.json().contains("operatingValues2"));
    // The cleared counters were cleared even though they could not be read back.
    CliRig c;
    scripted(c, {{0x41, {}}});
    c.run({"errors", "--com", "4", "--id", "7", "--clear", "--json"});
    EXPECT_EQ(c.json()["cleared"], true);
}

TEST(KamsaCli, ScanWithoutAPortSearchesThePortsAndStopsAtTheFirstDevice) {
    CliRig r;
    // This port can be opened but has nobody on it, so the search has to try it, give up and go
    // on. The log line "Attempting COM:2" below proves that it was not skipped.
    r.mp.port.addEmptyPort(2);
    r.busOn(5, {3, 4});
    r.busOn(8, {1});
    ASSERT_EQ(r.run({"scan", "--max-id", "6", "--stop-at-first", "--json"}), 0) << r.err.str();
    const Json j = r.json();
    EXPECT_EQ(j["com"], 5);
    // ID 4 is on the same bus and below the limit of 6, yet it is missing here, and COM8 is not
    // reported either. --stop-at-first ends the search within a port as well as across the ports.
    EXPECT_EQ(j["devices"], Json::array({3}));
    const auto &log = j["log"];
    EXPECT_NE(std::find(log.begin(), log.end(), "Attempting COM:2"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Device found! Skip search when a device found"),
              log.end());
    EXPECT_EQ(log.back(), "Control Device connected to COM:5 with Device ID:3");
}

TEST(KamsaCli, ScanPrintsTheSearchLogOldestFirstThenTheDevices) {
    CliRig r;
    r.busOn(4, {0, 2});
    ASSERT_EQ(r.run({"scan", "--com", "4", "--max-id", "2", "--wait", "0.05"}), 0);
    // The separators are lines holding one space, not empty lines. --max-id includes its limit, so
    // 2 means the three IDs 0, 1 and 2, which is the total in the "Found" line.
    const std::vector<std::string> expected = {" ",
                                               "Searching connected Devices (0...Max NetworkID)",
                                               " ",
                                               "Look for Device address 00",
                                               "Response found!",
                                               " ",
                                               "Look for Device address 01",
                                               "** No Response",
                                               " ",
                                               "Look for Device address 02",
                                               "Response found!",
                                               " ",
                                               "Found 2 device(s) out of total 3 searched",
                                               " ",
                                               "COM : 4",
                                               "Devices : 00, 02"};
    EXPECT_EQ(lines(r.out.str()), expected);
    // The wait is the time each ID is given.
    EXPECT_NEAR(r.mp.clock.seconds(), 3 * 0.05, 1e-9);
}

TEST(KamsaCli, InfoJsonCarriesTheValuesOfTheTextOutput) {
    // Two identical buses on identical clocks answer the same values.
    CliRig text, json;
    text.busOn(4, {2});
    json.busOn(4, {2});
    ASSERT_EQ(text.run({"info", "--com", "4", "--id", "2"}), 0) << text.err.str();
    // Here --json stands before the subcommand and the values follow equals signs, unlike the text
    // run. The checks below thus also show that the spelling has no effect on the results.
    ASSERT_EQ(json.run({"--json", "info", "--com=4", "--id=2"}), 0) << json.err.str();
    const auto t = sections(text.out.str());
    const Json j = json.json();
    EXPECT_EQ(j["command"], "info");
    EXPECT_EQ(j["ok"], true);

    const auto &p = t.at("Production data");
    // Pairs of JSON key and text label. dump() writes a number as bare digits but a string with
    // its quotes, so the comparison also fails if a number was stored as a string.
    const std::pair<const char *, const char *> production[] = {{"serialNumber", "Serial number"},
                                                                {"b1", "b1"},
                                                                {"b2", "b2"},
                                                                {"b3", "b3"},
                                                                {"bom", "BOM"},
                                                                {"deviceId", "Device ID"},
                                                                {"swid", "SWID"},
                                                                {"bbid", "BBID"}};
    for (const auto &[key, label] : production)
        EXPECT_EQ(p.at(label), j["productionData"][key].dump()) << label;
    // A fixed value beside the comparisons, so that the two outputs cannot agree on something
    // wrong. The simulated inverter with ID 2 has serial number 2002.
    EXPECT_EQ(p.at("Serial number"), "2002");

    const auto &c = t.at("Configuration");
    const Json &jc = j["configuration"];
    EXPECT_EQ(c.at("Type"), jc["typeLabel"]);
    EXPECT_EQ(c.at("Voltage class"), jc["voltageClassLabel"]);
    EXPECT_EQ(c.at("Nominal power"), jc["nominalPowerLabel"]);
    // The unit belongs to the text output alone. JSON carries the plain number, so the test adds
    // the unit before it compares.
    EXPECT_EQ(c.at("Generator power"), jc["generatorPower"].dump() + " W");
    EXPECT_EQ(c.at("Reduced power"), jc["reducedPower"].dump() + " %");
    EXPECT_EQ(c.at("Phase"), jc["phaseLabel"]);

    // strtod reads the leading number and stops at the unit behind it. Text that does not begin
    // with a number gives 0, so a missing value in the text output would compare as zero.
    const auto number = [](const std::string &s) { return std::strtod(s.c_str(), nullptr); };
    const auto &v1 = t.at("Operating values 1");
    const Json &j1 = j["operatingValues1"];
    const std::pair<const char *, const char *> values1[] = {{"udc", "Udc"},
                                                             {"uac", "Uac"},
                                                             {"temperature", "Temp."},
                                                             {"frequency", "Freq."},
                                                             {"power", "Power"},
                                                             {"usol", "Usol"},
                                                             {"nightOff", "Tnightoff"},
                                                             {"uacRaw", "Uac-raw"},
                                                             {"startCounter", "St_cnt"},
                                                             {"mppState", "MPP state"}};
    for (const auto &[key, label] : values1) {
        // Checked with ASSERT because get<double>() throws on a member that is not a number, which
        // would end the test without naming the key.
        ASSERT_TRUE(j1[key].is_number()) << key;
        // Compared exactly, without a tolerance: the JSON number must be the one that was printed,
        // not a longer value that the text had rounded.
        EXPECT_EQ(number(v1.at(label)), j1[key].get<double>()) << label;
    }
    EXPECT_EQ(v1.at("State"), j1["stateText"]);

    const auto &v2 = t.at("Operating values 2");
    const Json &j2 = j["operatingValues2"];
    EXPECT_EQ(number(v2.at("S/N")), j2["serialNumber"].get<double>());
    EXPECT_EQ(number(v2.at("Energy")), j2["energy"].get<double>());
    EXPECT_EQ(number(v2.at("cosPHI")), j2["cosPhi"].get<double>());
    EXPECT_EQ(v2.at("Type"), j2["typeLabel"]);
    EXPECT_EQ(v2.at("Volt"), j2["voltageClassLabel"]);
    EXPECT_EQ(v2.at("Pnom"), j2["nominalPowerLabel"]);
    // The panel's lines themselves are carried alike.
    std::vector<std::string> textLines;
    // Collection starts at the "S/N" line. From then on textLines is not empty, so the second
    // condition takes what follows to the end of the output. This works as long as the operating
    // values 2 are the last block that info prints.
    for (const auto &line : lines(text.out.str()))
        if (line.rfind("  S/N", 0) == 0 || !textLines.empty())
            textLines.push_back(trim(line));
    EXPECT_EQ(Json(textLines), j2["lines"]);
}

TEST(KamsaCli, ResultsThatCannotBeWrittenAreAFailure) {
    CliRig r;
    r.busOn(4, {2});
    r.out.setstate(std::ios::badbit); // a closed pipe
    // runCli is called directly, so no rig code comes between setting the bad bit and the run. The
    // device answers normally, and the failed output alone must turn the result into a failure.
    EXPECT_EQ(kamsa::cli::runCli({"errors", "--com", "4", "--id", "2"}, r.env),
              kamsa::cli::kExitFailed);
    EXPECT_EQ(r.err.str(), "kamsa-cli: errors: cannot write the results to standard output\n");
}

TEST(KamsaCli, NetworkRotatesThroughTheDevicesAndLogsTheMonthlyFile) {
    CliRig r;
    auto bus = std::make_shared<sim::SimBus>();
    bus->add(std::make_shared<sim::Inverter>(1));
    // The device in the middle is found by the search but gives no values. The rotation must show
    // it as an empty update and move on to ID 3 instead of stopping there.
    auto mute = std::make_shared<testsupport::ScriptedDevice>(2);
    mute->answers[0x23] = {0xFF}; // answers the search, nothing else
    bus->add(mute);
    bus->add(std::make_shared<sim::Inverter>(3));
    r.mp.port.attach(4, bus);
    ASSERT_EQ(r.run({"network", "--com", "4", "--max-id", "3", "--wait", "0.05", "--seconds", "9",
                     "--log"}),
              0)
        << r.err.str();
    std::vector<std::string> updates;
    // An update line has eight characters before " slot ", so the text wanted starts at position
    // 9, with the "s" of "slot". Requiring exactly position 8 keeps other lines with that word
    // out.
    for (const auto &line : lines(r.out.str()))
        if (line.find(" slot ") == 8)
            updates.push_back(line.substr(9));
    // Device 1 is read for two seconds first; device 2 gives no operating values.
    ASSERT_GE(updates.size(), 5u) << r.out.str();
    // rfind with start position 0 returns 0 just when the text begins with the prefix. The
    // measured values after "Udc" are left open.
    EXPECT_EQ(updates[0].rfind("slot 00 ID 01: S/N 2001, Udc ", 0), 0u) << updates[0];
    EXPECT_EQ(updates[1].rfind("slot 00 ID 01: S/N 2001", 0), 0u);
    EXPECT_EQ(updates[2], "slot 01 ID 02: --");
    EXPECT_EQ(updates[3].rfind("slot 02 ID 03: S/N 2003", 0), 0u);
    // Slots number the found devices from 0 in the order of the search, so slot 02 is ID 03. After
    // the last slot the rotation returns to slot 00.
    EXPECT_EQ(updates[4].rfind("slot 00 ID 01: S/N 2001", 0), 0u);
    EXPECT_NE(r.out.str().find("Devices : 01, 02, 03\n"), std::string::npos);

    // A line after each successful update, in the working folder.
    const std::string file = r.mp.dir.readText("datalogger_12_2026.csv");
    const auto fileLines = lines(file);
    size_t good = 0;
    // The comparison adds 1 for an update with values and 0 for one shown as "--". The file must
    // then have one heading line plus that many lines, so the mute device leaves no line.
    for (const auto &u : updates)
        good += u.find("--") == std::string::npos;
    EXPECT_EQ(fileLines.size(), 1 + good);
    EXPECT_EQ(fileLines[0].rfind("Date,Time,N00-ID01:S/N,", 0), 0u);
    EXPECT_NE(r.out.str().find("Logger : datalogger_12_2026.csv, " + std::to_string(good) +
                               " line(s) written"),
              std::string::npos)
        << r.out.str();
}

TEST(KamsaCli, NetworkJsonCarriesEachUpdateAndTheLogger) {
    CliRig r;
    r.busOn(4, {1, 2});
    ASSERT_EQ(r.run({"network", "--com", "4", "--max-id", "2", "--seconds", "6", "--log",
                     "--interval", "2", "--json"}),
              0)
        << r.err.str();
    const Json j = r.json();
    EXPECT_EQ(j["devices"], Json::array({1, 2}));
    const Json &updates = j["updates"];
    ASSERT_GE(updates.size(), 3u);
    // The first device is read twice before the rotation moves on. The bus holds IDs 1 and 2, so
    // the expected ID is the slot plus one.
    const int slots[] = {0, 0, 1};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(updates[k]["slot"], slots[k]);
        EXPECT_EQ(updates[k]["id"], slots[k] + 1);
        EXPECT_EQ(updates[k]["updated"], true);
        // The size has to be settled first, because the next checks index into the array. The
        // values are strings, and index 5 holds a single space rather than an empty string.
        ASSERT_EQ(updates[k]["values"].size(), 7u);
        EXPECT_EQ(updates[k]["values"][0], slots[k] ? "2002" : "2001");
        EXPECT_EQ(updates[k]["values"][5], " ");
    }
    // An interval of 2 s over updates about 1.4 s apart: fewer lines than updates.
    const int written = j["logger"]["lines"];
    EXPECT_EQ(j["logger"]["file"], "datalogger_12_2026.csv");
    EXPECT_GE(written, 1);
    EXPECT_LT(written, static_cast<int>(updates.size()));
    // Holds the count in the JSON object against the file itself: one heading line plus the lines
    // that the logger says it wrote.
    EXPECT_EQ(lines(r.mp.dir.readText("datalogger_12_2026.csv")).size(), 1u + written);
}

TEST(KamsaCli, FramesOptionWritesEveryFrameOfTheRunAsCsv) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string line; // a line part that the run's frames must show
    };
    // The bus holds device 2 alone. In the first and last case nobody answers the ID shown, and a
    // "received" row marked "nothing" is still expected, so silence is recorded as well as data.
    const Case cases[] = {
        {{"scan", "--com", "4", "--max-id", "3"}, 0, ",received,0,0x23,Quick_Report,nothing,"},
        {{"errors", "--com", "4", "--id", "2"}, 0, ",received,2,0x40,ReadErrorCounters,valid,"},
        // A failed run still leaves its frames: they show why it failed.
        {{"info", "--com", "4", "--id", "7"}, 1, ",received,7,0x31,ReadProductionData,nothing,"},
    };
    for (const auto &c : cases) {
        CliRig r;
        r.busOn(4, {2});
        auto args = c.args;
        // --json is added because the object reports the number of frames. That number is then
        // compared with the file, which has one heading line more.
        args.insert(args.end(), {"--json", "--frames", "frames.csv"});
        EXPECT_EQ(r.run(args), c.exit) << args[0] << ": " << r.err.str();
        const auto file = lines(r.mp.dir.read("frames.csv"));
        ASSERT_FALSE(file.empty()) << args[0];
        EXPECT_EQ(file[0].rfind("time,direction,device,function,", 0), 0u);
        EXPECT_EQ(file.size(), 1u + r.json()["frames"].get<size_t>()) << args[0];
        bool found = false;
        for (const auto &l : file)
            found = found || l.find(c.line) != std::string::npos;
        EXPECT_TRUE(found) << args[0] << " has no line with " << c.line;
    }

    CliRig r;
    r.busOn(4, {2});
    // A folder cannot be written as a file. The counters are read without trouble in this run, but
    // frames that cannot be saved must still make it fail.
    std::filesystem::create_directory(r.mp.dir.str() + "/folder");
    EXPECT_EQ(r.run({"errors", "--com", "4", "--id", "2", "--frames", "folder"}), 1);
    EXPECT_NE(r.err.str().find("kamsa-cli: errors: frames: "), std::string::npos) << r.err.str();
}
