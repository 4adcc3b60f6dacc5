/*
 * Checks the key=value settings file through real files in a temporary folder. Writing collects
 * entries and puts them on disk at close; reading looks for the key text as a plain run of bytes,
 * not as a parsed line, which is why many odd cases below have a fixed result. A store must be
 * opened before it reads or writes anything real, and a closed one answers with defaults. The
 * later tests cover the limits: long values, files that are not regular, and the size cap.
 */
#include "common/settings_store.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using cmn::NvStore;
using testsupport::TempDir;

namespace {

struct Fixture {
    TempDir dir;
    NvStore nv;
    // Puts the given bytes in s.log and opens it for reading. Tests call this again while the
    // store is still open, so a new open has to drop the old content and start with the new.
    void file(const std::string &bytes) {
        dir.write("s.log", bytes);
        ASSERT_EQ(nv.open(dir.file("s.log"), "r"), 0);
    }
};

} // namespace

TEST(SettingsStore, WritesOneLinePerKeyWithLeadingLineBreak) {
    TempDir dir;
    NvStore nv;
    ASSERT_EQ(nv.open(dir.file("s.log"), "w"), 0);
    EXPECT_EQ(nv.PUT_NV_INT("comport=", 3), 0);
    EXPECT_EQ(nv.PUT_NV_CHAR("c=", int8_t(-5)), 0);
    EXPECT_EQ(nv.PUT_NV_DOUBLE("contout=", 0.5), 0);
    EXPECT_EQ(nv.PUT_NV_DOUBLE("DispRate=", 1.234), 0);
    EXPECT_EQ(nv.PUT_NV_STRING("path=", "C:\\a b\\c.mp"), 0);
    nv.close();
    // The line break comes before each entry, so the file ends without one. Reals are written with
    // two decimals: 0.5 becomes 0.50 and 1.234 becomes 1.23.
    EXPECT_EQ(dir.readText("s.log"),
              "\ncomport=3\nc=-5\ncontout=0.50\nDispRate=1.23\npath=C:\\a b\\c.mp");
}

TEST(SettingsStore, SearchResultCodes) {
    Fixture f;
    f.file("\nempty=\nfull=abc\nlast=");
    EXPECT_EQ(f.nv.STRING_TO_NEXT_SEARCH_SC("full="), 0);
    EXPECT_EQ(f.nv.value(), "abc");
    f.nv.close();
    f.file("\nempty=\nfull=abc\nlast=");
    // The search gives 0 for a key with a value, 2 for a key with nothing behind it and 1 for a
    // key that is not there.
    EXPECT_EQ(f.nv.STRING_TO_NEXT_SEARCH_SC("empty="), 2);
    f.file("\nempty=\nfull=abc\nlast=");
    EXPECT_EQ(f.nv.STRING_TO_NEXT_SEARCH_SC("last="), 2); // value ends at the end of the file
    f.file("\nempty=\nfull=abc\nlast=");
    EXPECT_EQ(f.nv.STRING_TO_NEXT_SEARCH_SC("missing="), 1);
}

// One file content and one key, with the result expected from each of the three getters.
struct ReadCase {
    const char *name;
    std::string content;
    const char *key;
    int asInt;
    double asDouble;
    const char *asText; // "<unchanged>" when the destination must stay as it was
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, ReadsByTheFileRules) {
    const ReadCase &c = GetParam();
    Fixture f;
    f.file(c.content);
    // All three getters run on one open store, so each search has to begin at the top of the file.
    // In the row with k=1 and k=2, a search that went on from the last hit would give 2 to the
    // second getter.
    EXPECT_EQ(f.nv.GET_NV_INT_ROUTINE(c.key), c.asInt);
    EXPECT_DOUBLE_EQ(f.nv.GET_NV_DOUBLE_ROUTINE(c.key), c.asDouble);
    std::string text = "<unchanged>";
    // The return value is 0 even when the key is missing or empty; an untouched destination is the
    // sign of that.
    EXPECT_EQ(f.nv.GET_NV_STRING(c.key, text), 0);
    EXPECT_EQ(text, c.asText);
}

// Contents with a NUL byte need the std::string length argument, or they would end at that byte.
// The literal with \xFF is split in two because the digits 34 would otherwise be taken into the
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    ::testing::Values(
        ReadCase{"plain", "\ncomport=7", "comport=", 7, 7.0, "7"},
        ReadCase{"empty_value_reads_zero", "\ncomport=\nx=1", "comport=", 0, 0.0, "<unchanged>"},
        ReadCase{"missing_key", "\nother=5", "comport=", 0, 0.0, "<unchanged>"},
        // The tail of a longer key is found inside it when its own line comes later.
        ReadCase{"tail_key_inside_longer_key", "\nmaxnetwrokid=246", "netwrokid=", 246, 246.0,
                 "246"},
        ReadCase{"tail_key_own_line_first", "\nnetwrokid=3\nmaxnetwrokid=246", "netwrokid=", 3, 3.0,
                 "3"},
        ReadCase{"first_occurrence_wins", "\nk=1\nk=2", "k=", 1, 1.0, "1"},
        ReadCase{"key_anywhere_in_a_line", "\nxxk=5", "k=", 5, 5.0, "5"},
        ReadCase{"leading_blanks_and_sign", "\nk=  -42abc", "k=", -42, -42.0, "  -42abc"},
        ReadCase{"not_a_number", "\nk=abc", "k=", 0, 0.0, "abc"},
        ReadCase{"real_value", "\nk=0.50", "k=", 0, 0.5, "0.50"},
        ReadCase{"ff_byte_ends_the_file", std::string("\na=1\xFF\nk=9", 8), "k=", 0, 0.0,
                 "<unchanged>"},
        ReadCase{"ff_inside_value_ends_it",
                 std::string("\nk=12\xFF"
                             "34",
                             9),
                 "k=", 12, 12.0, "12"},
        ReadCase{"crlf_line_end", "\r\nk=abc\r\nz=1", "k=", 0, 0.0, "abc"},
        ReadCase{"binary_bytes_around", std::string("\x01\x00\x7f\nk=5\n\x02", 10), "k=", 5, 5.0,
                 "5"},
        ReadCase{"empty_file", "", "k=", 0, 0.0, "<unchanged>"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SettingsStore, MismatchRestartsWithoutRetestingTheCharacter) {
    // "aab=" contains "ab=" but the scan loses it: after "a","a" mismatches "b" the second
    // "a" is not tried as a new start.
    Fixture f;
    f.file("\naab=5");
    EXPECT_EQ(f.nv.GET_NV_INT_ROUTINE("ab="), 0);
    // The x fails before any part of the key has matched, so the a behind it is a fresh start and
    // the key is found.
    f.file("\nxab=5");
    EXPECT_EQ(f.nv.GET_NV_INT_ROUTINE("ab="), 5);
}

TEST(SettingsStore, LongValuesAreCutNotOverflowed) {
    Fixture f;
    std::string longValue(20000, 'x');
    // The key n= stands behind the long value, so the last check shows that cutting a value does
    // not stop later keys from being found.
    f.file("\nk=" + longValue + "\nn=4");
    std::string dest;
    f.nv.GET_NV_STRING("k=", dest, 99);
    EXPECT_EQ(dest.size(), 99u);
    f.nv.GET_NV_STRING("k=", dest);
    EXPECT_EQ(dest.size(), NvStore::kBufferSize - 1);
    EXPECT_EQ(f.nv.GET_NV_INT_ROUTINE("n="), 4);
}

TEST(SettingsStore, ClosedStoreReadsDefaultsAndWritesNothing) {
    NvStore nv;
    EXPECT_EQ(nv.GET_NV_INT_ROUTINE("k="), 0);
    EXPECT_EQ(nv.GET_NV_DOUBLE_ROUTINE("k="), 0.0);
    // Writing to a closed store also returns 0, so this result does not prove that anything was
    // stored.
    EXPECT_EQ(nv.PUT_NV_INT("k=", 1), 0);
    // The file is written as a whole at close: a folder that is not there fails then, with
    // the system's reason.
    ASSERT_EQ(nv.open("/nonexistent-dir/x/y.log", "w"), 0);
    nv.PUT_NV_INT("k=", 1);
    EXPECT_EQ(nv.close(), -1);
    EXPECT_NE(nv.error().find("No such file or directory"), std::string::npos) << nv.error();
}

TEST(SettingsStore, OpensRegularFilesOnlyAndReadsUpToItsCap) {
    TempDir dir;
    NvStore nv;
    // A FIFO would block the program at start-up, a directory reads as nothing.
    std::vector<std::string> refused = {dir.str()};
#ifndef _WIN32
    const std::string fifo = dir.file("pipe.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    refused.push_back(fifo);
    // This device has no end, so reading it as a file would not finish.
    refused.push_back("/dev/zero");
#endif
    for (const std::string &path : refused) {
        EXPECT_EQ(nv.open(path, "r"), -1) << path;
        // A refused open leaves the store closed.
        EXPECT_FALSE(nv.isOpen());
        EXPECT_EQ(nv.open(path, "w"), -1) << path;
    }
    // A key behind the cap is not there; one before it is.
    dir.write("big.log", "\nfront=1" + std::string(NvStore::kMaxFileBytes, ' ') + "\nback=2");
    // A file over the cap still opens. The blanks alone fill the cap, so back= lies past it and
    // reads as 0, just like a missing key.
    ASSERT_EQ(nv.open(dir.file("big.log"), "r"), 0);
    EXPECT_EQ(nv.GET_NV_INT_ROUTINE("front="), 1);
    EXPECT_EQ(nv.GET_NV_INT_ROUTINE("back="), 0);
}
