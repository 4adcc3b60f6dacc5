// The measure options panel: everything a measurement, its recording and the watch window
// take from the user, saved to and restored from "MesoptHandle.hdl". A value read back is
// taken as its field would take it: within the field's range, a finite number, or the
// field's default when it is no number at all.
#pragma once

#include "platform/system.h"

#include <string>

namespace kamsa::dbg {

inline constexpr const char *kMeasureOptionsFile = "MesoptHandle.hdl";

struct MeasureOptions {
    int raster = 100;           // Measure Rate, ms
    int saveMode = 1;           // 0: no recording; 1: saved automatically; 2: save window
    int separator = 0;          // 0 space, 1 comma, 2 semicolon
    int fileType = 0;           // 0 ".txt", 1 ".log", 2 ".csv"
    int txGap = 10;             // ms after each load frame
    bool littleEndian = false;  // cell byte order
    double maxFileSize = 100;   // Mbytes: stop limit
    double warnFileSize = 50;   // Mbytes: one warning; the file-size gauge's scale
    double maxDuration = 0;     // minutes; 0 = none
    double analyzerRefresh = 0; // s; 0 = never
    bool openAnalyzer = false;  // load the saved measurement into the data analyzer
    // Watch window
    int watchTop = 120;
    int watchLeft = 40;
    int displayWidth = 110;
    int fontSize = 12;
    bool bold = true;
};

// Field ranges.
struct OptionRange {
    double min, max;
};
inline constexpr OptionRange kRasterRange{1, 10000};
inline constexpr OptionRange kSaveModeRange{0, 2};
inline constexpr OptionRange kSeparatorRange{0, 2};
inline constexpr OptionRange kFileTypeRange{0, 2};
inline constexpr OptionRange kTxGapRange{10, 1000};
inline constexpr OptionRange kFileSizeRange{0.1, 1023};
inline constexpr OptionRange kDurationRange{0, 100000};
inline constexpr OptionRange kRefreshRange{0, 3600};
inline constexpr OptionRange kPositionRange{-10000, 10000};
// The display sits 20 px into a 150 px column and must not reach into the next one.
inline constexpr OptionRange kDisplayWidthRange{40, 125};
inline constexpr OptionRange kFontSizeRange{6, 24};

// The panel state of these options (control name = value).
plat::PanelState toPanelState(const MeasureOptions &o);
// The options of a panel state; controls missing from it keep the values of `base`.
MeasureOptions fromPanelState(const plat::PanelState &state, MeasureOptions base = {});

// SavePanelState / RecallPanelState of the options panel. Recall takes a regular file only
// and leaves `o` as it is when the file cannot be read (returns -1).
int saveMeasureOptions(const std::string &path, const MeasureOptions &o);
int recallMeasureOptions(const std::string &path, MeasureOptions &o);

} // namespace kamsa::dbg
