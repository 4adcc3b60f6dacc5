#include "file_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace plat {

std::string notRegularFileReason(const std::string &path) {
    namespace fs = std::filesystem;
    if (path.empty())
        return "no file name";
    std::error_code ec;
    const auto st = fs::status(fs::path(path), ec);
    if (ec || !fs::exists(st)) {
        if (ec && ec != std::errc::no_such_file_or_directory)
            return ec.message();
        return "no such file";
    }
    if (fs::is_directory(st))
        return "is a directory";
    if (!fs::is_regular_file(st))
        return "is not a regular file";
    return {};
}

FilePtr openRegularFile(const std::string &path, const char *mode, std::string *why) {
    std::string reason = notRegularFileReason(path);
    if (!reason.empty()) {
        if (why)
            *why = reason;
        return nullptr;
    }
    errno = 0;
    FilePtr f(std::fopen(path.c_str(), mode));
    if (!f && why)
        *why = errno ? std::strerror(errno) : "cannot be opened";
    return f;
}

int readRegularFile(const std::string &path, std::size_t maxBytes, std::string &out,
                    std::string *why, bool *truncated) {
    out.clear();
    if (truncated)
        *truncated = false;
    FilePtr f = openRegularFile(path, "rb", why);
    if (!f)
        return -1;
    char buf[65536];
    while (out.size() < maxBytes) {
        const std::size_t want = std::min(sizeof buf, maxBytes - out.size());
        const std::size_t got = std::fread(buf, 1, want, f.get());
        out.append(buf, got);
        if (got < want)
            break;
    }
    if (std::ferror(f.get())) {
        if (why)
            *why = "read error";
        return -2;
    }
    if (truncated && out.size() >= maxBytes && std::fgetc(f.get()) != EOF)
        *truncated = true;
    return 0;
}

namespace {

std::string reasonOf(int err) {
    return err ? std::strerror(err) : "write error";
}

// Writes what `fill` makes into the open file `f`, flushes it and, when `sync` is set,
// hands it to the disk; then closes it. Empty, or "<path>: <the system's reason>", or the
// reason `fill` gave up with as it stands.
std::string writeAndClose(const std::string &path, std::FILE *f,
                          const std::function<std::string(std::FILE *)> &fill, bool sync) {
    errno = 0;
    const std::string given = fill(f);
    if (!given.empty()) {
        std::fclose(f);
        return given;
    }
    std::string why;
    int err = errno;
    if (why.empty() && (std::ferror(f) || std::fflush(f) != 0)) {
        err = errno ? errno : err;
        why = reasonOf(err);
    }
#ifdef _WIN32
    if (why.empty() && sync && ::_commit(::_fileno(f)) != 0)
        why = reasonOf(errno);
#else
    if (why.empty() && sync && ::fsync(::fileno(f)) != 0)
        why = reasonOf(errno);
#endif
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    if (why.empty() && !closed)
        why = reasonOf(errno);
    return why.empty() ? why : path + ": " + why;
}

// A target that exists and is not a regular file: written where it is, never replaced.
std::string writeInPlace(const std::string &path, bool fifo,
                         const std::function<std::string(std::FILE *)> &fill) {
#ifdef _WIN32
    (void)fifo;
    errno = 0;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return path + ": " + reasonOf(errno);
#else
    // A FIFO is opened without waiting: with nobody reading it the open would never end.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) {
        if (fifo && errno == ENXIO)
            return path + ": is a FIFO that nothing reads";
        return path + ": " + reasonOf(errno);
    }
    if (fifo)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *f = ::fdopen(fd, "wb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        return path + ": " + reasonOf(err);
    }
#endif
    return writeAndClose(path, f, fill, false);
}

int processId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// Creates a new file beside `target` that did not exist before (never through a link).
// Returns its descriptor, or -1 with `why` set.
int createTemporary(const std::string &target, std::string &tmp, std::string &why) {
    for (int i = 0; i < 100; ++i) {
        tmp = target + ".tmp";
        if (i > 0)
            tmp = target + "." + std::to_string(processId()) + "-" + std::to_string(i) + ".tmp";
#ifdef _WIN32
        const int fd =
            ::_open(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        const int fd =
            ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            why = reasonOf(errno);
            return -1;
        }
    }
    why = "no free name for a temporary file beside it";
    return -1;
}

// What a write to `path` meets: the file to replace through a temporary one (a link to a
// regular file resolved), or something that exists and is not a regular file.
struct Target {
    std::string file;
    bool replacing = false; // a regular file is there
    bool inPlace = false;   // exists and is not a regular file
    bool directory = false, fifo = false, device = false;
    unsigned mode = 0;
    std::string why; // no write can go there
};

Target targetOf(const std::string &path) {
    namespace fs = std::filesystem;
    Target t;
    t.file = path;
    if (path.empty()) {
        t.why = "no file name";
        return t;
    }
#ifdef _WIN32
    std::error_code ec;
    const auto st = fs::status(fs::path(path), ec);
    t.replacing = fs::is_regular_file(st);
    t.inPlace = fs::exists(st) && !t.replacing;
    t.directory = fs::is_directory(st);
    t.device = t.inPlace && !t.directory;
#else
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            t.why = path + ": " + reasonOf(errno);
        return t;
    }
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) {
            t.why = path + ": is a link to nothing";
            return t;
        }
        if (S_ISREG(st.st_mode)) {
            // A link to a regular file: the file it names is replaced, the link stays.
            std::error_code ec;
            t.file = fs::canonical(fs::path(path), ec).string();
            if (ec)
                t.why = path + ": " + ec.message();
        }
    }
    t.replacing = S_ISREG(st.st_mode);
    t.inPlace = !t.replacing;
    t.directory = S_ISDIR(st.st_mode);
    t.fifo = S_ISFIFO(st.st_mode);
    t.device = S_ISCHR(st.st_mode);
    t.mode = st.st_mode & 07777;
#endif
    if (t.inPlace && t.directory)
        t.why = path + ": is a directory";
    else if (t.inPlace && !t.fifo && !t.device)
        t.why = path + ": is not a regular file";
    return t;
}

void closeDescriptor(int fd) {
#ifdef _WIN32
    ::_close(fd);
#else
    ::close(fd);
#endif
}

} // namespace

std::string writeFileDurably(const std::string &path, const std::string &text) {
    return writeFileDurably(path, [&text](std::FILE *f) -> std::string {
        std::fwrite(text.data(), 1, text.size(), f);
        return {};
    });
}

std::string writeFileDurably(const std::string &path,
                             const std::function<std::string(std::FILE *)> &fill) {
    namespace fs = std::filesystem;
    const Target t = targetOf(path);
    if (!t.why.empty())
        return t.why;
    if (t.inPlace)
        return writeInPlace(path, t.fifo, fill);
    std::string tmp, why;
    const int fd = createTemporary(t.file, tmp, why);
    if (fd < 0)
        return path + ": " + why;
#ifdef _WIN32
    std::FILE *f = ::_fdopen(fd, "wb");
#else
    if (t.replacing)
        ::fchmod(fd, t.mode); // the file keeps who may read it
    std::FILE *f = ::fdopen(fd, "wb");
#endif
    if (!f) {
        why = path + ": " + reasonOf(errno);
        closeDescriptor(fd);
    } else {
        why = writeAndClose(path, f, fill, true);
    }
    std::error_code ec;
    if (why.empty()) {
        fs::rename(fs::path(tmp), fs::path(t.file), ec);
        if (ec)
            why = path + ": " + ec.message();
    }
    if (!why.empty()) {
        fs::remove(fs::path(tmp), ec);
        return why;
    }
#ifndef _WIN32
    // The rename itself reaches the disk with its folder.
    const std::string folder = fs::path(t.file).parent_path().string();
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
#endif
    return {};
}

std::string checkWritable(const std::string &path) {
    const Target t = targetOf(path);
    if (!t.why.empty() || t.inPlace)
        return t.why;
    std::string tmp, why;
    const int fd = createTemporary(t.file, tmp, why);
    if (fd < 0)
        return path + ": " + why;
    closeDescriptor(fd);
    std::error_code ec;
    std::filesystem::remove(std::filesystem::path(tmp), ec);
    return {};
}

} // namespace plat
