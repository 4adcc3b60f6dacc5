// The data analyzer: the measurement file it shows, the signal list with its ticks, the two
// graphs' axes, the four cursors (green 1 and yellow 2 in the main graph, their twins 3 and 4
// in the digital graph), the value lists, the zoom stack, the texts placed on the graphs and
// the colour settings. The window renders this state and forwards the user's actions.
#pragma once

#include "common/messages.h"
#include "measurement_file.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "view_math.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kamsa::ana {

// Analogue signals a newly loaded file shows ticked.
inline constexpr int kFirstShownSignals = 8;

inline constexpr int kColourCount = 35;
inline constexpr const char *kColourFile = "GraphColor.hdl";
inline constexpr const char *kTimeAxisLabel = "Time (Sec)";
inline constexpr int kMaxCommentLength = 1000;
// 250 ms ticks until the delayed refresh after a cursor move and after a drawing.
inline constexpr int kMoveRefreshTicks = 4;
inline constexpr int kPlotRefreshTicks = 2;

// The default colour of column k (0xRRGGBB), bright on the graphs' dark background.
uint32_t defaultColour(int k);

// Whether a heading name is a binary signal: "flag" at its first or second character, or
// "B_" anywhere (both case-sensitive).
bool isBinarySignal(const std::string &name);

struct Signal {
    std::string name;
    int column = 0;
    bool binary = false;
    bool ticked = false;
};

struct Cursor {
    double x = 0, y = 0;
    int column = -1; // the column a snapped cursor sits on, else -1
    bool operator==(const Cursor &) const = default;
};

enum class GraphId { Main, Digital };

// A text on a graph: comments, cursor value texts, signal labels, the measuring overlay.
struct PlotText {
    GraphId graph = GraphId::Main;
    double x = 0, y = 0;
    std::string text;
    uint32_t colour = 0xFFFFFF;
    uint32_t background = 0; // used when not transparent
    bool transparent = true;
};

// The measuring overlay between the main graph's cursors (a line and three texts).
struct MeasureOverlay {
    bool shown = false;
    Cursor from, to;
    PlotText distance, atFrom, atTo;
};

namespace change {
inline constexpr unsigned Curves = 1u << 0;   // the curves must be drawn again
inline constexpr unsigned Axes = 1u << 1;     // axis ranges
inline constexpr unsigned Cursors = 1u << 2;  // cursor positions
inline constexpr unsigned Values = 1u << 3;   // the three value lists, the delta text
inline constexpr unsigned Texts = 1u << 4;    // comments, labels, overlay
inline constexpr unsigned Signals = 1u << 5;  // the signal list and its ticks
inline constexpr unsigned Settings = 1u << 6; // colours, display settings, ratio, switches
inline constexpr unsigned Busy = 1u << 7;     // the busy indicator
inline constexpr unsigned File = 1u << 8;     // path and description boxes
inline constexpr unsigned All = 0x1FF;
} // namespace change

class DataAnalyzer {
public:
    struct Services {
        cmn::MessageWindow &messages;
        plat::Dialogs &dialogs;
        plat::PanelDisplay &panels;
        std::string workDir;
    };
    explicit DataAnalyzer(Services services);

    // --- file and table -------------------------------------------------------------------
    std::string currentFile;
    bool fileChosen = false;
    MeasurementData data;
    bool loaded = false;
    uint64_t tableGeneration = 0; // grows with every read, for views that keep copies
    std::string descriptionBox;
    std::vector<Signal> signalList;
    std::vector<Signal> savedTicks; // the hidden list

    // --- window settings ------------------------------------------------------------------
    int plotStyle = 0; // 0 lines, 1 lines with points, 2 points
    bool autoScaleTime = true;
    bool autoScaleValue = true;
    double valueMinBox = 0, valueMaxBox = 0;
    int graphRatio = 0;
    bool snap = false;
    int printMode = 0; // 0 the main graph alone, 1 the whole window
    bool busy = false;
    bool overlayOn = false;

    // --- view state -----------------------------------------------------------------------
    Range timeRange{0, 1};
    Range valueRange{0, 1};
    Range digitalRange{-1, 0};
    ZoomStack zoom;
    std::array<Cursor, 4> cursors{};
    int lastMoved = 1;
    std::array<std::vector<std::string>, 3> valueLists; // cursor 1, cursor 2, difference
    std::string deltaText;
    std::vector<PlotText> comments; // the comment stack, newest last
    std::vector<PlotText> labels;
    MeasureOverlay overlay;
    int countdown = 0;

    // --- colours --------------------------------------------------------------------------
    std::array<uint32_t, kColourCount> colours{};
    std::array<std::string, kColourCount> colourLabels;
    bool showGrid = true;    // display setting A
    bool showLegend = false; // display setting B

    std::function<void(unsigned what)> onChange;

    // --- loading --------------------------------------------------------------------------
    // The file-selection dialog; a chosen file is loaded with the ticks carried over and both
    // axes scaled. 0 loaded, 1 nothing chosen, else the reader's result.
    int browsega();
    // Makes `path` the current file and loads it with the ticks carried over.
    int loadFile(const std::string &path);
    // Reloads with default ticks and both axes scaled.
    int fullview();
    // Reloads with the ticks carried over; the value axis follows the auto-scale switch.
    int ga_File_Reload();
    // Reads the file again and redraws only the labels.
    int csvfilereac();
    // A running measurement's recording grew: reloaded now when the window is up, else when
    // it is shown next.
    void refreshRecording(const std::string &path);
    // Shows the analyzer window; a refresh that waited is done once it is up.
    void openda();
    // The window came on the screen, however it was opened: a file chosen in an earlier
    // session, or a recording that grew while it was hidden, is read now.
    void windowShown();
    bool windowVisible() const;
    void Backup_Variable_List();
    void Compare_and_Tick_Variable_List();
    void Put_Variable_in_List();

    // --- drawing and values ---------------------------------------------------------------
    void Plot_Graph(bool autoTime, bool autoValue);
    void Put_Lables();
    void Put_Variable_Value_at_Cursor();
    void Find_Delta();
    double raster() const { return measuredRaster(data); }

    // --- user actions ---------------------------------------------------------------------
    void zoomin();
    void unzoom();
    void panright();
    void panleft();
    // The value-axis boxes; an empty or reversed range is refused.
    void ychange(double minimum, double maximum);
    // Cursor `which` (1, 2 main; 3, 4 digital) was moved to (x, y).
    void moveCursor(int which, double x, double y);
    // Double click in the main graph.
    void placeCursorValueText();
    void writecomment();
    void deleteplottext();
    void doscalemeasure(bool on);
    void snaptogrid(bool on);
    void setTick(int signal, bool ticked);
    void tickgaitems();
    void untickgaitems();
    void gasettingchange();
    // The plot-style selector (0 lines, 1 lines with points, 2 points): the graphs are drawn
    // in the new style at once.
    void setPlotStyle(int style);
    // The auto-scale switches: the time axis follows the data on a tick change, the value axis
    // on a tick change or a reload.
    void setAutoScale(bool time, bool value);
    void setGraphRatio(int ratio);
    void Init_Graph_Colors();
    // Shows the colour panel (its OK, gacolorok, hides it).
    void opencolours();
    void gacolorchange(int k, uint32_t rgb);
    void setDisplaySettings(bool grid, bool legend);
    // The colour panel's OK: its state is saved and it is hidden.
    void gacolorok();
    void printtype(int mode);
    void aboutmeasurement();
    void Triggered_Timer_Task();

    // --- for the views --------------------------------------------------------------------
    uint32_t colourOf(const Signal &s) const;
    // The decimals a cursor's value is shown with.
    int cursorDecimals(const Cursor &c) const;
    // Ticked binary signals in list order.
    std::vector<const Signal *> tickedBinary() const;
    std::vector<const Signal *> tickedAnalogue() const;
    bool drawable() const { return loaded && raster() > 0; }

private:
    enum class Ticks { CarryOver, Default };
    int reload(Ticks ticks, bool autoValue, bool redraw);
    void changed(unsigned what);
    void Inline_gavarchecklist();
    void Scale_measure();
    void placeCursorsAndRefresh();
    Range valueSpanOfTicked() const;
    Cursor snapped(double x, double y) const;
    std::string colourPath() const;

    Services s_;
    std::array<Cursor, 4> seen_{};
    bool refreshPending_ = false;
    bool readOnce_ = false; // a read was tried since the start
};

} // namespace kamsa::ana
