#include "platform/file_guard.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testsupport::TempDir;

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
    cases.push_back({"/dev/zero", "is not a regular file"});
#endif
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(plat::openRegularFile(c.path, "rb", &why), nullptr) << c.path;
        EXPECT_EQ(why, c.reason) << c.path;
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
    EXPECT_EQ(plat::readRegularFile(dir.file("f"), 100000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out.size(), 100000u);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(plat::readRegularFile(dir.file("f"), 200000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out.size(), 200000u);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(plat::readRegularFile(dir.file("small"), 100000, out, nullptr, &truncated), 0);
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(truncated);
}

} // namespace
