/*
 * Checks how the access code and the four-byte guards are read from a codes.cfg. Loading tries the
 * working folder first and the program's folder second, and takes all values from the one file it
 * settles on. The tests put different numbers in the two folders, so the number that comes back
 * tells which file was read. What a file does not give stays at -1 for the code and at zero bytes
 * for a guard.
 */
#include "common/build_codes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(BuildCodes, ReadFromWorkDirFirstThenProgramDir) {
    testsupport::TempDir work, prog;
    prog.write("codes.cfg", "\nena_secure_code=11111\nguard_write_eep=01 02 03 04");
    auto c = cmn::loadBuildCodes(work.str(), prog.str());
    ASSERT_TRUE(c.loaded);
    EXPECT_EQ(c.enaSecure, 11111);
    EXPECT_EQ(c.guardWriteEep, (cmn::Guard{1, 2, 3, 4}));
    // From here both folders hold a file. The guard 01 02 03 04 still stands in the program's
    // file, yet it must read as zeros below, because the two files are not merged.
    work.write("codes.cfg", "\nena_secure_code=22222\nguard_reset_hw=A55A0FF0");
    c = cmn::loadBuildCodes(work.str(), prog.str());
    EXPECT_EQ(c.enaSecure, 22222);
    EXPECT_EQ(c.guardResetHW, (cmn::Guard{0xA5, 0x5A, 0x0F, 0xF0}));
    EXPECT_EQ(c.guardWriteEep, (cmn::Guard{})); // not in that file
}

// A codes.cfg in the working folder that is a folder is passed over with a word, and the
// program's own file is read instead.
TEST(BuildCodes, ACodesFileThatIsNoRegularFileIsReported) {
    testsupport::TempDir work, prog;
    std::filesystem::create_directory(work.file("codes.cfg"));
    prog.write("codes.cfg", "\nena_secure_code=11111");
    auto c = cmn::loadBuildCodes(work.str(), prog.str());
    EXPECT_EQ(c.enaSecure, 11111);
    EXPECT_EQ(c.problem, work.file("codes.cfg") + ": is a directory, so it was not read");
    // With the program's folder in both places the first file tried is a regular one, so there is
    // nothing to report.
    c = cmn::loadBuildCodes(prog.str(), prog.str());
    EXPECT_EQ(c.problem, "");
}

TEST(BuildCodes, MissingFileLeavesEveryCodeUnset) {
    testsupport::TempDir work;
    auto c = cmn::loadBuildCodes(work.str(), work.str());
    EXPECT_FALSE(c.loaded);
    EXPECT_EQ(c.enaSecure, -1);
    EXPECT_EQ(c.bootGuardControl, (cmn::Guard{}));
}

TEST(BuildCodes, ShippedFileHasTheDocumentedAccessCode) {
    auto c = cmn::loadBuildCodesFile(std::string(KAMSA_SOURCE_DIR) + "/config/codes.cfg");
    ASSERT_TRUE(c.loaded);
    EXPECT_EQ(c.enaSecure, 81290);
    EXPECT_NE(c.guardResetHW, c.bootGuardControl); // a reset and a boot-loader restart differ
}

TEST(BuildCodes, GuardParsing) {
    cmn::Guard g{};
    EXPECT_TRUE(cmn::parseGuard("de ad be ef", g));
    EXPECT_EQ(g, (cmn::Guard{0xDE, 0xAD, 0xBE, 0xEF}));
    // A guard needs four hex bytes: three, a non-hex digit or empty text give false.
    EXPECT_FALSE(cmn::parseGuard("de ad be", g));
    EXPECT_FALSE(cmn::parseGuard("zz ad be ef", g));
    EXPECT_FALSE(cmn::parseGuard("", g));
}
