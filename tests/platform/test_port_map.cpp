/*
 * Checks how COM numbers become device paths through comports.cfg, with built-in defaults for
 * numbers the file does not map. Lookups read the file, and writePortMapEntry rewrites it with one
 * entry set or removed, so the tests alternate between the two and compare the paths, the file's
 * text and the logged problems. They also cover several writers at once, a write that fails, and a
 * file that is not a usable port map.
 */
#include "platform/port_map.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

TEST(PortMap, ParsesEntriesAndReportsBadLines) {
    auto r = plat::parsePortMap("# bus adapters\n"
                                "\n"
                                "COM3=/dev/ttyUSB0\n"
                                "COM3=/dev/pts/7\n" // the last line for a number wins
                                "  COM12 = /dev/ttyACM1  \n"
                                "COM255=/dev/x\n"
                                "COMx=/dev/y\n"
                                "COM4=\n"
                                "garbage\xff\n");
    // Only COM3 and COM12 remain: the repeated COM3 replaces the earlier one without a complaint,
    // and the spaces around COM12's parts are dropped.
    EXPECT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[3], "/dev/pts/7");
    EXPECT_EQ(r.entries[12], "/dev/ttyACM1");
    ASSERT_EQ(r.problems.size(), 4u);
    EXPECT_EQ(r.problems[0], "comports.cfg line 6 ignored: the port number is outside 0..254");
}

TEST(PortMap, DefaultsForUnmappedNumbers) {
#ifndef _WIN32
    EXPECT_EQ(plat::defaultPortPath(1), "/dev/ttyS0");
    // The serial names count from zero, so COM64 is ttyS63, and the USB names start afresh at 65.
    EXPECT_EQ(plat::defaultPortPath(64), "/dev/ttyS63");
    EXPECT_EQ(plat::defaultPortPath(65), "/dev/ttyUSB0");
    EXPECT_EQ(plat::defaultPortPath(129), "/dev/ttyACM0");
    EXPECT_EQ(plat::defaultPortPath(0), "");
    // A number without a default gives an empty path.
    EXPECT_EQ(plat::defaultPortPath(200), "");
#else
    // Every number has its device name; the \\.\ prefix also reaches COM10 and above.
    EXPECT_EQ(plat::defaultPortPath(1), "\\\\.\\COM1");
    EXPECT_EQ(plat::defaultPortPath(10), "\\\\.\\COM10");
    EXPECT_EQ(plat::defaultPortPath(254), "\\\\.\\COM254");
    EXPECT_EQ(plat::defaultPortPath(0), "");
    EXPECT_EQ(plat::resolvePort(255), "");
#endif
}

TEST(PortMap, FileIsReadAtEveryLookupAndEntriesCanBeReplaced) {
    testsupport::TempDir dir;
    std::vector<std::string> log;
    auto logger = [&](const std::string &l) { log.push_back(l); };
    // There is no file yet, which is an ordinary state: the default is used and nothing is logged.
    EXPECT_EQ(plat::resolvePort(7, dir.str(), logger), plat::defaultPortPath(7));
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 7, "/dev/pts/3"), 0);
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 8, "/dev/pts/4"), 0);
    EXPECT_EQ(plat::resolvePort(7, dir.str(), logger), "/dev/pts/3");
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 7, "/dev/pts/9"), 0);
    EXPECT_EQ(plat::resolvePort(7, dir.str(), logger), "/dev/pts/9");
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 7, ""), 0); // removed
    EXPECT_EQ(plat::resolvePort(7, dir.str(), logger), plat::defaultPortPath(7));
    // Removing COM7 takes out its whole line and leaves COM8 alone.
    EXPECT_EQ(dir.read("comports.cfg"), "COM8=/dev/pts/4\n");
    EXPECT_TRUE(log.empty());
    dir.write("comports.cfg", "COM8=/dev/pts/4\nbad line\n");
    // A bad line costs only itself, and the good entry beside it still counts.
    EXPECT_EQ(plat::resolvePort(8, dir.str(), logger), "/dev/pts/4");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(plat::resolvePort(300, dir.str(), logger), "");
}

TEST(PortMap, ProgramsRegisteringPortsAtTheSameTimeKeepEachOthersLines) {
    testsupport::TempDir dir;
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            // Each call reads the whole file and writes it back with one line more, so two writers
            // starting from the same old text would lose a line unless they take turns. The
            // numbers w * 10 + i never repeat, so all 40 entries must be found afterwards.
            for (int i = 0; i < 5; ++i)
                plat::writePortMapEntry(dir.str(), w * 10 + i, "/dev/pts/" + std::to_string(w));
        });
    for (auto &t : writers)
        t.join();
    for (int w = 0; w < 8; ++w)
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(plat::resolvePort(w * 10 + i, dir.str(), {}), "/dev/pts/" + std::to_string(w))
                << "COM" << w * 10 + i;
}

TEST(PortMap, AMalformedLineIsReportedOncePerChangeOfTheFile) {
    testsupport::TempDir dir;
    std::vector<std::string> log;
    // One reader object serves all the lookups here, because it has to remember which state of the
    // file it has already reported.
    plat::PortMapReader map(dir.str());
    map.setLog([&](const std::string &l) { log.push_back(l); });
    dir.write("comports.cfg", "COM8=/dev/pts/4\nbad line\n");
    for (int n = 0; n <= 254; ++n) // what a port list does
        map.resolve(n);
    EXPECT_EQ(map.resolve(8), "/dev/pts/4");
    // 255 lookups read the same bad line, yet it is logged once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("line 2"), std::string::npos) << log[0];

    dir.write("comports.cfg", "COM8=/dev/pts/5\nbad line\nCOM9=\n"); // changed: reported again
    EXPECT_EQ(map.resolve(8), "/dev/pts/5");
    EXPECT_EQ(map.resolve(9), plat::defaultPortPath(9));
    // One report from the first text and two from the second, for the old bad line and for COM9
    // without a path.
    EXPECT_EQ(log.size(), 3u);
}

#ifndef _WIN32
// A folder whose disk is full: the port map keeps its lines and the caller learns why,
// instead of an empty file and a success.
TEST(PortMap, AWriteThatFailsKeepsTheOldMapAndSaysWhy) {
    testsupport::TempDir dir;
    ASSERT_EQ(plat::writePortMapEntry(dir.str(), 1, "/dev/pts/1"), 0);
    const std::string before = dir.read("comports.cfg");
    std::string why;
    {
        // The existing line alone has 16 bytes, so no complete new map fits into 8. The inner
        // block ends the limit before the checks that follow.
        testsupport::FileSizeLimit full(8);
        EXPECT_EQ(plat::writePortMapEntry(dir.str(), 2, "/dev/pts/2", &why), -1);
    }
    EXPECT_NE(why.find("comports.cfg: File too large"), std::string::npos) << why;
    EXPECT_EQ(dir.read("comports.cfg"), before);
}
#endif

TEST(PortMap, AFileThatIsNoPortMapIsNeitherReadNorRewritten) {
#ifndef _WIN32
    testsupport::TempDir dir;
    // A FIFO named comports.cfg: lookups take the defaults instead of blocking.
    ASSERT_EQ(::mkfifo(dir.file("comports.cfg").c_str(), 0600), 0);
    // Without a writer, a plain open of the FIFO for reading would wait forever.
    EXPECT_EQ(plat::resolvePort(7, dir.str()), plat::defaultPortPath(7));
    EXPECT_EQ(plat::writePortMapEntry(dir.str(), 7, "/dev/pts/3"), -1);
#endif
    // A file larger than any port map: rewriting it would drop what lies behind the cap.
    testsupport::TempDir big;
    // The mapping line lies within the cap, but the text as a whole is 16 bytes longer than it.
    const std::string text = "COM1=/dev/pts/1\n" + std::string(plat::kPortMapMaxBytes, '#');
    big.write("comports.cfg", text);
    // Looking up an entry from the part that was read still works, while the rewrite below is
    // refused and must leave every byte in place.
    EXPECT_EQ(plat::resolvePort(1, big.str()), "/dev/pts/1");
    EXPECT_EQ(plat::writePortMapEntry(big.str(), 2, "/dev/pts/2"), -1);
    EXPECT_EQ(big.read("comports.cfg"), text);
}
