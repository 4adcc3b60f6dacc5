/*
 * Saves panel states as name=value lines and recalls them, checking that special files and
 * oversized ones cannot spoil the caller's state.
 */
#include "platform/system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(PanelState, SavedStatesComeBackAndOnlyRegularFilesAreRead) {
    testsupport::TempDir dir;
    // The value "a=b" shows that only the first equals sign separates, and the empty value must
    // not vanish.
    const plat::PanelState saved{{"Raster", "10"}, {"Name", "a=b"}, {"Empty", ""}};
    ASSERT_EQ(plat::savePanelState(dir.file("p.hdl"), saved), 0);
    plat::PanelState state;
    ASSERT_EQ(plat::recallPanelState(dir.file("p.hdl"), state), 0);
    EXPECT_EQ(state, saved);

    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    for (const std::string &path : {dir.file("pipe"), dir.str(), std::string("/dev/zero")}) {
        plat::PanelState kept{{"Raster", "3"}};
        EXPECT_EQ(plat::recallPanelState(path, kept), -1) << path;
        EXPECT_EQ(kept.at("Raster"), "3");
    }
}

TEST(PanelState, AFileLargerThanAStateIsReadUpToTheCapWithoutTheLineCutThere) {
    testsupport::TempDir dir;
    std::string text = "Raster=10\r\n";
    // The first line has 11 bytes, so this one brings the text to three bytes below the cap, and
    // exactly "Fon" still fits.
    text += std::string(plat::kPanelStateMaxBytes - text.size() - 4, '#') + "\n";
    text += "Font=123456"; // crosses the cap: read as "Fon" it would be a wrong control
    dir.write("p.hdl", text);
    plat::PanelState state;
    ASSERT_EQ(plat::recallPanelState(dir.file("p.hdl"), state), 0);
    EXPECT_EQ(state.at("Raster"), "10");
    EXPECT_EQ(state.count("Font"), 0u);
    EXPECT_EQ(state.count("Fon"), 0u);
}
