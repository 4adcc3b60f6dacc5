// Measurement recording: the temporary recording a running measurement writes frame by frame,
// and the measurement file saved from it, a description block followed by the data section
// (measurement_format.h). In the temporary recording every data line is started by a line
// feed, so that file does not end with a line end; the saved file ends every line.
#pragma once

#include "measurement_format.h"
#include "platform/clock.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kamsa::dbg {

inline constexpr const char *kTempRecording = "tempmeasfile.txt";
inline constexpr const char *kAutoSaveName = "Veltrin_Measurefile";

// The temporary recording. Opening deletes the old file and writes the heading; every good
// frame appends "\n" and its line; flush() hands what is written to the file, so that a
// reader never sees half a line. Failures are kept in `error`.
class TempRecording {
public:
    TempRecording() = default;
    ~TempRecording() { close(); }
    TempRecording(const TempRecording &) = delete;
    TempRecording &operator=(const TempRecording &) = delete;

    // 0, or -1 with `error` set (nothing is open then).
    int open(const std::string &path, const std::string &heading);
    bool isOpen() const { return file_ != nullptr; }
    // One data line (without its leading line feed). Lines are buffered until flush().
    void writeLine(const std::string &line);
    // 0, or -1 when the file did not take the lines (the recording is then closed).
    int flush();
    void close();

    const std::string &path() const { return path_; }
    // The data lines the file took (lines still buffered, or lost with a failed flush, are
    // not counted).
    int64_t dataLines() const { return lines_; }
    // The file's size so far (written in text mode: on Windows every line end takes two bytes).
    int64_t bytesWritten() const { return bytes_; }
    std::string error;

private:
    std::FILE *file_ = nullptr;
    std::string path_;
    std::string pending_;
    int64_t lines_ = 0;
    int64_t pendingLines_ = 0;
    int64_t bytes_ = 0;
};

// The name the save window proposes after `previous`: a dated name when it is empty; the
// trailing two digits counted up ("%02d": 07 -> 08, 99 -> 100); otherwise "_01" appended.
std::string proposeMeasureName(const std::string &previous, const plat::LocalTime &now);

// Writes the measurement file `path`: the description block as one line, then every line of
// the temporary recording `recordingPath`. The file is written beside its final name and
// moved there only when complete, so a failure leaves any earlier file of that name as it
// was. 0, or -1 with `error` set.
int writeMeasureFile(const std::string &path, const MeasureDescription &d,
                     const std::string &recordingPath, std::string &error);

} // namespace kamsa::dbg
