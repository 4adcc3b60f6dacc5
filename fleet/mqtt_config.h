// mqtt.cfg: where the programs publish to and under which names. Key=value lines in the
// working folder (or the file --mqtt-config names):
//
//   broker=mqtt://host:1883        (mqtts://host:8883 for TLS)
//   client_id=...                  (default: the program, the station and a random tag)
//   prefix=kamsa                   (first topic levels; may hold '/')
//   station=bench-3                (default: the host name)
//   ca_file=ca.pem                 (mqtts: the certificate authority; default: the system's)
//   username=...
//   password_file=broker.pass      (a file holding only the password)
//   ha_discovery=0|1
//   queue=10000                    (messages kept while the broker is away)
//
// Blank lines and lines starting with '#' are ignored. Every other line must be one of these
// keys, once; anything else makes the whole file refused with the number of its line, so that
// a typing error never publishes somewhere unexpected. The password is read from its own file
// only; it is never part of a message, a log line or a status text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fleet {

inline constexpr const char *kMqttConfigFile = "mqtt.cfg";
// The file is a few lines; a larger one is no configuration.
inline constexpr size_t kMqttConfigMaxBytes = 64 * 1024;
inline constexpr size_t kPasswordMaxBytes = 1024;
inline constexpr size_t kQueueDefault = 10000;
inline constexpr size_t kQueueMax = 1000000;
inline constexpr int kPlainPort = 1883;
inline constexpr int kTlsPort = 8883;

struct MqttConfig {
    std::string broker; // as written, for messages: "mqtt://host:1883"
    bool tls = false;
    std::string host;
    int port = kPlainPort;
    std::string clientId; // empty: the publisher makes one
    std::string prefix = "kamsa";
    std::string station;
    std::string caFile; // resolved against the folder of the file
    std::string username;
    std::string passwordFile; // resolved against the folder of the file
    std::string password;     // the content of passwordFile
    bool haDiscovery = false;
    size_t queue = kQueueDefault;
};

// Parses the text of a configuration file. `defaultStation` (the host name) is taken when the
// file names no station. Returns "" or the problem, starting with its line: "line 3: unknown
// key brokr=". Files named in the text are not read here.
std::string parseMqttConfig(std::string_view text, const std::string &defaultStation,
                            MqttConfig &out);

// Reads `path` (a regular file of at most kMqttConfigMaxBytes) and the password file it names,
// and checks that its ca_file can be read. Returns "" or the problem, starting with the file:
// "mqtt.cfg line 3: unknown key brokr=".
std::string loadMqttConfig(const std::string &path, const std::string &defaultStation,
                           MqttConfig &out);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool validUtf8(std::string_view text);

} // namespace fleet
