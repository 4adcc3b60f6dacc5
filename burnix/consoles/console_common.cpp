/*
 * Gives the consoles their shared texts, frame decoding, production page fields, help lookup and
 * trace buffer. Device data goes from the raw frame through decodeDeviceData() into a DeviceData,
 * and showDeviceData() copies that to the page and marks it as read. The clock fields have two
 * writers that share clockPause: setting them by hand starts the pause, and refreshClockFields()
 * counts it down before the PC's time may overwrite them. The tag made by helpTag() both opens and
 * closes a topic in the help file search, and an empty tag finds nothing.
 */
#include "console_common.h"

#include "burnix/flash/pc_time.h"
#include "console_link.h"
#include "platform/file_guard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace bz::con {

namespace {

constexpr size_t kHelpFileMaxBytes = 4 * 1024 * 1024;

} // namespace

// The first text names the action that would change the present state, the second describes that
// state. live.lost matters only while the broadcast is off, live.live only while it is on.
BroadcastTexts broadcastTexts(bool broadcastOn, const LiveView &live) {
    if (broadcastOn)
        return {"Messwerte aus", live.live ? "läuft" : "wartet auf Messwerte"};
    return {"Messwerte ein", live.lost ? "keine Messwerte mehr – aus" : "aus"};
}

const char *helpTopicName(HelpTopic topic) {
    switch (topic) {
    case HelpTopic::Adjustable:
        return "Verstellen";
    case HelpTopic::Measurement:
        return "Messwerte";
    case HelpTopic::Display:
        return "LCD";
    case HelpTopic::Diagnostics:
        return "Diagnose";
    case HelpTopic::Production:
        return "Produktion";
    // Leaves the switch for the return below, which also covers values outside the enum, so the
    // result is not null.
    case HelpTopic::Configuration:
        break;
    }
    return "Konfig";
}

// A topic the console does not have gives an empty string. Mero with the Display topic gives
// <Tag_Mero_LCD>.
std::string helpTag(ConsoleKind kind, HelpTopic topic) {
    const char *family = nullptr;
    switch (kind) {
    case ConsoleKind::Mero:
        family = "Mero";
        break;
    case ConsoleKind::Zilo:
        if (topic == HelpTopic::Adjustable)
            return {};
        family = "ZILO";
        break;
    case ConsoleKind::Kuro:
        if (topic == HelpTopic::Adjustable || topic == HelpTopic::Display)
            return {};
        family = "KURO";
        break;
    case ConsoleKind::Display:
        return {}; // the display console has no help topics
    }
    return std::string("<Tag_") + family + "_" + helpTopicName(topic) + ">";
}

std::optional<DeviceData> decodeDeviceData(const uint8_t *f, size_t length) {
    // The last byte read below is f[15], so kDeviceDataLength must stay at 16 or more.
    if (length < kDeviceDataLength)
        return std::nullopt;
    DeviceData d;
    d.firmware = STUPID_FORMAT_TO_HEX(f[6]);
    d.serial = word16(f, 7);
    d.day = STUPID_FORMAT_TO_HEX(f[9]);
    d.month = STUPID_FORMAT_TO_HEX(f[10]);
    // The year comes in two bytes, hundreds first: converted values of 20 and 26 give 2026.
    d.year = STUPID_FORMAT_TO_HEX(f[11]) * 100 + STUPID_FORMAT_TO_HEX(f[12]);
    d.valueA = word16(f, 13);
    d.valueB = f[15];
    return d;
}

// In summer time the console gets the PC's time less one hour. Just after midnight that reaches
// into the day before: 00:30 on 1 March 2024 becomes 23:30 on 29 February.
ClockFields consoleClock(const PcTime &t, bool summerTime) {
    ClockFields c{t.hour, t.minute, t.day, t.month, t.year};
    if (!summerTime)
        return c;
    if (c.hour > 0) {
        --c.hour;
        return c;
    }
    using namespace std::chrono;
    const year_month_day today{year{t.year}, month{static_cast<unsigned>(t.month)},
                               day{static_cast<unsigned>(t.day)}};
    // A date that does not exist has no day before it, so only the hour changes.
    if (!today.ok()) {
        c.hour = 23;
        return c;
    }
    // Going through sys_days lets the calendar handle the ends of months and years.
    const year_month_day before{sys_days{today} - days{1}};
    c.hour = 23;
    c.day = static_cast<int>(static_cast<unsigned>(before.day()));
    c.month = static_cast<int>(static_cast<unsigned>(before.month()));
    c.year = static_cast<int>(before.year());
    return c;
}

void showDeviceData(ProductionPage &p, const DeviceData &d) {
    p.firmware = d.firmware;
    p.serial = d.serial;
    p.day = d.day;
    p.month = d.month;
    p.year = d.year;
    p.valueA = d.valueA;
    p.valueB = d.valueB;
    p.deviceDataRead = true;
}

// Each field is clamped alone, without regard to the length of the month. The firmware, valueB and
// the read mark keep their values.
void setDeviceFields(ProductionPage &p, int serial, int day, int month, int year, int valueA) {
    p.serial = std::clamp(serial, 0, 65535);
    p.day = std::clamp(day, 1, 31);
    p.month = std::clamp(month, 1, 12);
    p.year = std::clamp(year, 2000, 2099);
    p.valueA = std::clamp(valueA, 0, 65535);
}

void setClockFieldValues(ProductionPage &p, int hour, int minute, int day, int month, int year) {
    p.clockHour = std::clamp(hour, 0, 23);
    p.clockMinute = std::clamp(minute, 0, 59);
    p.clockDay = std::clamp(day, 1, 31);
    p.clockMonth = std::clamp(month, 1, 12);
    p.clockYear = std::clamp(year, 2000, 2099);
    // Holds off refreshClockFields() for this many calls, so that the values just set are not
    // overwritten at once.
    p.clockPause = kClockPauseTicks;
}

void refreshClockFields(ProductionPage &p, const PcTime &now) {
    if (p.clockPause > 0) {
        --p.clockPause;
        p.liveMarkerVisible = false;
        return;
    }
    const ClockFields c = consoleClock(now, p.summerTime);
    p.clockHour = c.hour;
    p.clockMinute = c.minute;
    p.clockDay = c.day;
    p.clockMonth = c.month;
    p.clockYear = c.year;
    // Flips on each refresh that is not paused, which makes the marker blink.
    p.liveMarker = !p.liveMarker;
    p.liveMarkerVisible = true;
}

// Returns the lines between the first line that contains the tag and the next one that does,
// without those two. If the second is missing, the topic runs to the end of the file. A file that
// cannot be read gives no lines.
std::vector<std::string> Inline_HelpFile_String_Between_Search(const std::string &path,
                                                               const std::string &tag) {
    std::vector<std::string> lines;
    std::string text, why;
    if (tag.empty() || plat::readRegularFile(path, kHelpFileMaxBytes, text, &why) != 0)
        return lines;
    bool inTopic = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        // The cut comes before the tag is looked for, so a tag beyond kHelpLineMax is not seen.
        // The rest of a long line is dropped, since pos moves on from the real line end.
        std::string line = text.substr(pos, std::min(nl - pos, kHelpLineMax));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = nl + 1;
        if (line.find(tag) != std::string::npos) {
            if (inTopic)
                break;
            inTopic = true;
            continue;
        }
        if (inTopic)
            lines.push_back(line);
    }
    return lines;
}

std::string hexBytes(const uint8_t *data, size_t length) {
    std::string s;
    s.reserve(length * 3);
    char b[8];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(b, sizeof b, " %02x", data[i]);
        s += b;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Trace output

TraceOutput::TraceOutput(std::ostream *forward, size_t maxLines) : std::ostream(nullptr) {
    buf_.forward = forward;
    // At least one line is kept, because put() adds a line before it drops the oldest.
    buf_.maxLines = std::max<size_t>(maxLines, 1);
    // The base class is built before buf_ exists and so starts with no buffer; setting it here
    // also clears the error state that left behind.
    rdbuf(&buf_);
}

std::string TraceOutput::text() const {
    std::string t;
    for (const std::string &l : buf_.lines)
        t += l + "\n";
    return t + buf_.current;
}

// A carriage return is held until the next character shows its meaning, even across writes.
// Followed by a newline it is a plain line end; otherwise the line is overwritten, so 50%, a
// carriage return and 60% leave only 60%.
void TraceOutput::Buffer::put(char c) {
    if (c == '\r') {
        carriageReturn = true;
        return;
    }
    if (carriageReturn) {
        carriageReturn = false;
        if (c != '\n')
            current.clear(); // the line starts again
    }
    if (c != '\n') {
        current.push_back(c);
        // A line that reaches the limit is stored as if it had ended, so current cannot grow
        // without bound.
        if (current.size() < kMaxLineLength)
            return;
    }
    lines.push_back(std::move(current));
    current.clear();
    if (lines.size() > maxLines) {
        lines.pop_front();
        // Counts the dropped lines, so that first plus an index into lines keeps meaning the same
        // line.
        ++first;
    }
}

TraceOutput::Buffer::int_type TraceOutput::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    // Single characters take the same path as blocks, so they are both forwarded and kept.
    xsputn(&ch, 1);
    return c;
}

std::streamsize TraceOutput::Buffer::xsputn(const char *s, std::streamsize n) {
    // The forward stream gets the bytes unchanged, carriage returns included; only the kept lines
    // are tidied by put().
    if (forward)
        forward->write(s, n);
    for (std::streamsize i = 0; i < n; ++i)
        put(s[i]);
    return n;
}

int TraceOutput::Buffer::sync() {
    if (forward)
        forward->flush();
    return 0;
}

} // namespace bz::con
