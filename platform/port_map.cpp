/*
 * Turns a COM number into a device path by way of the port map in a folder, and rewrites that map.
 * A lookup reads the file afresh, parses it into entries and problems, and falls back to the
 * platform's default path when the file cannot be read or leaves the number out. PortMapReader
 * does the same but remembers the text it last reported, so unchanged problems stay quiet. Writing
 * takes the folder lock before it reads and holds it until the new file is in place, so a line
 * added by another writer in between is not lost.
 */
#include "port_map.h"

#include "platform/file_guard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace plat {

namespace {

// An exclusive lock on a folder while its port map is rewritten, so that programs that
// register ports side by side (several simulators started at once) keep each other's lines.
#ifndef _WIN32
class FolderLock {
public:
    explicit FolderLock(const std::string &dir) {
        // The folder is locked, not the map: the map is replaced by a rename, and a lock on the
        // old file would not hold off a program that opens the new one. O_CLOEXEC keeps a started
        // program from inheriting the descriptor and with it the lock.
        fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A signal can interrupt the wait, which is then taken up again; another error ends the
        // loop.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};
#else
// Windows cannot lock a folder: a mutex named after the folder's full path (case folded, as
// the file system is) does the same for the programs of one session.
class FolderLock {
public:
    explicit FolderLock(const std::string &dir) {
        std::error_code ec;
        // The full path lets programs that name the folder differently, one relative and one
        // absolute, meet at the same mutex.
        std::wstring path = std::filesystem::absolute(dir.empty() ? "." : dir, ec).wstring();
        for (auto &c : path)
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
        // Mutex names may not hold a backslash; the FNV-1a hash of the path stands in for it.
        uint64_t h = 1469598103934665603ull;
        for (wchar_t c : path)
            h = (h ^ static_cast<uint64_t>(c)) * 1099511628211ull;
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\kamsa-port-map-%016llx",
                      static_cast<unsigned long long>(h));
        mutex_ = ::CreateMutexW(nullptr, FALSE, name);
        if (mutex_) {
            const DWORD r = ::WaitForSingleObject(mutex_, INFINITE);
            // Only a wait that gained the mutex may release it, so the destructor checks this
            // apart from the handle.
            owned_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED; // a holder that died
        }
    }
    ~FolderLock() {
        if (owned_)
            ::ReleaseMutex(mutex_);
        if (mutex_)
            ::CloseHandle(mutex_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};
#endif

std::string trim(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string mapPath(const std::string &dir) {
    return (std::filesystem::path(dir.empty() ? "." : dir) / kPortMapFile).string();
}

} // namespace

// Works line by line and never fails as a whole: a bad line adds a problem with its number and the
// rest still count. Spaces around the number and the path are dropped, so " COM07 = /dev/ttyUSB2"
// gives entry 7. A '#' opens a comment only at the start of a line; later it belongs to the path.
PortMapResult parsePortMap(const std::string &text) {
    PortMapResult result;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        auto bad = [&](const char *why) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "comports.cfg line %d ignored: %s", lineNo, why);
            result.problems.emplace_back(buf);
        };
        size_t eq = line.find('=');
        if (line.rfind("COM", 0) != 0 || eq == std::string::npos) {
            bad("expected COM<n>=<device path>");
            continue;
        }
        // The line starts with "COM", so `eq` is at least 3 and the length cannot wrap below zero.
        std::string num = trim(line.substr(3, eq - 3));
        // At most three digits reach stoi, so it can neither throw nor overflow; "COM255" passes
        // here and is refused by the range check below.
        if (num.empty() || num.size() > 3 ||
            !std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            bad("the port number is not a number");
            continue;
        }
        int n = std::stoi(num);
        if (n > 254) {
            bad("the port number is outside 0..254");
            continue;
        }
        std::string path = trim(line.substr(eq + 1));
        if (path.empty()) {
            bad("the device path is empty");
            continue;
        }
        result.entries[n] = path;
    }
    return result;
}

std::string defaultPortPath(int number) {
#ifdef _WIN32
    if (number < 1 || number > 254)
        return {};
    // The "\\.\" prefix is what lets Windows open ports from COM10 up; it works for the lower ones
    // too.
    return "\\\\.\\COM" + std::to_string(number);
#else
    if (number >= 1 && number <= 64)
        return "/dev/ttyS" + std::to_string(number - 1);
    // Each block counts from zero again: COM70 is /dev/ttyUSB5.
    if (number >= 65 && number <= 128)
        return "/dev/ttyUSB" + std::to_string(number - 65);
    if (number >= 129 && number <= 192)
        return "/dev/ttyACM" + std::to_string(number - 129);
    return {};
#endif
}

namespace {

// The text of the port map in `dir`; false when there is none, or when the path names no
// regular file (a FIFO or a device would never end).
bool readPortMap(const std::string &dir, std::string &text) {
    return plat::readRegularFile(mapPath(dir), kPortMapMaxBytes, text) == 0;
}

// A map entry wins over the default, also for numbers such as COM200 that have no default.
std::string lookUp(int number, const PortMapResult &map) {
    auto it = map.entries.find(number);
    return it != map.entries.end() ? it->second : defaultPortPath(number);
}

} // namespace

std::string resolvePort(int number, const std::string &dir,
                        const std::function<void(const std::string &)> &log) {
    if (number < 0 || number > 254)
        return {};
    std::string text;
    if (!readPortMap(dir, text))
        return defaultPortPath(number);
    PortMapResult map = parsePortMap(text);
    if (log)
        for (const auto &p : map.problems)
            log(p);
    return lookUp(number, map);
}

// Parses at every call but logs only when the file's text differs from the one last reported. The
// text counts as reported even when no log is set, so setLog belongs before the first resolve.
std::string PortMapReader::resolve(int number) {
    if (number < 0 || number > 254)
        return {};
    std::string text;
    if (!readPortMap(dir_, text)) {
        reported_ = false; // a file that comes back is reported again
        return defaultPortPath(number);
    }
    PortMapResult map = parsePortMap(text);
    // The flag tells "nothing reported yet" from an empty file, whose text would equal the initial
    // reportedText_.
    if (!reported_ || text != reportedText_) {
        reported_ = true;
        reportedText_ = text;
        if (log_)
            for (const auto &p : map.problems)
                log_(p);
    }
    return lookUp(number, map);
}

// Reads the whole map, drops the old lines of this number, appends the new one and replaces the
// file. Comments and lines the parser would ignore are kept as they stand, but a changed entry
// moves to the end.
int writePortMapEntry(const std::string &dir, int number, const std::string &path,
                      std::string *why) {
    std::string ignored;
    std::string &reason = why ? *why : ignored;
    // Taken before the read: with the lock only around the write, two programs could both start
    // from the same old text and the later one would undo the earlier.
    const FolderLock lock(dir);
    const std::string file = mapPath(dir);
    std::vector<std::string> kept;
    {
        std::error_code ec;
        std::string text;
        bool tooLarge = false;
        // A missing file is no error: the map then starts empty and is created by the write.
        if (std::filesystem::exists(file, ec) &&
            (plat::readRegularFile(file, kPortMapMaxBytes, text, &reason, &tooLarge) != 0 ||
             tooLarge)) {
            if (tooLarge)
                reason = "larger than a port map";
            reason = file + ": " + reason;
            return -1; // rewriting it would lose what it holds
        }
        std::istringstream f(text);
        std::string line;
        const std::string mine = "COM" + std::to_string(number);
        while (std::getline(f, line)) {
            std::string t = trim(line);
            size_t eq = t.find('=');
            // The name is compared whole, so writing COM1 leaves the lines of COM10 alone.
            if (eq != std::string::npos && trim(t.substr(0, eq)) == mine)
                continue;
            kept.push_back(line);
        }
    }
    if (!path.empty())
        kept.push_back("COM" + std::to_string(number) + "=" + path);
    std::string text;
    for (const auto &l : kept)
        text += l + '\n';
    // The writer's result is empty on success, which also clears whatever the caller's string
    // held.
    reason = plat::writeFileDurably(file, text);
    return reason.empty() ? 0 : -1;
}

} // namespace plat
