// Opening files that users hand to the programs. Every reader takes regular files only:
// a directory, a FIFO or a device (/dev/zero, a tty) would block or never end, so it is
// refused before anything is opened, with a reason a user can act on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace plat {

struct FileCloser {
    void operator()(std::FILE *f) const {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Empty when `path` names an existing regular file (links followed), else why it cannot be
// read as one: "no such file", "is a directory", "is not a regular file".
std::string notRegularFileReason(const std::string &path);

// Opens a regular file with the given fopen mode ("rb", "r"). Returns null and sets `why`
// (when given) for a path that is not a regular file or cannot be opened (the system's
// reason).
FilePtr openRegularFile(const std::string &path, const char *mode, std::string *why = nullptr);

// Reads at most `maxBytes` bytes of a regular file into `out`. Returns 0 on success, -1 when
// the file is refused or cannot be opened, -2 on a read error. `truncated` (when given) tells
// whether the file holds more than `maxBytes` bytes.
int readRegularFile(const std::string &path, std::size_t maxBytes, std::string &out,
                    std::string *why = nullptr, bool *truncated = nullptr);

} // namespace plat
