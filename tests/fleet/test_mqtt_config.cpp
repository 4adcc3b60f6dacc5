// mqtt.cfg: what a file means, what makes it refused (with its line), and the password file
// that is the only place a password comes from.
#include "fleet/mqtt_config.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using fleet::MqttConfig;

TEST(MqttConfig, ShortestFileTakesTheDefaults) {
    MqttConfig c;
    // An empty return means success, any other text is the problem. ASSERT ends the test here
    // because after a refusal the checks below would only compare an unfilled configuration.
    ASSERT_EQ(fleet::parseMqttConfig("broker=mqtt://broker.local", "bench-3", c), "");
    EXPECT_EQ(c.host, "broker.local");
    EXPECT_EQ(c.port, 1883);
    EXPECT_FALSE(c.tls);
    EXPECT_EQ(c.prefix, "kamsa");
    EXPECT_EQ(c.station, "bench-3"); // the host name
    EXPECT_EQ(c.queue, 10000u);
    EXPECT_FALSE(c.haDiscovery);
    EXPECT_TRUE(c.clientId.empty());
    // The URL is kept as written, without the default port, although host and port are also held
    // apart.
    EXPECT_EQ(c.broker, "mqtt://broker.local");
}

TEST(MqttConfig, EveryKeyAsWrittenBySettingsFilesAndByHand) {
    // The settings files' own shape (an empty first line, no line end after the last) with
    // comments, blanks around keys and values, and CR LF line ends.
    const std::string text = "\n# line three's station names this PC\r\n"
                             "broker = mqtts://[fd00::7]:18883\r\n"
                             "station=Prüfstand 3\n"
                             "prefix=plant/north\n"
                             "client_id=eol-bench-3\n"
                             "ca_file=certs/ca.pem\n"
                             "username=kamsa\n"
                             "password_file=broker.pass\n"
                             "ha_discovery=1\n"
                             "queue=250";
    MqttConfig c;
    // The CR has to go before a value is read: left in place, the port would be "18883\r" and fail
    // as no number. The blank inside "Prüfstand 3" is part of the value and stays.
    ASSERT_EQ(fleet::parseMqttConfig(text, "host", c), "");
    EXPECT_TRUE(c.tls);
    // The brackets only mark where the IPv6 address ends. Its own colons must not be taken for the
    // one before the port, so "[fd00::7]:18883" splits into fd00::7 and 18883.
    EXPECT_EQ(c.host, "fd00::7");
    EXPECT_EQ(c.port, 18883);
    EXPECT_EQ(c.station, "Prüfstand 3");
    EXPECT_EQ(c.prefix, "plant/north");
    EXPECT_EQ(c.clientId, "eol-bench-3");
    EXPECT_EQ(c.caFile, "certs/ca.pem");
    EXPECT_EQ(c.username, "kamsa");
    EXPECT_EQ(c.passwordFile, "broker.pass");
    EXPECT_TRUE(c.password.empty()); // the parser reads no files
    EXPECT_TRUE(c.haDiscovery);
    EXPECT_EQ(c.queue, 250u);
}

TEST(MqttConfig, TlsBrokerDefaultsToItsPort) {
    MqttConfig c;
    // With no port given, the scheme decides: mqtts gives 8883 where mqtt gives 1883.
    ASSERT_EQ(fleet::parseMqttConfig("broker=mqtts://10.0.0.2", "h", c), "");
    EXPECT_EQ(c.port, 8883);
}

// Each of these files is refused whole; the message starts with the line at fault and says
// what is wrong with it, so that the user finds it at once.
TEST(MqttConfig, MalformedFilesAreRefusedWithTheirLine) {
    struct Case {
        const char *why;
        std::string text;
        std::string starts; // the message begins with this
        std::string says;   // and holds this
    };
    const Case cases[] = {
        {"no broker at all", "prefix=kamsa\n", "no broker=", ""},
        {"a typing error in a key", "broker=mqtt://h\nbrokr=mqtt://x\n", "line 2:", "brokr="},
        {"a line that is no setting", "broker=mqtt://h\n\njust text\n", "line 3:", "key=value"},
        {"another scheme", "broker=http://h:80\n", "line 1:", "mqtt://"},
        {"no host", "broker=mqtt://:1883\n", "line 1:", "no host"},
        {"port out of range", "broker=mqtt://h:70000\n", "line 1:", "1..65535"},
        {"port not a number", "broker=mqtt://h:18x3\n", "line 1:", "1..65535"},
        {"empty port", "broker=mqtt://h:\n", "line 1:", "empty port"},
        {"a path after the host", "broker=mqtt://h:1883/topic\n", "line 1:", "port"},
        {"credentials in the URL", "broker=mqtt://u:secret@h\n", "line 1:", "password_file="},
        {"an unclosed IPv6 host", "broker=mqtt://[::1:1883\n", "line 1:", "]"},
        {"a key given twice", "broker=mqtt://h\nqueue=5\nqueue=6\n", "line 3:", "line 2"},
        {"a wildcard in the prefix", "broker=mqtt://h\nprefix=a/+/b\n", "line 2:", "+ or #"},
        {"an empty prefix level", "broker=mqtt://h\nprefix=a//b\n", "line 2:", "empty"},
        {"the broker's own topics", "broker=mqtt://h\nprefix=$SYS\n", "line 2:", "$"},
        {"a queue of none", "broker=mqtt://h\nqueue=0\n", "line 2:", "queue="},
        {"a queue too large", "broker=mqtt://h\nqueue=1000001\n", "line 2:", "queue="},
        {"a negative queue", "broker=mqtt://h\nqueue=-5\n", "line 2:", "queue="},
        {"discovery neither 0 nor 1", "broker=mqtt://h\nha_discovery=yes\n", "line 2:", "0 or 1"},
        {"a control byte in a value", std::string("broker=mqtt://h\nstation=a\x01b\n"),
         "line 2:", "control"},
        {"bytes that are not UTF-8", "broker=mqtt://h\nstation=\xff\xfe\n", "line 2:", "UTF-8"},
        {"an empty station", "broker=mqtt://h\nstation=\n", "line 2:", "station="},
        {"a certificate for a plain broker", "broker=mqtt://h\nca_file=ca.pem\n",
         "line 2:", "mqtts://"},
        {"a password without a user", "broker=mqtt://h\npassword_file=p\n", "line 2:", "username="},
        {"a value longer than any setting", "broker=mqtt://h\nusername=" + std::string(300, 'u'),
         "line 2:", "longer"},
    };
    for (const Case &c : cases) {
        MqttConfig out;
        // A marker that is neither the default nor a value in one of the cases. Several files hold
        // a valid line before the bad one, and the first case even sets prefix=kamsa, so a parser
        // that stored values as it went would overwrite it.
        out.prefix = "untouched";
        const std::string problem = fleet::parseMqttConfig(c.text, "host", out);
        // rfind with position 0 can match only at the very start, so 0 means "begins with" and
        // anything else is npos.
        EXPECT_EQ(problem.rfind(c.starts, 0), 0u) << c.why << ": " << problem;
        // An empty `says` is found in any text, so for that case only the beginning counts.
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.why << ": " << problem;
        EXPECT_EQ(out.prefix, "untouched") << c.why << ": a refused file changes nothing";
    }
}

TEST(MqttConfig, WithoutHostNameTheStationMustBeNamed) {
    MqttConfig c;
    // The host name is the station's only default. When the system gives none, a file without
    // station= has to be refused, as the station is a level of the topics.
    EXPECT_NE(fleet::parseMqttConfig("broker=mqtt://h", "", c), "");
    EXPECT_EQ(fleet::parseMqttConfig("broker=mqtt://h\nstation=line-1", "", c), "");
    EXPECT_EQ(c.station, "line-1");
}

// GoogleTest makes a new fixture object for each test, so no test sees another's files. load()
// passes a host name, so a missing station is never the reason for a refusal here.
struct ConfigFiles : ::testing::Test {
    testsupport::TempDir dir;
    std::string load(MqttConfig &c, const std::string &name = "mqtt.cfg") {
        return fleet::loadMqttConfig(dir.file(name), "host", c);
    }
};

TEST_F(ConfigFiles, PasswordComesFromItsFileBesideTheConfiguration) {
    std::filesystem::create_directories(dir.file("etc"));
    // password_file= is relative to the directory of mqtt.cfg, not to the one the program was
    // started in. With etc/mqtt.cfg, "broker.pass" means etc/broker.pass.
    dir.write("etc/mqtt.cfg", "broker=mqtt://h\nusername=kamsa\npassword_file=broker.pass\n");
    dir.write("etc/broker.pass", "s3cr3t pass\r\n"); // its line end is no part of it
    MqttConfig c;
    ASSERT_EQ(load(c, "etc/mqtt.cfg"), "");
    // Both bytes of the CR LF are taken off, but the blank inside the password is kept: trimming
    // more than the line end could change a valid password.
    EXPECT_EQ(c.password, "s3cr3t pass");
    EXPECT_EQ(c.passwordFile, dir.file("etc/broker.pass"));
}

TEST_F(ConfigFiles, UnusablePasswordFilesAreRefusedWithoutShowingTheirContent) {
    const std::string secret = "hunter2-do-not-show";
    struct Case {
        const char *why;
        std::string content; // empty: the file is not there
        std::string says;
    };
    // The secret stands at the start of one file and behind 2000 other bytes in another, so a
    // message that quoted either the beginning or the end of the content would be caught below.
    const Case cases[] = {
        {"missing", "", "no such file"},
        {"two lines", secret + "\nsecond line\n", "one line"},
        {"only a line end", "\n", "empty"},
        {"larger than a password", std::string(2000, 'x') + secret, "longer"},
    };
    for (const Case &k : cases) {
        // Each case starts without the file of the one before it. remove() just returns false when
        // there is nothing to remove, as on the first pass.
        std::filesystem::remove(dir.file("p"));
        if (!k.content.empty())
            dir.write("p", k.content);
        dir.write("mqtt.cfg", "broker=mqtt://h\nusername=u\npassword_file=p\n");
        MqttConfig c;
        const std::string problem = load(c);
        EXPECT_NE(problem.find(k.says), std::string::npos) << k.why << ": " << problem;
        EXPECT_EQ(problem.find("hunter2"), std::string::npos) << k.why;
        EXPECT_EQ(problem.find("xxxx"), std::string::npos) << k.why;
        EXPECT_TRUE(c.password.empty()) << k.why;
    }
}

TEST_F(ConfigFiles, OnlyRegularFilesOfConfigurationSizeAreRead) {
    // A directory can carry the configuration's name, and on some systems it can even be opened
    // like a file, so what the path is has to be checked and named in the message.
    std::filesystem::create_directories(dir.file("mqtt.cfg"));
    MqttConfig c;
    EXPECT_NE(load(c).find("is a directory"), std::string::npos);
    std::filesystem::remove(dir.file("mqtt.cfg"));
    EXPECT_NE(load(c).find("no such file"), std::string::npos);
    // Apart from its size this file is valid: a broker line and one long comment. The first line
    // and the # make it 17 bytes larger than the limit, so only the size can be the reason for the
    // refusal.
    dir.write("mqtt.cfg", "broker=mqtt://h\n#" + std::string(fleet::kMqttConfigMaxBytes, 'x'));
    EXPECT_NE(load(c).find("larger than"), std::string::npos);
#ifndef _WIN32
    // /dev/zero never ends, so reading it to its end would never return. The kind of file must be
    // settled before the reading starts.
    EXPECT_NE(fleet::loadMqttConfig("/dev/zero", "h", c).find("not a regular file"),
              std::string::npos);
#endif
}

TEST_F(ConfigFiles, TheCertificateAuthorityMustBeThere) {
    dir.write("mqtt.cfg", "broker=mqtts://h\nca_file=ca.pem\n");
    MqttConfig c;
    const std::string problem = load(c);
    EXPECT_NE(problem.find("ca_file"), std::string::npos) << problem;
    EXPECT_NE(problem.find("no such file"), std::string::npos) << problem;
    // The opening line of a certificate is enough to load: this step wants the file to exist and
    // does not parse it. A broken certificate is not noticed here.
    dir.write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    ASSERT_EQ(load(c), "");
    // As with the password file, the name is replaced by its full path beside mqtt.cfg, so later
    // use does not depend on the working directory.
    EXPECT_EQ(c.caFile, dir.file("ca.pem"));
}

TEST_F(ConfigFiles, ProblemsNameTheFileAndItsLine) {
    dir.write("mqtt.cfg", "broker=mqtt://h\nqueue=many\n");
    MqttConfig c;
    // The file's path comes first, then the line, then the key, all at the very start of the
    // message. The second load only supplies the text shown if the check fails.
    EXPECT_EQ(load(c).rfind(dir.file("mqtt.cfg") + " line 2: queue=", 0), 0u) << load(c);
}

} // namespace
