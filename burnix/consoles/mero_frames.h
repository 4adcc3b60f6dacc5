// Decoders for the answers of the MERO and ZILO devices (the device data, which the KURO
// devices answer alike, are in console_common.h). Each takes one whole answer frame (as found
// by the link) and rejects a frame shorter than the bytes it reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bz::con {

// Answer lengths: header (6 bytes), the data the decoder reads, CRC and ETX.
inline constexpr size_t kClockAnswerLength = 18;
inline constexpr size_t kOldClockAnswerLength = 8;
inline constexpr size_t kErrorCountersLength = 30;
inline constexpr size_t kErrorDetailsLength = 30;
inline constexpr size_t kDatedErrorsLength = 19;
inline constexpr size_t kHistoryLength = 39;
inline constexpr size_t kOlderProtectionLength = 18;
inline constexpr size_t kServiceConfigLength = 14;

inline constexpr int kErrorCounterCount = 11;
inline constexpr int kErrorDetailCount = 20;
inline constexpr int kDatedRecords = 2;
inline constexpr int kDatedRecordSize = 5;
inline constexpr int kHistoryRecords = 5;
inline constexpr int kHistoryRecordSize = 6;

// The device clock of a clock answer: hour, minute, day, month, year - 2000.
std::optional<std::array<int, 5>> decodeClockAnswer(const uint8_t *f, size_t length);

std::optional<std::array<int, kErrorCounterCount>> decodeErrorCounters(const uint8_t *f,
                                                                       size_t length);
std::optional<std::array<int, kErrorDetailCount>> decodeErrorDetails(const uint8_t *f,
                                                                     size_t length);

// A dated record or a history record with its year shown in full.
struct DatedRecords {
    std::array<std::array<int, kDatedRecordSize>, kDatedRecords> records{};
    int valid = 0; // how many of the records are valid (0, 1 or 2)
};
std::optional<DatedRecords> decodeDatedErrors(const uint8_t *f, size_t length);

struct ErrorHistory {
    std::array<std::array<int, kHistoryRecordSize>, kHistoryRecords> records{};
};
// Rejected as well when the validity mark (0xEE) is missing.
std::optional<ErrorHistory> decodeErrorHistory(const uint8_t *f, size_t length);

// The older protection page as the device stores it.
struct OlderProtection {
    std::array<int, 4> voltages{};
    double fmax = 0.0;
    double fmin = 0.0;
    int averageVoltage = 0; // 10-minute average voltage
    int reactionTime = 0;
};
std::optional<OlderProtection> decodeOlderProtection(const uint8_t *f, size_t length);

// Service configuration: ticks 1, 2, 3 and 6 from bytes 6, 7, 8 and 11.
std::optional<std::array<int, 4>> decodeServiceConfig(const uint8_t *f, size_t length);

} // namespace bz::con
