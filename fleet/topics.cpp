/*
 * Builds the topic names from the configured prefix and station plus names from devices or users.
 * Each such name passes through escapeTopicLevel() and stays a single level; the prefix goes in as
 * it stands, so a '/' in it does open levels. Discovery topics use the stricter discoveryId()
 * instead.
 */
#include "topics.h"

namespace fleet {

namespace {

// The length of the UTF-8 sequence at `s[i]`, or 0 when the bytes there are not one.
size_t utf8Sequence(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // C0, C1 and anything above F4 can never begin a UTF-8 sequence. The first byte gives only the
    // length; validUtf8() then judges the whole sequence.
    const size_t n = c < 0x80                   ? 1
                     : (c >= 0xC2 && c <= 0xDF) ? 2
                     : (c >= 0xE0 && c <= 0xEF) ? 3
                     : (c >= 0xF0 && c <= 0xF4) ? 4
                                                : 0;
    if (n == 0 || s.size() - i < n)
        return 0;
    return n == 1 || validUtf8(s.substr(i, n)) ? n : 0;
}

} // namespace

// "A/1%" becomes "A%2F1%25". A lone "%" can stand for the empty text because every other '%' in a
// result is followed by two hex digits.
std::string escapeTopicLevel(std::string_view text) {
    if (text.empty())
        return "%";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Sequence(text, i);
        const bool escape =
            n == 0 || c < 0x20 || c == 0x7F || c == '/' || c == '+' || c == '#' || c == '%';
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            // Only one byte is consumed, so a stray C3 before "A" gives "%C3A" and the letter
            // survives.
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string stationTopic(const MqttConfig &c) {
    return c.prefix + "/" + escapeTopicLevel(c.station);
}

std::string statusTopic(const MqttConfig &c) {
    return stationTopic(c) + "/status";
}

std::string inverterTopic(const MqttConfig &c, std::string_view serial, std::string_view leaf) {
    return stationTopic(c) + "/inverter/" + escapeTopicLevel(serial) + "/" + std::string(leaf);
}

std::string flashTopic(const MqttConfig &c, std::string_view port) {
    return stationTopic(c) + "/flash/" + escapeTopicLevel(port);
}

// Replaces byte by byte, so a two-byte character gives two underscores. Cleaning an id again
// changes nothing, which lets discoveryTopic() accept ids already built with it.
std::string discoveryId(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const bool keep = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                          (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
        out += keep ? ch : '_';
    }
    return out;
}

std::string discoveryTopic(std::string_view node, std::string_view object) {
    return std::string(kDiscoveryPrefix) + "/sensor/" + discoveryId(node) + "/" +
           discoveryId(object) + "/config";
}

} // namespace fleet
