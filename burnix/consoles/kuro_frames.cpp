/*
 * Translates the KURO configuration, events and measurements between frame bytes and the records
 * the console shows. Answer payloads start at byte 6, so parameter p[i] of a configuration write
 * corresponds to byte 6 + i of the configuration answer; the encoders and decodeConfiguration()
 * must change together. Most decoders check only a minimum length and rely on the caller for
 * framing, but the measurement decoder checks the frame itself.
 */
#include "kuro_frames.h"

#include "common/crc8_frame.h"
#include "console_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bz::con {

namespace {

constexpr int kDecimalScale = 1000;
constexpr int kLowBits = 0x0F;
constexpr int kFlagShift = 4;
// Zero-based rows whose pattern bits 4 and 5 hold the outputs of D1 and D2.
constexpr int kFlagRows[2] = {5, 6};

} // namespace

bool KuroConfig::numericInUse() const {
    // Comparing with exactly 0.0 works because decimalField() has already rounded entries to
    // thousandths: 0.0004 is stored as 0.
    return std::any_of(n.begin(), n.end(), [](int v) { return v != 0; }) || d1 != 0.0 || d2 != 0.0;
}

bool KuroConfig::anyCell() const {
    for (int r = 0; r < kKuroRows; ++r)
        if (pattern[r] != 0 || number[r] != 0)
            return true;
    return false;
}

bool numericCell(int row, int bit) {
    if (row >= 0 && row < kNumericPairs)
        return bit >= 0 && bit < 4;
    return (row == kFlagRows[0] || row == kFlagRows[1]) && (bit == 4 || bit == 5);
}

int encodeDecimal(double d) {
    // Decimals travel as thousandths raised by 1000, which lets values down to -1 fit an unsigned
    // word: 0 is sent as 1000 and -0.5 as 500. Rounding before the cast prevents a loss of one
    // thousandth.
    const double raw = std::round(decimalField(d) * kDecimalScale) + kDecimalScale;
    return static_cast<int>(std::clamp(raw, 0.0, 65535.0));
}

double decodeDecimal(int raw) {
    return static_cast<double>(raw - kDecimalScale) / kDecimalScale;
}

double decimalField(double d) {
    if (!std::isfinite(d))
        return 0.0;
    return std::round(std::clamp(d, kDecimalMin, kDecimalMax) * kDecimalScale) / kDecimalScale;
}

std::array<bool, kKuroRows> duplicateRows(const KuroConfig &c) {
    std::array<bool, kKuroRows> marked{};
    // Marks only the first equal pair of a list: patterns 3, 5, 3, 5 mark rows 0 and 2, and the 5s
    // show up once that pair is resolved. Zeros are empty rows and do not count.
    auto markFirstPair = [&](const std::array<int, kKuroRows> &values) {
        for (int i = 0; i < kKuroRows; ++i) {
            if (values[i] == 0)
                continue;
            for (int j = i + 1; j < kKuroRows; ++j)
                if (values[j] == values[i]) {
                    marked[i] = marked[j] = true;
                    return;
                }
        }
    };
    markFirstPair(c.pattern);
    markFirstPair(c.number);
    return marked;
}

std::vector<uint8_t> matrixParameters(const KuroConfig &c) {
    std::vector<uint8_t> p(20, 0);
    p[0] = kKuroGuard;
    p[1] = 0;
    // Bytes are ordered by number, not by row: a row with number 3 and pattern 0x05 sets p[4] to
    // 0x05. Unused numbers stay 0, and the first row wins if a number repeats.
    for (int number = 1; number <= kKuroRows; ++number) {
        for (int r = 0; r < kKuroRows; ++r)
            if (c.number[r] == number) {
                p[1 + number] = static_cast<uint8_t>(c.pattern[r] & 0x3F);
                break;
            }
    }
    return p;
}

std::vector<uint8_t> numericParameters(const KuroConfig &c) {
    std::vector<uint8_t> p(20, 0);
    p[0] = kKuroGuard;
    for (int k = 0; k < kNumericPairs; ++k) {
        const int bits = c.pattern[k] & kLowBits;
        if (bits == 0)
            continue; // a pair without outputs is not in use
        // Value and outputs alternate, so pair 4 fills p[9] and p[10] and D1 follows at p[11].
        p[1 + 2 * k] = static_cast<uint8_t>(std::clamp(c.n[k], 0, 255));
        p[2 + 2 * k] = static_cast<uint8_t>(bits);
    }
    const int d1 = encodeDecimal(c.d1), d2 = encodeDecimal(c.d2);
    p[11] = highByte(d1);
    p[12] = lowByte(d1);
    // The shift moves bits 4 and 5 down to 0 and 1: 0x30 is sent as 3.
    p[13] = static_cast<uint8_t>((c.pattern[kFlagRows[0]] & 0x3F) >> kFlagShift);
    p[14] = highByte(d2);
    p[15] = lowByte(d2);
    p[16] = static_cast<uint8_t>((c.pattern[kFlagRows[1]] & 0x3F) >> kFlagShift);
    return p;
}

std::optional<ConfigRead> decodeConfiguration(const uint8_t *f, size_t length) {
    if (length < kConfigAnswerLength)
        return std::nullopt;
    ConfigRead r;
    if (f[6] == kKuroMatrixMark) {
        r.form = ConfigForm::Matrix;
        for (int number = 1; number <= kKuroRows; ++number) {
            // Each pattern lands in the row of its number, so a row order chosen before writing is
            // not restored. An empty pattern gets number 0 and leaves the row blank.
            const int pattern = f[7 + number] & 0x3F;
            r.config.pattern[number - 1] = pattern;
            r.config.number[number - 1] = pattern != 0 ? number : 0;
        }
    } else if (f[6] == kKuroNumericMark) {
        r.form = ConfigForm::Numeric;
        for (int k = 0; k < kNumericPairs; ++k) {
            r.config.n[k] = f[7 + 2 * k];
            r.config.pattern[k] = f[8 + 2 * k] & kLowBits;
        }
        r.config.d1 = decimalField(decodeDecimal(word16(f, 17)));
        r.config.pattern[kFlagRows[0]] = (f[19] & 0x03) << kFlagShift;
        r.config.d2 = decimalField(decodeDecimal(word16(f, 20)));
        r.config.pattern[kFlagRows[1]] = (f[22] & 0x03) << kFlagShift;
    }
    // An unrecognised mark still returns a result, so the caller has to look at the form before
    // using it.
    return r;
}

std::string Compose_Event(const uint8_t *e) {
    // Tested before the range check below, which 0xFF would also meet.
    if (e[6] == 0xFF)
        return kEmptyEvent;
    char date[32], time[16], second[16], value[32], all[128];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", e[0], e[1], e[2] + 2000);
    std::snprintf(time, sizeof time, "%02d:%02d", e[3], e[4]);
    if (e[6] > 59)
        std::snprintf(second, sizeof second, " --:-- ");
    else
        std::snprintf(second, sizeof second, "%02d:%02d", e[5], e[6]);
    // The top bit selects a percentage in e[8]. Otherwise the two bytes form a 15-bit number in
    // offset thousandths: 0x04 and 0xE2 give 1250, shown as 0.25.
    if (e[7] & 0x80) {
        std::snprintf(value, sizeof value, "%02d%%", e[8]);
    } else {
        const int number = ((e[7] & 0x7F) << 8) | e[8];
        std::snprintf(value, sizeof value, "%0.2f", static_cast<double>(number - 1000) / 1000.0);
    }
    std::snprintf(all, sizeof all, "%s   %s   %s   %s", date, time, second, value);
    return all;
}

std::optional<std::array<std::string, kEventsShown>> decodeLastEvents(const uint8_t *f,
                                                                      size_t length) {
    // Compose_Event() gets no length, so this check is what keeps its reads inside the answer.
    if (length < kLastEventsLength)
        return std::nullopt;
    std::array<std::string, kEventsShown> texts;
    for (int k = 0; k < kEventsShown; ++k)
        texts[k] = Compose_Event(f + 6 + k * kEventRecordSize);
    return texts;
}

std::optional<KuroFurtherValues> decodeFurtherValues(const uint8_t *f, size_t length) {
    if (length < kFurtherValuesLength)
        return std::nullopt;
    KuroFurtherValues v;
    for (size_t i = 0; i < v.bytes.size(); ++i)
        v.bytes[i] = f[6 + i];
    // Words follow from byte 12 in steps of two, the third one at byte 16.
    for (size_t i = 0; i < v.words.size(); ++i)
        v.words[i] = word16(f, 12 + 2 * i);
    return v;
}

std::optional<KuroValues> decodeKuroMeasurement(const uint8_t *f, size_t length) {
    // The length must match exactly and is tested first, so the header bytes read below exist.
    // Frames with other addresses or another length byte are refused.
    if (length != kKuroMeasurementLength || !frameAt(f, length, 0))
        return std::nullopt;
    if (f[1] != cmn::kPcAddress || f[2] != kKuroAddress || f[3] != kKuroMeasurementLength - 5)
        return std::nullopt;
    KuroValues v{};
    for (int i = 0; i < kKuroValues; ++i)
        v[i] = f[6 + i];
    return v;
}

} // namespace bz::con
