// The resource numbers of Kamsa's panels: how a subsystem names a panel it shows or hides.
// The panels themselves, their load order and titles are the shell's (shell/panel_table.h).
#pragma once

namespace kamsa::panel {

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

} // namespace kamsa::panel
