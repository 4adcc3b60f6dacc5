// bzflash against invsim over a pseudo-terminal: the simulated control board's flash ends up
// holding the HEX file's image on every page that carries data.
#include "burnix/flash/hex_reader.h"
#include "invsim_process.h"
#include "tests/burnix/hex_text.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(EndToEnd, BzflashFlashesInvsimsControlBoard) {
    testsupport::TempDir dir;
    // The blocks cover the edge cases: one ends inside a page, one crosses 0x8000, and one fills
    // the last 64 bytes of the 64 KiB range.
    dir.write("fw.hex", testsupport::hexFile({{0x0000, testsupport::bytesOf(1500, 1)},
                                              {0x7F80, testsupport::bytesOf(300, 2)},
                                              {0xFFC0, testsupport::bytesOf(64, 3)}},
                                             32, true, "\r\n"));
    // COM number, address and folder must agree with the bzflash arguments below, or the two
    // programs do not meet.
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "7", "--ids", "4",
                                    "--no-wire-timing", "--flash-out", dir.file("flash.bin")});
    ASSERT_TRUE(sim.started());

    const std::vector<std::string> args = {"--com",     "7", "--target",        "qpx",
                                           "--address", "4", dir.file("fw.hex")};
    const auto run = testsupport::runProgram("bzflash", dir.str(), args);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("(506) Gerät hat akzeptiert"), std::string::npos);
    EXPECT_NE(run.out.find("(527) Flashprogrammierung erfolgreich beendet\n"), std::string::npos);

    bz::FlashImage image;
    ASSERT_EQ(bz::readHexFile(dir.file("fw.hex"), image, {}).result, 0);
    const std::string flash = dir.read("flash.bin");
    ASSERT_EQ(flash.size(), bz::kFlashImageSize);
    int pages = 0;
    for (size_t page = 0; page < 256; ++page) {
        const auto *p = image.data() + page * 256;
        // A page of only 0xFF holds nothing from the file and is not compared.
        if (std::all_of(p, p + 256, [](uint8_t b) { return b == 0xFF; }))
            continue;
        ++pages;
        EXPECT_EQ(std::string(p, p + 256), flash.substr(page * 256, 256)) << "page " << page;
    }
    // Keeps the loop from passing by skipping pages. 1500 bytes from 0 touch pages 0 to 5, 300
    // bytes from 0x7F80 end at 0x80AB and touch pages 127 and 128, and the last block lies in page
    // 255: 6 + 2 + 1 = 9.
    EXPECT_EQ(pages, 9);

    // A board that echoes the wrong page makes the run fail.
    EXPECT_EQ(sim.command("bootfault 4 echo@0"), "ok");
    const auto failed = testsupport::runProgram("bzflash", dir.str(), args);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.out.find("(518) Programmierfehler"), std::string::npos);
}
