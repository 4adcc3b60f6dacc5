// Opening files that users hand to the programs. Every reader takes regular files only:
// a directory, a FIFO or a device (/dev/zero, a tty) would block or never end, so it is
// refused before anything is opened, with a reason a user can act on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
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

// The one way the programs write a file. `path` gets `text` (or what `fill` writes) as a
// whole: a temporary file is created beside it (exclusively, never through a link; a name
// already taken, whatever it is, is left alone and the next free name used), written,
// flushed to disk, closed with its result checked and then renamed over `path`, so that a
// reader finds the old file or the new one, never half of one. A link to a regular file is
// followed: the file it names is replaced and the link stays. A target that exists and is
// not a regular file is never replaced: a device (/dev/null, /dev/stdout, a terminal) and a
// FIFO with a reader are written in place, a FIFO without a reader, a directory, a socket
// or a link to nothing are refused. Empty on success, else "<file>: <the system's reason>";
// on failure the old file is as it was and no temporary file is left.
std::string writeFileDurably(const std::string &path, const std::string &text);

// The same writer for content made piece by piece (a long recording): `fill` writes into
// the open file and returns empty, or its own reason to give up (reported as it stands).
std::string writeFileDurably(const std::string &path,
                             const std::function<std::string(std::FILE *)> &fill);

// Empty when writeFileDurably could write `path` now (a temporary file can be made beside
// it, or it is a device or FIFO to write in place), else why not; asked before a long job
// whose results go there. Nothing is written.
std::string checkWritable(const std::string &path);

} // namespace plat
