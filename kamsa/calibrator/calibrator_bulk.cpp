// The bulk operations: write every item to the board, read every item back into a new
// dataset file, compare the dataset with the board, and reload.
#include "calibrator.h"

#include "kamsa/panel_ids.h"
#include "kamsa/production/selectors.h"
#include "line_rules.h"
#include "platform/file_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace kamsa::cal {

namespace fs = std::filesystem;

namespace {

// Used twice: after PWM and the inverter are switched off, and before the reset that ends a
// write-all. stopInverterForBulk puts "2sec" into the log as fixed text, so the two have to be
// changed together.
constexpr double kBulkSettleSeconds = 2.0;

// Values a whole window of `item` transfers, as far as the dataset tells (for the progress).
int listLength(const std::string &data) {
    // A list without numbers still counts as 1, so even empty data adds to the progress total.
    return std::max<int>(1, static_cast<int>(parseNumberList(data).values.size()));
}

// Ten significant digits keep the problem texts short: 0.1 prints as 0.1 and 1e12 as 1e+12.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

} // namespace

// A dry run of write-all that sends nothing to the board. It gathers the problems of the whole
// table instead of stopping at the first. A missing description, a missing symbol or a wrong
// element count ends the checks of that series, because the next check builds on it; the item's
// other series are still looked at. An empty result lets write-all go on.
std::vector<std::string> Calibrator::writeAllProblems() {
    std::vector<std::string> problems;
    // Without a dataset there is nothing to check item by item, so this is the one problem that
    // ends the whole check.
    if (!datasetLoaded) {
        problems.push_back("no dataset is loaded");
        return problems;
    }
    for (const auto &it : items) {
        // PARA uses one data column, CURVE two and MAP three. Another kind gives 0, so the loop
        // below does not run, just as the bulk loops pass over such items.
        const int last = it.kind == PARA ? 1 : it.kind == CURVE ? 2 : it.kind == MAP ? 3 : 0;
        for (int series = 1; series <= last; ++series) {
            const std::string &name = it.source(series);
            const std::string where = it.Label + ": " + name;
            // Two sources have to know the variable: this file gives the width and the physical
            // range, the map file gives the size in bytes.
            const VariableLookup v = Read_Variable_File(variablePath, name);
            if (!v.ok()) {
                problems.push_back(where + " has no usable description in " + variablePath);
                continue;
            }
            const Variable_Details &d = v.details;
            int address = 0, size = 0;
            // The quiet flag is set, so a missing symbol lands in the list instead of opening a
            // dialog for it. The address is not used by the check.
            if (Get_Variable_Details_From_Debugger(name, address, size, true) != 0) {
                problems.push_back(where + " is not in the map file");
                continue;
            }
            const NumberList list = parseNumberList(it.data(series));
            // The size in bytes divided by the width in bytes: 40 bytes at a width of 2 are 20
            // elements. The max keeps a width of 0 from dividing by zero. A parameter is one
            // element whatever size the map file gives.
            const size_t elements =
                it.kind == PARA ? 1 : static_cast<size_t>(size / std::max(1, d.width()));
            // The count has to match exactly: a shorter list would leave elements of the variable
            // unwritten, a longer one would run past its end.
            if (list.outsideFormat || list.values.size() != elements) {
                problems.push_back(
                    where + " has " + std::to_string(elements) +
                    (elements == 1 ? " element" : " elements") + ", the dataset gives " +
                    (list.outsideFormat ? std::string("a list outside the format")
                                        : std::to_string(list.values.size()) + " number(s)"));
                continue;
            }
            // The limits may come in either order: a phymin of 100 with a phymax of -40 is checked
            // as -40..100.
            const double lo = std::min(d.phymin, d.phymax), hi = std::max(d.phymin, d.phymax);
            for (size_t i = 0; i < list.values.size(); ++i) {
                const double value = list.values[i];
                // Both limits belong to the range. NaN and infinity are refused whatever the
                // limits are.
                if (std::isfinite(value) && value >= lo && value <= hi)
                    continue;
                // Out-of-range values are reported one by one, so a curve with three of them adds
                // three problems. For a curve or map the element label names the place, counted
                // from 0.
                problems.push_back(
                    (it.kind == PARA ? where
                                     : it.Label + ": " + elementLabel(name, static_cast<int>(i))) +
                    " = " + number(value) + " is outside " + number(lo) + ".." + number(hi));
            }
        }
    }
    return problems;
}

// The weight of one item in the progress total. A map whose lists hold 8, 6 and 48 numbers counts
// 62. The figure comes from the dataset text and not from the map file, so it is an estimate and
// bulkStep must cope with a count that runs past it.
int Calibrator::valuesOf(const Calib_Item &item) {
    switch (item.kind) {
    case PARA:
        return 1;
    case CURVE:
        return listLength(item.data1) + listLength(item.data2);
    case MAP:
        return listLength(item.data1) + listLength(item.data2) + listLength(item.data3);
    default:
        return 0;
    }
}

// Assigning a fresh BulkProgress drops the count and the remaining time of the previous run. The
// start time is the base of the estimate in bulkStep, so this is called right before the transfers
// begin, after the settling delay.
void Calibrator::startProgress(const char *operation, int total) {
    progress = BulkProgress{};
    progress.active = true;
    progress.operation = operation;
    progress.total = total;
    progress.started = s_.clock.seconds();
    changed(change::Progress);
}

// Clears the active flag but leaves the counts as they are. From then on bulkStep no longer
// counts.
void Calibrator::endProgress() {
    progress.active = false;
    changed(change::Progress);
}

// Counts one value and tells the caller whether to go on. With no progress running it answers true
// without looking at an abort, so it can be called outside a bulk operation too.
bool Calibrator::bulkStep() {
    if (!progress.active)
        return true;
    ++progress.done;
    const double elapsed = s_.clock.seconds() - progress.started;
    // The average time per value so far, times the values left: 30 of 120 done after 15 s gives
    // 0.5 s * 90 = 45 s. Once the count passes the total, the last estimate stays instead of
    // turning negative.
    if (progress.done > 0 && progress.total >= progress.done)
        progress.remaining = elapsed / progress.done * (progress.total - progress.done);
    changed(change::Progress);
    // The count is set by esctoabort and cleared in endBulkTransfers, so between the two the
    // answer stays false unless the count runs out.
    return transfer.abort_countdown == 0;
}

// The event source is optional; without one this does nothing.
void Calibrator::processEvents() {
    if (s_.events)
        s_.events->processEvents();
}

// ---------------------------------------------------------------------------------------
// Write all

BulkResult Calibrator::Inline_writealldata() {
    log("Write All: Request");
    bulkError.clear();
    // Cleared ahead of the checks, so a refused or declined write-all does not carry over the
    // state an earlier operation left.
    pwmLeftOff = inverterLeftOff = false;
    // Everything write-all would send is checked before its first frame: a problem refuses it
    // whole.
    if (const std::vector<std::string> problems = writeAllProblems(); !problems.empty()) {
        std::string text = "Nothing was written: the DataSet has " +
                           std::to_string(problems.size()) + " problem(s)";
        bulkError = text + ": " + problems.front() + (problems.size() > 1 ? ", ..." : "");
        log("Write All: " + text);
        std::string shown = text + ":\n";
        for (size_t i = 0; i < problems.size(); ++i) {
            log("Write All: " + problems[i]);
            // The dialog is limited to kShownProblems lines, while the log line above takes them
            // without a limit.
            if (i < kShownProblems)
                shown += "\n" + problems[i];
        }
        if (problems.size() > kShownProblems)
            shown += "\n... (the log lists all)";
        s_.dialogs.messagePopup("Write to Hardware", shown);
        return BulkResult::Failed;
    }
    // An answer of 1 is the first button. PWM, the inverter and the windows are still untouched
    // here, so declining can return without endBulk.
    if (s_.dialogs.genericMessagePopup("schreiben?",
                                       "Wollen Sie wirklich alle Parameter ins Gerät schreiben ?",
                                       "Ja", "Nein", "") != 1)
        return BulkResult::Declined;
    // From here on the inverter gets stopped, so the exits below have to pass through endBulk,
    // which switches it on again and clears this flag.
    bulkRunning = true;
    stopInverterForBulk("Write All");
    s_.panels.show(panel::TransferIndicator);
    changed(change::Indicator);
    s_.production.setCyclic(false);

    int total = 0;
    for (const auto &it : items)
        total += valuesOf(it);
    startProgress("Write All", total);

    log("Write All: unselect all and the select one by one!");
    parauntickall();
    bool failed = false;
    log("Write All: write Para");
    // Parameters share one window and are ticked together. Curves and maps follow one at a time,
    // each in a window of its own.
    bool anyPara = false;
    for (auto &it : items)
        if (it.kind == PARA) {
            it.ticked = true;
            anyPara = true;
        }
    if (anyPara) {
        // The window is built from the ticked items first and written only if that worked. After a
        // failure it stays open, so the user can see where the write stopped.
        if (Transfer_Calib_Items() != 0 || writeWindow(parameterWindow) != 0)
            failed = true;
        else
            hideWindow(parameterWindow);
    }
    if (!failed && transfer.abort_countdown == 0) {
        log("Write All: write curve/map");
        // The parameters' ticks have to go first, or the next Transfer_Calib_Items would take them
        // along with the curve.
        parauntickall();
        for (size_t r = 0; r < items.size(); ++r) {
            Calib_Item &it = items[r];
            if (it.kind == CURVE || it.kind == MAP) {
                // A single item is ticked at a time, so currentWindow belongs to it. The tick is
                // taken back after the write; on a failure the loop breaks before that, and the
                // item stays ticked as a marker.
                it.ticked = true;
                // A window that could not be built is never written: the current window
                // would be another item's.
                if (Transfer_Calib_Items() != 0 || !currentWindow ||
                    writeWindow(*currentWindow) != 0) {
                    failed = true;
                    processEvents();
                    break;
                }
                // Gives waiting user events a turn between two windows, ahead of the abort test at
                // the end of the loop.
                processEvents();
                it.ticked = false;
                hideWindow(*currentWindow);
            }
            if (transfer.abort_countdown != 0)
                break;
        }
    }
    BulkResult result = BulkResult::Completed;
    // The abort is looked at before the failed flag, so an operation that was both aborted and
    // failed reports Aborted.
    if (endBulkTransfers("Write to Hardware", "Write", "Write All: user abort")) {
        result = BulkResult::Aborted;
    } else if (failed) {
        s_.dialogs.messagePopup("Write to Hardware", "Write Failed ! See Log for details");
        result = BulkResult::Failed;
    } else {
        log("Write All: Done!");
        bool stored = true;
        if (s_.dialogs.genericMessagePopup(
                "Write All", "All datas are written to RAM! Would you like to store into Eeprom?",
                "Yes", "Cancel", "") == 1) {
            log("Eep write request");
            stored = flashdata();
        }
        if (!stored) {
            // A reset would reload the old EEPROM into RAM: every value just written would be
            // lost.
            bulkError = "the device did not confirm the store into its EEPROM; it was not reset, "
                        "its RAM holds the values written";
            log("Write All: " + bulkError);
            s_.dialogs.messagePopup("Write to Hardware",
                                    "Store to EEPROM failed: the hardware is not reset.\n\nThe "
                                    "values are written into RAM only. See log for details");
            // This path returns early and so has to restart PWM and the inverter itself.
            endBulk("Write All");
            return BulkResult::Failed;
        }
        s_.dialogs.messagePopup("Reset the HW", "Data is written into Hardware.\n\nNow Hardware "
                                                "will be Reset");
        s_.clock.delay(kBulkSettleSeconds);
        s_.commands.ResetHW(10);
        // The same hold-off that resetHW sets after its reset command.
        s_.production.holdOffCountdown = kCalibratorHoldOffTicks;
        s_.dialogs.messagePopup(
            "Wait", "Reset command is sent.\n\nPlease wait for 5sec before performing any "
                    "operation!");
    }
    endBulk("Write All");
    return result;
}

// Before a bulk operation's transfers: PWM and the inverter off, then the time the power stage
// needs to settle.
void Calibrator::stopInverterForBulk(const char *operation) {
    const std::string name = operation;
    // Both flags are assumed true until endBulk gets a confirmed restart. A run that ends without
    // one therefore reports the power stage as left off.
    pwmLeftOff = inverterLeftOff = true;
    s_.commands.PWMOff();
    s_.commands.InverterStop();
    log(name + ": PWM OFF, Relay Off");
    log(name + ": Delay by 2sec..");
    s_.clock.delay(kBulkSettleSeconds);
}

// The common end of the transfers, for both bulk operations. Returns true when the user aborted,
// and has then already told him, so the caller shows no message of its own for that case.
bool Calibrator::endBulkTransfers(const char *title, const char *operation, const char *abortLog) {
    // Progress ends before the dialog opens, so the display does not show a running transfer
    // behind it.
    endProgress();
    changed(change::Items);
    if (transfer.abort_countdown == 0)
        return false;
    s_.dialogs.messagePopup(title, std::string("******* ") + operation +
                                       " Incomplete Aborted by user! ********");
    log(abortLog);
    // The request is used up here. Left standing, it would stop the next bulk operation at its
    // first value.
    transfer.abort_countdown = 0;
    return true;
}

// After a bulk operation: PWM and the inverter run again when the production switches say
// so. Both operations log the inverter's start with the same line.
void Calibrator::endBulk(const char *operation) {
    // A switch that is off leaves its LeftOff flag as stopInverterForBulk set it.
    if (s_.production.ctl.pwmOn) {
        s_.commands.ResumePWM();
        // The response buffer holds the answer to the latest command, so the status has to be
        // taken before InverterStart sends the next one.
        pwmLeftOff = s_.link.ModBus_Response.status != 0;
        log(std::string(operation) + ": PWM Resume");
    }
    if (s_.production.ctl.inverterOn) {
        s_.commands.InverterStart();
        inverterLeftOff = s_.link.ModBus_Response.status != 0;
        log("Write All: Inverter start");
    }
    bulkRunning = false;
}

int Calibrator::writeallPara() {
    // Writes the parameter window as it stands, without the checks, the inverter stop and the
    // progress of write-all. The message appears on success; an error code goes back to the
    // caller.
    const int r = writeWindow(parameterWindow);
    if (r == 0)
        s_.dialogs.messagePopup("Written", "Parameters written");
    return r;
}

int Calibrator::ReadallPara() {
    // The counterpart of writeallPara: it reads into the open parameter window and creates no
    // dataset file.
    const int r = readWindow(parameterWindow);
    if (r == 0)
        s_.dialogs.messagePopup("Read", "Parameters are Read from hardware");
    return r;
}

// ---------------------------------------------------------------------------------------
// Read all

std::string Calibrator::readBackFileName() {
    const auto &c = s_.production.ctl;
    static const char *const kTypeWords[] = {"", "SOL", "WIND", "BAT"};
    // The type indexes kTypeWords, so a value outside 1..3 has to leave here, before the table is
    // used.
    if (c.type < 1 || c.type > 3)
        return kReadBackDefault;
    std::string pnom;
    // A nominal power without a label leaves this part of the name empty.
    if (const std::string *l = prod::labelForValue(prod::nominalPowerEntries(), c.nominalPower))
        pnom = *l;
    const plat::LocalTime t = s_.clock.localTime();
    char buf[512];
    // Type 1, power label "5", variant "A", software id 3 and serial number 42 at 09:05:07 give
    // "SOL5-A_V3_SN_42_09h_05m_07s.txt".
    std::snprintf(buf, sizeof buf, "%s%s-%s_V%d_SN_%d_%02dh_%02dm_%02ds.txt", kTypeWords[c.type],
                  pnom.c_str(), variantLabel().c_str(), c.swid, c.serialNumber, t.hour, t.minute,
                  t.second);
    // The name becomes part of a path: no separator may come from a label.
    std::string name = buf;
    // Both kinds of separator are replaced, so a label "3/5" becomes "3_5" and does not point into
    // a folder.
    for (char &ch : name)
        if (ch == '/' || ch == '\\')
            ch = '_';
    return name;
}

// Reads curves and maps one by one, then the parameters together, and saves the table as a new
// dataset beside the loaded one. There is no early return: once the inverter is stopped, errors
// are kept in a flag so that endBulk is reached on each path. Compare calls it with showResult off
// to do without the success dialog.
BulkResult Calibrator::Inline_readalldata(bool showResult, bool keepWindows) {
    log("Read All: Request");
    bulkError.clear();
    pwmLeftOff = inverterLeftOff = false;
    bulkRunning = true;
    s_.production.setCyclic(false);
    log("Reading configuration data..");
    // Has to come before the file is named: readBackFileName takes type, power, software id and
    // serial number from these controls.
    s_.production.Read_Configuration_And_Update_controls();
    log("Reading production data..");
    s_.production.Read_ProductionData_And_Update_controls();
    s_.panels.show(panel::TransferIndicator);
    changed(change::Indicator);
    stopInverterForBulk("Read All");

    // One mark per item, parallel to the table. Starting from false keeps the marks of an earlier
    // read-all from vouching for this one.
    rowsRead.assign(items.size(), false);
    int total = 0;
    for (const auto &it : items)
        total += valuesOf(it);
    startProgress("Read All", total);

    log("Read All: unselect all and the select one by one!");
    parauntickall();
    log("Read All: Read curve/map!");
    // A missing dataset is treated as a failure from the start, which skips the loops but still
    // runs the common ending.
    bool failed = !datasetLoaded;
    if (failed)
        log("Read All: No DataSet is loaded!");
    for (size_t r = 0; !failed && r < items.size(); ++r) {
        Calib_Item &it = items[r];
        if (it.kind == CURVE || it.kind == MAP) {
            it.ticked = true;
            const bool built = Transfer_Calib_Items() == 0 && currentWindow;
            // A window that could not be built counts as a read error, because currentWindow might
            // then be empty or belong to another item.
            const int rr = built ? readWindow(*currentWindow) : -1;
            processEvents();
            if (built && !keepWindows)
                hideWindow(*currentWindow);
            // The break leaves the failing item ticked, which shows where the reading stopped.
            if (rr != 0) {
                failed = true;
                break;
            }
            // With an abort pending the window may be read in part, so the row is not marked.
            if (transfer.abort_countdown == 0)
                rowsRead[r] = true;
            it.ticked = false;
        }
        if (transfer.abort_countdown != 0)
            break;
    }
    if (!failed && transfer.abort_countdown == 0) {
        log("Read All: Read all Para!");
        bool anyPara = false;
        for (auto &it : items)
            if (it.kind == PARA) {
                it.ticked = true;
                anyPara = true;
            }
        if (anyPara) {
            if (Transfer_Calib_Items() != 0 || readWindow(parameterWindow) != 0)
                failed = true;
            else
                parauntickall();
            if (!keepWindows)
                hideWindow(parameterWindow);
        }
    }
    // An item that was not read from the board must never pass for one that was.
    if (!failed && transfer.abort_countdown == 0) {
        // The first unmarked item is enough to fail the operation; it is named in the log and
        // ticked.
        for (size_t r = 0; r < items.size(); ++r) {
            const int k = items[r].kind;
            if ((k == PARA || k == CURVE || k == MAP) && !rowsRead[r]) {
                log("Read All: " + items[r].Label + " was not read!");
                items[r].ticked = true;
                failed = true;
                break;
            }
        }
    }
    BulkResult result = BulkResult::Completed;
    if (endBulkTransfers("Read to Hardware", "Read", "Read All: Aborted by user!")) {
        // Compare and writeCompareFile rely on this flag to tell a failed reading from a real
        // difference.
        readall_failed = 1;
        result = BulkResult::Aborted;
    } else if (failed) {
        log("Read All: Failed!!");
        readall_failed = 1;
        result = BulkResult::Failed;
    } else {
        if (showResult)
            s_.dialogs.messagePopup("Read from Hardware", "All datas are Read from Hardware  !");
        log("Read All: Done!");
        log("Read All: Creating Read_Dataset!");
        // Accepts both separators: "data/set.txt" gives the folder "data/". A path without one
        // gives an empty folder, so the file name is used as a relative path.
        const size_t cut = datasetPath.find_last_of("/\\");
        const std::string folder = cut == std::string::npos ? "" : datasetPath.substr(0, cut + 1);
        readbackPath = folder + readBackFileName();
        if (Create_DataSet(readbackPath, false) == kWriteOk) {
            readbackSecureCode = lastWrittenCode;
            changed(change::Files);
            readall_failed = 0;
            setStatus("Read All: the board's values are in " + readbackPath);
            openResult("Read All", readbackPath);
        } else {
            // A read-back that was not saved is no completed read-all.
            readall_failed = 1;
            result = BulkResult::Failed;
        }
    }
    endBulk("Read All");
    return result;
}

// ---------------------------------------------------------------------------------------
// Compare and reload

void Calibrator::restoreConfiguration() {
    // The type goes first, because the voltage ring and the list of voltage classes are derived
    // from it; the voltage class is set afterwards so that it meets the matching list. The
    // positions 0 to 5 of the stored configuration are fixed by this method and by whoever fills
    // it.
    auto &c = s_.production.ctl;
    const ProductionConfiguration &p = previousConfiguration;
    c.type = p[0];
    s_.production.Ring_update_Type_Dependent_Voltage();
    c.voltageClassEntries = prod::voltageClassEntries(c.type);
    c.voltageClass = p[1];
    c.nominalPower = p[2];
    c.generatorPower = p[3];
    c.reducedPower = p[4];
    c.phase = p[5];
}

void Calibrator::reload() {
    // The call with false takes the known map file without asking and leaves the configuration
    // controls alone. With no map file loaded, the dataset alone is selected again.
    if (s_.debugger.B_mpfileloaded && !s_.debugger.mpfilename_cb.empty())
        Open_MapFile_And_Dataset_Files(false);
    restoreConfiguration();
    VariantSelect();
}

void Calibrator::reloadtransfer() {
    log("Reall Dataset: Request");
    reload();
    paratickall();
    Transfer_Calib_Items();
}

// Compares the table, which now holds the board's values, with the copies taken before the
// reading. Items, rowsRead and compareCopies are matched by index, so the table must not be
// reordered in between. Returns the number of differences, or -1 when the file could not be
// written.
int Calibrator::writeCompareFile() {
    compareDifferingLabels.clear();
    // Stays at -1 until the file is on disk, so an unwritten comparison cannot look like one
    // without differences.
    compareDifferences = -1;
    const std::string path = compareFilePath();
    std::ostringstream out;
    out << "\n/**************** Machine Generated DataSet file *********************/"
        << "\nCompare the Dataset and HWdata"
        << "\n"
        << kKamsaVersionText << "\nCalibrator Version: " << kCalibratorVersion << "\n"
        << s_.clock.dateStr() << "(MM:DD:YY)\n"
        << s_.clock.timeStr()
        << "\n/**********************************************************************/";
    int differences = 0;
    for (size_t r = 0; r < items.size(); ++r) {
        const Calib_Item &it = items[r];
        if (it.kind != PARA && it.kind != CURVE && it.kind != MAP)
            continue;
        // The bounds test covers a table that has grown since the reading: a row without a mark
        // counts as not read.
        const bool read = r < rowsRead.size() && rowsRead[r];
        bool headed = false;
        for (int c = 0; c < 3; ++c) {
            const std::string copy = r < compareCopies.size() ? compareCopies[r][c] : "";
            const std::string board = read ? it.data(c + 1) : "not read";
            // The columns are compared as text and not as numbers.
            if (read && copy == board)
                continue;
            if (!read && copy.empty() && c > 0)
                continue; // an unused column of an item that was not read
            // The heading is written at the first difference, so an item that matches does not
            // appear in the file or in the list of labels. A read item with two differing columns
            // adds 2; an unread one adds 1 however many columns are printed.
            if (!headed) {
                out << "\n----------------------------------------\n\n" << it.Label << ":";
                headed = true;
                compareDifferingLabels.push_back(it.Label);
                if (!read)
                    ++differences; // an item that was not read is one difference, whole
            }
            out << "\n\nData" << c + 1 << " in Dataset : " << copy << "\nData" << c + 1
                << " in HW      : " << board;
            if (read)
                ++differences;
        }
    }
    // A failed reading outranks the count, since differences from unread items say nothing about
    // the board.
    if (readall_failed)
        out << "\n\n*********Unable to compare. See log for details!*********";
    else if (differences == 0)
        out << "\n\n************************************************\nDataset and HWdata are "
               "same!\n************************************************\n";
    else
        out << "\n\n************************************************\nThere are " << differences
            << " differnces between Dataset and HWdata\n"
               "************************************************\n";
    // The returned text is the reason of a failure; an empty one means success.
    if (const std::string why = plat::writeFileDurably(path, out.str()); !why.empty()) {
        log("Compare: Unable to write " + why);
        return -1;
    }
    compareDifferences = differences;
    return differences;
}

void Calibrator::setStatus(const std::string &text) {
    statusLine = text;
    log(text);
    changed(change::Progress);
}

void Calibrator::openResult(const std::string &what, const std::string &path) {
    // A missing editor does not make the operation fail, because the file exists; the status line
    // tells where.
    if (s_.system.openInEditor(path) != 0)
        setStatus(what + ": the text editor could not be started; the file is " + path);
}

// Works in a fixed order: reload the dataset, copy its values, read the board over the table,
// write the comparison, reload again. Returns 0 when board and dataset agree, and 1 for a
// difference, a failed reading or an unwritten file.
int Calibrator::Compare() {
    log("Compare Request...");
    compareCopies.clear();
    // An older verdict never stands for this compare, whatever becomes of it.
    std::error_code ec;
    // With the error code argument a file that does not exist raises no exception.
    fs::remove(compareFilePath(), ec);
    log("Compare: Reloading..");
    // Brings the table back to the values of the file, so edits made since loading are not
    // compared.
    reload();
    log("Compare: Take copy of Data1,2,3..");
    compareCopies.reserve(items.size());
    // The reading overwrites the three data columns in the table, so these copies are what is left
    // of the dataset's values.
    for (const auto &it : items)
        compareCopies.push_back({it.data1, it.data2, it.data3});
    log("Compare: Read all..");
    Inline_readalldata(false, false);
    // The table must still be the one the copies were taken from.
    if (compareCopies.size() != items.size()) {
        log("Compare: The DataSet changed while reading!");
        readall_failed = 1;
    }
    log("Compare: Now compare..");
    // Has to run before the second reload, which replaces the board's values in the table.
    const int differences = writeCompareFile();
    log("Compare: Reload again..");
    reload();
    const std::string path = compareFilePath();
    // The order matters: an unwritten file is reported first, then a failed reading, and the count
    // is trusted after both.
    if (differences < 0)
        setStatus("Compare: Unable to compare, " + path + " could not be written");
    else if (readall_failed)
        setStatus("Compare: Unable to compare, the board could not be read whole (" + path + ")");
    else if (differences == 0)
        setStatus("Compare: Dataset and HWdata are same! (" + path + ")");
    else
        setStatus("Compare: " + std::to_string(differences) +
                  " difference(s) between Dataset and HWdata (" + path + ")");
    if (!readall_failed && differences >= 0) {
        openResult("Compare", path);
        log("Compare: Done!");
    } else {
        log("Compare: Can not display compare result!");
    }
    return readall_failed || differences != 0 ? 1 : 0;
}

} // namespace kamsa::cal
