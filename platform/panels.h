// Showing the program's panels. A core shows and hides its own panels by their numbers (the
// resources of the program's panel table) and asks whether one is on the screen; the program's
// windows implement it once, tests record the calls.
#pragma once

namespace plat {

class PanelDisplay {
public:
    virtual ~PanelDisplay() = default;
    // Shows panel `panel` and brings it to the front; a panel that was hidden finds its place
    // first, one on the screen stays where it is.
    virtual void show(int panel) = 0;
    virtual void hide(int panel) = 0;
    // Whether panel `panel` is on the screen.
    virtual bool visible(int panel) const = 0;
};

// The display of a program without panels (the command-line tools): nothing shows, nothing is
// ever visible.
class NoPanels : public PanelDisplay {
public:
    void show(int) override {}
    void hide(int) override {}
    bool visible(int) const override { return false; }
};

} // namespace plat
