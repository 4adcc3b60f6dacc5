// What the frame inspector and the command line's frame files show of a recorded frame: its
// command name, a decoded line (the request's fields, the answer's record where a decoder
// exists, or why the frame was refused), the filter the window applies, and the CSV lines.
#pragma once

#include "kamsa/bus/frame_ring.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kamsa::inspect {

// The command's name ("Quick_Report", "Read value"), or "" for a code no command has.
std::string commandName(FrameProtocol protocol, uint8_t function);
// Every function code with a name, ascending (the window's function filter).
std::vector<uint8_t> namedFunctions();

// One line for frame `e`: direction, command, the decoded fields or the failure.
std::string decodeFrame(const FrameEntry &e);

// "03 23 01 ..." (lower-case hex, one blank between bytes).
std::string hexBytes(const std::vector<uint8_t> &bytes);

struct FrameFilter {
    int device = -1;   // -1: every device
    int function = -1; // -1: every function
    enum class Outcome { All, Failures, One } outcome = Outcome::All;
    int only = 0; // the outcome shown with Outcome::One

    bool matches(const FrameEntry &e) const;
};

// The CSV header line and one line per frame (no trailing newline).
const char *csvHeader();
std::string csvLine(const FrameRing &ring, const FrameEntry &e);
// Writes the header and the frames `numbers` of `ring` (those still kept). False when the
// stream failed.
bool writeCsv(std::ostream &out, const FrameRing &ring, const std::vector<uint64_t> &numbers);
// Every frame the ring keeps.
bool writeCsv(std::ostream &out, const FrameRing &ring);
// The same into the file `path` (created or replaced). "" or the problem.
std::string writeCsvFile(const std::string &path, const FrameRing &ring,
                         const std::vector<uint64_t> *numbers = nullptr);

} // namespace kamsa::inspect
