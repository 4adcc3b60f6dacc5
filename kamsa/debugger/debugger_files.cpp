// The debugger's files: map and symbol files, the unit-conversion file, .deg files, the measure
// options file and the clearing of the settings files.
#include "debugger.h"
#include "kamsa/panel_ids.h"
#include "platform/file_guard.h"
#include "symbol_listing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kamsa::dbg {

namespace {
// Freescale and C30 share the default text, because both come from a .map file.
const char *readingText(MapGrammar g) {
    switch (g) {
    case MapGrammar::IccAvr:
        return "Reading from .mp file...";
    case MapGrammar::Ccs:
        return "Reading from .sym file...";
    default:
        return "Reading from .map file...";
    }
}
} // namespace

// ---------------------------------------------------------------------------------------
// Map files

std::optional<std::string> Debugger::chooseFile(const char *title, const char *filter, bool save,
                                                const std::string &current) {
    plat::FileSelectRequest r;
    r.title = title;
    r.filter = filter;
    r.defaultFile = filter;
    r.save = save;
    // The dialog starts in the folder of the file in use, else in the working folder.
    r.defaultDirectory = folderOf(resolve(current));
    // folderOf gives an empty string for a bare file name or for no name at all, and this is when
    // the working folder steps in.
    if (r.defaultDirectory.empty())
        r.defaultDirectory = s_.workDir;
    std::string path;
    // Zero counts as no choice, so the callers keep the file name they already hold.
    if (s_.dialogs.fileSelectPopup(r, path) == 0)
        return std::nullopt;
    return path;
}

// Stores the chosen path and nothing more: the symbol table still holds the rows of the earlier
// file until one of the readers has run.
bool Debugger::chooseMapFile(const char *filter, const char *title) {
    auto path = chooseFile(title, filter, false, mpfilename_cb);
    if (!path)
        return false;
    mpfilename_cb = std::move(*path);
    changed(change::Files);
    return true;
}

// Serves both loading and saving. The flag goes up as soon as a name is chosen, before anything is
// read or written, so it does not tell whether the file exists or could be parsed.
bool Debugger::chooseDegFile(const char *title, bool save) {
    auto path = chooseFile(title, "*.deg", save, degfilename_cb);
    if (!path)
        return false;
    degfilename_cb = std::move(*path);
    B_degfileloaded = 1;
    changed(change::Files);
    return true;
}

// The refusal is tested before the dialog, so no file name can change while a measurement runs.
// The statistics come last because they have to count the rows of the new table.
void Debugger::openAndDispatch(const char *filter, const char *title) {
    if (refusedWhileMeasuring() || !chooseMapFile(filter, title))
        return;
    dispatchMap();
    Satistics_Data();
}

void Debugger::OpenMapFile() {
    openAndDispatch("*.map", "Open .map file");
}
void Debugger::OpenMpFile() {
    openAndDispatch("*.mp", "Open .mp file");
}
void Debugger::OpensymFile() {
    openAndDispatch("*.sym", "Open .sym file");
}

void Debugger::openfreescalemapfile() {
    if (refusedWhileMeasuring() || !chooseMapFile("*.map", "Open .map file"))
        return;
    // The grammar is fixed here whatever the file's lines say, whereas dispatchMap could settle on
    // C30 for the same .map path.
    readLineGrammar(MapGrammar::Freescale);
    Satistics_Data();
}

void Debugger::OpenC30MapFile() {
    if (refusedWhileMeasuring() || !chooseMapFile("*.map", "Open C30 .map file"))
        return;
    readLineGrammar(MapGrammar::C30);
    // Has to follow the reading of the map, because the conversions are applied to the rows now in
    // the table.
    Read_Um_File();
    Satistics_Data();
}

// Reads the file already named once more, without a dialog.
void Debugger::INLINE_OpenMapFile() {
    if (refusedWhileMeasuring())
        return;
    dispatchMap();
}

// Reads the current file with the grammar that its path, and for a .map file its lines, call for.
// The first question, with empty text, gives Freescale for "fw.map"; only then is the file loaded
// and the question put again, which may turn the answer into C30. If that loading fails, Freescale
// stands and readLineGrammar meets and logs the same failure.
void Debugger::dispatchMap() {
    const std::string path = resolve(mpfilename_cb);
    std::string text, why;
    // Only a ".map" path needs the file's lines to choose between its two grammars.
    std::optional<MapGrammar> g = dispatchGrammar(path, "");
    if (g == MapGrammar::Freescale && readMapFile(path, text, why) == 0)
        g = dispatchGrammar(path, text);
    // A path of no known type runs no reader, so the rows of the previous table stay.
    if (!g)
        log("unknown file type..");
    else if (*g == MapGrammar::IccAvr)
        readIccAvr();
    else
        readLineGrammar(*g);
    Read_Um_File();
}

int Debugger::OpenMapFile_for_ICCAVRcompiler() {
    if (refusedWhileMeasuring())
        return -1;
    return readIccAvr();
}

// The result is -1 only for a refusal. A reading that ran gives 0 even if it found no variables,
// so a caller that needs to know must look at B_mpfileloaded.
int Debugger::OpenMapFile_for_Freescale() {
    return refusedWhileMeasuring() ? -1 : readLineGrammar(MapGrammar::Freescale);
}

int Debugger::OpenMapFile_for_ccscompiler() {
    return refusedWhileMeasuring() ? -1 : readLineGrammar(MapGrammar::Ccs);
}

int Debugger::OpenMapFile_for_c30compiler() {
    return refusedWhileMeasuring() ? -1 : readLineGrammar(MapGrammar::C30);
}

int Debugger::readIccAvr() {
    const std::string path = resolve(mpfilename_cb);
    log(path);
    log(readingText(MapGrammar::IccAvr));
    std::string text, why;
    // The file is read before the tables are emptied, so a failure here leaves the old rows in
    // place while B_mpfileloaded drops to 0.
    if (readMapFile(path, text, why) != 0) {
        s_.messages.CMessagePopup("Error", "************ Error while loading the file", 3);
        log("Error while loading teh file..");
        log(path + ": " + why);
        B_mpfileloaded = 0;
        changed(change::Files);
        return -1;
    }
    emptyTables();
    log("Parsing data from '__bss_start' to 'ss_end'");
    GrammarResult r = parseMap(MapGrammar::IccAvr, text);
    if (!r.identified)
        log("Unable to find '__bss_start' followed by 'ss_end'");
    // Rows are taken over even when the markers were not found; the list is then empty and
    // finishLoad reports the failure to the user.
    symbols = std::move(r.rows);
    finishLoad(MapGrammar::IccAvr);
    return 0;
}

// Reads the current file with one of the line-based grammars. Unlike readIccAvr, it empties the
// tables first and has no early way out: a read failure is only logged, and finishLoad decides by
// the rows whether there is a map.
int Debugger::readLineGrammar(MapGrammar g) {
    const std::string path = resolve(mpfilename_cb);
    log(path);
    log(readingText(g));
    emptyTables();
    if (g == MapGrammar::Ccs)
        log("Parsing Ram address,Datatype and Ram String until 'ROM Allocation:'");
    std::string text, why;
    // A file that cannot be read is a file without its identifying line.
    if (readMapFile(path, text, why) != 0)
        log(path + ": " + why);
    GrammarResult r = parseMap(g, text);
    symbols = std::move(r.rows);
    // Only Freescale and C30 are asked about here, since the Ccs reader looks for no identifying
    // line and reports its file as identified in every case.
    if (!r.identified && g == MapGrammar::Freescale)
        log("Unable to find the identifier line 'OBJECT LIST SORTED BY ADDRESS'");
    if (!r.identified && g == MapGrammar::C30)
        log("Unable to find the identifier line 'External Symbols in Data Memory (by address)'");
    finishLoad(g);
    return 0;
}

// Common end of both readers, called once `symbols` holds the new rows. Whether any row is there
// decides success, not whether the identifying line was found. On failure, loadTime and
// shownMapPath keep the values of the last successful load.
void Debugger::finishLoad(MapGrammar g) {
    if (symbols.empty()) {
        // A file of another format (or whose lines the reader cannot find) is no map.
        const std::string text = "No variables found in " + resolve(mpfilename_cb) + ": it is no " +
                                 grammarName(g) + " map file the reader knows.";
        log(text);
        s_.messages.CMessagePopup("Error", text, 3);
        B_mpfileloaded = 0;
        search.tableChanged();
        changed(change::Symbols | change::Files);
        return;
    }
    B_mpfileloaded = 1;
    switch (g) {
    case MapGrammar::IccAvr:
        log("Parsing of.mp file is completed!");
        break;
    case MapGrammar::Ccs:
        log("Parsing of.sym file is completed!");
        break;
    default:
        log("Parsing of.map file could have been completed!");
    }
    loadTime = s_.clock.timeStr();
    if (g == MapGrammar::IccAvr || g == MapGrammar::Ccs)
        shownMapPath = resolve(mpfilename_cb);
    if (g == MapGrammar::IccAvr)
        s_.logs.LogCalib(resolve(mpfilename_cb));
    search.tableChanged();
    changed(change::Symbols | change::Files);
}

// ---------------------------------------------------------------------------------------
// Unit conversion

void Debugger::Read_Um_File() {
    log("Looking for umrechnung.txt");
    // The file is looked for beside the map file, so /p/fw.map takes its units from
    // /p/umrechnung.txt and maps in different folders can have different definitions.
    const std::string path = conversionFilePath(resolve(mpfilename_cb));
    log(path);
    // Each reading starts from no definitions, also when the file is gone.
    const ConversionReadResult r =
        applyConversionFile(resolve(mpfilename_cb), symbols, conversions);
    for (const auto &line : r.log)
        log(line);
    // An empty title means that there is nothing to tell the user; the log lines are written in
    // either case.
    if (!r.messageTitle.empty())
        s_.messages.CMessagePopup(r.messageTitle, r.messageText, 3);
    search.tableChanged();
    changed(change::Symbols);
}

void Debugger::showumrechnung() {
    const std::string path = workPath(kConversionHelpFile);
    // The help text is written anew at each call, so edits made to it in the editor do not last.
    // An empty result from the write means success, and only then is the editor opened.
    if (const std::string why = plat::writeFileDurably(path, conversionHelpText()); !why.empty()) {
        log("Unable to save " + why);
        return;
    }
    s_.system.openInEditor(path);
}

void Debugger::OpenUm() {
    // The path is derived from the map file's folder, so a loaded map has to come first.
    if (!B_mpfileloaded) {
        s_.messages.CMessagePopup("Error", "Load Map file first", 1);
        return;
    }
    log("User request: Open um file");
    const std::string path = conversionFilePath(resolve(mpfilename_cb));
    log(path);
    s_.system.openInEditor(path);
}

void Debugger::calculatorShow() {
    s_.panels.show(panel::UnitConversion);
}

void Debugger::closeum() {
    s_.panels.hide(panel::UnitConversion);
}

void Debugger::calculatorChanged() {
    changed(change::Calculator);
}

// ---------------------------------------------------------------------------------------
// .deg files

bool Debugger::degFileNamesVariables() const {
    std::string text;
    // A file that cannot be read counts as naming no variables, so saving an empty selection over
    // it raises no question.
    if (plat::readRegularFile(resolve(degfilename_cb), kDegReadLimit, text) != 0)
        return false;
    return degNamesVariables(text);
}

// Returns 0 when the file was written, 1 when the user cancelled and -1 when the write failed.
// `emptyConfirmed` is true when the caller has already asked about an empty selection, which keeps
// the question from coming twice.
int Debugger::SAVE_deg_FILE(bool emptyConfirmed) {
    log("Saving .deg file..");
    std::vector<std::string> names;
    // The names are gathered in table order, and that order numbers them: if only rows 3 and 7 are
    // ticked, they become VAR1 and VAR2.
    for (const auto &row : symbols)
        if (row.selected)
            names.push_back(row.name);
    // An empty selection (after a map reload unticked everything) must not silently wipe a
    // file that names variables.
    if (names.empty() && !emptyConfirmed && degFileNamesVariables() &&
        s_.dialogs.genericMessagePopup(
            "Nothing is selected", "No item is selected ! Would you like to save this empty file ?",
            "Proceed", "Cancel", "") != 1)
        return 1;
    const std::string path = resolve(degfilename_cb);
    const std::string why = plat::writeFileDurably(path, degFileText(plot, names));
    if (!why.empty()) {
        log("Unable to save " + why);
        s_.messages.CMessagePopup("Error", "Unable to save the .deg file:\n" + why, 3);
        return -1;
    }
    return 0;
}

// Needs a filled symbol table, since the names are looked up in it. Ticks are only added, so rows
// ticked before the call stay ticked even if the file does not name them.
void Debugger::LOAD_deg_FILE() {
    log("Loading .deg file..");
    std::string text;
    if (plat::readRegularFile(resolve(degfilename_cb), kDegReadLimit, text) != 0)
        return;
    const DegContents c = parseDegText(text);
    c.applyTo(plot);
    // The callback may be unset. It runs after applyTo, so that it finds the new values in `plot`.
    if (applyPlotSettings)
        applyPlotSettings();
    std::vector<std::string> missing;
    for (const auto &name : c.names) {
        const int row = findRow(symbols, name);
        if (row >= 0)
            symbols[static_cast<size_t>(row)].selected = true;
        else
            missing.push_back(name);
    }
    changed(change::Ticks | change::Plot);
    if (missing.empty())
        return;
    std::string text2 = "Unable to find the following variable(s):\n\n";
    for (const auto &m : missing)
        text2 += fgGetLabelFromIndex(m) + "\n"; // a physical row's name without its colour
    text2 +=
        "\n\n\nNOTE:To remove this message appearing again, click on transfer (>>) button once";
    s_.messages.CMessagePopup("Unable to find!", text2, 3);
}

void Debugger::OpenDegFile() {
    if (refusedWhileMeasuring() || !B_mpfileloaded)
        return;
    // Reading the map again builds new rows, so ticks from the previous list do not mix with those
    // of the file about to be chosen.
    dispatchMap();
    if (chooseDegFile("Open Debugger File", false))
        rebuildAfterDeg();
}

// Asks about an empty selection before the target is known, so whatever that file may hold plays
// no part in the question, as it does in SAVE_deg_FILE.
void Debugger::SaveDegFileAs() {
    const bool anyTicked =
        std::any_of(symbols.begin(), symbols.end(), [](const SymbolRow &r) { return r.selected; });
    if (!anyTicked &&
        s_.dialogs.genericMessagePopup(
            "Nothing is selected", "No item is selected ! Would you like to save this empty file ?",
            "Proceed", "Cancel", "") != 1)
        return;
    if (chooseDegFile("Save Debugger File As...", true))
        SAVE_deg_FILE(true);
}

// ---------------------------------------------------------------------------------------
// Measure options and settings files

void Debugger::MeasureOption() {
    // The stored options replace those in memory before the panel appears, so it opens with the
    // values last saved.
    recallMeasureOptions(workPath(kMeasureOptionsFile), options);
    changed(change::Options);
    s_.panels.show(panel::MeasurementOptions);
}

void Debugger::ApplySettings() {
    if (refusedWhileMeasuring())
        return;
    saveMeasureOptions(workPath(kMeasureOptionsFile), options);
    statusLine = "------------";
    Create_WatchWindow();
    Satistics_Data();
    INLINE_debuggerupdatevariable();
    changed(change::Options | change::Files);
}

void Debugger::CloseMeasureOptions() {
    // ApplySettings returns nothing, so the gate is asked here first to decide whether the panel
    // may be hidden.
    if (s_.gate.busy()) // refused: the panel stays up with the user's values
        return ApplySettings();
    ApplySettings();
    s_.panels.hide(panel::MeasurementOptions);
}

void Debugger::recallOptionsAtStartup() {
    recallMeasureOptions(workPath(kMeasureOptionsFile), options);
    changed(change::Options);
}

void Debugger::cleanhdlfile() {
    std::error_code ec;
    // The error_code overload does not throw for a file that is missing or in use, so one failure
    // does not keep the others from being removed.
    for (const char *name : {kMeasureOptionsFile, kOldSettingsFile, kDefaultDegFile})
        std::filesystem::remove(workPath(name), ec);
    // Only the flags are reset; the symbol rows and the options in memory stay as they are.
    B_mpfileloaded = 0;
    B_degfileloaded = 0;
    changed(change::Files);
    s_.messages.CMessagePopup(
        "Clean Setting file",
        "All settings files are cleared! \n\nNote:Sveral Setting file stores the recently used "
        "settings.\n\nThese files must be cleared after the software installation esp.\nif "
        "installed in the same folder\t \n\n*** PLEASE CLOSE AND OPEN THE APPLICATION *****",
        3);
}

} // namespace kamsa::dbg
