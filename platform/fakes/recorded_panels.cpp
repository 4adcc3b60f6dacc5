/*
 * Logs each show and hide in order and updates the open set before onCall runs, so the callback
 * already sees the new state.
 */
#include "recorded_panels.h"

#include <algorithm>

namespace plat {

void RecordedPanels::show(int panel) {
    calls.push_back({true, panel});
    open.insert(panel);
    // Passes a separate Call, because a nested show() may reallocate `calls`.
    if (onCall)
        onCall(Call{true, panel});
}

void RecordedPanels::hide(int panel) {
    calls.push_back({false, panel});
    open.erase(panel);
    if (onCall)
        onCall(Call{false, panel});
}

int RecordedPanels::shows(int panel) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), Call{true, panel}));
}

int RecordedPanels::hides(int panel) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), Call{false, panel}));
}

} // namespace plat
