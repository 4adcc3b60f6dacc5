// The panel display for tests: every show and hide is recorded, and a panel counts as visible
// from its show to its hide.
#pragma once

#include "../panels.h"

#include <functional>
#include <set>
#include <vector>

namespace plat {

class RecordedPanels : public PanelDisplay {
public:
    struct Call {
        bool show = false; // false: hide
        int panel = 0;
        bool operator==(const Call &) const = default;
    };

    void show(int panel) override;
    void hide(int panel) override;
    bool visible(int panel) const override { return open.count(panel) != 0; }

    std::vector<Call> calls;
    std::set<int> open;
    // Called after every show or hide (lets a test act "as the panel appears").
    std::function<void(const Call &)> onCall;

    // How often panel `panel` was shown / hidden.
    int shows(int panel) const;
    int hides(int panel) const;
};

} // namespace plat
