/*
 * Turns answers of the display board into numbers, numbers into parameter bytes, and captured line
 * traffic into printable text. The functions keep no state between calls. Both decoders test only
 * the length, so the caller must already have matched the frame to its command; a short one gives
 * no value.
 */
#include "display_frames.h"

#include "common/crc8_frame.h"
#include "console_common.h"
#include "console_link.h"

#include <algorithm>

namespace bz::con {

namespace {

constexpr uint8_t kInverter = 0xC0;
constexpr uint8_t kDisplay = 0xD0;
constexpr double kCountsPerVolt = 51.0;
constexpr size_t kRuleLength = 89;

} // namespace

const char *backlightModeText(int mode) {
    // The clamp keeps the index inside the table: mode 7 reads as the last text.
    static const char *const texts[] = {"Modus: aus", "Modus: ein", "Modus: maximal"};
    return texts[std::clamp(mode, int(kBacklightOff), int(kBacklightFull))];
}

std::pair<std::string, std::string> displayTestPreview(bool on, int pattern) {
    if (!on)
        return {"DISPLAY", "TEST OFF"};
    switch (pattern) {
    case 0:
        return {"PIXEL", "TEST"};
    case 1:
        return {"ABCDEFGH", "12345678"};
    case 2:
        return {"IJKLMNOP", "QRSTUVWX"};
    default:
        return {"abcdefgh", "~!@#$%^&"};
    }
}

std::optional<double> decodeSensorVolts(const uint8_t *f, size_t length) {
    if (length < kSensorAnswerLength)
        return std::nullopt;
    // Full scale is 255 / 51 = 5.0 V; a byte of 102 gives 2.0 V.
    return f[6] / kCountsPerVolt;
}

std::optional<DisplayValues> decodeDisplayValues(const uint8_t *f, size_t length) {
    if (length < kDisplayDataLength)
        return std::nullopt;
    return DisplayValues{word16(f, 6), f[8], f[9], word16(f, 10), word16(f, 12), f[14], f[15]};
}

int displayValueMax(int index) {
    return index == 0 || index == 3 || index == 4 ? 65535 : 255;
}

std::vector<uint8_t> displayValueParameters(const DisplayValues &v) {
    // Clamping comes before the split into bytes, so 70000 goes out as 65535 instead of wrapping
    // to 4464.
    auto clamp = [&](int i) { return std::clamp(v[i], 0, displayValueMax(i)); };
    const int v1 = clamp(0), v4 = clamp(3), v5 = clamp(4);
    return {highByte(v1), lowByte(v1), lowByte(clamp(1)), lowByte(clamp(2)),
            highByte(v4), lowByte(v4), highByte(v5),      lowByte(v5)};
}

std::string formatBurst(const uint8_t *b, size_t n, const std::string &date,
                        const std::string &time) {
    const std::string stamp = date + " " + time + " ";
    std::string s = "\n\n" + std::string(kRuleLength, '-') + "\n\n" + stamp;
    if (n >= 3 && b[0] == cmn::kStx && b[1] == kInverter && b[2] == kDisplay)
        s += "DISPLAY---->";
    // The closing ETX is printed before the new stamp, so the answer starts on its own line; i + 3
    // < n keeps the look-ahead inside the burst.
    for (size_t i = 0; i < n; ++i) {
        s += hexBytes(b + i, 1);
        // The inverter answering the display.
        if (b[i] == cmn::kEtx && i + 3 < n && b[i + 1] == cmn::kStx && b[i + 2] == kDisplay &&
            b[i + 3] == kInverter)
            s += "\n" + stamp + "MERO <------";
    }
    return s + "\n\n";
}

} // namespace bz::con
