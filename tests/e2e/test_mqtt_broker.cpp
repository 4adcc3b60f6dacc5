// Publishing against a real mosquitto broker that each test starts on a free local port:
// kamsa-cli's network run and error counters and bzflash's results over invsim, a wrong
// password, a broker killed and started again mid-run, and a TLS certificate that does not
// verify. A missing broker program fails these tests; they never pass without one.
#include "invsim_process.h"
#include "mqtt_broker.h"
#include "tests/burnix/hex_text.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

namespace {

using Json = nlohmann::json;
using testsupport::MosquittoBroker;
using testsupport::MqttSubscriber;
using testsupport::Received;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep))
        out.push_back(item);
    return out;
}

std::string lastLine(const std::string &text) {
    const auto lines = split(text, '\n');
    return lines.empty() ? std::string() : lines.back();
}

// The retained messages of `filter` as a subscriber that comes later sees them.
std::map<std::string, std::string> retained(int port, const std::string &filter, size_t count,
                                            const std::string &user = {},
                                            const std::string &password = {}) {
    MqttSubscriber sub(port, filter, user, password);
    EXPECT_TRUE(sub.subscribed());
    sub.waitFor([&](const std::vector<Received> &m) { return m.size() >= count; });
    std::map<std::string, std::string> out;
    for (const Received &r : sub.messages())
        if (r.retain)
            out[r.topic] = r.payload;
    return out;
}

struct BrokerRun : ::testing::Test {
    testsupport::TempDir dir;
    std::unique_ptr<testsupport::InvsimProcess> sim;

    void startSim(const std::string &ids) {
        sim = std::make_unique<testsupport::InvsimProcess>(
            std::vector<std::string>{"--workdir", dir.str(), "--com", "7", "--ids", ids});
        ASSERT_TRUE(sim->started());
    }
    void config(int port, const std::string &more = {}, const std::string &scheme = "mqtt") {
        dir.write("mqtt.cfg", "# the test's broker\nbroker=" + scheme + "://127.0.0.1:" +
                                  std::to_string(port) + "\nstation=line/1\n" + more);
    }
    testsupport::ProgramRun network(int seconds, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"network",  "--com",     "7",
                                         "--max-id", "4",         "--wait",
                                         "0.05",     "--seconds", std::to_string(seconds),
                                         "--log",    "--mqtt"};
        args.insert(args.end(), more.begin(), more.end());
        return testsupport::runProgram("kamsa-cli", dir.str(), args);
    }
    // The data logger's file of this month (the only one in the folder).
    std::string loggerFile() {
        for (const auto &e : std::filesystem::directory_iterator(dir.str()))
            if (e.path().filename().string().rfind("datalogger_", 0) == 0)
                return dir.read(e.path().filename().string());
        return {};
    }
};

#define REQUIRE_BROKER(b) ASSERT_TRUE((b).running()) << (b).problem()

// Runs a tool the test needs; a tool that is missing fails the test.
void tool(const std::string &program, const std::vector<std::string> &args,
          const testsupport::TempDir &dir) {
    ASSERT_FALSE(program.empty()) << "a test tool is missing (scripts/setup-deps.sh)";
    ASSERT_EQ(testsupport::runTool(program, args, dir.str(), "tool.log"), 0)
        << program << ": " << dir.read("tool.log");
}

// A certificate authority `name` (name.key, name.pem) made for this test only.
void makeAuthority(const testsupport::TempDir &dir, const std::string &name) {
    tool(KAMSA_OPENSSL,
         {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", name + ".key", "-out", name + ".pem", "-days", "1", "-subj",
          "/CN=Test authority " + name},
         dir);
}

// The broker's key and certificate for 127.0.0.1, signed by authority `ca`.
void makeServerCertificate(const testsupport::TempDir &dir, const std::string &ca) {
    dir.write("server.ext", "subjectAltName=IP:127.0.0.1\n");
    tool(KAMSA_OPENSSL,
         {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
          "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
         dir);
    tool(KAMSA_OPENSSL,
         {"x509", "-req", "-in", "server.csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
          "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "server.ext"},
         dir);
}

TEST_F(BrokerRun, NetworkRunPublishesEachDevicesStateAsItsLoggerLineHasIt) {
    MosquittoBroker broker(dir.str(), {"allow_anonymous true"});
    REQUIRE_BROKER(broker);
    startSim("1,2,3");
    config(broker.port());
    const auto run = network(8, {"--json"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Json result = Json::parse(run.out);
    EXPECT_TRUE(result["mqtt"]["ok"]);
    EXPECT_EQ(result["mqtt"]["dropped"], 0);
    EXPECT_EQ(result["mqtt"]["delivered"], result["mqtt"]["published"]);

    // The station "line/1" is one topic level: its slash is escaped.
    const auto states = retained(broker.port(), "kamsa/line%2F1/inverter/+/state", 3);
    ASSERT_EQ(states.size(), 3u);

    // The last logger line holds every slot's latest values; with a line after every update
    // they are the values of each device's last state message.
    const std::vector<std::string> csv = split(lastLine(loggerFile()), ',');
    ASSERT_GE(csv.size(), 2u + 3 * 7);
    for (const auto &[topic, payload] : states) {
        const Json s = Json::parse(payload);
        const int slot = s["slot"];
        const auto column = [&](int k) { return csv[2 + 7 * static_cast<size_t>(slot) + k]; };
        EXPECT_EQ(topic, "kamsa/line%2F1/inverter/" + s["serial"].get<std::string>() + "/state");
        EXPECT_EQ(s["serial"], column(0)) << payload;
        EXPECT_EQ(s["values"]["Udc"]["value"].get<double>(), std::stod(column(1))) << payload;
        EXPECT_EQ(s["values"]["Udc"]["unit"], "V");
        EXPECT_EQ(s["values"]["Pac"]["value"].get<double>(), std::stod(column(2))) << payload;
        EXPECT_EQ(s["values"]["mppstate"]["value"].get<double>(), std::stod(column(3)));
        EXPECT_EQ(s["values"]["Energy"]["value"].get<double>(), std::stod(column(4))) << payload;
        EXPECT_EQ(s["id"], slot + 1);
        EXPECT_EQ(s["station"], "line/1");
        EXPECT_TRUE(s["values"].contains("Uac"));
        EXPECT_FALSE(s["state"].get<std::string>().empty());
    }
    // Each device is available; the program said "offline" when it ended.
    const auto avail = retained(broker.port(), "kamsa/line%2F1/inverter/+/availability", 3);
    for (const char *serial : {"2001", "2002", "2003"})
        EXPECT_EQ(avail.at(std::string("kamsa/line%2F1/inverter/") + serial + "/availability"),
                  "online");
    EXPECT_EQ(retained(broker.port(), "kamsa/line%2F1/status", 1).at("kamsa/line%2F1/status"),
              "offline");
}

TEST_F(BrokerRun, WrongPasswordIsReportedAndPollingGoesOn) {
    tool(KAMSA_MOSQUITTO_PASSWD, {"-c", "-b", "passwd", "kamsa", "right-horse"}, dir);
    MosquittoBroker broker(dir.str(), {"allow_anonymous false"},
                           {"password_file " + dir.file("passwd")});
    REQUIRE_BROKER(broker);
    startSim("1,2");
    dir.write("broker.pass", "wrong-battery\n");
    config(broker.port(), "username=kamsa\npassword_file=broker.pass\n");

    const auto run = network(4);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "refused the connection: not authorised")) << run.err;
    EXPECT_TRUE(contains(run.out, "refused the connection")) << run.out;
    // The devices were read and logged all the same.
    EXPECT_TRUE(contains(run.out, "slot 00 ID 01: S/N 2001")) << run.out;
    EXPECT_FALSE(loggerFile().empty());
    EXPECT_FALSE(contains(run.out + run.err, "wrong-battery"));

    // With the right password the error counters go out; no message carries the password.
    dir.write("broker.pass", "right-horse\n");
    MqttSubscriber everything(broker.port(), "#", "kamsa", "right-horse");
    ASSERT_TRUE(everything.subscribed());
    const auto errors = testsupport::runProgram(
        "kamsa-cli", dir.str(), {"errors", "--com", "7", "--id", "2", "--mqtt", "--json"});
    ASSERT_EQ(errors.status, 0) << errors.out << errors.err;
    const Json cli = Json::parse(errors.out);
    ASSERT_TRUE(everything.waitFor([](const std::vector<Received> &m) {
        return std::any_of(m.begin(), m.end(), [](const Received &r) {
            return r.topic == "kamsa/line%2F1/inverter/2002/errors";
        });
    }));
    for (const Received &r : everything.messages()) {
        EXPECT_FALSE(contains(r.payload, "right-horse")) << r.topic;
        if (r.topic != "kamsa/line%2F1/inverter/2002/errors")
            continue;
        const Json j = Json::parse(r.payload);
        EXPECT_EQ(j["counters"], cli["counters"]);
        EXPECT_EQ(j["id"], 2);
    }
}

// kamsa-cli network --mqtt for `seconds`: the broker is killed after the first update, is
// away for `away` updates, and comes back on the same port. Returns the run's exit status,
// with its output (standard output and error) in `out`.
int runThroughOutage(BrokerRun &t, MosquittoBroker &broker, int seconds, int away,
                     std::string &out) {
    testsupport::ChildProcess cli("kamsa-cli",
                                  {"network", "--com", "7", "--max-id", "3", "--wait", "0.05",
                                   "--seconds", std::to_string(seconds), "--mqtt"},
                                  t.dir.str());
    const auto fail = [&](const char *what) {
        ADD_FAILURE() << what << ":\n" << cli.out() << cli.err();
        return -2;
    };
    if (!cli.waitForOut("MQTT: connected to", 15) || !cli.waitForOut(": S/N 200", 10))
        return fail("no first update published");
    broker.kill();
    if (!cli.waitForOut("MQTT: connection to mqtt://127.0.0.1", 10))
        return fail("the lost connection was not reported");
    // Updates go on while the broker is away; their messages wait in the queue.
    const int before = testsupport::occurrences(cli.out(), ": S/N 200");
    if (!cli.waitForOut(": S/N 200", 10, before + away))
        return fail("the polling did not go on");
    if (!broker.start())
        return fail(broker.problem().c_str());
    if (!cli.waitForOut("MQTT: connected to", 15, 2))
        return fail("no new connection");
    const int status = cli.wait(30);
    out = cli.out() + cli.err();
    return status;
}

TEST_F(BrokerRun, BrokerKilledMidRunIsReconnectedAndLosesNothingThatFitsTheQueue) {
    MosquittoBroker broker(dir.str(), {"allow_anonymous true"});
    REQUIRE_BROKER(broker);
    startSim("1,2");
    config(broker.port());
    std::string out;
    EXPECT_EQ(runThroughOutage(*this, broker, 14, 2, out), 0) << out;
    EXPECT_TRUE(contains(out, " message(s) published to mqtt://127.0.0.1")) << out;
    EXPECT_EQ(retained(broker.port(), "kamsa/line%2F1/inverter/+/state", 2).size(), 2u);
}

TEST_F(BrokerRun, WhileTheBrokerIsAwayOnlyWhatOverflowsTheQueueIsLost) {
    MosquittoBroker broker(dir.str(), {"allow_anonymous true"});
    REQUIRE_BROKER(broker);
    startSim("1,2");
    config(broker.port(), "queue=2\n");
    // Four updates while the broker is away: four state messages for a queue of two.
    std::string out;
    EXPECT_EQ(runThroughOutage(*this, broker, 12, 4, out), 1) << out;
    EXPECT_TRUE(contains(out, "MQTT: queue of 2 messages full")) << out;
    // The run says what did not reach the broker, and fails for it; that is exactly what the
    // full queue dropped: everything it kept went out after the new connection.
    unsigned long missing = 0, total = 0, dropped = 0;
    const size_t line = out.find(" message(s) did not reach the broker (");
    ASSERT_NE(line, std::string::npos) << out;
    const size_t start = out.rfind("MQTT: ", line);
    ASSERT_EQ(std::sscanf(out.c_str() + start,
                          "MQTT: %lu of %lu message(s) did not reach the broker (%lu dropped",
                          &missing, &total, &dropped),
              3)
        << out.substr(start, 120);
    EXPECT_GE(dropped, 2u);
    EXPECT_EQ(missing, dropped);
    EXPECT_TRUE(contains(out, "kamsa-cli: network: mqtt: ")) << out;
}

TEST_F(BrokerRun, CertificateThatDoesNotVerifyIsReportedAndPollingGoesOn) {
    makeAuthority(dir, "ca");
    makeAuthority(dir, "other");
    makeServerCertificate(dir, "ca");
    MosquittoBroker broker(dir.str(), {"allow_anonymous true", "cafile " + dir.file("ca.pem"),
                                       "certfile " + dir.file("server.pem"),
                                       "keyfile " + dir.file("server.key")});
    REQUIRE_BROKER(broker);
    startSim("1");

    // The broker's certificate comes from an authority the configuration does not trust.
    config(broker.port(), "ca_file=other.pem\n", "mqtts");
    const auto refused = network(3);
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "certificate verify failed")) << refused.err;
    EXPECT_TRUE(contains(refused.out, "slot 00 ID 01: S/N 2001")) << refused.out;

    // Trusting the broker's own authority, the same run publishes.
    config(broker.port(), "ca_file=ca.pem\n", "mqtts");
    const auto run = network(3);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "MQTT: connected to mqtts://127.0.0.1")) << run.out;
}

TEST_F(BrokerRun, BzflashPublishesOneResultPerBoard) {
    MosquittoBroker broker(dir.str(), {"allow_anonymous true"});
    REQUIRE_BROKER(broker);
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(0x300, 8)}}));
    std::vector<std::unique_ptr<testsupport::InvsimProcess>> boards;
    for (int com : {21, 22}) {
        boards.push_back(std::make_unique<testsupport::InvsimProcess>(
            std::vector<std::string>{"--workdir", dir.str(), "--com", std::to_string(com), "--ids",
                                     "2", "--no-wire-timing"}));
        ASSERT_TRUE(boards.back()->started());
    }
    ASSERT_EQ(boards[1]->command("bootfault 2 echo@1"), "ok");
    config(broker.port());
    // Results are events, not kept by the broker: the subscriber is there first.
    MqttSubscriber results(broker.port(), "kamsa/line%2F1/flash/+");
    ASSERT_TRUE(results.subscribed());

    const auto station = testsupport::runProgram(
        "bzflash", dir.str(),
        {"--com", "21-22", "--target", "qpx", "--address", "2", "--mqtt", dir.file("fw.hex")});
    EXPECT_EQ(station.status, 1) << station.out << station.err; // one board failed
    ASSERT_TRUE(results.waitFor([](const auto &m) { return m.size() >= 2; })) << station.err;
    std::map<std::string, Json> byTopic;
    for (const Received &r : results.messages())
        byTopic[r.topic] = Json::parse(r.payload);
    ASSERT_EQ(byTopic.size(), 2u);
    const Json ok = byTopic.at("kamsa/line%2F1/flash/COM21");
    EXPECT_EQ(ok["result"], "ok");
    EXPECT_EQ(ok["code"], 527);
    EXPECT_EQ(ok["pagesSent"], 3);
    EXPECT_EQ(ok["address"], 2);
    EXPECT_EQ(ok["file"], dir.file("fw.hex"));
    const Json failed = byTopic.at("kamsa/line%2F1/flash/COM22");
    EXPECT_EQ(failed["result"], "failed");
    EXPECT_EQ(failed["code"], 518);
    EXPECT_EQ(failed["failedPage"], 1);

    // A single board: the same message, and bzflash prints what it always did.
    const auto single = testsupport::runProgram(
        "bzflash", dir.str(),
        {"--com", "21", "--target", "qpx", "--address", "2", "--mqtt", dir.file("fw.hex")});
    EXPECT_EQ(single.status, 0) << single.out << single.err;
    EXPECT_TRUE(contains(single.out, "(527) Flashprogrammierung erfolgreich beendet"));
    ASSERT_TRUE(results.waitFor([](const auto &m) { return m.size() >= 3; }));
    EXPECT_EQ(Json::parse(results.messages()[2].payload)["result"], "ok");
}

} // namespace
