// The Intel HEX reader: its log lines, the 0xFF image, the extended-linear-address rule,
// checksum errors with their line number, and bad input of every kind.
#include "burnix/flash/hex_reader.h"
#include "hex_text.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

using testsupport::HexBlock;
using testsupport::hexFile;
using testsupport::hexRecord;

namespace {

// What one call of the reader leaves behind: its result, the image it filled and the lines it
// logged, in order.
struct Read {
    bz::HexReadResult r;
    bz::FlashImage image{};
    std::vector<std::string> log;
};

// Writes the text to f.hex and reads it back. A second call with the same directory replaces the
// file, so one test can read several texts in turn.
Read readText(testsupport::TempDir &dir, const std::string &text) {
    dir.write("f.hex", text);
    Read out;
    out.image.fill(0x5A); // whatever was there before must go
    out.r = bz::readHexFile(dir.file("f.hex"), out.image,
                            [&](const std::string &l) { out.log.push_back(l); });
    return out;
}

// There is no range check, so `at + data.size()` must stay within the image. Empty data always
// matches.
bool imageHolds(const bz::FlashImage &img, uint32_t at, const std::vector<uint8_t> &data) {
    for (size_t i = 0; i < data.size(); ++i)
        if (img[at + i] != data[i])
            return false;
    return true;
}

} // namespace

TEST(HexReader, LogsPathLoadLineAndSizeAndLeavesUncoveredBytesErased) {
    testsupport::TempDir dir;
    auto data = testsupport::bytesOf(30000, 1);
    Read r = readText(dir, hexFile({{0x0100, data}}));
    EXPECT_EQ(r.r.result, 0);
    EXPECT_EQ(r.r.byteTotal, 30000u);
    // On success these three lines are the whole log: path, load line, size. Tests further down
    // rely on index 2 being the first line after the load line.
    ASSERT_EQ(r.log.size(), 3u);
    EXPECT_EQ(r.log[0], dir.file("f.hex"));
    EXPECT_EQ(r.log[1], "(528) Hexdatei laden...");
    // 30000 / 1024 is 29.3, and the size is cut down to whole kBytes.
    EXPECT_EQ(r.log[2], "(534) Gesamtgröße des Codebereiches ist 29 kBytes.");
    EXPECT_TRUE(imageHolds(r.image, 0x0100, data));
    // The bytes right before and right after the block. It ends at 0x762F, so 0x7630 is the first
    // one after it. Both would show a block that is shifted or too long.
    EXPECT_EQ(r.image[0x00FF], 0xFF);
    EXPECT_EQ(r.image[0x0100 + 30000], 0xFF);
    EXPECT_EQ(r.image[0xFFFF], 0xFF);
}

TEST(HexReader, RecordSequencesThatDecideWhatIsStored) {
    const std::vector<uint8_t> a = testsupport::bytesOf(16, 2), b = testsupport::bytesOf(16, 3);
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        // Counts bytes as they are stored, so an address written twice counts twice.
        uint32_t total;
        // Addresses with the bytes that must be found there; `ff` stands for a stretch that must
        // have stayed erased.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> expect;
    };
    const std::vector<uint8_t> ff(16, 0xFF);
    // In the overlap case `a` fills 0x10 to 0x1F and `b` 0x18 to 0x27. Eight bytes of `a` survive
    // and the total is 32, although only 24 addresses are covered. In the last case the start
    // address decides: a record starting at 0xFFFF is ignored, while one starting at 0xFFF0 may
    // fill the image up to and including 0xFFFF, as a later test shows.
    const Case cases[] = {
        {"leading extended address 0 is the same as none",
         {testsupport::elaRecord(0), hexRecord(0, 0x0000, a), testsupport::eofRecord()},
         16,
         {{0x0000, a}}},
        {"end-of-file record in the middle does not stop the reader",
         {hexRecord(0, 0x0000, a), testsupport::eofRecord(), hexRecord(0, 0x2000, b)},
         32,
         {{0x0000, a}, {0x2000, b}}},
        {"overlapping records: the later one wins",
         {hexRecord(0, 0x0010, a), hexRecord(0, 0x0018, b)},
         32,
         {{0x0010, std::vector<uint8_t>(a.begin(), a.begin() + 8)}, {0x0018, b}}},
        {"after extended address 1 nothing more is taken, silently",
         {hexRecord(0, 0xFFE0, a), testsupport::elaRecord(1), hexRecord(0, 0x0000, b),
          hexRecord(0, 0x4000, b)},
         16,
         {{0xFFE0, a}, {0x0000, ff}, {0x4000, ff}}},
        {"back to extended address 0 takes data again",
         {testsupport::elaRecord(1), hexRecord(0, 0x0000, a), testsupport::elaRecord(0),
          hexRecord(0, 0x0100, b)},
         16,
         {{0x0000, ff}, {0x0100, b}}},
        {"segment and start records and empty lines are skipped",
         {hexRecord(2, 0, {0x10, 0x00}), hexRecord(3, 0, {0, 0, 0, 0}),
          hexRecord(5, 0, {0, 0, 0, 0}), "", "\r", hexRecord(0, 0x0080, b)},
         16,
         {{0x0040, ff}, {0x0080, b}}},
        {"a record at full address 0xFFFF is not taken",
         {hexRecord(0, 0x0000, a), hexRecord(0, 0xFFFF, {0x12})},
         16,
         {{0xFFFF, {0xFF}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string text;
        for (const auto &l : c.lines)
            text += l + "\n";
        // The end record is added to every case because a file without one is an error. The case
        // with an end record in the middle therefore has two.
        Read r = readText(dir, text + testsupport::eofRecord() + "\n");
        EXPECT_EQ(r.r.result, 0);
        EXPECT_EQ(r.r.byteTotal, c.total);
        for (const auto &[at, bytes] : c.expect)
            EXPECT_TRUE(imageHolds(r.image, at, bytes)) << std::hex << at;
    }
}

TEST(HexReader, ChecksumErrorNamesTheLineAndStopsWithAPartImage) {
    testsupport::TempDir dir;
    auto a = testsupport::bytesOf(16, 4);
    // The last argument of the third record spoils its checksum. The text has no end record
    // either, but the checksum error ends the read before that matters.
    std::string text = hexRecord(0, 0x0000, a) + "\n" + hexRecord(0, 0x0010, a) + "\n" +
                       hexRecord(0, 0x0020, a, 1) + "\n" + hexRecord(0, 0x0030, a) + "\n";
    Read r = readText(dir, text);
    EXPECT_EQ(r.r.result, 1);
    ASSERT_EQ(r.log.size(), 4u);
    EXPECT_EQ(r.log[2], "(530) Prüfsummenfehler in Zeile 3");
    EXPECT_EQ(r.log[3], "***** FEHLER in HEXDATEI ******");
    // Records before the bad one stay in the image, so a caller has to go by the result and not by
    // what the image holds.
    EXPECT_TRUE(imageHolds(r.image, 0x0010, a));
    // Neither the bad record nor the good one after it is stored.
    EXPECT_EQ(r.image[0x0020], 0xFF);
    EXPECT_EQ(r.image[0x0030], 0xFF);
}

TEST(HexReader, FileErrorsDecidedForThisReader) {
    testsupport::TempDir dir;
    {
        SCOPED_TRACE("a file that cannot be opened");
        bz::FlashImage img{};
        std::vector<std::string> log;
        auto r = bz::readHexFile(dir.file("missing.hex"), img,
                                 [&](const std::string &l) { log.push_back(l); });
        EXPECT_EQ(r.result, 1);
        ASSERT_EQ(log.size(), 3u);
        // The load line is not logged here: the error takes its place right after the path.
        EXPECT_EQ(log[1], "Hexdatei kann nicht geöffnet werden (no such file)");
        EXPECT_EQ(log[2], "***** FEHLER in HEXDATEI ******");
    }
    {
        SCOPED_TRACE("44 data bytes fit a line, 45 do not");
        // A record has 11 characters besides its data: the colon, eight digits of header and two
        // of checksum. So 44 bytes make 99 characters and 45 make 101, with the limit at 100. The
        // first file also shows that a CR at the line end still fits.
        auto d44 = testsupport::bytesOf(44, 5), d45 = testsupport::bytesOf(45, 6);
        Read ok = readText(dir, hexRecord(0, 0, d44) + "\r\n" + testsupport::eofRecord() + "\r\n");
        EXPECT_EQ(ok.r.result, 0);
        EXPECT_TRUE(imageHolds(ok.image, 0, d44));
        Read bad = readText(dir, hexRecord(0, 0, d44) + "\n" + hexRecord(0, 0x100, d45) + "\n");
        EXPECT_EQ(bad.r.result, 1);
        EXPECT_EQ(bad.log[bad.log.size() - 2], "Zeile 2 ist länger als 100 Zeichen");
        EXPECT_EQ(bad.log.back(), "***** FEHLER in HEXDATEI ******");
    }
    {
        SCOPED_TRACE("bytes running past 0xFFFF are dropped and reported");
        // 32 bytes from 0xFFF0 on: 16 fit up to 0xFFFF and 16 are dropped. The file still counts
        // as good, and the total holds only the stored half.
        auto d = testsupport::bytesOf(32, 7);
        Read r = readText(dir, hexRecord(0, 0xFFF0, d) + "\n" + testsupport::eofRecord() + "\n");
        EXPECT_EQ(r.r.result, 0);
        EXPECT_EQ(r.r.byteTotal, 16u);
        EXPECT_TRUE(imageHolds(r.image, 0xFFF0, {d.begin(), d.begin() + 16}));
        EXPECT_EQ(r.log[2], "Zeile 1: 16 Bytes oberhalb 0xFFFF verworfen");
    }
}

TEST(HexReader, AFileThatWouldFlashNothingOrHalfIsAFileError) {
    const auto a = testsupport::bytesOf(16, 11);
    // Two good records without an end record. The same text is refused as it stands and accepted
    // once `end` is added, which shows that the end record alone decides.
    const std::string data = hexRecord(0, 0x0000, a) + "\n" + hexRecord(0, 0x0010, a) + "\n";
    const std::string end = testsupport::eofRecord() + "\n";
    // Data that lies wholly above 0xFFFF counts as no data at all, since nothing of it reaches the
    // image.
    const struct {
        const char *name;
        std::string text;
        const char *error;
    } cases[] = {
        {"empty file", "", "Hexdatei enthält keine Daten"},
        {"only the end record", end, "Hexdatei enthält keine Daten"},
        {"a text file", "Firmware 1.2\nsee the release notes\n",
         "Zeile 1 ist kein gültiger Datensatz"},
        {"all data above 0xFFFF",
         testsupport::elaRecord(1) + "\n" + hexRecord(0, 0x0000, a) + "\n" + end,
         "Hexdatei enthält keine Daten"},
        {"cut off at a line boundary", data, "Hexdatei ohne Endesatz (Typ 01)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        Read r = readText(dir, c.text);
        EXPECT_EQ(r.r.result, 1);
        EXPECT_EQ(r.r.error, c.error);
        ASSERT_GE(r.log.size(), 2u);
        // The reason is logged just before the closing error line and is the same text as in
        // `error`.
        EXPECT_EQ(r.log[r.log.size() - 2], c.error);
        EXPECT_EQ(r.log.back(), "***** FEHLER in HEXDATEI ******");
    }
    testsupport::TempDir dir;
    EXPECT_EQ(readText(dir, data + end).r.result, 0); // the same data with its end record
}

TEST(HexReader, OnlyRegularFilesAreReadAndAReadErrorIsNotTheEndOfTheFile) {
    testsupport::TempDir dir;
    // The directory is refused on every platform; the device and /proc paths exist only outside
    // Windows.
    const struct {
        std::string path;
        const char *error;
    } cases[] = {
        {dir.str(), "Hexdatei kann nicht geöffnet werden (is a directory)"},
#ifndef _WIN32
        // A device never ends: it must be refused before the first byte, not read for ever.
        {"/dev/zero", "Hexdatei kann nicht geöffnet werden (is not a regular file)"},
        {"/dev/null", "Hexdatei kann nicht geöffnet werden (is not a regular file)"},
        // A regular file whose first read fails (nothing is mapped at address 0).
        {"/proc/self/mem", "Lesefehler in der Hexdatei nach Zeile 0"},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        bz::FlashImage img{};
        std::vector<std::string> log;
        const auto r =
            bz::readHexFile(c.path, img, [&](const std::string &l) { log.push_back(l); });
        // Only the last log line and the error are checked, because the paths fail at different
        // stages, some at opening and one at reading.
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(log.back(), "***** FEHLER in HEXDATEI ******");
    }
}

TEST(HexReader, AFileLargerThanTheCapIsAFileErrorNotReadToItsEnd) {
    testsupport::TempDir dir;
    // Whole records up to the cap are read; the byte after it ends the read with an error,
    // even in the middle of a line that never ends.
    const std::string record = ":0400000001020304F2\n";
    const std::string eof = ":00000001FF\n";
    dir.write("f.hex", record + eof);
    bz::FlashImage img{};
    // 20 + 12 = 32 bytes, line ends included. A cap of 32 accepts the file and a cap of 31 refuses
    // it.
    const size_t exact = record.size() + eof.size();
    // The log function may be empty; the reader then works without logging.
    EXPECT_EQ(bz::readHexFile(dir.file("f.hex"), img, {}, exact).result, 0);
    const auto r = bz::readHexFile(dir.file("f.hex"), img, {}, exact - 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.error, "Hexdatei ist größer als " + std::to_string(exact - 1) + " Bytes");
    // The line of 5000 characters also breaks the line limit and is no record, but with a cap of
    // 1000 the size is what gets reported.
    dir.write("g.hex", record + std::string(5000, 'A'));
    EXPECT_EQ(bz::readHexFile(dir.file("g.hex"), img, {}, 1000).error,
              "Hexdatei ist größer als 1000 Bytes");
}

TEST(HexReader, BadInputNeverCrashesNorWritesOutsideTheImage) {
    auto a = testsupport::bytesOf(16, 8);
    // 43 characters: the colon, eight of header, 32 of data and two of checksum. The cases below
    // cut and replace by these positions.
    std::string good = hexRecord(0, 0x0100, a);
    const std::string end = testsupport::eofRecord() + "\n";
    // 0x0A written as "0a": its low nibble reads 32 too high, and the checksum does not match.
    const std::string lower = ":010100000af4";
    std::string garbage;
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(42);
    for (int i = 0; i < 200000; ++i)
        garbage.push_back(static_cast<char>(rng() & 0xFF));
    std::string noNewlines(3 * 1024 * 1024, 'A');
    std::string manyLines;
    // 60000 records of 16 bytes are 960000 bytes, so the address wraps and the image is
    // overwritten more than 14 times. The addresses are multiples of 16, so the highest record
    // starts at 0xFFF0 and ends exactly at 0xFFFF.
    for (int i = 0; i < 60000; ++i)
        manyLines += hexRecord(0, static_cast<uint16_t>((i * 16) & 0xFFFF), a) + "\r\n";

    // A damaged record between two good ones: the file is refused naming the line, never
    // flashed with a hole of erased bytes.
    auto damaged = [&](const std::string &line) {
        // The damaged line is always the second one, hence "Zeile 2" in the expected errors.
        return hexRecord(0, 0x0000, a) + "\n" + line + "\n" + hexRecord(0, 0x0020, a) + "\n" + end;
    };
    const std::string notARecord = "Zeile 2 ist kein gültiger Datensatz";
    struct Case {
        const char *name;
        std::string text;
        // A negative value means either result will do, and only the guard bytes are checked.
        int result;
        const char *lastLine;   // nullptr: do not check
        std::string error = {}; // the error line, when given
    };
    // A changed length field also upsets the checksum, yet the expected error is the one for an
    // invalid record: the form of a line is judged before its checksum. The character replaced by
    // "G" is at index 15, in the fourth data byte.
    const Case cases[] = {
        {"a character that is no hex digit", damaged(good.substr(0, 15) + "G" + good.substr(16)), 1,
         "***** FEHLER in HEXDATEI ******", notARecord},
        {"text before the colon", damaged("x" + good), 1, nullptr, notARecord},
        {"a line without colon", damaged(good.substr(1)), 1, nullptr, notARecord},
        {"a comment line", damaged("; data follows"), 1, nullptr, notARecord},
        {"a length field larger than the data", damaged(":11" + good.substr(3)), 1, nullptr,
         notARecord},
        {"a length field smaller than the data", damaged(":0F" + good.substr(3)), 1, nullptr,
         notARecord},
        {"blanks after the record", damaged(good + "  "), 1, nullptr, notARecord},
        {"an unknown record type", damaged(hexRecord(6, 0x0010, {1, 2})), 1, nullptr, notARecord},
        {"an address record with a wrong checksum", damaged(hexRecord(4, 0, {0, 0}, 1)), 1, nullptr,
         "(530) Prüfsummenfehler in Zeile 2"},
        {"empty lines and a final line end", "\n" + good + "\n\n" + end + "\n", 0, nullptr},
        {"lower-case digits give a checksum error", lower + "\n", 1,
         "***** FEHLER in HEXDATEI ******"},
        {"a record cut short", good.substr(0, 20) + "\n", 1, "***** FEHLER in HEXDATEI ******"},
        {"only a colon", ":\n", 1, "***** FEHLER in HEXDATEI ******"},
        {"an over-long record", good + std::string(80, '0') + "\n", 1,
         "***** FEHLER in HEXDATEI ******"},
        {"missing colons: nothing stored", good.substr(1) + "\n" + end, 1,
         "***** FEHLER in HEXDATEI ******"},
        {"CR LF line ends", good + "\r\n" + good + "\r\n" + end, 0, nullptr},
        {"binary garbage", garbage, -1, nullptr},
        {"several megabytes without a line end", noNewlines, 1, nullptr},
        {"several megabytes of records wrapping the image", manyLines + end, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // Guard bytes around the image catch a write outside it.
        struct Guarded {
            // The guards sit directly before and after the image in one object, so a write up to
            // 64 bytes outside it on either side changes a value that is checked.
            std::array<uint8_t, 64> before;
            bz::FlashImage image;
            std::array<uint8_t, 64> after;
        } g;
        g.before.fill(0xA5);
        g.after.fill(0xA5);
        dir.write("f.hex", c.text);
        std::vector<std::string> log;
        auto r = bz::readHexFile(dir.file("f.hex"), g.image,
                                 [&](const std::string &l) { log.push_back(l); });
        // The random garbage is the case without a fixed result.
        if (c.result >= 0) {
            EXPECT_EQ(r.result, c.result);
        }
        if (c.lastLine) {
            EXPECT_EQ(log.back(), c.lastLine);
        }
        if (!c.error.empty()) {
            EXPECT_EQ(r.error, c.error);
        }
        // ASSERT stops at the first changed byte, so one stray write does not produce a long list
        // of failures.
        for (uint8_t b : g.before)
            ASSERT_EQ(b, 0xA5);
        for (uint8_t b : g.after)
            ASSERT_EQ(b, 0xA5);
    }
}

TEST(HexReader, CrLfAndLfFilesGiveTheSameImage) {
    testsupport::TempDir dir;
    // Two blocks with a gap between them, so the comparison also covers erased bytes.
    std::vector<HexBlock> blocks{{0x0000, testsupport::bytesOf(700, 9)},
                                 {0x9000, testsupport::bytesOf(300, 10)}};
    Read lf = readText(dir, hexFile(blocks, 16, true, "\n"));
    Read crlf = readText(dir, hexFile(blocks, 16, true, "\r\n"));
    EXPECT_EQ(lf.r.result, 0);
    EXPECT_EQ(crlf.r.result, 0);
    // Compares the whole image and not just the two blocks, so a CR taken for data would show
    // anywhere.
    EXPECT_EQ(lf.image, crlf.image);
    // 700 + 300 bytes.
    EXPECT_EQ(lf.r.byteTotal, 1000u);
}

// ------------------------------------------------------------------------------------------------
// Against srec_cat: it writes the HEX file from random data, and its binary of that file is
// what our image must hold.

// srec_cat is a host program: a cross build for Windows has none to compare with.
#ifdef SREC_CAT
namespace {

// The command goes through the system's command interpreter, and callers take 0 for success.
int run(const std::string &cmd) {
    return std::system(cmd.c_str());
}

} // namespace

// Random segments go through srec_cat into a HEX file. That file is then turned into an image
// twice, by srec_cat and by our reader, and the two must agree byte for byte.
TEST(HexReader, ImagesMatchSrecCat) {
    struct Case {
        const char *name;
        std::vector<std::pair<uint32_t, size_t>> segments; // address, length
        int blockSize;
        // May be set only where all segments lie below 0x10000, since two address bytes reach no
        // further.
        bool sixteenBitOnly; // no extended-linear-address records at all
    };
    // The 44-byte case uses the longest record that fits a line and ends at 0xFFFE, one short of
    // the top. In the 64 KiB case the segment at 0xFF00 has 256 of its 512 bytes inside, so 2000 +
    // 256 bytes are expected and nothing of the segment at 0x20000.
    const Case cases[] = {
        {"one block at 0", {{0x0000, 5000}}, 16, true},
        {"odd addresses, 32-byte records", {{0x1234, 777}, {0x8001, 4095}}, 32, false},
        {"44-byte records up to the top", {{0x0000, 300}, {0xF000, 0x0FFF}}, 44, false},
        {"data beyond 64 KiB is skipped",
         {{0x7000, 2000}, {0xFF00, 0x200}, {0x20000, 999}},
         32,
         false},
        {"many small pieces", {{0x0010, 1}, {0x0200, 3}, {0x4444, 17}, {0xC000, 256}}, 16, true},
    };
    // One generator serves all cases in turn, so adding or changing a case also changes the random
    // bytes of those after it.
    std::mt19937 rng(1234);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string args;
        uint32_t inImage = 0;
        int i = 0;
        for (auto [at, len] : c.segments) {
            std::string name = "seg" + std::to_string(i++) + ".bin";
            std::string bytes;
            for (size_t k = 0; k < len; ++k)
                bytes.push_back(static_cast<char>(rng() & 0xFF));
            dir.write(name, bytes);
            // The segment files hold bare bytes without addresses; the offset puts each one in its
            // place.
            args += " " + dir.file(name) + " -binary -offset " + std::to_string(at);
            // Counted byte by byte, since a segment may begin inside the image and end beyond it.
            // Each comparison adds 0 or 1.
            for (size_t k = 0; k < len; ++k)
                inImage += at + k <= 0xFFFF;
        }
        const std::string hex = dir.file("img.hex"), bin = dir.file("img.bin");
        ASSERT_EQ(run(std::string(SREC_CAT) + args + " -o " + hex + " -intel -obs=" +
                      std::to_string(c.blockSize) + (c.sixteenBitOnly ? " -address-length=2" : "")),
                  0);
        // Cropping to the first 64 KiB and filling the gaps with 0xFF follows the reader's own
        // rules, so the binary can be compared with the image directly.
        ASSERT_EQ(run(std::string(SREC_CAT) + " " + hex +
                      " -intel -crop 0 0x10000 -fill 0xFF 0 0x10000 -o " + bin + " -binary"),
                  0);
        const std::string expected = dir.read("img.bin");
        // A reference of another length would make the comparison below fail for a reason that has
        // nothing to do with the reader.
        ASSERT_EQ(expected.size(), bz::kFlashImageSize);

        // Starts out as zeros, so a gap that the reader did not set to 0xFF would differ from the
        // reference.
        bz::FlashImage img{};
        std::vector<std::string> log;
        auto r = bz::readHexFile(hex, img, [&](const std::string &l) { log.push_back(l); });
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.byteTotal, inImage);
        EXPECT_EQ(std::string(img.begin(), img.end()), expected);
    }
}
#endif
