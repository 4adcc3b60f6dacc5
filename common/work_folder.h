// The folder that holds comports.cfg, codes.cfg and the programs' settings. A program started
// in a folder that holds one of them keeps working there (a station's folder, the folder
// invsim --workdir registers its port in). Started anywhere else (from the desktop's menu,
// whose start folder is the home folder) it uses the per-user folder
// $XDG_CONFIG_HOME/kamsa-burnix (~/.config/kamsa-burnix), which the first start makes with
// the shipped defaults.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cmn {

// Files whose presence (as regular files) keeps a program in its start folder.
const std::vector<std::string> &workFolderMarkers();
// The shipped files a new per-user folder receives: the commented port map and the consoles'
// help topics. codes.cfg is not among them: it stays in the package's shared folder, so that
// an update of the package reaches every user.
const std::vector<std::string> &perUserDefaultFiles();

struct WorkFolderRequest {
    std::string startDir;    // the folder the program was started in
    std::string configHome;  // the value of XDG_CONFIG_HOME (APPDATA on Windows)
    std::string home;        // the value of HOME
    std::string defaultsDir; // where the shipped defaults lie
    bool create = false;     // make the per-user folder when it does not exist yet
};

struct WorkFolder {
    std::string path;     // the folder to use
    bool perUser = false; // the per-user folder, not the start folder
    bool created = false; // made by this start
    std::string message;  // what a user should hear of: the folder was made, or could not be
};

// The per-user folder named by XDG_CONFIG_HOME and HOME ("" when neither names an absolute
// folder; a relative XDG_CONFIG_HOME is ignored, as the base-directory rules say).
std::string perUserFolder(const std::string &configHome, const std::string &home);

// Picks the folder as described at the top. A per-user folder that cannot be used leaves the
// program in its start folder, with the reason in `message`.
WorkFolder chooseWorkFolder(const WorkFolderRequest &request);

// The package's shared files beside a program: <programDir>/../share/kamsa-burnix
// (/usr/share/kamsa-burnix for /usr/bin, build/share/kamsa-burnix in the build tree).
std::string sharedDataDir(const std::string &programDir);

// A request for this process: its environment, the shared folder beside `programDir`.
WorkFolderRequest workFolderRequest(const std::string &startDir, const std::string &programDir,
                                    bool create);

// The desktop programs keep every file of theirs in the folder: picks it, makes it the working
// directory, and tells `err` what a user should hear of ("PROGRAM: ..."). Returns the folder.
std::string enterWorkFolder(const std::string &program, const std::string &programDir,
                            std::ostream &err);

} // namespace cmn
