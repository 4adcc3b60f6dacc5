// The debugger's selection, debugger list, search, watch window and heartbeat. The map, .deg,
// conversion and options files are in debugger_files.cpp.
#include "debugger.h"

#include "kamsa/panel_ids.h"

#include <algorithm>
#include <filesystem>

namespace kamsa::dbg {

// Computes the statistics directly instead of through Satistics_Data: no hook is set yet, so there
// is nobody to notify, and start-up should not add lines to the log.
Debugger::Debugger(Services services) : s_(std::move(services)) {
    statistics = computeStatistics(symbols, options.raster, byteLimit.forRaster(options.raster));
    statisticsText = dbg::statisticsText(statistics);
    search.tick(symbols);
}

// The hook is optional; without a window attached the state still changes and the notice is
// dropped.
void Debugger::changed(unsigned what) {
    if (onChange)
        onChange(what);
}

bool Debugger::refusedWhileMeasuring() {
    if (!s_.gate.busy())
        return false;
    s_.messages.CMessagePopup("Error", "Measurement Running......", 1);
    return true;
}

std::string Debugger::resolve(const std::string &path) const {
    // An empty path means no file; joined to the working folder it would come out as the folder
    // itself.
    if (path.empty())
        return path;
    std::filesystem::path p(path);
    // On Windows "\maps\fw.mp" is rooted on the current drive, not a name in the folder.
    if (p.is_absolute() || p.has_root_directory())
        return path;
    return (std::filesystem::path(s_.workDir) / p).string();
}

std::string Debugger::workPath(const std::string &name) const {
    return (std::filesystem::path(s_.workDir) / name).string();
}

// Empties everything derived from the map together, since the list, the graph signals and both
// current indices refer to rows of the old table. The one notice goes out last, when all of it is
// consistent again.
void Debugger::emptyTables() {
    symbols.clear();
    list.clear();
    graphSignals.clear();
    conversions.clear();
    currentRow = -1;
    currentEntry = -1;
    search.tableChanged();
    changed(change::Symbols | change::List | change::Plot | change::Current);
}

// ---------------------------------------------------------------------------------------
// Statistics and the debugger list

void Debugger::Satistics_Data(bool silent) {
    if (!silent)
        log("Computing statistic data..");
    const int limit = byteLimit.forRaster(options.raster);
    statistics = computeStatistics(symbols, options.raster, limit);
    statisticsText = dbg::statisticsText(statistics);
    if (!silent)
        log(statisticsText);
    // This check also runs in silent mode, so a ticked variable above kLargestVariable brings up
    // the popup even when the heartbeat started the calculation.
    if (statistics.largestTicked > kLargestVariable) {
        s_.messages.CMessagePopup("Error!",
                                  "Present Veltrin version does not support arrays and long !", 3);
        log("Present Veltrin version does not support arrays and long !");
    }
    // Any run, silent or not, covers a pending update, so the next heartbeat does not compute the
    // same figures again.
    silentStatisticsPending = false;
    changed(change::Statistics);
}

// Turns the button into the element width in bytes: button 2, "Word array", gives 2 and button 3,
// "Long array", gives 4. The list builder calls this through the callback passed in
// INLINE_debuggerupdatevariable.
int Debugger::askArrayType(const SymbolRow &row) {
    const std::string text =
        "\n" + row.name +
        " seems to be an array but does not compatible with naming standard.\t\t\t   \n\nIt must "
        "end with _uc or _uw or _ul.\t\t\t   \n\nPlease select the array type.....";
    switch (s_.dialogs.genericMessagePopup("Undefined Array type", text, "Char Array", "Word array",
                                           "Long array")) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 0; // closed without a choice
    }
}

// Rebuilds the debugger list from the ticked rows. The old list is dropped before the budget is
// checked, so a refused selection leaves an empty list, not the previous one.
void Debugger::INLINE_debuggerupdatevariable() {
    list.clear();
    graphSignals.clear();
    currentEntry = -1;
    log("Updating debugger variables..");
    const int limit = byteLimit.forRaster(options.raster);
    const SelectionStatistics now = computeStatistics(symbols, options.raster, limit);
    // Computed afresh because the stored statistics may lag behind the ticks until a heartbeat. A
    // selection that exactly fills the limit passes: with a limit of 20 bytes, 20 is accepted and
    // 21 is refused.
    if (now.selectedBytes > limit) {
        const std::string text =
            "You have selected " + std::to_string(now.selectedBytes) +
            " bytes of variables.\n\nAllowed limit for " + std::to_string(options.raster) +
            "ms raster is " + std::to_string(limit) +
            " bytes.\n\nSolution:\nUntick few variables\nOR\nGo to <Edit> <Measure Option> "
            "<Measure Rate> and change!";
        s_.messages.CMessagePopup("Error", text, 3);
        log(text);
        // The chart is told on this path too, so that it drops the traces of the list just
        // cleared.
        if (onListBuilt)
            onListBuilt();
        changed(change::List | change::Plot | change::Current);
        return;
    }
    ListBuild b =
        buildDebuggerList(symbols, [this](const SymbolRow &r) { return askArrayType(r); });
    // When the builder stops at a variable that is too large, the entries it returned are still
    // used; the popup names the row where it stopped.
    list = std::move(b.entries);
    if (b.stoppedAtLargeRow)
        s_.messages.CMessagePopup("Error!",
                                  b.largeRowName +
                                      ": Present Veltrin version does not support arrays and "
                                      "long !\n\n*** Not all variables are loaded..",
                                  3);
    // One signal per entry in list order, all shown: a trace the user had hidden is visible again
    // after a rebuild.
    for (const auto &e : list)
        graphSignals.push_back({e.name, true});
    if (onListBuilt)
        onListBuilt();
    changed(change::List | change::Plot | change::Current);
}

// Lays the window out from the current list size and raster, so it has to run after the list was
// rebuilt. Whether the window is open is left alone.
void Debugger::Create_WatchWindow() {
    log("Creating WatchWindow parameters...");
    watch.created = true;
    ++watch.generation;
    watch.layout = watchWindowLayout(list.size(), byteLimit.forRaster(options.raster));
    // The companions keep what the user set: the measurement's start rebuilds the window just
    // before it sends their values with the load frames.
    watch.companions.resize(watch.layout.cells.size(), 0);
    changed(change::Watch);
}

// The order matters: the list is built from the ticks, the watch layout from the list, and the
// selection is saved last.
void Debugger::Trasfer_Variable() {
    if (refusedWhileMeasuring())
        return;
    log("Variable Trasnfer from PST to Debugger requested by user...");
    Satistics_Data();
    INLINE_debuggerupdatevariable();
    Create_WatchWindow();
    // Without a current .deg file the selection goes to the default one in the working folder.
    // Setting the flag as well lets Debugger_Refresh and restoreSession read it back.
    if (!B_degfileloaded || degfilename_cb.empty()) {
        degfilename_cb = workPath(kDefaultDegFile);
        B_degfileloaded = 1;
        changed(change::Files);
    }
    SAVE_deg_FILE();
}

// Removes an entry by unticking its symbol row and rebuilding the whole list. The element suffix
// is stripped to find the row, so removing one element of an array takes its other elements along.
void Debugger::debuggerdedatevariable(int index) {
    if (refusedWhileMeasuring())
        return;
    log("A Debugger variable remove request by user...");
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return;
    const std::string name = withoutElementSuffix(list[static_cast<size_t>(index)].name);
    const int row = findRow(symbols, name);
    if (row >= 0) {
        symbols[static_cast<size_t>(row)].selected = false;
        currentRow = row;
        changed(change::Ticks | change::Current);
    }
    Trasfer_Variable();
    // The rebuild reset the selection, so it returns to the same position, or to the last entry if
    // that is gone: removing index 4 of five single entries leaves four and selects min(4, 3) = 3.
    // An empty list gives -1.
    currentEntry = list.empty() ? -1 : std::min(index, static_cast<int>(list.size()) - 1);
    changed(change::Current);
}

void Debugger::Debuggervariableclicked(int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return;
    currentEntry = index;
    // If the entry's variable is not in the symbol table, the table keeps its current row and only
    // the list selection moves.
    const int row = findRow(symbols, withoutElementSuffix(list[static_cast<size_t>(index)].name));
    if (row >= 0)
        currentRow = row;
    changed(change::Current);
}

// Only marks the statistics as due, so several ticks between two heartbeats cost one calculation.
void Debugger::tickRow(int row, bool on) {
    if (row < 0 || static_cast<size_t>(row) >= symbols.size())
        return;
    symbols[static_cast<size_t>(row)].selected = on;
    silentStatisticsPending = true;
    changed(change::Ticks);
}

void Debugger::variableselected() {
    const int answer =
        s_.dialogs.genericMessagePopup("Select / UnSelect", "Please choose the below options....",
                                       "Check All", "UnCheck All", "Cancel");
    // Cancel, or closing the question without a choice, leaves the ticks as they are.
    if (answer != 1 && answer != 2)
        return;
    for (auto &row : symbols)
        row.selected = answer == 1;
    // The click on the table that opened the question updates the statistics as every click does.
    silentStatisticsPending = true;
    changed(change::Ticks);
}

// Clears the ticks only; the debugger list keeps its entries until the next transfer or refresh.
void Debugger::untickall() {
    for (auto &row : symbols)
        row.selected = false;
    changed(change::Ticks);
    Satistics_Data();
}

void Debugger::Debugger_Refresh() {
    if (refusedWhileMeasuring())
        return;
    logBlank();
    log("Refresh requested by user...");
    if (B_mpfileloaded)
        dispatchMap();
    // The flag is tested again after the load, so the selection is applied only if the map still
    // counts as loaded.
    if (B_mpfileloaded && B_degfileloaded)
        rebuildAfterDeg();
}

// The .deg file sets the selection on which the statistics, the list and the watch layout then
// depend, in that order. Unlike Trasfer_Variable, this does not write the file back.
void Debugger::rebuildAfterDeg() {
    LOAD_deg_FILE();
    Satistics_Data();
    INLINE_debuggerupdatevariable();
    Create_WatchWindow();
}

void Debugger::restoreSession() {
    if (!B_mpfileloaded || mpfilename_cb.empty())
        return;
    dispatchMap();
    if (B_mpfileloaded && B_degfileloaded && !degfilename_cb.empty())
        rebuildAfterDeg();
    else
        Satistics_Data(true);
}

// ---------------------------------------------------------------------------------------
// Search

void Debugger::setSearchText(const std::string &text) {
    search.text = text;
}

void Debugger::Searchclick(int resultIndex) {
    log("Selecting from search window...");
    if (resultIndex < 0 || static_cast<size_t>(resultIndex) >= search.results.size())
        return;
    // Results are matched to the table by name; one whose name is no longer found is ignored.
    const int row = findRow(symbols, search.results[static_cast<size_t>(resultIndex)].name);
    if (row < 0)
        return;
    symbols[static_cast<size_t>(row)].selected = true;
    currentRow = row;
    changed(change::Ticks | change::Current);
    Satistics_Data();
}

void Debugger::pickFirstSearchResult() {
    if (search.tick(symbols))
        changed(change::Search);
    if (!search.results.empty())
        Searchclick(0);
}

// ---------------------------------------------------------------------------------------
// Watch window

void Debugger::WatchWindow() {
    log("Watch window close/open request...");
    if (!watch.created) {
        log("Watch window is not created..");
        return;
    }
    watch.open = !watch.open;
    log(watch.open ? "Watch window opened.." : "Watch window closed..");
    changed(change::Watch);
}

// Always opens, where WatchWindow toggles, and reports a window not yet built with a popup instead
// of a log line.
void Debugger::menuwatchwindow() {
    if (!watch.created) {
        s_.messages.CMessagePopup("Error",
                                  "Watch Window could not be opened.\n\nNo Watch Window has been "
                                  "created !",
                                  2);
        return;
    }
    watch.open = true;
    changed(change::Watch);
}

void Debugger::CloseWatchWindow() {
    watch.open = false;
    changed(change::Watch);
}

void Debugger::rwzrt(int top, int left) {
    if (Measurement_ON_OFF)
        Measurement_ON_OFF();
    // The position is clamped to kPositionRange before it is stored, so the options file never
    // receives one outside it.
    options.watchTop = std::clamp<int>(top, static_cast<int>(kPositionRange.min),
                                       static_cast<int>(kPositionRange.max));
    options.watchLeft = std::clamp<int>(left, static_cast<int>(kPositionRange.min),
                                        static_cast<int>(kPositionRange.max));
    saveMeasureOptions(workPath(kMeasureOptionsFile), options);
    changed(change::Options);
}

// ---------------------------------------------------------------------------------------
// Heartbeat

void Debugger::heartbeat() {
    // Runs silently to keep the periodic update out of the log.
    if (silentStatisticsPending)
        Satistics_Data(true);
    if (search.tick(symbols))
        changed(change::Search);
}

void Debugger::CloseDebugger() {
    // Read before onClose, because that hook ends a running measurement and the request may be
    // gone afterwards.
    const bool measuring = s_.gate.requested;
    if (onClose)
        onClose();
    if (measuring) {
        log("**Debugger window closed by user....");
        s_.gate.requested = false;
    }
    // The watch window follows its state; the other windows of the debugger are hidden.
    watch.open = false;
    changed(change::Watch);
    for (int p : {panel::Debugger, panel::MeasurementOptions, panel::UnitConversion})
        s_.panels.hide(p);
}

} // namespace kamsa::dbg
