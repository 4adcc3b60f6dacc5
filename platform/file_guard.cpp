#include "file_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

} // namespace plat
