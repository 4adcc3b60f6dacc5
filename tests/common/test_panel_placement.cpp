// Where secondary windows open on a 1366x768 screen: below the main window when that place
// is free, else beside, never past the screen, never on top of another window when any
// place can hold them.
#include "common/panel_placement.h"

#include <gtest/gtest.h>

using cmn::Box;

namespace {

const Box kScreen{0, 0, 1366, 768};
const Box kMain{0, 0, 900, 170};

cmn::PlacementRequest request(int w, int h, int minW, int minH, std::vector<Box> open = {}) {
    cmn::PlacementRequest r;
    r.main = kMain;
    r.wantW = w;
    r.wantH = h;
    r.minW = minW;
    r.minH = minH;
    r.open = std::move(open);
    r.screen = kScreen;
    return r;
}

} // namespace

TEST(PanelPlacement, BelowTheMainWindowWhenThatPlaceIsFree) {
    // 30 pixels under the main window, left edges aligned.
    EXPECT_EQ(cmn::placePanel(request(640, 420, 400, 250)), (Box{0, 200, 640, 420}));
    auto moved = request(640, 420, 400, 250);
    moved.main = Box{20, 100, 700, 170};
    EXPECT_EQ(cmn::placePanel(moved), (Box{20, 300, 640, 420}));
}

TEST(PanelPlacement, PlacesThatAreTakenOrTooSmall) {
    const Box connectBelow{0, 200, 640, 420};
    const Box connectBeside{908, 0, 458, 768};
    const struct {
        const char *name;
        cmn::PlacementRequest r;
        Box expected;
    } cases[] = {
        {"a panel taller than the room below is made shorter, not pushed off the screen",
         request(1000, 780, 600, 300), Box{0, 200, 1000, 568}},
        {"the place below is taken: beside the panel there",
         request(600, 400, 400, 250, {connectBelow}), Box{648, 200, 600, 400}},
        {"beside the panel there is too narrow for all of it: made narrower",
         request(900, 500, 500, 300, {connectBelow}), Box{648, 200, 718, 500}},
        {"a panel at the right of the main window leaves the place below free, made narrower",
         request(1000, 700, 600, 300, {connectBeside}), Box{0, 200, 900, 568}},
        {"beside the main window first, when asked",
         [] {
             auto r = request(440, 600, 400, 300);
             r.besideFirst = true;
             return r;
         }(),
         Box{908, 0, 440, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Box b = cmn::placePanel(c.r);
        EXPECT_EQ(b, c.expected) << b.x << "," << b.y << " " << b.w << "x" << b.h;
        EXPECT_FALSE(b.overlaps(kMain));
        for (const Box &o : c.r.open)
            EXPECT_FALSE(b.overlaps(o));
    }
}

TEST(PanelPlacement, WithNoFreePlaceItCascadesInsideTheScreen) {
    // The screen is full: panels still open below the main window, each one step further.
    std::vector<Box> open{{0, 200, 1366, 568}, {908, 0, 458, 200}};
    Box last{};
    for (int i = 0; i < 4; ++i) {
        const Box b = cmn::placePanel(request(500, 300, 500, 300, open));
        EXPECT_GE(b.x, 0);
        EXPECT_GE(b.y, 0);
        EXPECT_LE(b.right(), kScreen.right());
        EXPECT_LE(b.bottom(), kScreen.bottom());
        for (const Box &o : open)
            EXPECT_FALSE(o.x == b.x && o.y == b.y) << i;
        open.push_back(b);
        last = b;
    }
    EXPECT_EQ(last, (Box{120, 320, 500, 300}));

    // A big window that can be made shorter does not cover the main window's buttons.
    const Box big = cmn::placePanel(request(1320, 650, 900, 400, open));
    EXPECT_FALSE(big.overlaps(kMain));
    EXPECT_EQ(big.bottom(), kScreen.bottom());
}
