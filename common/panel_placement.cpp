#include "panel_placement.h"

#include <algorithm>

namespace cmn {

namespace {

struct Point {
    int x, y;
};

// The largest frame at `p` up to the wanted size that stays on the screen and stops short of
// the windows to its right and below it.
Box fitAt(const PlacementRequest &r, Point p, bool shrinkToNeighbours) {
    Box b{p.x, p.y, std::min(r.wantW, r.screen.right() - p.x),
          std::min(r.wantH, r.screen.bottom() - p.y)};
    if (!shrinkToNeighbours)
        return b;
    std::vector<Box> others = r.open;
    others.push_back(r.main);
    for (const Box &o : others) {
        if (!b.overlaps(o))
            continue;
        // Give up width or height, whichever keeps more of the panel.
        const int w = o.x - kPanelGap - b.x, h = o.y - kPanelGap - b.y;
        if (w > 0 && (h <= 0 || w * b.h >= h * b.w))
            b.w = w;
        else if (h > 0)
            b.h = h;
    }
    return b;
}

bool isFree(const PlacementRequest &r, const Box &b) {
    if (b.overlaps(r.main))
        return false;
    return std::none_of(r.open.begin(), r.open.end(), [&](const Box &o) { return b.overlaps(o); });
}

} // namespace

Box placePanel(const PlacementRequest &r) {
    // The programs' place: below the main window, kPanelGapBelowMain pixels under it, left
    // edges aligned.
    const Point below{r.main.x, r.main.bottom() + kPanelGapBelowMain};
    const Point beside{r.main.right() + kPanelGap, r.main.y};
    std::vector<Point> places;
    if (r.besideFirst)
        places = {beside, below};
    else
        places = {below, beside};
    for (const Box &o : r.open) {
        places.push_back({o.right() + kPanelGap, o.y});
        places.push_back({o.x, o.bottom() + kPanelGap});
    }
    // First a place that holds the whole panel, then one that holds it made smaller.
    for (bool shrink : {false, true}) {
        for (Point p : places) {
            p.x = std::max(p.x, r.screen.x);
            p.y = std::max(p.y, r.screen.y);
            if (p.x >= r.screen.right() || p.y >= r.screen.bottom())
                continue;
            const Box b = fitAt(r, p, shrink);
            if (!shrink && (b.w < r.wantW || b.h < r.wantH))
                continue;
            if (b.w < r.minW || b.h < r.minH || !isFree(r, b))
                continue;
            return b;
        }
    }
    // No free place: below the main window after all, one step further for every panel that
    // already opened there, and inside the screen.
    // Made as small as it may be before it is moved up over the main window.
    const int roomBelow = r.screen.bottom() - below.y;
    const int h = std::clamp(roomBelow, std::min(r.minH, r.wantH), r.wantH);
    Box b{below.x, below.y, std::min(r.wantW, r.screen.w), std::min(h, r.screen.h)};
    auto clampIn = [&r](Box &c) {
        c.x = std::clamp(c.x, r.screen.x, r.screen.right() - c.w);
        c.y = std::clamp(c.y, r.screen.y, r.screen.bottom() - c.h);
    };
    clampIn(b);
    for (int step = 0; step < 20; ++step) {
        const bool taken = std::any_of(r.open.begin(), r.open.end(),
                                       [&](const Box &o) { return o.x == b.x && o.y == b.y; });
        if (!taken)
            break;
        b.x += kCascadeStep;
        b.y += kCascadeStep;
        clampIn(b);
    }
    return b;
}

} // namespace cmn
