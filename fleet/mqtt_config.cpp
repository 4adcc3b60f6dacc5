/*
 * Turns the text of a configuration file into a checked MqttConfig, or into a text saying what is
 * wrong with it. loadMqttConfig() reads the file, hands its text to parseMqttConfig(), then
 * resolves and checks the files it names. parseMqttConfig() goes line by line, leaves the broker
 * address and the prefix to helpers, and tests the rules between keys at the end. Both fill a
 * local configuration and move it to `out` only on success, so a failed call leaves the caller's
 * value as it was.
 */
#include "mqtt_config.h"

#include "platform/file_guard.h"

#include <cstdint>
#include <filesystem>
#include <map>

namespace fleet {

namespace {

constexpr size_t kMaxTextValue = 256;

// The result is a view into the same text, which must outlive it. A '\r' is not a blank here; the
// line loop takes it off.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool hasControl(std::string_view s) {
    // The unsigned type matters: where char is signed, the bytes of a multi-byte character would
    // be negative and count as below 0x20.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool parsePort(std::string_view digits, int &port) {
    // At most five digits keep `v` within 99999, so it cannot overflow; "65536" then fails the
    // range test. `port` is written on success only.
    if (digits.empty() || digits.size() > 5)
        return false;
    int v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535)
        return false;
    port = v;
    return true;
}

// "mqtt://host[:port]" or "mqtts://host[:port]"; a numeric IPv6 host in brackets.
std::string parseBroker(std::string_view url, MqttConfig &c) {
    constexpr std::string_view kPlain = "mqtt://", kTls = "mqtts://";
    std::string_view rest;
    if (url.substr(0, kPlain.size()) == kPlain) {
        c.tls = false;
        rest = url.substr(kPlain.size());
    } else if (url.substr(0, kTls.size()) == kTls) {
        c.tls = true;
        rest = url.substr(kTls.size());
    } else {
        return "broker= must start with mqtt:// or mqtts://";
    }
    // Tested before the split at ':', which would take "user" from "user:pw@host" as the host. The
    // message leaves the value out, since it may hold a password.
    if (rest.find('@') != std::string_view::npos)
        return "broker= takes no user or password: use username= and password_file=";
    std::string_view host, port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos)
            return "broker= has an IPv6 address without its closing ]";
        // For "[::1]:8884" `close` is 4, the host is "::1", `after` is ":8884" and the port
        // "8884".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            return "broker= has text after the host";
        port = after.empty() ? after : after.substr(1);
        if (!after.empty() && port.empty())
            return "broker= has an empty port";
    } else {
        // The first colon ends the host, so an IPv6 address without brackets is refused: "::1"
        // leaves an empty host, and "fe80::1" leaves ":1" as the port, which is not a number.
        const size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string_view::npos) {
            port = rest.substr(colon + 1);
            if (port.empty())
                return "broker= has an empty port";
        }
    }
    if (host.empty())
        return "broker= names no host";
    for (char ch : host)
        if (ch == '/' || ch == ' ' || ch == '?' || ch == '#')
            return "broker= has text after the host (only mqtt://host:port)";
    c.host = std::string(host);
    // The default port of the scheme goes in first; parsePort() replaces it only when a valid port
    // was written.
    c.port = c.tls ? kTlsPort : kPlainPort;
    if (!port.empty() && !parsePort(port, c.port))
        return "broker= has a port that is not 1..65535";
    c.broker = std::string(url);
    return {};
}

// The prefix is a topic of its own levels: no wildcards, no empty level, not a broker's own
// ($SYS...) topic.
std::string checkPrefix(std::string_view p) {
    if (p.empty())
        return "prefix= is empty";
    if (p.front() == '$')
        return "prefix= must not start with $ (the broker's own topics)";
    if (p.find_first_of("+#") != std::string_view::npos)
        return "prefix= must not hold + or #";
    if (p.front() == '/' || p.back() == '/' || p.find("//") != std::string_view::npos)
        return "prefix= has an empty topic level";
    return {};
}

// With the configuration "/etc/k/mqtt.cfg", "ca.pem" becomes "/etc/k/ca.pem". With a bare
// "mqtt.cfg" the parent is empty and the name stays relative to the working directory. An absolute
// name is kept.
std::string resolveBeside(const std::string &file, const std::string &configPath) {
    namespace fs = std::filesystem;
    fs::path p(file);
    if (p.is_relative())
        p = fs::path(configPath).parent_path() / p;
    return p.string();
}

} // namespace

// The lead byte gives the number `n` of bytes that follow and the first bits of the code point;
// each following byte adds six bits. For E2 82 AC, `n` is 2 and `cp` goes from 0x02 over 0x82 to
// 0x20AC. An empty text is valid.
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // C0 and C1 could only begin overlong forms, so the two-byte range starts at C2.
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // `i` is below the size here, so the subtraction cannot wrap.
        if (s.size() - i <= n) // the sequence runs past the end
            return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The lead byte alone does not exclude every bad form: E0 80 80 decodes to 0, an overlong
        // form, and ED A0 80 to 0xD800, a surrogate.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string parseMqttConfig(std::string_view text, const std::string &defaultStation,
                            MqttConfig &out) {
    MqttConfig c;
    std::map<std::string, int> seen; // key -> its line
    int lineNo = 0;
    size_t from = 0;
    // The last line sets `from` to size + 1, which ends the loop whether or not the text closes
    // with a line end. After a closing '\n' one more, empty line is seen and skipped.
    while (from <= text.size()) {
        const size_t nl = text.find('\n', from);
        std::string_view line =
            text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        from = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        const std::string at = "line " + std::to_string(lineNo) + ": ";
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view trimmed = trimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        // Only the first '=' splits the line, so a value may hold others: "username=a=b" gives the
        // value "a=b".
        const size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos)
            return at + "not a key=value line";
        const std::string key(trimBlanks(trimmed.substr(0, eq)));
        const std::string_view value = trimBlanks(trimmed.substr(eq + 1));
        if (hasControl(value) || !validUtf8(value))
            return at + key + "= holds a control character or is not UTF-8 text";
        if (value.size() > kMaxTextValue)
            return at + key + "= is longer than " + std::to_string(kMaxTextValue) + " bytes";
        if (const auto it = seen.find(key); it != seen.end())
            return at + key + "= is given again (first on line " + std::to_string(it->second) + ")";
        const std::string v(value);
        std::string problem;
        if (key == "broker") {
            problem = parseBroker(value, c);
        } else if (key == "client_id") {
            if (v.empty())
                problem = "client_id= is empty (leave the line out for a made one)";
            c.clientId = v;
        } else if (key == "prefix") {
            problem = checkPrefix(value);
            c.prefix = v;
        } else if (key == "station") {
            if (v.empty())
                problem = "station= is empty (leave the line out for the host name)";
            c.station = v;
        } else if (key == "ca_file") {
            if (v.empty())
                problem = "ca_file= is empty";
            c.caFile = v;
        } else if (key == "username") {
            if (v.empty())
                problem = "username= is empty";
            c.username = v;
        } else if (key == "password_file") {
            if (v.empty())
                problem = "password_file= is empty";
            c.passwordFile = v;
        } else if (key == "ha_discovery") {
            if (v != "0" && v != "1")
                problem = "ha_discovery= takes 0 or 1";
            c.haDiscovery = v == "1";
        } else if (key == "queue") {
            size_t n = 0;
            // Seven digits are enough for kQueueMax. A longer or non-digit value can make the
            // unsigned `n` wrap, but `digits` is false then and the line is refused.
            bool digits = !v.empty() && v.size() <= 7;
            for (char ch : v) {
                digits = digits && ch >= '0' && ch <= '9';
                n = n * 10 + static_cast<size_t>(ch - '0');
            }
            if (!digits || n < 1 || n > kQueueMax)
                problem = "queue= takes a number of messages 1.." + std::to_string(kQueueMax);
            c.queue = n;
        } else {
            problem = "unknown key " + key + "=";
        }
        if (!problem.empty())
            return at + problem;
        // Entered only after a good line; the message for a repeated key and the checks after the
        // loop take their line numbers from here.
        seen[key] = lineNo;
    }
    if (!seen.count("broker"))
        return "no broker= line (broker=mqtt://host:1883)";
    // Rules between two keys wait until the whole text is read, since the lines may come in any
    // order.
    if (!c.caFile.empty() && !c.tls)
        return "line " + std::to_string(seen["ca_file"]) + ": ca_file= needs an mqtts:// broker";
    if (!c.passwordFile.empty() && c.username.empty())
        return "line " + std::to_string(seen["password_file"]) + ": password_file= needs username=";
    if (c.station.empty()) {
        c.station = defaultStation;
        // The default did not pass through the checks that values in the file get, so it is tested
        // here.
        if (c.station.empty() || !validUtf8(c.station) || hasControl(c.station))
            return "no station= line, and the host name cannot stand for it";
    }
    out = std::move(c);
    return {};
}

std::string loadMqttConfig(const std::string &path, const std::string &defaultStation,
                           MqttConfig &out) {
    std::string text, why;
    bool truncated = false;
    if (plat::readRegularFile(path, kMqttConfigMaxBytes, text, &why, &truncated) != 0)
        return path + ": " + why;
    if (truncated)
        return path + ": larger than " + std::to_string(kMqttConfigMaxBytes) +
               " bytes: no configuration file";
    MqttConfig c;
    if (const std::string problem = parseMqttConfig(text, defaultStation, c); !problem.empty())
        return path + " " + problem;
    if (!c.caFile.empty()) {
        c.caFile = resolveBeside(c.caFile, path);
        if (const std::string r = plat::notRegularFileReason(c.caFile); !r.empty())
            return path + ": ca_file " + c.caFile + ": " + r;
    }
    if (!c.passwordFile.empty()) {
        c.passwordFile = resolveBeside(c.passwordFile, path);
        std::string secret;
        bool longer = false;
        if (plat::readRegularFile(c.passwordFile, kPasswordMaxBytes, secret, &why, &longer) != 0)
            return path + ": password_file " + c.passwordFile + ": " + why;
        // One line: the password, then at most its line end.
        if (!secret.empty() && secret.back() == '\n')
            secret.pop_back();
        if (!secret.empty() && secret.back() == '\r')
            secret.pop_back();
        if (longer)
            return path + ": password_file " + c.passwordFile + " is longer than " +
                   std::to_string(kPasswordMaxBytes) + " bytes";
        if (secret.empty())
            return path + ": password_file " + c.passwordFile + " is empty";
        // The NUL test is needed because the password is handed to libmosquitto as a C string,
        // which would end there.
        if (secret.find_first_of("\r\n") != std::string::npos ||
            secret.find('\0') != std::string::npos)
            return path + ": password_file " + c.passwordFile +
                   " must hold only the password, on one line";
        c.password = std::move(secret);
    }
    out = std::move(c);
    return {};
}

} // namespace fleet
