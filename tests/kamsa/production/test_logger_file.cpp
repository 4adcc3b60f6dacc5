// The data logger's file: names, the header and data lines, and whole lines on the disk even
// when a write fails half-way.
#include "kamsa/production/logger_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#endif

using kamsa::kNetworkSlots;

TEST(LoggerFile, NamesTheLoggerMakesAndNoOthers) {
    // The month is padded to two digits and the year to four, so 3 becomes "03" and 999 becomes
    // "0999"; every name therefore has the same length.
    EXPECT_EQ(kamsa::loggerFileName(3, 2026), "datalogger_03_2026.csv");
    EXPECT_EQ(kamsa::loggerFileName(12, 999), "datalogger_12_0999.csv");
    struct Case {
        const char *name;
        bool ours;
    };
    // The refused rows each differ from a good name in one respect: a month outside 01 to 12, a
    // missing digit, the ending, the separator, a path in front, a letter among the digits, or
    // nothing at all.
    const Case cases[] = {
        {"datalogger_01_2027.csv", true},       {"datalogger_12_2026.csv", true},
        {"datalogger_00_2026.csv", false},      {"datalogger_13_2026.csv", false},
        {"datalogger_1_2026.csv", false},       {"datalogger_01_2026.txt", false},
        {"datalogger_01-2026.csv", false},      {"../datalogger_01_2026.csv", false},
        {"/tmp/datalogger_01_2026.csv", false}, {"", false},
        {"datalogger_0a_2026.csv", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kamsa::isLoggerFileName(c.name), c.ours) << c.name;
}

TEST(LoggerFile, HeaderNamesSevenColumnsPerSlotWithItsNetworkId) {
    kamsa::DeviceTable devices;
    devices.netid_table[0] = 7;
    // A three-digit id next to the one-digit 7 shows that the two digits of the id are a minimum
    // width: ID07, but ID246. Slots left alone appear as ID00.
    devices.netid_table[31] = 246;
    const std::string h = kamsa::loggerHeader(devices);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(h.rfind("Date,Time,N00-ID07:S/N,N00-ID07:Udc(V),N00-ID07:Pac(W),N00-ID07:mppstate,"
                      "N00-ID07:Energy(Wh),N00-ID07:Reserved,N00-ID07:Reserved,N01-ID00:S/N,",
                      0),
              0u);
    EXPECT_EQ(h.substr(h.size() - 19), "N31-ID246:Reserved,");
    // A comma follows every column, the last one too, so counting commas counts columns: Date and
    // Time, then seven for each slot. With N00 to N31 that makes 2 + 7 * 32 = 226.
    EXPECT_EQ(std::count(h.begin(), h.end(), ','), 2 + 7 * kNetworkSlots);
    EXPECT_EQ(h.find('\n'), std::string::npos);
}

TEST(LoggerFile, DataLineDashesDimmedSlotsAndSpacesMissingValues) {
    const std::vector<std::string> full = {"2001", "370.2", "812", "3", "1555.123", "", ""};
    // Three values for seven columns: the empty second one and the four that are absent both have
    // to come out as a single space, or the later slots would shift to the left.
    const std::vector<std::string> shortList = {"2002", "", "9"};
    // Only the first four slots are filled in. The others keep LoggerSlot's own default, and the
    // last check of this test expects that default to be written as dashes.
    std::array<kamsa::LoggerSlot, kNetworkSlots> slots;
    slots[0] = {false, &full};
    slots[1] = {false, &shortList};
    slots[2] = {true, &full}; // dimmed: its old values are not written
    slots[3] = {false, nullptr};
    const std::string line = kamsa::loggerLine("12-15-2026", "08:00:01", slots);
    const std::string expected = "\n12-15-2026,08:00:01,"
                                 "2001,370.2,812,3,1555.123, , ,"
                                 "2002, ,9, , , , ,"
                                 "--,--,--,--,--,--,--,"
                                 " , , , , , , ,";
    EXPECT_EQ(line.substr(0, expected.size()), expected);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 2 + 7 * kNetworkSlots);
    EXPECT_EQ(line.substr(line.size() - 21), "--,--,--,--,--,--,--,");
}

TEST(LoggerFile, RefusesWhatIsNotARegularFile) {
    testsupport::TempDir dir;
    // A directory under a valid logger name gets past a check of the name alone, so open itself
    // has to look at what is there.
    std::filesystem::create_directory(dir.file("datalogger_01_2026.csv"));
    kamsa::LoggerFile f;
    bool created = true;
    std::string why;
    EXPECT_EQ(f.open(dir.file("datalogger_01_2026.csv"), created, why), -1);
    EXPECT_EQ(why, "is a directory");
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.open(dir.file("no-such-folder/datalogger_01_2026.csv"), created, why), -1);
    EXPECT_FALSE(why.empty());
}

#ifdef __linux__
// A full disk, as a file size limit: the line that does not fit leaves no part of itself.
TEST(LoggerFile, ALineThatDoesNotFitIsCutOffAgain) {
    testsupport::TempDir dir;
    const std::string path = dir.file("datalogger_01_2026.csv");
    kamsa::LoggerFile f;
    bool created = false;
    std::string why;
    ASSERT_EQ(f.open(path, created, why), 0);
    EXPECT_TRUE(created);
    ASSERT_EQ(f.write("Date,Time,", why), 0);
    ASSERT_EQ(f.write("\n01-01-2026,00:00:00,", why), 0);
    // The two writes above make 10 + 21 = 31 bytes. This size is the base of the limit below and
    // the size the file must return to.
    const auto before = std::filesystem::file_size(path);

    // By default this signal ends the process when a write crosses the limit. Ignored, it lets the
    // write fail with an error instead, so it has to be set before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit changes; with the hard limit untouched, the old value can be put back
    // without special rights. Ten bytes of the 122-byte line below still fit, which forces a
    // partial write.
    small.rlim_cur = before + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = f.write("\n01-01-2026,00:00:01," + std::string(100, 'x') + ",", why);
    // The limit and the signal handler hold for the whole process, so both are restored before any
    // check can write output or end the test.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, -1);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(std::filesystem::file_size(path), before);
}
#endif
