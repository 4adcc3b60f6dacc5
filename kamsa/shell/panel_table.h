// Kamsa's panels in the order they are loaded at start-up, with the titles they get then.
#pragma once

#include <string>
#include <vector>

namespace kamsa {

namespace panel {
inline constexpr int CalibOptions = 1;
inline constexpr int TransferIndicator = 2;
inline constexpr int Calibrator = 3;
inline constexpr int Product = 4;
inline constexpr int Debugger = 5;
inline constexpr int Connect = 10;
inline constexpr int Graph = 11;
inline constexpr int Analyzer = 12;
inline constexpr int AnalyzerColours = 13;
inline constexpr int MeasurementSave = 14;
inline constexpr int MeasurementOptions = 15;
inline constexpr int NetworkCenter = 16;
inline constexpr int MessageWindow = 17;
inline constexpr int Production = 18;
inline constexpr int Service = 19;
inline constexpr int Main = 20;
inline constexpr int UnitConversion = 21;
inline constexpr int WatchWindow = 22;
} // namespace panel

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
