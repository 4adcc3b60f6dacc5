/*
 * Exercises guarded reading and writing of files on real paths inside temporary folders. Reads
 * refuse a path that is not a regular file with a short reason, and stop at a byte cap. Writes
 * return an empty string on success and otherwise a text naming the target. After a write the
 * tests look at the folder itself, to see that old content, links and special files are still
 * there and no temporary file stays behind. On POSIX systems a table runs one write against many
 * kinds of target, and two further tests cover a FIFO with a reader and a write that fails part
 * way.
 */
#include "platform/file_guard.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {

using testsupport::TempDir;

// Both functions must agree on every path: openRegularFile returns null with the reason, and
// readRegularFile returns -1.
TEST(FileGuard, RefusesWhatIsNotARegularFileBeforeOpeningIt) {
    TempDir dir;
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {dir.str(), "is a directory"},
        {dir.file("missing"), "no such file"},
        {"", "no file name"},
    };
#ifndef _WIN32
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "is not a regular file"}); // opening it for reading would block
    // Reading /dev/zero never reaches an end, so a reader that waited for end of file would not
    // return.
    cases.push_back({"/dev/zero", "is not a regular file"});
#endif
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(plat::openRegularFile(c.path, "rb", &why), nullptr) << c.path;
        EXPECT_EQ(why, c.reason) << c.path;
        // Starts non-empty so that the check below proves a refused read clears the caller's
        // buffer and leaves no stale text in it.
        std::string out = "old";
        EXPECT_EQ(plat::readRegularFile(c.path, 100, out), -1) << c.path;
        EXPECT_TRUE(out.empty());
    }
}

TEST(FileGuard, ReadsAtMostTheCapAndSaysWhetherMoreWasThere) {
    TempDir dir;
    dir.write("f", std::string(200000, 'x'));
    dir.write("small", "abc");
    std::string out;
    bool truncated = false;
    // Reaching the cap is not an error: the call still returns 0, with the first 100000 of the
    // 200000 bytes and the flag set.
    EXPECT_EQ(plat::readRegularFile(dir.file("f"), 100000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_TRUE(truncated);
    // The cap equals the file size, so all bytes fit and nothing is left over. The flag is still
    // true from the call before, so this also shows that the function resets it.
    EXPECT_EQ(plat::readRegularFile(dir.file("f"), 200000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out.size(), 200000u);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(plat::readRegularFile(dir.file("small"), 100000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(truncated);
}

TEST(FileGuard, WritesAFileWholeOrLeavesTheOldOneAsItWas) {
    TempDir dir;
    const std::string file = dir.file("comports.cfg");
    EXPECT_EQ(plat::writeFileDurably(file, "COM1=/dev/ttyUSB0\n"), "");
    EXPECT_EQ(dir.read("comports.cfg"), "COM1=/dev/ttyUSB0\n");
    EXPECT_EQ(plat::writeFileDurably(file, "COM2=/dev/ttyUSB1\n"), ""); // replaced, not appended
    EXPECT_EQ(dir.read("comports.cfg"), "COM2=/dev/ttyUSB1\n");
    // The new content goes through a file named after the target plus ".tmp", which must be gone
    // once the rename is done.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    // A folder in the way of the rename: the write fails, says where, and leaves no
    // temporary file behind.
    std::filesystem::create_directories(dir.file("busy/inner"));
    const std::string why = plat::writeFileDurably(dir.file("busy"), "x");
    EXPECT_NE(why.find("busy"), std::string::npos) << why;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("busy/inner")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("busy.tmp")));
    // A missing folder: nothing can be made.
    EXPECT_NE(plat::writeFileDurably(dir.file("none/file"), "x"), "");
    // The writer does not create parent folders on its own.
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
}

#ifndef _WIN32
namespace fs = std::filesystem;

// A null device to write to: as root one made in the test's folder, so that a writer that
// replaced it would not replace the system's own.
std::string nullDevice(TempDir &d) {
    const std::string node = d.file("null");
    // Making a device node needs privileges, so an ordinary user gets the system's node, which
    // such a user can write to but not replace.
    if (::geteuid() != 0)
        return "/dev/null";
    // Both setUp and check call this with the same folder, so the node is made on the first call
    // and reused on the next.
    if (!fs::exists(node))
        ::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3));
    return node;
}

// Every kind of target the writer meets, each with what must hold afterwards: the new
// content where a write may go, the old one (and the kind of file) everywhere else.
TEST(FileGuard, WriterTableOfTargets) {
    // One row of the table. setUp and check receive the same folder, and reason is only compared
    // when writes is false.
    struct Case {
        const char *name;
        std::function<std::string(TempDir &)> setUp; // returns the target's path
        bool writes;
        const char *reason; // part of the refusal
        std::function<void(TempDir &)> check;
    };
    const std::vector<Case> cases = {
        {"regular file",
         [](TempDir &d) {
             // The mode 0640 differs from the 0644 that a file created with 0666 gets under the
             // common umask 022, so finding it afterwards shows that the replacement took over the
             // old file's mode.
             d.write("r.json", "old");
             ::chmod(d.file("r.json").c_str(), 0640);
             return d.file("r.json");
         },
         true, "",
         [](TempDir &d) {
             EXPECT_EQ(d.read("r.json"), "new");
             EXPECT_EQ(fs::status(d.file("r.json")).permissions(),
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         }},
        {"missing file", [](TempDir &d) { return d.file("r.json"); }, true, "",
         [](TempDir &d) { EXPECT_EQ(d.read("r.json"), "new"); }},
        {"device node", [](TempDir &d) { return nullDevice(d); }, true, "",
         [](TempDir &d) { EXPECT_TRUE(fs::is_character_file(nullDevice(d))); }},
        {"link to a device",
         [](TempDir &d) {
             // The write has to go through the link into the device. Renaming a temporary file
             // over r.json would turn the link into a regular file.
             fs::create_symlink(nullDevice(d), d.file("r.json"));
             return d.file("r.json");
         },
         true, "",
         [](TempDir &d) {
             EXPECT_TRUE(fs::is_symlink(d.file("r.json")));
             EXPECT_TRUE(fs::is_character_file(nullDevice(d)));
         }},
        {"FIFO nobody reads (must not block)",
         [](TempDir &d) {
             ::mkfifo(d.file("r.json").c_str(), 0600);
             // Opening a FIFO for writing normally waits until somebody opens it for reading, so a
             // plain open would hang the test here.
             return d.file("r.json");
         },
         false, "is a FIFO that nothing reads",
         [](TempDir &d) { EXPECT_TRUE(fs::is_fifo(d.file("r.json"))); }},
        {"directory",
         [](TempDir &d) {
             fs::create_directories(d.file("r.json/inner"));
             return d.file("r.json");
         },
         false, "is a directory",
         [](TempDir &d) { EXPECT_TRUE(fs::is_directory(d.file("r.json/inner"))); }},
        {"link to a file",
         [](TempDir &d) {
             d.write("real.json", "old");
             fs::create_symlink(d.file("real.json"), d.file("r.json"));
             return d.file("r.json");
         },
         true, "",
         [](TempDir &d) {
             // The link itself must survive, with the new content landing in the file it points
             // to.
             EXPECT_TRUE(fs::is_symlink(d.file("r.json")));
             EXPECT_EQ(d.read("real.json"), "new");
         }},
        {"link to nothing",
         [](TempDir &d) {
             fs::create_symlink(d.file("gone"), d.file("r.json"));
             return d.file("r.json");
         },
         false, "is a link to nothing",
         [](TempDir &d) {
             EXPECT_TRUE(fs::is_symlink(d.file("r.json")));
             // A refused write must not create the file that the link names.
             EXPECT_FALSE(fs::exists(d.file("gone")));
         }},
        {"link planted at the temporary's name",
         [](TempDir &d) {
             d.write("r.json", "old");
             d.write("victim", "precious");
             // A writer that simply opened r.json.tmp would follow this link and overwrite victim.
             // The write must succeed by another way and leave the link where it is.
             fs::create_symlink(d.file("victim"), d.file("r.json.tmp"));
             return d.file("r.json");
         },
         true, "",
         [](TempDir &d) {
             EXPECT_EQ(d.read("r.json"), "new");
             EXPECT_EQ(d.read("victim"), "precious");
             EXPECT_TRUE(fs::is_symlink(d.file("r.json.tmp")));
         }},
    };
    for (const auto &c : cases) {
        // Adds the row's name to each failure message, including those raised inside c.check.
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = c.setUp(dir);
        const std::string why = plat::writeFileDurably(target, "new");
        if (c.writes) {
            EXPECT_EQ(why, "");
        } else {
            // The refusal names the path the caller passed, also when that path is a link.
            EXPECT_NE(why.find(target), std::string::npos) << why;
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
        c.check(dir);
        // Nothing but what the case made is left in the folder.
        for (const auto &e : fs::directory_iterator(dir.str())) {
            const std::string name = e.path().filename().string();
            // "r.json" has six characters, so ".tmp" is found at position 6 in the planted link's
            // name. Every other name must not contain it at all.
            EXPECT_EQ(name.find(".tmp"), name == "r.json.tmp" ? 6u : std::string::npos) << name;
        }
    }
}

TEST(FileGuard, WritesInPlaceIntoAFifoThatIsRead) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is opened first so that the writer finds one. O_NONBLOCK lets this open return
    // although nobody has the other end open yet.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(plat::writeFileDurably(fifo, "through the pipe"), "");
    char buf[64] = {};
    // The text is 16 bytes long and fits in the pipe's buffer, so the write can finish before this
    // same thread reads. The zeroed buf supplies the terminator for the string comparison.
    EXPECT_EQ(::read(reader, buf, sizeof buf), 16);
    EXPECT_STREQ(buf, "through the pipe");
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A write that fails part way (the disk fills up) leaves the old file as it was and says
// why in the system's words. As root a 64 KiB tmpfs is the full disk; elsewhere a file size
// limit makes the writes fail the same way.
TEST(FileGuard, AFailedWriteLeavesTheOldFileAndGivesTheSystemsReason) {
    TempDir dir;
    const std::string folder = dir.file("small");
    fs::create_directories(folder);
    // Mounting can be refused even to root, for instance in a container, and then the file size
    // limit is used instead.
    const bool mounted =
        ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    const std::string file = folder + "/comports.cfg";
    // This small write comes before the failure is provoked, so there is old content to lose.
    ASSERT_EQ(plat::writeFileDurably(file, "COM1=/dev/ttyUSB0\n"), "");
    // One MiB is more than both the 64 KiB disk and the 4096 byte limit, so the write fails under
    // either.
    const std::string big(1 << 20, 'x');
    std::string why;
    if (mounted) {
        why = plat::writeFileDurably(file, big);
        EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    } else {
        testsupport::FileSizeLimit limit(4096);
        why = plat::writeFileDurably(file, big);
        EXPECT_NE(why.find("File too large"), std::string::npos) << why;
    }
    // Searching backwards from position 0 can only match at the start, so the message must begin
    // with the path.
    EXPECT_EQ(why.rfind(file, 0), 0u) << why;
    std::string now;
    // The cap of 2 MiB lies above the size of big, so a file that was wrongly replaced would show
    // up in full.
    EXPECT_EQ(plat::readRegularFile(file, 1 << 21, now), 0);
    EXPECT_EQ(now, "COM1=/dev/ttyUSB0\n");
    // Only comports.cfg itself may be in the folder, so the partly written temporary file was
    // removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    if (mounted)
        ::umount(folder.c_str());
}
#endif

} // namespace
