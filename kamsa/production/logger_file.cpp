/*
 * Turns slot values into CSV text and appends that text to a file. The free functions keep no
 * state: they make or check a file name and format the header and the data lines. LoggerFile knows
 * nothing of the format; it takes finished text, so the caller decides when a header is due.
 * open() has to succeed before write(), and after a failed write the file must be opened again.
 */
#include "logger_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kamsa {

namespace {

// The order is that of the logger values: loggerLine() writes value k under column k, so the two
// must change together.
constexpr const char *kColumnNames[kLoggerColumns] = {
    "S/N", "Udc(V)", "Pac(W)", "mppstate", "Energy(Wh)", "Reserved", "Reserved"};

// Large enough for a whole data line, so that the flush writes it in one piece.
constexpr size_t kLineBuffer = 1 << 16;

} // namespace

std::string loggerFileName(int month, int year) {
    char name[48];
    std::snprintf(name, sizeof name, "datalogger_%02d_%04d.csv", month, year);
    return name;
}

bool isLoggerFileName(const std::string &name) {
    // datalogger_MM_YYYY.csv with a month 01..12
    static const std::string prefix = "datalogger_";
    static const std::string suffix = ".csv";
    // A nonzero compare() means a mismatch. The length check, 11 + 7 + 4 = 22 characters, comes
    // first and keeps the fixed positions read below inside the string.
    if (name.size() != prefix.size() + 7 + suffix.size() || name.compare(0, prefix.size(), prefix))
        return false;
    const std::string rest = name.substr(prefix.size(), 7);
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) || rest[2] != '_')
        return false;
    for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u})
        if (rest[i] < '0' || rest[i] > '9')
            return false;
    const int month = (rest[0] - '0') * 10 + (rest[1] - '0');
    return month >= 1 && month <= 12;
}

std::string loggerHeader(const DeviceTable &devices) {
    std::string header = "Date,Time,";
    char field[48];
    for (int n = 0; n < kNetworkSlots; ++n)
        for (const char *column : kColumnNames) {
            // Slot 0 with network ID 5 gives "N00-ID05:Udc(V),". All slots get columns, used or
            // not, so the column count does not depend on how many devices were found.
            std::snprintf(field, sizeof field, "N%02d-ID%02d:%s,", n, devices.netid_table[n],
                          column);
            header += field;
        }
    return header;
}

std::string loggerLine(const std::string &date, const std::string &time,
                       const std::array<LoggerSlot, kNetworkSlots> &slots) {
    std::string line = "\n" + date + "," + time + ",";
    for (const LoggerSlot &slot : slots)
        for (size_t k = 0; k < kLoggerColumns; ++k) {
            // A slot that is not dimmed and holds just "0012" and "350" gives "0012,350, , , , ,
            // ,".
            if (slot.dimmed)
                line += "--";
            else if (slot.values && k < slot.values->size() && !(*slot.values)[k].empty())
                line += (*slot.values)[k];
            else
                line += ' ';
            line += ',';
        }
    return line;
}

int LoggerFile::open(const std::string &path, bool &created, std::string &why) {
    close();
    std::error_code ec;
    created = !std::filesystem::exists(path, ec);
    if (ec) {
        why = ec.message();
        return -1;
    }
    if (created) {
        errno = 0;
        file_.reset(std::fopen(path.c_str(), "a"));
        if (!file_)
            why = errno ? std::strerror(errno) : "cannot be created";
    } else {
        file_ = plat::openRegularFile(path, "a", &why);
    }
    if (!file_)
        return -1;
    buffer_.resize(kLineBuffer);
    // setvbuf() has to come before any other operation on the stream.
    std::setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    path_ = path;
    return 0;
}

int LoggerFile::write(const std::string &text, std::string &why) {
    if (!file_) {
        why = "the file is not open";
        return -1;
    }
    std::FILE *f = file_.get();
    // An append stream need not report the end of the file as its position before the first write;
    // the seek makes `before` the length to cut back to.
    std::fseek(f, 0, SEEK_END);
    const long before = std::ftell(f);
    errno = 0;
    const bool ok =
        std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    if (ok)
        return 0;
    why = errno ? std::strerror(errno) : "write error";
    // Whatever part of the line reached the file is cut off again.
    std::clearerr(f);
    // Closing comes before the cut, because it may still flush buffered bytes into the file. path_
    // is kept for resize_file(), which is why close() is not used here.
    file_.reset();
    if (before >= 0) {
        std::error_code ec;
        std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(before), ec);
    }
    return -1;
}

void LoggerFile::close() {
    file_.reset();
    path_.clear();
}

} // namespace kamsa
