// Kamsa's panels in the order they are loaded at start-up, with the titles they get then.
#pragma once

#include "kamsa/panel_ids.h"

#include <string>
#include <vector>

namespace kamsa {

struct PanelEntry {
    int resource = 0;
    std::string name;  // what the panel is (its caption until a title is set)
    std::string title; // title set at start-up; empty: none is set
    // The panel whose saved state is recalled right after this one is loaded (0: none).
    int stateTarget = 0;
};

// In load order.
const std::vector<PanelEntry> &kamsaPanelTable();
const PanelEntry *findPanel(int resource);

} // namespace kamsa
