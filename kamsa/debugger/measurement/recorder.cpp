/*
 * Buffers measurement lines, writes them to a temporary file and later copies that file behind a
 * description block. open() writes the heading, writeLine() only collects text, and flush() hands
 * the collected text over and updates the counts. A failed flush() closes the recording, after
 * which writeLine() does nothing until the next open(). writeMeasureFile() reads from disk, so
 * lines still buffered are missing from the saved file unless flush() or close() ran first.
 */
#include "recorder.h"

#include "platform/file_guard.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kamsa::dbg {

namespace {

std::string systemReason() {
    return errno ? std::strerror(errno) : "write error";
}

std::string twoDigits(const char *format, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

} // namespace

// ---------------------------------------------------------------------------------------

int TempRecording::open(const std::string &path, const std::string &heading) {
    close();
    error.clear();
    lines_ = 0;
    pendingLines_ = 0;
    bytes_ = 0;
    path_ = path;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        const std::string reason = plat::notRegularFileReason(path);
        error = path + ": " + (reason.empty() ? "is not a regular file" : reason);
        return -1;
    }
    // A failed removal is ignored, as "w+" empties an existing file anyway.
    std::filesystem::remove(path, ec);
    file_ = std::fopen(path.c_str(), "w+");
    if (!file_) {
        error = path + ": " + systemReason();
        return -1;
    }
    pending_ = heading;
    return flush();
}

void TempRecording::writeLine(const std::string &line) {
    if (!file_)
        return;
    pending_ += '\n';
    pending_ += line;
    ++pendingLines_;
}

int TempRecording::flush() {
    if (!file_)
        return -1;
    if (pending_.empty())
        return 0;
    // Cleared so that systemReason() cannot report a stale error from an earlier call.
    errno = 0;
    const bool ok = std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size() &&
                    std::fflush(file_) == 0;
    if (ok) {
        lines_ += pendingLines_;
        bytes_ += static_cast<int64_t>(pending_.size());
#ifdef _WIN32
        bytes_ += std::count(pending_.begin(), pending_.end(), '\n');
#endif
    }
    pending_.clear();
    pendingLines_ = 0;
    if (ok)
        return 0;
    error = path_ + ": " + systemReason();
    // Closed before the cut, since closing may still write buffered bytes; a heading of 20
    // characters and two lines of 10 make 42 bytes where a line end takes one byte, and the file
    // goes back to that size.
    std::fclose(file_);
    file_ = nullptr;
    // What the failed write left of a line is cut off: the recording holds whole lines, as
    // many as it counts.
    std::error_code ec;
    std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(bytes_), ec);
    return -1;
}

void TempRecording::close() {
    if (!file_)
        return;
    flush();
    // flush() closes the file itself when it fails, so a second fclose() must be avoided here.
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// ---------------------------------------------------------------------------------------

std::string proposeMeasureName(const std::string &previous, const plat::LocalTime &now) {
    if (previous.empty()) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "Veltrin_Measurefile_%02d-%02d-%02d_%02d_%02d_%02d__01",
                      now.year, now.month, now.day, now.hour, now.minute, now.second);
        return buf;
    }
    const size_t n = previous.size();
    if (n >= 2 && std::isdigit(static_cast<unsigned char>(previous[n - 1])) &&
        std::isdigit(static_cast<unsigned char>(previous[n - 2]))) {
        // Only the last two digits count: "run_07" gives "run_08", "run_99" gives "run_100" and
        // that gives "run_101", while "run7" falls through to "run7_01".
        const int v = (previous[n - 2] - '0') * 10 + (previous[n - 1] - '0');
        return previous.substr(0, n - 2) + twoDigits("%02d", v + 1);
    }
    return previous + "_01";
}

int writeMeasureFile(const std::string &path, const MeasureDescription &d,
                     const std::string &recordingPath, std::string &error) {
    std::string why;
    plat::FilePtr in = plat::openRegularFile(recordingPath, "r", &why);
    if (!in) {
        error = recordingPath + ": " + why;
        return -1;
    }
    // Read errors of the recording are reported as such; write errors with the system's
    // reason for the file being written.
    error = plat::writeFileDurably(path, [&](std::FILE *out) -> std::string {
        if (std::fputs(descriptionBlock(d).c_str(), out) < 0 || std::fputc('\n', out) == EOF)
            return {};
        // Line by line: every line of the recording gets its line end, the last one included.
        char chunk[4096];
        bool lineOpen = false;
        while (std::fgets(chunk, sizeof chunk, in.get())) {
            if (std::fputs(chunk, out) < 0)
                return {};
            // A line over 4095 characters arrives in several chunks, so only the last chunk read
            // tells whether a line end is owed.
            lineOpen = chunk[std::strlen(chunk) - 1] != '\n';
        }
        // fgets() returns null at the end of the file as well as on an error, and only ferror()
        // tells them apart.
        if (std::ferror(in.get()))
            return recordingPath + ": read error";
        if (lineOpen)
            std::fputc('\n', out);
        return {};
    });
    return error.empty() ? 0 : -1;
}

} // namespace kamsa::dbg
