// The command-line flasher: its arguments, its output and its exit codes.
#include "burnix/flash/bzflash.h"
#include "burnix/flash/flash_publishing.h"
#include "flash_rig.h"

#include <gtest/gtest.h>

#include <sstream>

using testsupport::splitLines;

// Checks the flasher from its argument words to its printed output. Tables of words go through
// parseBzflashArgs, which returns an empty text on success or else the problem, and fills a
// BzflashArgs. runBzflash then takes such arguments, reads the file and flashes a simulated board,
// writing the log to one stream and the reason of a failure to another; it can also fill a
// BoardResult that flashReport turns into the published report. The run tests fill the arguments
// by hand, so they do not depend on the parser.
TEST(Bzflash, Arguments) {
    struct Case {
        std::vector<std::string> args;
        // When false, the fields after it are placeholders that the loop does not compare.
        bool ok;
        int com;
        bz::FlashTarget target;
        int address;
    };
    using T = bz::FlashTarget;
    // Covers the limits and the forms: port 0 is taken and 255 refused, address 0 is refused, a
    // missing address gives 1, and 0x20 is read as 32. The file name may stand before or after the
    // options. A second file name, an unknown option and a value on --help are errors.
    const Case cases[] = {
        {{"--com", "3", "--target", "qpx", "fw.hex"}, true, 3, T::ControlBoard, 1},
        {{"fw.hex", "--target", "display", "--com", "0"}, true, 0, T::DisplayBoard, 1},
        {{"--com", "9", "--target", "qpx", "--address", "12", "fw.hex"},
         true,
         9,
         T::ControlBoard,
         12},
        {{"--com", "9", "--target", "qpx", "--address", "0x20", "fw.hex"},
         true,
         9,
         T::ControlBoard,
         32},
        {{"--target", "qpx", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "--target", "qpx"}, false, 0, T::None, 0},
        {{"--com", "255", "--target", "qpx", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "x", "--target", "qpx", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "--target", "mero", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "--target", "qpx", "--address", "0", "fw.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "--target", "qpx", "a.hex", "b.hex"}, false, 0, T::None, 0},
        {{"--com", "3", "--target", "qpx", "--fast", "a.hex"}, false, 0, T::None, 0},
        {{"--com"}, false, 0, T::None, 0},
        {{"--com=3", "--target=display", "--address=0x20", "fw.hex"}, true, 3, T::DisplayBoard, 32},
        {{"--com=", "--target", "qpx", "fw.hex"}, false, 0, T::None, 0},
        {{"--help=yes"}, false, 0, T::None, 0},
    };
    for (const Case &c : cases) {
        bz::BzflashArgs a;
        const std::string problem = bz::parseBzflashArgs(c.args, a);
        EXPECT_EQ(problem.empty(), c.ok) << problem;
        if (c.ok) {
            EXPECT_EQ(a.com, c.com);
            EXPECT_EQ(a.target, c.target);
            EXPECT_EQ(a.address, c.address);
        }
    }
}

TEST(Bzflash, StationArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string problem; // "" when the arguments are good
        std::vector<int> ports;
        // True when there is more than one port, or when --json or --retries is given, even with a
        // single port.
        bool station;
    };
    const std::string badPorts = "--com needs a port number 0..254, a range 3-6 or a list 3,5,7";
    const std::string badJson = "--json needs a file name, or - for standard output";
    const std::string badRetries = "--retries needs a count 0..10";
    // Ports keep the order they were given in, so 10,3,7-8 gives 10, 3, 7, 8. Ranges include both
    // ends and must rise, and duplicates are found across ranges: 3-5 holds 4, so a later --com 4
    // is refused. The range 250-255 fails as a whole because 255 is above the limit.
    const Case cases[] = {
        {{"--com", "3"}, "", {3}, false},
        {{"--com", "3", "--com", "4", "--com", "5"}, "", {3, 4, 5}, true},
        {{"--com", "3-6"}, "", {3, 4, 5, 6}, true},
        {{"--com=10,3,7-8"}, "", {10, 3, 7, 8}, true},
        {{"--com", "3", "--json", "out.json"}, "", {3}, true},
        {{"--com", "3", "--json=-"}, "", {3}, true},
        {{"--com", "3", "--retries", "2"}, "", {3}, true},
        {{"--com", "3", "--com", "3"}, "COM3 is given twice", {}, false},
        {{"--com", "3-5", "--com", "4"}, "COM4 is given twice", {}, false},
        {{"--com", "6-3"}, badPorts, {}, false},
        {{"--com", "3,"}, badPorts, {}, false},
        {{"--com", "3-"}, badPorts, {}, false},
        {{"--com", "250-255"}, badPorts, {}, false},
        {{"--com", "3", "--json"}, badJson, {}, false},
        {{"--com", "3", "--json="}, badJson, {}, false},
        {{"--com", "3", "--retries", "11"}, badRetries, {}, false},
        {{"--com", "3", "--retries", "-1"}, badRetries, {}, false},
        {{"--com", "3", "--retries"}, badRetries, {}, false},
    };
    // Appended to complete the row. After a bare --json these words would stand where its value
    // belongs, and the missing value would not be tested.
    const std::vector<std::string> rest = {"--target", "qpx", "fw.hex"};
    for (const Case &c : cases) {
        std::vector<std::string> words = c.args;
        // An option left without its value stays the last word.
        if (c.args.back() != "--json" && c.args.back() != "--retries")
            words.insert(words.end(), rest.begin(), rest.end());
        SCOPED_TRACE(::testing::PrintToString(words));
        bz::BzflashArgs a;
        EXPECT_EQ(bz::parseBzflashArgs(words, a), c.problem);
        if (c.problem.empty()) {
            EXPECT_EQ(a.coms, c.ports);
            // com holds the first entry of coms, for example 10 for the list 10,3,7-8.
            EXPECT_EQ(a.com, c.ports.front());
            EXPECT_EQ(a.station(), c.station);
        }
    }
}

TEST(Bzflash, MqttArguments) {
    struct Case {
        std::vector<std::string> args;
        std::string problem;
        bool mqtt;
        std::string config;
    };
    const Case cases[] = {
        {{"--mqtt"}, "", true, ""},
        {{"--mqtt-config", "plant.cfg"}, "", true, "plant.cfg"}, // names the file and publishes
        {{"--mqtt", "--mqtt-config=/etc/kamsa/mqtt.cfg"}, "", true, "/etc/kamsa/mqtt.cfg"},
        {{"--mqtt=1"},
         "--mqtt takes no value (--mqtt-config FILE names the configuration)",
         false,
         ""},
        {{"--mqtt-config"}, "--mqtt-config needs a file name", false, ""},
        {{"--mqtt-config="}, "--mqtt-config needs a file name", false, ""},
    };
    for (const Case &c : cases) {
        // The complete command comes first, so a bare --mqtt-config ends the line and has no value
        // to take.
        std::vector<std::string> words = {"--com", "3", "--target", "qpx", "fw.hex"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(words));
        bz::BzflashArgs a;
        EXPECT_EQ(bz::parseBzflashArgs(words, a), c.problem);
        if (c.problem.empty()) {
            EXPECT_EQ(a.mqtt, c.mqtt);
            EXPECT_EQ(a.mqttConfig, c.config);
            EXPECT_FALSE(a.station()); // one board prints what it always did
        }
    }
}

// A single run reports its result as a station's board does: what is published for it.
TEST(Bzflash, SingleRunReportsItsResultForPublishing) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "a page fails" : "flashed");
        testsupport::FlashRig r;
        if (fails)
            r.board->bootLoader().faults.kind = sim::BootFaults::Kind::Echo;
        bz::BzflashArgs a;
        a.com = testsupport::FlashRig::kPort;
        a.target = bz::FlashTarget::ControlBoard;
        a.address = testsupport::FlashRig::kBoardId;
        // 300 bytes fill page 0 and 44 bytes of page 1, hence the two pages sent in the good run.
        a.file = r.useHex({{0x0000, testsupport::bytesOf(300, 1)}});
        std::ostringstream out, err;
        // Handed to runBzflash by pointer as its last argument; the other run tests leave that
        // argument out.
        bz::BoardResult result;
        EXPECT_EQ(
            bz::runBzflash(a, r.platform(), r.port, testsupport::testCodes(), out, err, &result),
            fails ? bz::kBzflashFailed : bz::kBzflashOk);
        const fleet::FlashReport report = bz::flashReport(a, result);
        EXPECT_EQ(report.port, "COM" + std::to_string(testsupport::FlashRig::kPort));
        EXPECT_EQ(report.target, "qpx");
        EXPECT_EQ(report.address, testsupport::FlashRig::kBoardId);
        EXPECT_EQ(report.file, a.file);
        EXPECT_EQ(report.attempts, 1);
        EXPECT_TRUE(report.start.has_value());
        if (fails) {
            EXPECT_EQ(report.result, "failed");
            // The code is the number in brackets of the log line that ended the run: 518 for the
            // programming error, 527 for success.
            EXPECT_EQ(report.code, 518);
            EXPECT_EQ(report.failedPage, 0);
            EXPECT_EQ(report.pagesSent, 0);
        } else {
            EXPECT_EQ(report.result, "ok");
            EXPECT_EQ(report.code, 527);
            // Page 0 is a real page that can fail, so -1 stands for no failure.
            EXPECT_EQ(report.failedPage, -1);
            EXPECT_EQ(report.pagesSent, 2);
            EXPECT_EQ(report.imageBytes, 300u);
        }
    }
}

// Each word is enough alone, although a normal run needs a port, a target and a file.
TEST(Bzflash, HelpAndVersionNeedNothingElse) {
    for (const std::string word : {"--help", "-h", "--version"}) {
        bz::BzflashArgs a;
        EXPECT_EQ(bz::parseBzflashArgs({word}, a), "") << word;
        EXPECT_TRUE(a.help || a.version);
    }
}

TEST(Bzflash, PrintsEveryLogLineAndAProgressLinePerPage) {
    testsupport::FlashRig r;
    // The first block covers pages 0 and 1, the second starts at 0x4000 / 256 = page 64. The pages
    // between them hold no data and get no progress line.
    const std::string path =
        r.useHex({{0x0000, testsupport::bytesOf(300, 1)}, {0x4000, testsupport::bytesOf(10, 2)}});
    bz::BzflashArgs a;
    a.com = testsupport::FlashRig::kPort;
    a.target = bz::FlashTarget::ControlBoard;
    a.address = testsupport::FlashRig::kBoardId;
    a.file = path;
    std::ostringstream out, err;
    EXPECT_EQ(bz::runBzflash(a, r.platform(), r.port, testsupport::testCodes(), out, err),
              bz::kBzflashOk);
    EXPECT_EQ(err.str(), "");
    // The 310 bytes are less than 1024, so the size line shows 0 kBytes. The 255 after the slash
    // is the highest page number, not a count, and each last address is page x 256 + 255: page 64
    // gives 0x40ff.
    const std::vector<std::string> expected = {
        "",
        "(501) Firmware Update  angefordert !",
        path,
        "(528) Hexdatei laden...",
        "(534) Gesamtgröße des Codebereiches ist 0 kBytes.",
        "(540) Baudrate:57600",
        "(505) Neustart des Gerätes angefordert...",
        "(506) Gerät hat akzeptiert und führt Neustart  durch .....",
        "(545) Starte flashen der Firmware ---->>>>>>>>>>",
        "page 0/255 sent, last address 0x00ff",
        "page 1/255 sent, last address 0x01ff",
        "page 64/255 sent, last address 0x40ff",
        "(527) Flashprogrammierung erfolgreich beendet",
    };
    EXPECT_EQ(splitLines(out.str()), expected);
    // The top page ends in four hex digits too.
    EXPECT_EQ(bz::bzflashProgressLine(255, 0x10000), "page 255/255 sent, last address 0xffff");
}

TEST(Bzflash, FailedRunsExitWithOne) {
    {
        SCOPED_TRACE("page error");
        testsupport::FlashRig r;
        r.board->bootLoader().faults.kind = sim::BootFaults::Kind::Echo;
        // Filled by position: port, target, address, file and a flag. Inserting a member ahead of
        // these in the struct would shift the values.
        bz::BzflashArgs a{testsupport::FlashRig::kPort, bz::FlashTarget::ControlBoard,
                          testsupport::FlashRig::kBoardId,
                          r.useHex({{0, testsupport::bytesOf(16, 3)}}), false};
        std::ostringstream out, err;
        EXPECT_EQ(bz::runBzflash(a, r.platform(), r.port, testsupport::testCodes(), out, err),
                  bz::kBzflashFailed);
        // The log stream ends with the hint for the user, while the error stream gets one line
        // with the failed page and its address.
        EXPECT_EQ(splitLines(out.str()).back(),
                  "Please verify the COM port connection and also Geräteadresse");
        EXPECT_EQ(err.str(), "bzflash: (518) Programmierfehler, Seite 0, Adresse 0x0000\n");
    }
    {
        SCOPED_TRACE("file error");
        testsupport::FlashRig r;
        bz::BzflashArgs a{testsupport::FlashRig::kPort, bz::FlashTarget::DisplayBoard, 1,
                          r.dir.file("absent.hex"), false};
        std::ostringstream out, err;
        EXPECT_EQ(bz::runBzflash(a, r.platform(), r.port, testsupport::testCodes(), out, err),
                  bz::kBzflashFailed);
        EXPECT_EQ(splitLines(out.str()).back(), "***** FEHLER in HEXDATEI ******");
        EXPECT_EQ(err.str(), "bzflash: Hexdatei kann nicht geöffnet werden (no such file)\n");
        // The file is read before the port is touched, so a missing file leaves the port unopened.
        EXPECT_TRUE(r.port.openAttempts.empty());
    }
    // An empty file and one holding nothing but the Intel HEX end record must give the same error.
    for (const char *text : {"", ":00000001FF\n"}) {
        SCOPED_TRACE(std::string("a file with no data: '") + text + "'");
        testsupport::FlashRig r;
        r.dir.write("empty.hex", text);
        bz::BzflashArgs a{testsupport::FlashRig::kPort, bz::FlashTarget::ControlBoard,
                          testsupport::FlashRig::kBoardId, r.dir.file("empty.hex"), false};
        std::ostringstream out, err;
        EXPECT_EQ(bz::runBzflash(a, r.platform(), r.port, testsupport::testCodes(), out, err),
                  bz::kBzflashFailed);
        EXPECT_EQ(err.str(), "bzflash: Hexdatei enthält keine Daten\n");
        EXPECT_TRUE(r.port.written.empty()); // the device is never restarted
    }
}
