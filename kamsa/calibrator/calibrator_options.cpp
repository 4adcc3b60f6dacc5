// The calibrator's housekeeping: the options panel, the log export, the secure-footer
// command, the help texts and opening the map file with the dataset.
#include "calibrator.h"

#include "kamsa/panel_ids.h"

#include "platform/file_guard.h"
#include "platform/system.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kamsa::cal {

namespace {

// Indexed in parallel with kTxOptionLabels: TXoption joins label and explanation of the same
// entry, which is why the texts begin with a colon. The order is part of the saved option file's
// meaning.
const char *const kTxExplanations[4] = {
    ":\n\nThis option is prefered when the communication interface is RS485\nand low priority on "
    "debugger\n\nYou must restart the debuggger manually",
    ":\n\nThis option is prefered when you have high priority to Debugger",
    ":\n\nNote:If debugger recording is active, mutiple files will be \nsaved on every "
    "calibration data change",
    ":\n\nThis option is prefered when the communication interface is RS232"};

constexpr const char *kWhatIsCalibrator =
    "This tool allows you to calibrate the RAM variables of your embedded board using simple "
    "UART  \nThen the calibrated variables shall be hardcoded to the flash memory.  \n\nThis tool "
    "needs .mp file from your compiler to get the RAM details of your project and additionally  "
    "\ntwo more declaration files 'DataSet.txt' and 'Variable.umr' are required  \n\nClick on "
    "'View' to see the sample files.";

// Reads one saved setting without trusting the file. A missing key or a text that is no number
// gives the fallback; a number outside the range moves to the nearest limit, so a txOption of 9
// becomes 3.
int intOf(const plat::PanelState &s, const char *key, int fallback, int lo, int hi) {
    const auto it = s.find(key);
    if (it == s.end())
        return fallback;
    try {
        return std::clamp(std::stoi(it->second), lo, hi);
    } catch (...) {
        // Catches both the text that does not begin with a number and the number too large for an
        // int.
        return fallback;
    }
}

} // namespace

// Without a readable option file the options keep the values they have. The keys have to match
// those in closecalibratoroption.
void Calibrator::loadOptions() {
    plat::PanelState s;
    if (plat::recallPanelState(workPath(kCalibOptionFile), s) != 0)
        return;
    options.txOption = intOf(s, "txOption", 0, 0, 3);
    options.byteOrder = intOf(s, "byteOrder", 0, 0, 1);
    options.multiFrame = intOf(s, "multiFrame", 0, 0, 1) != 0;
    options.further = intOf(s, "further", 0, 0, 1);
    options.tabOrder = intOf(s, "tabOrder", 0, 0, 1);
    // Not saved but derived, by the same rule that multiframe applies.
    options.furtherEnabled = !options.multiFrame;
}

void Calibrator::opencalibratoroption() {
    s_.panels.show(panel::CalibOptions);
}

// Closing the panel is what saves the options; a change made in it is lost if the program ends
// before. The frame trace switch is not among the saved keys.
void Calibrator::closecalibratoroption() {
    plat::PanelState s;
    s["txOption"] = std::to_string(options.txOption);
    s["byteOrder"] = std::to_string(options.byteOrder);
    s["multiFrame"] = options.multiFrame ? "1" : "0";
    s["further"] = std::to_string(options.further);
    s["tabOrder"] = std::to_string(options.tabOrder);
    plat::savePanelState(workPath(kCalibOptionFile), s);
    s_.panels.hide(panel::CalibOptions);
}

// Takes over the option and returns the text that was shown. An entry outside 0..3 changes nothing
// and returns an empty text, which also protects the two four-entry tables.
std::string Calibrator::TXoption(int entry) {
    if (entry < 0 || entry > 3)
        return {};
    options.txOption = entry;
    const std::string text = std::string(kTxOptionLabels[entry]) + kTxExplanations[entry];
    s_.messages.CMessagePopup("Tx Option", text, 0);
    return text;
}

// Multi-frame transfer and the further option exclude each other, so switching one on disables the
// other's control. Its stored value is kept.
void Calibrator::multiframe(bool on) {
    options.multiFrame = on;
    options.furtherEnabled = !on;
}

// The callback is optional, so the option is stored even when nobody listens.
void Calibrator::showcalibtx(bool on) {
    options.frameTrace = on;
    if (onFrameTrace)
        onFrameTrace(on);
}

void Calibrator::caliblogoption() {
    // The answers are the button positions: 1 exports, 2 deletes, and another value leaves the log
    // alone.
    const int b = s_.dialogs.genericMessagePopup("Veltrin Log", "Perform the following operation!",
                                                 "Trasfer to Notepad", "Delete All", "Cancel");
    auto &logList = s_.logs.calibrationLog;
    if (b == 2) {
        logList.clear();
        return;
    }
    // An empty log is not exported, so an earlier log file stays as it was.
    if (b != 1 || logList.size() == 0)
        return;
    const std::string path = workPath(kCalibLogFile);
    std::ostringstream out;
    out << "\n/******************* Machine Generated DataSet file ***********************/"
        << "\n"
        << kKamsaVersionText << "\nCalibrator Version: " << kCalibratorVersion
        << "\nLog file: Print file"
        << "\n"
        << s_.clock.dateStr() << "(MM:DD:YY)\n"
        << s_.clock.timeStr()
        << "\n/**********************************************************************/\n";
    for (const auto &line : logList.lines())
        out << "\n" << line;
    // The editor is opened after a successful write; otherwise it might show an older file as the
    // current log. The list itself is kept after an export.
    if (const std::string why = plat::writeFileDurably(path, out.str()); !why.empty()) {
        s_.dialogs.messagePopup("Error", "Unable to write " + why);
        return;
    }
    s_.system.openInEditor(path);
}

void Calibrator::genfilefooter() {
    // Works only while the secure check is switched on; otherwise the command ends without a
    // message.
    if (!secureCheckOn())
        return;
    log("Secure File: Request");
    s_.dialogs.messagePopup("Info!", "This feature will add secure code to the selected "
                                     "file...\n\nBut ensure to remove the old Secure code(last "
                                     "line of the file)");
    plat::FileSelectRequest rq;
    rq.title = "Open File to appaned for Security code";
    rq.defaultDirectory = std::filesystem::path(s_.debugger.mpfilename_cb).parent_path().string();
    rq.defaultFile = "*.*";
    rq.filter = "*.*";
    // The footer may go onto a file of another type, so the user is not held to one extension.
    rq.restrictExtension = false;
    std::string path;
    if (s_.dialogs.fileSelectPopup(rq, path) != 1)
        return;
    log(path);
    // Changes the chosen file in place, and its success is needed before the file is opened for
    // viewing.
    if (Put_securefile_code(path) != 0) {
        s_.dialogs.messagePopup("Error", "Unable to append the secure code to\n" + path);
        return;
    }
    s_.system.openInEditor(path);
    s_.dialogs.messagePopup("Done!", "File Footer Appended");
}

void Calibrator::aboutcalibrator() {
    s_.system.openInEditor(workPath(kAboutCalibratorFile));
}

void Calibrator::whatiscalibrator() {
    s_.dialogs.messagePopup("Calibrator", kWhatIsCalibrator);
}

// With ask the user picks a map file and the production panel is opened at the end; without it the
// known file is read again and the configuration stays. Returns -1 on a cancelled dialog, with
// nothing changed, and otherwise the result of opening the map file.
int Calibrator::Open_MapFile_And_Dataset_Files(bool ask) {
    auto &dbg = s_.debugger;
    if (ask) {
        plat::FileSelectRequest rq;
        rq.title = "Open .mp file";
        rq.defaultDirectory = std::filesystem::path(dbg.mpfilename_cb).parent_path().string();
        rq.defaultFile = "*.mp";
        rq.filter = "*.mp";
        std::string path;
        if (s_.dialogs.fileSelectPopup(rq, path) != 1)
            return -1;
        dbg.mpfilename_cb = path;
        dbg.B_mpfileloaded = 1;
        auto &c = s_.production.ctl;
        // A newly picked map file starts with an empty configuration, with the reduced power at
        // 100, so choices made for the previous file do not select a dataset for this one.
        c.type = 0;
        c.voltageClass = 0;
        c.nominalPower = 0;
        c.generatorPower = 0;
        c.reducedPower = 100;
        c.phase = 0;
    }
    log("------------------------------");
    log(dbg.mpfilename_cb);
    log("Get the variant folder list...");
    // The result is kept and returned at the end; the debugger's statistics and variable list are
    // updated in either case.
    const int r = dbg.OpenMapFile_for_ICCAVRcompiler();
    dbg.Satistics_Data(true);
    log("Open: update debugger");
    dbg.INLINE_debuggerupdatevariable();
    // The production panel's configuration selects the dataset.
    if (ask)
        s_.production.openproduction();
    return r;
}

void Calibrator::OpenMpDSFile() {
    log("Open mp and Database: Request");
    Open_MapFile_And_Dataset_Files(true);
}

void Calibrator::loaddefaultdatafile() {
    log("------------------------------");
    log("Reload: Request");
    // Differs from loaddefaultdatafilekamsa in leaving the production panel as it is.
    reload();
}

void Calibrator::loaddefaultdatafilekamsa() {
    log("------------------------------");
    log("Reload: Request");
    if (s_.debugger.B_mpfileloaded && !s_.debugger.mpfilename_cb.empty())
        Open_MapFile_And_Dataset_Files(false);
    // Opened before the configuration is restored, so that the stored choices are set last and
    // VariantSelect works with them.
    s_.production.openproduction();
    restoreConfiguration();
    VariantSelect();
}

} // namespace kamsa::cal
