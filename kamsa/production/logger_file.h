// The data logger's monthly CSV file: its name, its header, its data lines, and the open file
// that lines are appended to. Every field is followed by a comma; every line after the header
// starts with a line feed, so appending to a file of the same month continues it line by line.
#pragma once

#include "kamsa/bus/device_table.h"
#include "platform/file_guard.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kamsa {

inline constexpr int kNetworkSlots = 32;
// Logger values written per slot (serial number, Udc, Pac, MPP state, energy, two reserved).
inline constexpr int kLoggerColumns = 7;
// The logger's file names are kept in the settings with at most this many characters.
inline constexpr size_t kLoggerFileNameMax = 99;

// "datalogger_MM_YYYY.csv"
std::string loggerFileName(int month, int year);
// Whether `name` is a file name the logger makes itself (the settings may hold anything).
bool isLoggerFileName(const std::string &name);

// "Date,Time," and seven column names per slot with the slot's network ID from `devices`.
std::string loggerHeader(const DeviceTable &devices);

// What one slot contributes to a data line.
struct LoggerSlot {
    bool dimmed = true;
    const std::vector<std::string> *values = nullptr; // the slot's logger values
};

// "\nDATE,TIME," and seven fields per slot: "--" for a dimmed slot, else its first seven
// logger values, a single space for one that is missing or empty.
std::string loggerLine(const std::string &date, const std::string &time,
                       const std::array<LoggerSlot, kNetworkSlots> &slots);

// An open logger file. Each write puts a whole line into the file and flushes it; a write
// that fails is cut off again, so that the file never ends in half a line.
class LoggerFile {
public:
    // Opens `path` for appending, creating it when it does not exist. Returns 0, or -1 with
    // the reason in `why` (a directory or another non-regular file, no access, ...).
    // `created` tells whether the file was new.
    int open(const std::string &path, bool &created, std::string &why);
    // Writes `text` whole and flushes it. Returns 0, or -1 with the reason in `why`; the
    // file is closed then.
    int write(const std::string &text, std::string &why);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string &path() const { return path_; }

private:
    std::vector<char> buffer_; // the stream's buffer: outlives the stream
    plat::FilePtr file_;
    std::string path_;
};

} // namespace kamsa
