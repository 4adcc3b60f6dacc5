// The debugger: the symbol table read from the firmware's map file, the unit conversion, the
// debugger list made from the ticked rows, its statistics against the raster's byte budget,
// the .deg file that remembers the selection, the variable search, the watch window's layout
// and the measure options. This object holds every value the debugger window, the watch
// window, the measure options panel and the calculator show; the widgets render it and
// forward the user's actions to the commands below.
#pragma once

#include "common/messages.h"
#include "debugger_list.h"
#include "deg_file.h"
#include "map_files.h"
#include "measure_options.h"
#include "measurement_gate.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "platform/system.h"
#include "symbol_search.h"
#include "symbol_table.h"
#include "unit_conversion.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kamsa::dbg {

inline constexpr const char *kOldSettingsFile = "Veltrin.log";

// What changed, for the windows to redraw only that.
namespace change {
inline constexpr unsigned Symbols = 1u << 0;    // the symbol table's rows (a new table)
inline constexpr unsigned Ticks = 1u << 10;     // ticks of the symbol table's rows
inline constexpr unsigned List = 1u << 1;       // the debugger list (entries or values)
inline constexpr unsigned Statistics = 1u << 2; // statistics text and gauge
inline constexpr unsigned Watch = 1u << 3;      // watch window: built, shown, layout
inline constexpr unsigned Search = 1u << 4;     // search results and status
inline constexpr unsigned Files = 1u << 5;      // map/.deg paths, load time, flags
inline constexpr unsigned Current = 1u << 6;    // current row of the table or the list
inline constexpr unsigned Options = 1u << 7;    // measure options
inline constexpr unsigned Calculator = 1u << 8; // calculator panel
inline constexpr unsigned Plot = 1u << 9;       // chart settings and signal list
inline constexpr unsigned Values = 1u << 11;    // only the entries' values (a measurement tick)
inline constexpr unsigned All = 0xFFFFu;
} // namespace change

// One signal of the real-time graph: a debugger entry's name and whether its trace shows.
struct GraphSignal {
    std::string name;
    bool shown = true;
};

struct WatchWindowState {
    bool created = false;
    bool open = false;  // the user has it open; survives rebuilds
    int generation = 0; // counts the builds: a window built anew is laid out anew
    WatchLayout layout;
    // Each cell's companion control (0 unless the user changes it); sent with the cell's
    // load frames.
    std::vector<int> companions;
};

class Debugger {
public:
    struct Services {
        cmn::LogOutlets &logs;
        cmn::MessageWindow &messages;
        plat::Dialogs &dialogs;
        plat::PanelDisplay &panels;
        plat::System &system;
        plat::Clock &clock;
        MeasurementGate &gate;
        std::string workDir;
    };
    explicit Debugger(Services services);

    // --- state -------------------------------------------------------------------------
    SymbolTable symbols;
    std::vector<DebuggerEntry> list;
    ConversionSet conversions;
    ConversionCalculator calculator;
    MeasureOptions options; // the measure options panel's controls
    ByteLimit byteLimit;
    SelectionStatistics statistics;
    std::string statisticsText;
    PlotSettings plot;
    std::vector<GraphSignal> graphSignals;
    SymbolSearch search;
    WatchWindowState watch;

    // Files (persisted in the settings file).
    int B_mpfileloaded = 0;
    std::string mpfilename_cb;
    int B_degfileloaded = 0;
    std::string degfilename_cb;
    std::string loadTime;     // time of the last map load ("hh:mm:ss")
    std::string shownMapPath; // the map path shown in the window (ICCAVR and CCS loads)
    std::string statusLine;

    int currentRow = -1;   // symbol table row the window scrolls to and selects
    int currentEntry = -1; // selected debugger-list entry
    bool silentStatisticsPending = false;

    // --- hooks -------------------------------------------------------------------------
    std::function<void(unsigned what)> onChange;
    // The chart takes new settings (after a .deg load).
    std::function<void()> applyPlotSettings;
    // The debugger list was built anew: the chart takes one trace per entry.
    std::function<void()> onListBuilt;
    // The measurement's start/stop command.
    std::function<void()> Measurement_ON_OFF;
    // The debugger window closes: the measurement ends a running measurement (its recording
    // saved first) and closes its own windows.
    std::function<void()> onClose;

    // --- map files -----------------------------------------------------------------------
    // Menu commands: a file dialog on the current map file's folder, then the dispatcher (or
    // the named grammar) and the statistics.
    void OpenMapFile();
    void OpenMpFile();
    void OpensymFile();
    void openfreescalemapfile();
    void OpenC30MapFile();
    // Reads the current map file with the grammar its path names, then the conversion file.
    void INLINE_OpenMapFile();
    // The readers: 0 when the table was read (possibly empty), -1 when refused or, for the
    // ICCAVR reader, when the file cannot be read.
    int OpenMapFile_for_ICCAVRcompiler();
    int OpenMapFile_for_Freescale();
    int OpenMapFile_for_ccscompiler();
    int OpenMapFile_for_c30compiler();

    // --- unit conversion -----------------------------------------------------------------
    void Read_Um_File();
    void showumrechnung();
    void OpenUm();
    void calculatorShow();
    void closeum();
    void calculatorChanged(); // after the calculator's fields changed (put_umr done by them)

    // --- selection and the debugger list -------------------------------------------------
    void Satistics_Data(bool silent = false);
    void INLINE_debuggerupdatevariable();
    void Create_WatchWindow();
    // The ">>" button.
    void Trasfer_Variable();
    void debuggerupdatevariable() { Trasfer_Variable(); }
    // Remove the entry `index` of the debugger list.
    void debuggerdedatevariable(int index);
    void Debuggervariableclicked(int index);
    // A tick set or cleared by the user; the statistics follow on the next heartbeat.
    void tickRow(int row, bool on);
    void symbolTableClicked() { silentStatisticsPending = true; }
    void variableselected(); // right click on the table
    void untickall();
    void Debugger_Refresh();

    // --- .deg files ------------------------------------------------------------------------
    void OpenDegFile();
    void SaveDegFileAs();
    // Writes the current .deg file. Before replacing a file that names variables with one that
    // names none it asks, unless `emptyConfirmed`. 0 written, 1 kept, -1 failed.
    int SAVE_deg_FILE(bool emptyConfirmed = false);
    void LOAD_deg_FILE();

    // --- search ------------------------------------------------------------------------------
    void setSearchText(const std::string &text);
    void Searchclick(int resultIndex);
    // Enter in the search box: searches for the text now and picks the first result.
    void pickFirstSearchResult();

    // --- watch window ------------------------------------------------------------------------
    void WatchWindow(); // toggle
    void menuwatchwindow();
    void CloseWatchWindow();
    void rwzrt(int top, int left);

    // --- measure options and settings files ----------------------------------------------------
    void MeasureOption();
    void ApplySettings();
    void CloseMeasureOptions();
    void recallOptionsAtStartup();
    void cleanhdlfile();
    void CloseDebugger();

    // --- heartbeat and session ---------------------------------------------------------------
    // The debugger's share of the 250 ms tick: a pending silent statistics update, the search.
    void heartbeat();
    // At start-up: when the settings say a map file (and a .deg file) was loaded, read them
    // again so the debugger is as it was left.
    void restoreSession();

    // Shows "Measurement Running......" and returns true while a measurement holds the tables.
    bool refusedWhileMeasuring();
    // A path as the files are opened: relative paths lie in the working folder.
    std::string resolve(const std::string &path) const;
    std::string workPath(const std::string &name) const;

private:
    void changed(unsigned what);
    void log(const std::string &text) { s_.logs.LMessagePopup(text); }
    void logBlank() { s_.logs.LMessagePopup("0"); }
    void emptyTables();
    // A file dialog titled `title` for `filter` that starts in the folder of `current`; the
    // path chosen, or nothing when the user cancelled.
    std::optional<std::string> chooseFile(const char *title, const char *filter, bool save,
                                          const std::string &current);
    // The dialogs for the map file and the .deg file: a chosen file becomes the current one.
    bool chooseMapFile(const char *filter, const char *title);
    bool chooseDegFile(const char *title, bool save);
    // The dialog, then the dispatcher and the statistics.
    void openAndDispatch(const char *filter, const char *title);
    void dispatchMap();
    int readIccAvr();
    int readLineGrammar(MapGrammar g);
    void finishLoad(MapGrammar g);
    int askArrayType(const SymbolRow &row);
    void rebuildAfterDeg();
    bool degFileNamesVariables() const;

    Services s_;
};

} // namespace kamsa::dbg
