// Where a secondary window opens. The rule of the programs is "below the main window, 30
// pixels under it, left edges aligned"; on a small screen that place
// is often taken or too short, so a panel then opens in the first free place beside the main
// window or beside a panel already open, and never reaches past the screen: it is made
// smaller (down to the size at which it stays usable; its content scrolls).
#pragma once

#include <vector>

namespace cmn {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool overlaps(const Box &o) const {
        return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
    bool operator==(const Box &) const = default;
};

struct PlacementRequest {
    Box main;                 // the main window's frame
    int wantW = 0, wantH = 0; // the panel's preferred frame size
    int minW = 0, minH = 0;   // the smallest frame at which it stays usable
    std::vector<Box> open;    // frames of the other panels on the screen
    Box screen;               // the screen area windows may use
    bool besideFirst = false; // try the place beside the main window before the one below
};

inline constexpr int kPanelGapBelowMain = 30;
inline constexpr int kPanelGap = 8; // between panels side by side
inline constexpr int kCascadeStep = 30;

// The frame the panel opens with: free of the main window and of the open panels whenever
// some place can hold at least its minimum size, else below the main window, cascaded so that
// it never covers another panel's corner exactly, and always inside the screen.
Box placePanel(const PlacementRequest &r);

} // namespace cmn
