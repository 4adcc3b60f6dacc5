/*
 * Holds the calibrator's loaded dataset and its files: it finds and checks the dataset and
 * variable file of the selected variant, reads the items, ticks and selects them, and saves the
 * table back. VariantSelect drives a load, and reading starts only after the path and secure-code
 * step returned 0. datasetLoaded is the shared gate: the manual and automatic saves here refuse
 * without it, so a partly read table does not overwrite the file. State changes are reported
 * through changed, with flags for what a display must refresh.
 */
#include "calibrator.h"

#include "kamsa/panel_ids.h"
#include "kamsa/production/selectors.h"
#include "line_rules.h"
#include "platform/file_guard.h"
#include "sample_files.h"

#include <filesystem>
#include <fstream>

namespace kamsa::cal {

namespace fs = std::filesystem;

Calibrator::Calibrator(Services services) : s_(std::move(services)) {}

// Passes the change flags, combined with |, to the callback if one is set. The callers here update
// their state first, so the callback sees the new values.
void Calibrator::changed(unsigned what) {
    if (onChange)
        onChange(what);
}

std::string Calibrator::workPath(const std::string &name) const {
    return (fs::path(s_.workDir) / name).string();
}

// ---------------------------------------------------------------------------------------
// Loading

std::string Calibrator::variantFilePath(const std::string &mapPath, const std::string &variant,
                                        const char *fileName) {
    // Either separator is accepted and stays with the folder: "a/b/c.mp" and variant "V" give
    // "a/b/V", a separator and the file name. A path without one gives a relative result.
    const size_t cut = mapPath.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "" : mapPath.substr(0, cut + 1);
    const char sep = static_cast<char>(fs::path::preferred_separator);
    return folder + variant + sep + fileName;
}

// Gives the label of the chosen voltage class, which names the variant's folder. The list for the
// type stands in when the production controls hold none; a value without a label gives an empty
// text.
std::string Calibrator::variantLabel() const {
    const auto &c = s_.production.ctl;
    const auto entries =
        c.voltageClassEntries.empty() ? prod::voltageClassEntries(c.type) : c.voltageClassEntries;
    if (const std::string *l = prod::labelForValue(entries, c.voltageClass))
        return *l;
    return {};
}

// Clearing datasetLoaded together with the rows blocks saving until the next complete load.
// datasetPath stays, so saveRefused can tell a failed load from none at all.
void Calibrator::clearTable() {
    parameterUnit.clear();
    parameterProblem.clear();
    items.clear();
    functions.clear();
    functionTicks.clear();
    datasetLoaded = 0;
    selectedRow = -1;
    info.clear();
    parameterFieldValid = false;
}

// Loads the dataset of the variant now selected, or does nothing without an mp file. Both codes
// are zeroed first so that a failed load does not keep those of the previous variant. The
// selectors are remembered whether or not the load succeeds.
void Calibrator::VariantSelect() {
    if (!s_.debugger.B_mpfileloaded)
        return;
    datasetSecureCode = 0;
    readbackSecureCode = 0;
    changed(change::Files);
    if (Create_File_Names_And_Verify_Secure_Code() == 0)
        Read_DataSet_File();
    previousConfiguration = s_.production.configurationSelectors();
    changed(change::All);
}

// Returns 0 when both files were found and, with the check on, both codes match; otherwise -1 with
// the reason logged. Once an mp file is loaded, the old table and windows go before the variant is
// examined, so a refused variant leaves nothing of the previous one on show.
int Calibrator::Create_File_Names_And_Verify_Secure_Code() {
    auto &dialogs = s_.dialogs;
    log("File Load: Create file name and check secure code");
    if (!s_.debugger.B_mpfileloaded) {
        dialogs.messagePopup("Error!", "Load the mp file first to load the Dataset files");
        log("File Load: Load the mp file first to load the Dataset files");
        return -1;
    }
    clearTable();
    discardAllWindows();
    changed(change::Items | change::Functions | change::Selection);
    log("File Load: create data file name from variant list");
    if (s_.production.ctl.voltageClass == 0) {
        log("File Load: Invalid voltage selection.");
        return -1;
    }
    const std::string &map = s_.debugger.mpfilename_cb;
    const std::string variant = variantLabel();
    datasetPath = variantFilePath(map, variant, kDatasetFileName);
    log(datasetPath);
    if (!plat::notRegularFileReason(datasetPath).empty()) {
        if (s_.production.ctl.type > 0)
            dialogs.messagePopup("Error", "Unable to find the Dataset file");
        log("File Load: Unable to find the Dataset file");
        return -1;
    }
    const SecureCodeResult ds = compute_securefile_code(datasetPath);
    if (!ds.opened)
        dialogs.messagePopup("Error", "Unable to open file for secure code");
    // Taken over even when the codes differ or the check is off: datasetSecureCode tells what the
    // file carries, not that it passed.
    if (ds.hasFooter)
        datasetSecureCode = ds.footerFirst;
    changed(change::Files);
    if (!secureCheckOn()) {
        log("File Load: Skipping secure code!");
    } else if (!ds.matches()) {
        dialogs.messagePopup("Secure File", "SecCode Error in Dataset file");
        log("File Load: Secure File - SecCode Error in Dataset file");
        return -1;
    } else {
        log("File Load: secure code ok!");
    }

    log("File Load: create variablefile name from variant list");
    variablePath = variantFilePath(map, variant, kVariableFileName);
    log(variablePath);
    if (!plat::notRegularFileReason(variablePath).empty()) {
        dialogs.messagePopup("Error", "Unable to find the variable file\nStore the Variable file "
                                      "in the same loaction of .mp file");
        log("File Load: Unable to find the variable file");
        return -1;
    }
    if (!secureCheckOn()) {
        log("File Load: Skipping secure code!");
    } else {
        const SecureCodeResult vs = compute_securefile_code(variablePath);
        if (!vs.opened)
            dialogs.messagePopup("Error", "Unable to open file for secure code");
        if (!vs.matches()) {
            dialogs.messagePopup("Error", "SecCode Error in Variable file");
            log("File Load: SecCode Error in Variable file");
            return -1;
        }
        log("File Load: secure code ok!");
    }
    return 0;
}

// Replaces the table with the content of datasetPath. The items the reader returns are kept even
// when it reports the load as incomplete, but datasetLoaded is then 0, so they cannot be saved
// over the file.
void Calibrator::Read_DataSet_File() {
    discardAllWindows();
    clearTable();
    tickToggles = {true, true, true, true};
    itemListEnabled = true;

    DatasetLoadResult r = readDatasetFile(datasetPath);
    items = std::move(r.items);
    datasetLoaded = r.loaded ? 1 : 0;
    if (!r.fileOpened)
        log("File Load: Unable to open the Dataset file");
    if (!r.errorText.empty())
        s_.dialogs.messagePopup(r.errorTitle, r.errorText);
    if (datasetLoaded) {
        // copyWindowToTable finds a row by its label and stops at the first match, so it would
        // never reach a later item with the same label. The item list is disabled, but the dataset
        // still counts as loaded.
        const int dup = firstRepeatedLabel(items);
        if (dup >= 0) {
            s_.dialogs.messagePopup("********Error*******", repeatedLabelText(items[dup].Label));
            itemListEnabled = false;
        }
        makeReferenceCopy();
    }
    functions = functionNames(items);
    functionTicks.assign(functions.size(), false);
    transfer.pst_done = 0;
    Compute_B_secure();
    changed(change::All);
}

void Calibrator::makeReferenceCopy() {
    const std::string ref = workPath(kReferenceDataset);
    // The old copy stays whole until the new one is complete.
    std::string text, why;
    bool tooLarge = false;
    std::error_code ec;
    // The copy from an earlier load was made read-only at the end of this method, so write
    // permission is added before it is replaced.
    if (fs::exists(ref, ec))
        fs::permissions(ref, fs::perms::owner_write, fs::perm_options::add, ec);
    if (plat::readRegularFile(datasetPath, kLineFileMaxBytes, text, &why, &tooLarge) != 0 ||
        tooLarge || !(why = plat::writeFileDurably(ref, text)).empty()) {
        log("File Load: Unable to copy the Dataset file to 'Reference Dataset.txt'");
        return;
    }
    fs::permissions(ref, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
}

void Calibrator::setSecureCheck(bool on) {
    if (!secureSwitchVisible)
        return; // the hidden switch cannot be turned off
    secureCheck = on;
    changed(change::Files);
}

// ---------------------------------------------------------------------------------------
// The item list

void Calibrator::Compute_B_secure() {
    // The lock is stored in the row, and selectRow copies it into the single parameter field, so a
    // field already prepared keeps its old state until its row is selected again.
    for (auto &it : items)
        it.locked = !editableLevel(it.Secure);
}

void Calibrator::tickItem(int row, bool on) {
    if (row < 0 || row >= static_cast<int>(items.size()))
        return;
    items[row].ticked = on;
    changed(change::Items);
}

void Calibrator::paratickall() {
    for (auto &it : items)
        it.ticked = true;
    changed(change::Items);
}

void Calibrator::parauntickall() {
    for (auto &it : items)
        it.ticked = false;
    changed(change::Items);
}

// toggle must be 0 to 3: parameters, curves, maps or all items. A true flag means that the next
// click ticks: after a load the first click turns it false and ticks, the second unticks. The
// toggle for all items leaves the other three flags as they are.
void Calibrator::tickKindToggle(int toggle) {
    static const int kKinds[3] = {PARA, CURVE, MAP};
    tickToggles[toggle] = !tickToggles[toggle];
    const bool tick = !tickToggles[toggle];
    for (auto &it : items)
        if (toggle == 3 || it.kind == kKinds[toggle])
            it.ticked = tick;
    changed(change::Items | change::Files);
}

void Calibrator::tickFunction(int index, bool on) {
    if (index < 0 || index >= static_cast<int>(functionTicks.size()))
        return;
    functionTicks[index] = on;
    changed(change::Functions);
}

// Adds the items of each ticked function to those already ticked; it never unticks, so items
// ticked by hand stay ticked.
void Calibrator::Select_Label_From_Function_Click() {
    for (size_t f = 0; f < functions.size(); ++f) {
        if (!functionTicks[f])
            continue;
        for (auto &it : items)
            if (it.function == functions[f])
                it.ticked = true;
    }
    changed(change::Items);
}

// Selects a row, or clears the selection for a row out of range. For a parameter of a loaded
// dataset it also prepares the value field from the first number of data1, limited to the
// variable's range. parameterFieldValid is dropped first and set after a good lookup, so a failed
// one leaves the controls disabled with a reason.
void Calibrator::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(items.size())) {
        selectedRow = -1;
        info.clear();
        parameterFieldValid = false;
        changed(change::Selection);
        return;
    }
    selectedRow = row;
    const Calib_Item &it = items[row];
    info = it.Label + ":   " + it.LongName;
    parameterFieldValid = false;
    // The parameter of a loaded dataset can be read and written on its own. The lookup is
    // quiet here; reading or writing shows why it fails.
    parameterUnit.clear();
    parameterProblem.clear();
    if (datasetLoaded && it.kind == PARA) {
        const VariableLookup v = Read_Variable_File(variablePath, it.source1);
        parameterField = ValueField{};
        parameterField.label = it.source1;
        if (v.ok()) {
            parameterField = makeField(it.source1, v.details, parseNumberList(it.data1).at(0), 1);
            parameterField.enabled = !it.locked;
            parameterFieldValid = true;
            parameterUnit = v.details.unit;
        } else {
            const std::string &why =
                v.errorText.empty() ? "the variable file cannot be read" : v.errorText;
            // Keeps the first line of the error for the note; a text without a line feed is kept
            // whole.
            parameterProblem = why.substr(0, why.find('\n'));
        }
    }
    changed(change::Selection);
}

// Derives the controls from the selection without changing anything. A locked parameter can still
// be read, and one without a valid field shows the reason that selectRow stored.
ParameterControls Calibrator::parameterControls() const {
    ParameterControls c;
    c.parameterLine = selectedRow >= 0 && selectedRow < static_cast<int>(items.size()) &&
                      items[static_cast<size_t>(selectedRow)].kind == PARA;
    if (parameterFieldValid) {
        const bool writable = parameterField.enabled;
        c.valueEnabled = writable;
        c.writeEnabled = writable && datasetLoaded;
        c.readEnabled = datasetLoaded != 0;
        c.note = writable ? "Enter or Write sends the value to the board"
                          : "Locked item: the value cannot be changed";
    } else if (c.parameterLine) {
        c.note = parameterProblem;
    } else {
        c.note = datasetLoaded ? "Select a parameter (PARA) line to read or write it"
                               : "No DataSet loaded";
    }
    return c;
}

// ---------------------------------------------------------------------------------------
// Files

DatasetHeader Calibrator::header(const std::string &path) const {
    const auto &c = s_.production.ctl;
    DatasetHeader h;
    h.comport = s_.link.comport;
    h.netId = s_.devices.selected();
    h.variant = variantLabel();
    h.serialNumber = c.serialNumber;
    h.reduction = c.reducedPower;
    h.generatorPower = c.generatorPower;
    if (const std::string *l = prod::labelForValue(prod::nominalPowerEntries(), c.nominalPower))
        h.nominalPower = *l;
    if (const std::string *l = prod::labelForValue(prod::phaseEntries(), c.phase))
        h.phase = *l;
    h.bom = c.bom;
    h.bbid = c.bbid;
    h.swid = c.swid;
    h.path = path;
    h.date = s_.clock.dateStr();
    h.time = s_.clock.timeStr();
    return h;
}

// Writes the whole table to path and shows the reason for a failure itself, so callers just test
// the result. lastWrittenCode changes on success alone; the saves to datasetPath then copy it to
// datasetSecureCode.
int Calibrator::Create_DataSet(const std::string &path, bool openAfterwards) {
    uint32_t code = 0;
    const int r = writeDatasetFile(path, items, header(path), &code);
    switch (r) {
    case kWriteOk:
        lastWrittenCode = code;
        if (openAfterwards)
            s_.system.openInEditor(path);
        break;
    case kWriteEmpty:
        s_.dialogs.messagePopup("Error", "The DataSet is empty: nothing was written to\n" + path);
        break;
    case kWriteOverlong: {
        const int row = rowWithOverlongLine(items);
        s_.dialogs.messagePopup("Error", "The DataSet file was not written: the item " +
                                             items[row].Label +
                                             " holds a text longer than a line of the file "
                                             "may be (10000 characters).");
        break;
    }
    default:
        s_.dialogs.messagePopup("Error", "Unable to write the DataSet file\n" + path);
        break;
    }
    return r;
}

// Returns 1 and tells the user why when no complete dataset is loaded, else 0. An empty path and
// an empty table mean that no dataset file has been named yet; otherwise a load failed or was
// refused.
int Calibrator::saveRefused(const char *title) {
    if (datasetLoaded)
        return 0;
    if (datasetPath.empty() && items.empty()) {
        s_.dialogs.messagePopup(title, "No DataSet is loaded.");
    } else {
        s_.dialogs.messagePopup(title, "The DataSet was not loaded completely, so it is not "
                                       "saved: the items that were not read would be "
                                       "lost.\n\nCorrect the DataSet file and load it again.");
    }
    log("Save Dataset: Refused, no complete DataSet is loaded!");
    return 1;
}

bool Calibrator::saveLoadedDataset() {
    if (saveRefused("Save Dataset"))
        return false;
    if (Create_DataSet(datasetPath, false) != kWriteOk)
        return false;
    // Taken over only after a finished write, so a failed save leaves the earlier code in place.
    datasetSecureCode = lastWrittenCode;
    changed(change::Files);
    return true;
}

void Calibrator::savedataset() {
    if (saveLoadedDataset())
        s_.dialogs.messagePopup(datasetPath, "DataSet file has been saved");
}

void Calibrator::savedatafile() {
    log("Save Dataset: Request");
    if (saveLoadedDataset())
        s_.dialogs.messagePopup(datasetPath,
                                "DataSet file has been saved.\n\nClick 'Load DataSet' to reload "
                                "the file");
}

void Calibrator::editdatafile() {
    if (!datasetPath.empty())
        s_.system.openInEditor(datasetPath);
}

void Calibrator::editvariablefile() {
    if (!variablePath.empty())
        s_.system.openInEditor(variablePath);
}

void Calibrator::openrefdatafile() {
    s_.system.openInEditor(workPath(kReferenceDataset));
    s_.dialogs.messagePopup("Warning!",
                            "Reference Data File is taken as copy of 'DataSet.txt' when the file "
                            "is loaded.\n\nThis is a Read-only file and take a copy for further "
                            "use");
}

void Calibrator::opensampledataset() {
    const std::string path = workPath(kSampleDataset);
    std::error_code ec;
    // An existing sample is opened as it is, so changes made to it are kept.
    if (!fs::exists(path, ec)) {
        if (const std::string why = plat::writeFileDurably(path, sampleDatasetText());
            !why.empty()) {
            log("Unable to write " + why);
            return;
        }
    }
    s_.system.openInEditor(path);
}

// ---------------------------------------------------------------------------------------
// Timer and close

void Calibrator::autosaveNow(bool atExit) {
    // An incomplete table must not replace the file, so this repeats the test of saveRefused with
    // its own message.
    if (!datasetLoaded) {
        log("Auto Save: Refused, no complete DataSet is loaded!");
        s_.messages.CMessagePopup("Auto Save",
                                  "The DataSet was not loaded completely, so it is not saved "
                                  "automatically.\n\nLoad the DataSet again.",
                                  3);
        return;
    }
    if (Create_DataSet(datasetPath, false) != kWriteOk)
        return;
    log("Auto Save: Done!");
    datasetSecureCode = lastWrittenCode;
    changed(change::Files);
    if (atExit)
        s_.dialogs.messagePopup("Dataset",
                                "You have enabled Auto save option.\nDataset Auto Saved");
}

void Calibrator::Calib_Lable_List_Timer() {
    // Never in the middle of a bulk operation: the table may hold the board's values then.
    if (transfer.autosave_pending && !s_.production.ctl.cyclicOn && !bulkRunning) {
        // Cleared before the save, so a failed one is not repeated at each following tick.
        transfer.autosave_pending = 0;
        autosaveNow(false);
    }
}

void Calibrator::transferCountdowns() {
    if (transfer.indicator_countdown > 0) {
        --transfer.indicator_countdown;
        // The indicator is hidden on the step from 2 to 1; the next call brings the countdown to
        // 0, where it rests. A countdown started at 1 would end without hiding it.
        if (transfer.indicator_countdown == 1) {
            s_.panels.hide(panel::TransferIndicator);
            transfer.indicator_count = 0;
            changed(change::Indicator);
        }
    }
    if (transfer.abort_countdown > 0)
        --transfer.abort_countdown;
}

void Calibrator::setAutosave(bool on) {
    autosave = on;
    changed(change::Files);
    if (on)
        s_.dialogs.messagePopup(
            "Autosave",
            "You have activated Auto save option!\n\nWhen ever the data is changed manually,the "
            "dataset will be automatically saved.\t\t \n\nIf messung is active in production "
            "window, the data will be saved once the messung is off\nor when the application is "
            "closed.");
    else
        s_.dialogs.messagePopup("Autosave", "Auto save off.\nWhen ever you change the data, Click "
                                            "'Save Dataset' to avoid loss of data !");
}

void Calibrator::Claibrator_Close() {
    // Unlike the timer, this does not ask for cyclicOn, so a save held back by it is done at
    // closing. A running bulk operation still prevents it.
    if (transfer.autosave_pending && !bulkRunning) {
        transfer.autosave_pending = 0;
        autosaveNow(true);
    }
}

} // namespace kamsa::cal
