/*
 * Decides which folder a program works in and, when asked, makes and fills the per-user one.
 * enterWorkFolder() runs the whole path: workFolderRequest() gathers the start folder, the
 * environment and the place of the defaults into one value, chooseWorkFolder() decides from it and
 * the file system, and the `perUser` flag of the result says whether to change directory. Trouble
 * with the per-user folder travels as text in `message`, and the program goes on in its start
 * folder.
 */
#include "work_folder.h"

#include "common/package_version.h"
#include "platform/file_guard.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>

namespace cmn {

namespace fs = std::filesystem;

namespace {

// The shipped defaults are small text files; a larger one is not ours.
constexpr size_t kDefaultFileMaxBytes = 1024 * 1024;

// One marker is enough. notRegularFileReason() gives an empty text for a regular file, so a folder
// that happens to be called codes.cfg does not count.
bool holdsMarker(const std::string &dir) {
    for (const std::string &name : workFolderMarkers())
        if (plat::notRegularFileReason((fs::path(dir) / name).string()).empty())
            return true;
    return false;
}

// Copies one default file, written whole or not at all (a start cut short never leaves half a
// port map behind). Empty on success, else the reason.
std::string copyDefault(const fs::path &from, const fs::path &to) {
    std::string text, why;
    bool tooLarge = false;
    if (plat::readRegularFile(from.string(), kDefaultFileMaxBytes, text, &why, &tooLarge) != 0)
        return from.string() + ": " + why;
    // A return of 0 does not rule out a file over the limit: that is told through its own flag,
    // which has to be tested before `text` is written.
    if (tooLarge)
        return from.string() + ": larger than a default file can be";
    return plat::writeFileDurably(to.string(), text);
}

// An unset variable and an empty one both come out as "", since a std::string must not be built
// from a null pointer.
std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

} // namespace

const std::vector<std::string> &workFolderMarkers() {
    static const std::vector<std::string> markers = {"comports.cfg", "codes.cfg", "Kamsa.log",
                                                     "BZnv.log", "BZplugin.log"};
    return markers;
}

const std::vector<std::string> &perUserDefaultFiles() {
    static const std::vector<std::string> files = {"comports.cfg", "helpfile.txt"};
    return files;
}

// Example: configHome "cfg" and home "/home/u" give "/home/u/.config/" plus kPackageName, because
// the first is not absolute.
std::string perUserFolder(const std::string &configHome, const std::string &home) {
    if (!configHome.empty() && fs::path(configHome).is_absolute())
        return (fs::path(configHome) / kPackageName).string();
    if (!home.empty() && fs::path(home).is_absolute())
        return (fs::path(home) / ".config" / kPackageName).string();
    return {};
}

WorkFolder chooseWorkFolder(const WorkFolderRequest &r) {
    WorkFolder start{r.startDir, false, false, {}};
    if (holdsMarker(r.startDir))
        return start;
    const std::string folder = perUserFolder(r.configHome, r.home);
    if (folder.empty()) {
        start.message = "no per-user folder (neither XDG_CONFIG_HOME nor HOME names one); "
                        "working in " +
                        r.startDir;
        return start;
    }
    std::error_code ec;
    // status() follows links, so a link to a folder is accepted. A status that cannot be
    // determined counts as neither a folder nor existing; create_directories() below then gives
    // the reason, if `create` is set.
    const auto status = fs::status(folder, ec);
    if (fs::is_directory(status))
        return {folder, true, false, {}};
    if (fs::exists(status)) {
        start.message = folder + " is not a folder; working in " + r.startDir;
        return start;
    }
    if (!r.create)
        return start; // nothing made yet: the start folder, as before the first start
    // Missing parent folders are made too. The call returns false without an error when the folder
    // is already there, so `ec` has to be looked at before `madeNow`.
    const bool madeNow = fs::create_directories(folder, ec);
    if (ec) {
        start.message = folder + " cannot be made (" + ec.message() + "); working in " + r.startDir;
        return start;
    }
    if (!madeNow) // another program's first start made it a moment ago: it fills it
        return {folder, true, false, {}};
    // The settings are the user's own (the base-directory rules make such folders 0700).
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    WorkFolder made{folder, true, true, "made " + folder + " with the shipped defaults"};
    for (const std::string &name : perUserDefaultFiles()) {
        const std::string why =
            copyDefault(fs::path(r.defaultsDir) / name, fs::path(folder) / name);
        if (!why.empty())
            made.message += "; left out " + why;
    }
    return made;
}

// Works on the text alone: "/usr/bin" has the parent "/usr", but "/usr/bin/" has the parent
// "/usr/bin", so pass the folder without a closing slash.
std::string sharedDataDir(const std::string &programDir) {
    return (fs::path(programDir).parent_path() / "share" / kPackageName).string();
}

WorkFolderRequest workFolderRequest(const std::string &startDir, const std::string &programDir,
                                    bool create) {
    WorkFolderRequest r;
    r.startDir = startDir;
#ifdef _WIN32
    r.configHome = env("APPDATA");
#else
    r.configHome = env("XDG_CONFIG_HOME");
#endif
    r.home = env("HOME");
    r.defaultsDir = sharedDataDir(programDir);
    r.create = create;
    return r;
}

std::string enterWorkFolder(const std::string &program, const std::string &programDir,
                            std::ostream &err) {
    std::error_code ec;
    const std::string startDir = fs::current_path(ec).string();
    const WorkFolder folder = chooseWorkFolder(workFolderRequest(startDir, programDir, true));
    if (!folder.message.empty())
        err << program << ": " << folder.message << std::endl;
    if (!folder.perUser)
        return startDir;
    // After a failed change the process is still in its start folder, so that is the folder
    // returned.
    fs::current_path(folder.path, ec);
    if (ec) {
        err << program << ": cannot work in " << folder.path << " (" << ec.message()
            << "); working in " << startDir << std::endl;
        return startDir;
    }
    return folder.path;
}

} // namespace cmn
