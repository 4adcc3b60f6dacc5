/*
 * Turns raw device answers into plain numbers, with one free function for each kind of answer and
 * no state kept between calls. A function first compares the length with its constant and gives
 * nullopt for a short frame, then reads from byte 6, just behind the header. CRC and ETX are not
 * checked here, so the frame has to come from the link, which has already found it whole.
 */
#include "mero_frames.h"

#include "console_link.h"
#include "mero_protection.h"

namespace bz::con {

namespace {

// A raw 0 stays 0 while other bytes move up by 20: 1 gives 21 and 255 gives 275, so results from 1
// to 20 never occur.
int temperature(uint8_t b) {
    return b == 0 ? 0 : b + 20;
}

} // namespace

std::optional<std::array<int, 5>> decodeClockAnswer(const uint8_t *f, size_t length) {
    if (length < kClockAnswerLength)
        return std::nullopt;
    std::array<int, 5> c{};
    for (size_t i = 0; i < 5; ++i)
        c[i] = STUPID_FORMAT_TO_HEX(f[6 + i]);
    return c;
}

std::optional<std::array<int, kErrorCounterCount>> decodeErrorCounters(const uint8_t *f,
                                                                       size_t length) {
    if (length < kErrorCountersLength)
        return std::nullopt;
    std::array<int, kErrorCounterCount> c{};
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = word16(f, 6 + 2 * i);
    return c;
}

std::optional<std::array<int, kErrorDetailCount>> decodeErrorDetails(const uint8_t *f,
                                                                     size_t length) {
    if (length < kErrorDetailsLength)
        return std::nullopt;
    std::array<int, kErrorDetailCount> d{};
    // k counts results, not bytes. The words at 9 and 20 take two bytes but one entry, so the 22
    // bytes from 6 to 27 fill exactly the 20 entries.
    size_t k = 0;
    for (size_t i = 6; i <= 8; ++i)
        d[k++] = f[i];
    d[k++] = word16(f, 9);
    for (size_t i = 11; i <= 13; ++i)
        d[k++] = temperature(f[i]);
    for (size_t i = 14; i <= 19; ++i)
        d[k++] = f[i];
    d[k++] = word16(f, 20);
    d[k++] = f[22];
    d[k++] = temperature(f[23]);
    for (size_t i = 24; i <= 26; ++i)
        d[k++] = f[i] * 2;
    d[k++] = f[27];
    return d;
}

std::optional<DatedRecords> decodeDatedErrors(const uint8_t *f, size_t length) {
    if (length < kDatedErrorsLength)
        return std::nullopt;
    DatedRecords r;
    // The mark stands right behind the two records (bytes 6 to 10 and 11 to 15). Records it does
    // not cover stay zero.
    r.valid = f[16] == 0xE1 ? 2 : f[16] == 0xE0 ? 1 : 0;
    for (int k = 0; k < r.valid; ++k)
        for (int i = 0; i < kDatedRecordSize; ++i) {
            const int b = f[6 + k * kDatedRecordSize + i];
            // Index 2 is the year here, so 24 becomes 2024; history records have it at index 3.
            r.records[k][i] = i == 2 ? b + 2000 : b;
        }
    return r;
}

std::optional<ErrorHistory> decodeErrorHistory(const uint8_t *f, size_t length) {
    // The five records of six bytes fill bytes 6 to 35, which puts the mark at 36.
    if (length < kHistoryLength || f[36] != 0xEE)
        return std::nullopt;
    ErrorHistory h;
    for (int k = 0; k < kHistoryRecords; ++k)
        for (int i = 0; i < kHistoryRecordSize; ++i) {
            const int b = f[6 + k * kHistoryRecordSize + i];
            h.records[k][i] = i == 3 ? b + 2000 : b;
        }
    return h;
}

std::optional<OlderProtection> decodeOlderProtection(const uint8_t *f, size_t length) {
    if (length < kOlderProtectionLength)
        return std::nullopt;
    OlderProtection p;
    for (size_t i = 0; i < 4; ++i)
        p.voltages[i] = f[6 + i] * 2 + 100;
    p.fmax = frequencyFromPeriod(static_cast<uint16_t>(word16(f, 10)));
    p.fmin = frequencyFromPeriod(static_cast<uint16_t>(word16(f, 12)));
    // The scale moves in steps of 2 and cannot reach 253; 0x4D would come out as 254.
    p.averageVoltage = f[14] == 0x4D ? 253 : f[14] * 2 + 100;
    p.reactionTime = f[15] + 100;
    return p;
}

std::optional<std::array<int, 4>> decodeServiceConfig(const uint8_t *f, size_t length) {
    if (length < kServiceConfigLength)
        return std::nullopt;
    // The result is packed: index 3 holds byte 11, which the console stores as tick 6.
    return std::array<int, 4>{f[6], f[7], f[8], f[11]};
}

} // namespace bz::con
