/*
 * Checks which folder a program works in: the one it was started from, or a per-user folder that
 * may have to be made and filled first. A table of cases builds a small tree of start, home and
 * shared folders under a temporary root, passes these paths in, and then compares both the answer
 * and what is left on disk. Nothing is read from the real environment here, as the home and
 * configuration paths are arguments. The last test follows the codes file through the working
 * folder, the program's folder and the shared folder.
 */
#include "common/build_codes.h"
#include "common/work_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folder the program should end up in: where it was started, or the per-user one.
enum class Expect { Start, PerUser };

// One situation and its expected outcome: the fields down to create set the scene, the rest are
// compared with the result.
struct FolderCase {
    const char *rule;
    std::vector<std::string> startFiles;   // files in the start folder ("name/" a folder)
    std::vector<std::string> perUserFiles; // the per-user folder exists with these files
    bool perUserExists;
    const char *configHome; // "" unset; "REL" a relative value; else below the fixture root
    bool homeSet;
    bool create;
    Expect expect;
    // Whether this call made the per-user folder; false when it was there before.
    bool created;
    // Whether some text for the user is expected. Each row that makes a folder has one, and so
    // does the last row, where no place for a folder is known.
    bool message;
};

// The rows with create set to false stand for a command line run, which may use a per-user folder
// but must not make one. In the first row both folders would do, and the start folder wins.
const FolderCase kCases[] = {
    {"a start folder with the port map is kept",
     {"comports.cfg"},
     {},
     true,
     "cfg",
     true,
     true,
     Expect::Start,
     false,
     false},
    {"Kamsa's settings alone keep the start folder",
     {"Kamsa.log"},
     {},
     false,
     "cfg",
     true,
     true,
     Expect::Start,
     false,
     false},
    {"Burnix's hand-over file keeps the start folder",
     {"BZplugin.log"},
     {},
     false,
     "cfg",
     true,
     true,
     Expect::Start,
     false,
     false},
    {"a codes file keeps the start folder",
     {"codes.cfg"},
     {},
     false,
     "cfg",
     true,
     true,
     Expect::Start,
     false,
     false},
    {"a folder named like the port map is no port map",
     {"comports.cfg/"},
     {},
     false,
     "cfg",
     true,
     true,
     Expect::PerUser,
     true,
     true},
    {"other files do not keep the start folder",
     {"firmware.hex"},
     {"comports.cfg"},
     true,
     "cfg",
     true,
     true,
     Expect::PerUser,
     false,
     false},
    {"first start makes the per-user folder",
     {},
     {},
     false,
     "cfg",
     true,
     true,
     Expect::PerUser,
     true,
     true},
    {"without XDG_CONFIG_HOME it lies under HOME",
     {},
     {},
     false,
     "",
     true,
     true,
     Expect::PerUser,
     true,
     true},
    {"a relative XDG_CONFIG_HOME is ignored",
     {},
     {},
     false,
     "REL",
     true,
     true,
     Expect::PerUser,
     true,
     true},
    {"a command line makes nothing",
     {},
     {},
     false,
     "cfg",
     true,
     false,
     Expect::Start,
     false,
     false},
    {"a command line uses the per-user folder once it exists",
     {},
     {"comports.cfg"},
     true,
     "cfg",
     true,
     false,
     Expect::PerUser,
     false,
     false},
    {"no per-user folder without XDG_CONFIG_HOME and HOME",
     {},
     {},
     false,
     "",
     false,
     true,
     Expect::Start,
     false,
     true},
};

} // namespace

TEST(WorkFolder, WhichFolderAProgramUses) {
    for (const FolderCase &c : kCases) {
        SCOPED_TRACE(c.rule);
        testsupport::TempDir root;
        const fs::path base(root.str());
        const fs::path start = base / "start", home = base / "home", shared = base / "share";
        fs::create_directories(start);
        fs::create_directories(home);
        fs::create_directories(shared);
        // A trailing slash asks for a folder instead of a file, which gives the row where
        // comports.cfg is a folder and must not count as a port map.
        for (const auto &f : c.startFiles)
            if (f.back() == '/')
                fs::create_directories(start / f);
            else
                root.write("start/" + f, "x");
        // Each shipped file carries its own name as text, so a copy can later be told apart from a
        // file with "user's own" in it.
        for (const char *name : {"comports.cfg", "helpfile.txt", "codes.cfg"})
            root.write(std::string("share/") + name, std::string("shipped ") + name);

        std::string configHome;
        // The marker is turned into a path that does not start at the root; an empty value stays
        // empty and stands for an unset variable.
        if (std::string(c.configHome) == "REL")
            configHome = "relative/cfg";
        else if (*c.configHome)
            configHome = (base / c.configHome).string();
        // Works out the expected folder apart from the code under test. An empty or relative
        // configuration path falls back to home/.config, otherwise cfg under the root is used;
        // kamsa-burnix is added in both cases.
        const fs::path perUser =
            (configHome.empty() || configHome == "relative/cfg" ? home / ".config" : base / "cfg") /
            "kamsa-burnix";
        // This has to come before the call, since a folder that already exists must not be
        // reported as created.
        if (c.perUserExists) {
            fs::create_directories(perUser);
            for (const auto &f : c.perUserFiles)
                root.write(fs::relative(perUser / f, base).string(), "user's own");
        }

        // The values go in by position: start folder, configuration home, home, shared data
        // folder, and whether a folder may be made. An empty string stands for a variable that is
        // not set.
        const cmn::WorkFolder got =
            cmn::chooseWorkFolder({start.string(), configHome, c.homeSet ? home.string() : "",
                                   shared.string(), c.create});

        EXPECT_EQ(got.path, c.expect == Expect::Start ? start.string() : perUser.string());
        EXPECT_EQ(got.perUser, c.expect == Expect::PerUser);
        EXPECT_EQ(got.created, c.created);
        EXPECT_EQ(got.message.empty(), !c.message) << got.message;
        // Rows that set up the per-user folder themselves are left out, because there it exists
        // whatever the call does.
        if (c.expect == Expect::Start && !c.perUserExists) {
            EXPECT_FALSE(fs::exists(perUser)) << "made although not used";
        }
        if (c.created) {
            // The shipped port map and help topics, never the codes: those stay shared.
            EXPECT_EQ(root.read(fs::relative(perUser / "comports.cfg", base).string()),
                      "shipped comports.cfg");
            EXPECT_EQ(root.read(fs::relative(perUser / "helpfile.txt", base).string()),
                      "shipped helpfile.txt");
            EXPECT_FALSE(fs::exists(perUser / "codes.cfg"));
            // No half-finished copy may stay behind under the temporary name.
            EXPECT_FALSE(fs::exists(perUser / "comports.cfg.tmp"));
#ifndef _WIN32
            // The new folder is open to its owner alone, with no rights for group or others.
            EXPECT_EQ(fs::status(perUser).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        }
        for (const auto &f : c.perUserFiles) // a user's own files are never replaced
            EXPECT_EQ(root.read(fs::relative(perUser / f, base).string()), "user's own");
    }
}

TEST(WorkFolder, APerUserFolderThatCannotBeUsedLeavesTheProgramInItsStartFolder) {
    testsupport::TempDir root;
    const fs::path base(root.str());
    fs::create_directories(base / "start");
    // The root itself is passed as configuration home below, so this file sits exactly where the
    // per-user folder would go.
    root.write("kamsa-burnix", "a file where the folder should be");
    const cmn::WorkFolder blocked = cmn::chooseWorkFolder(
        {(base / "start").string(), base.string(), "", (base / "share").string(), true});
    // The program can still run: it gets its start folder back, and the message gives the reason.
    EXPECT_EQ(blocked.path, (base / "start").string());
    EXPECT_FALSE(blocked.perUser);
    EXPECT_NE(blocked.message.find("is not a folder"), std::string::npos) << blocked.message;

    // Shipped defaults that are missing still give a folder, and say what was left out.
    const cmn::WorkFolder bare = cmn::chooseWorkFolder(
        {(base / "start").string(), (base / "cfg").string(), "", (base / "none").string(), true});
    // The folder share "none" does not exist, so there is nothing to copy, but the folder is made
    // all the same.
    EXPECT_TRUE(bare.created);
    EXPECT_TRUE(fs::is_directory(bare.path));
    EXPECT_NE(bare.message.find("left out"), std::string::npos) << bare.message;
}

TEST(WorkFolder, InstalledProgramsReadTheSharedCodesFile) {
    // /usr/bin/PROGRAM reads /usr/share/kamsa-burnix/codes.cfg; a working folder's own file and
    // one beside the program (the build tree) come first.
    testsupport::TempDir root;
    for (const char *dir : {"bin", "work", "share/kamsa-burnix"})
        fs::create_directories(fs::path(root.str()) / dir);
    root.write("share/kamsa-burnix/codes.cfg", "\nena_secure_code=33333");
    const std::string bin = root.file("bin"), work = root.file("work");
    // The shared folder is found from the program's own place: from bin up one level, then down to
    // share/kamsa-burnix.
    EXPECT_EQ(cmn::sharedDataDir(bin), root.file("share/kamsa-burnix"));
    // Neither work nor bin has a codes file yet, so the shared one is the last resort. Files are
    // then added from the lowest rank to the highest, and each new number shows that the file just
    // written has taken over.
    EXPECT_EQ(cmn::loadBuildCodes(work, bin).enaSecure, 33333);
    root.write("bin/codes.cfg", "\nena_secure_code=22222");
    EXPECT_EQ(cmn::loadBuildCodes(work, bin).enaSecure, 22222);
    root.write("work/codes.cfg", "\nena_secure_code=11111");
    EXPECT_EQ(cmn::loadBuildCodes(work, bin).enaSecure, 11111);
}
