// COM numbers to device paths. On Linux the map lives in "comports.cfg" in the working
// directory, lines "COM<n>=<path>", read at every open; unmapped numbers use defaults:
//   COM1..COM64    -> /dev/ttyS0..63
//   COM65..COM128  -> /dev/ttyUSB0..63
//   COM129..COM192 -> /dev/ttyACM0..63
//   COM0, COM193..COM254 -> none
// On Windows every number maps to \\.\COMn.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace plat {

inline constexpr const char *kPortMapFile = "comports.cfg";
// A port map has at most 255 short lines; a file is read up to this size, the rest ignored.
inline constexpr size_t kPortMapMaxBytes = 64 * 1024;

struct PortMapResult {
    std::map<int, std::string> entries;
    std::vector<std::string> problems; // one readable line per ignored line
};

// Parses the text of a port map. The last line for a number wins.
PortMapResult parsePortMap(const std::string &text);

// Default device path of a COM number on this platform ("" when it has none).
std::string defaultPortPath(int number);

// Looks up `number` in `dir`/comports.cfg (read now), falling back to the default.
// Problems with the file's lines are reported through `log` when given.
std::string resolvePort(int number, const std::string &dir = ".",
                        const std::function<void(const std::string &)> &log = {});

// Reads the port map of one working directory at every lookup (so it can be edited while a
// program runs) and reports the problems of its lines once per change of the file, not at
// every open (a port list tries 255 numbers).
class PortMapReader {
public:
    explicit PortMapReader(std::string dir = ".") : dir_(std::move(dir)) {}
    void setLog(std::function<void(const std::string &)> log) { log_ = std::move(log); }
    // The device path of `number` ("" when it has none).
    std::string resolve(int number);
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
    std::function<void(const std::string &)> log_;
    std::string reportedText_; // the file text whose problems were reported last
    bool reported_ = false;
};

// Adds or replaces the line for `number`; removes it when `path` is empty.
// Returns 0 on success; -1 when the file cannot be written or is no port map it may rewrite
// (not a regular file, or larger than kPortMapMaxBytes); `why` (when given) then says why.
int writePortMapEntry(const std::string &dir, int number, const std::string &path,
                      std::string *why = nullptr);

} // namespace plat
