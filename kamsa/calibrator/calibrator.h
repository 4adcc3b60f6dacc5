// The calibrator: the dataset of the selected variant with its item table, the variable file
// that describes the firmware variables, the secure codes that guard both files, and the
// transfers of single values between the item table and the RAM of the connected board.
// This object holds every value the calibrator panel and the transfer indicator show; the
// widgets render it and forward the user's actions to the commands below.
#pragma once

#include "calib_values.h"
#include "calib_windows.h"
#include "common/messages.h"
#include "dataset.h"
#include "dataset_writer.h"
#include "kamsa/bus/commands.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "kamsa/debugger/debugger.h"
#include "kamsa/production/production_panel.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/system.h"
#include "secure_code.h"
#include "variable_file.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kamsa::cal {

inline constexpr const char *kReferenceDataset = "Reference Dataset.txt";
inline constexpr const char *kSampleDataset = "Sample_DataSet.txt";
inline constexpr const char *kCompareFile = "comparefile.txt";
inline constexpr const char *kReadBackDefault = "Read_DataSet.txt";

// Function codes of the calibrator's own requests.
inline constexpr uint8_t kFuncWriteValue = 0x71;    // "q"
inline constexpr uint8_t kFuncReadValue = 0x72;     // "r"
inline constexpr uint8_t kFuncCompatibility = 0x75; // "u"
// Data bytes a read or write answer carries, and a compatibility answer.
inline constexpr int kValueAnswerBytes = 7;
inline constexpr int kCompatibilityAnswerBytes = 4;

// What is wrong with the board's answer to a value read or write (`written` set for a write:
// the value must come back), as the calibration log says it after `prefix` ("COM Read",
// "COM write"); empty when the answer is the one asked for. `status` is the exchange's frame
// status. The function code is checked first: the other bytes mean nothing in an answer of
// another function.
std::string valueAnswerProblem(const char *prefix, int status, const ModBus_Response_t &rs,
                               uint8_t func, int datasize, int address, const int32_t *written);

// Ticks of the 250 ms heartbeat the abort key and the transfer indicator stay set.
inline constexpr int kAbortTicks = 5;
inline constexpr int kTransferIndicatorTicks = 5;
// Transfers in a burst before the indicator shows.
inline constexpr int kIndicatorBurst = 10;

// The panel's row for the parameter of the selected line: whether its label shows (the line
// is a parameter), which controls take input, and the note beside them.
struct ParameterControls {
    bool parameterLine = false;
    bool valueEnabled = false;
    bool writeEnabled = false;
    bool readEnabled = false;
    std::string note;
    bool operator==(const ParameterControls &) const = default;
};

// What changed, for the panel to redraw only that.
namespace change {
inline constexpr unsigned Items = 1u << 0;     // rows, ticks, locks, data columns
inline constexpr unsigned Functions = 1u << 1; // function list and its ticks
inline constexpr unsigned Files = 1u << 2;     // paths, secure codes, switches, loaded flag
inline constexpr unsigned Indicator = 1u << 3; // transfer indicator
inline constexpr unsigned Selection = 1u << 4; // selected line, info field, parameter field
inline constexpr unsigned Windows = 1u << 5;   // editing windows: built, shown, hidden, values
inline constexpr unsigned Progress = 1u << 6;  // progress of a bulk operation
// The editing windows were discarded (a load): views drop what they hold of them before
// anything else, their windows are new ones even where an address repeats.
inline constexpr unsigned Discarded = 1u << 7;
// Everything to redraw; the discard is an event of its own and is sent only where it happens.
inline constexpr unsigned All = 0xFFFFu & ~Discarded;
} // namespace change

// One set for the whole program.
struct TransferState {
    int pst_done = 0;      // the compatibility check reached a verdict since the last load
    int compat_failed = 0; // every read and write is refused while set
    int32_t received_value = 0;
    int autosave_pending = 0;
    int abort_countdown = 0;
    int indicator_countdown = 0;
    int indicator_count = 0;
};

struct TransferIndicator {
    std::string label;
    uint32_t address = 0;
    int32_t value = 0;
};

inline constexpr const char *kCalibOptionFile = "Caliboption.hdl";
inline constexpr const char *kCalibLogFile = "CalibLog.txt";
inline constexpr const char *kAboutCalibratorFile = "Aboutcalibrator.txt";
// The entries of the transmission-option selector.
inline constexpr const char *kTxOptionLabels[4] = {"RS485", "Debugger priority",
                                                   "Debugger recording", "RS232"};

// The options panel. The transfers do not depend on it: frames are always big-endian and
// carry one value each.
struct CalibOptions {
    int txOption = 0;
    int byteOrder = 0;
    bool multiFrame = false;
    int further = 0;
    bool furtherEnabled = true; // off while the multi-frame switch is on
    int tabOrder = 0;
    bool frameTrace = false; // showcalibtx
};

// Results of the bulk operations.
enum class BulkResult { Completed, Declined, Failed, Aborted };

// How far a bulk operation has come, for the panel to show.
struct BulkProgress {
    bool active = false;
    std::string operation; // "Write All", "Read All"
    int done = 0;          // values transferred
    int total = 0;         // values to transfer
    double started = 0;    // clock seconds
    double remaining = -1; // estimated seconds left; negative while unknown
};

// The production configuration a dataset was loaded for: type, variant, nominal power,
// generator power, reduction, phase.
using ProductionConfiguration = std::array<int, 6>;

class Calibrator {
public:
    struct Services {
        BusLink &link;
        DeviceCommands &commands;
        const DeviceTable &devices;
        cmn::LogOutlets &logs;
        cmn::MessageWindow &messages;
        plat::Dialogs &dialogs;
        plat::PanelDisplay &panels;
        plat::System &system;
        plat::Clock &clock;
        dbg::Debugger &debugger;
        ProductionPanel &production;
        std::string workDir;
        // Lets pending events run between the items of a bulk operation (none: not at all).
        plat::EventLoop *events = nullptr;
    };
    explicit Calibrator(Services services);

    // --- item table and panel state -------------------------------------------------------
    std::vector<Calib_Item> items;
    std::vector<std::string> functions; // the function list
    std::vector<bool> functionTicks;
    std::string datasetPath;
    std::string variablePath;
    int datasetLoaded = 0; // the whole file was read without error
    bool itemListEnabled = true;
    std::array<bool, 4> tickToggles{true, true, true, true}; // parameters, curves, maps, all
    // The secure-code displays: the loaded dataset's footer (or the code of the last save)
    // and the code of the last read-back file.
    double datasetSecureCode = 0;
    double readbackSecureCode = 0;
    // The secure-check switch and whether the user may see it (the access code of the
    // settings). While it is hidden the check stays on.
    bool secureCheck = true;
    bool secureSwitchVisible = false;
    bool autosave = false;
    int selectedRow = -1;
    std::string info;
    // The parameter of the selected line, for reading and writing it on its own.
    ValueField parameterField;
    bool parameterFieldValid = false;
    std::string parameterUnit;
    std::string parameterProblem; // why a PARA line has no usable field
    // The parameter row as the selection leaves it: a field is read and written only with a
    // dataset loaded, and a locked item's value is only read.
    ParameterControls parameterControls() const;
    ProductionConfiguration previousConfiguration{};

    TransferState transfer;
    TransferIndicator indicator;
    // Transfers go on after a compatibility check that found another firmware on the board
    // (set only on the user's explicit request; the check is still made and logged).
    bool ignoreCompatibility = false;

    // --- editing windows ------------------------------------------------------------------------
    // The parameter window (rebuilt on every transfer) and the curve and map windows (kept
    // until the next load), found again by their titles.
    CalibWindow parameterWindow;
    std::deque<CalibWindow> curveWindows;
    std::deque<CalibWindow> mapWindows;
    // The window built or shown last by a transfer; none after a refused one.
    CalibWindow *currentWindow = nullptr;
    int windowsCreated = 0;

    // --- bulk operations
    // --------------------------------------------------------------------------
    int readall_failed = 0;
    // Per row: the dataset's data1..data3 as loaded, taken by compare.
    std::vector<std::array<std::string, 3>> compareCopies;
    // Per row: its values came from the board in the last read-all.
    std::vector<bool> rowsRead;
    bool bulkRunning = false;
    // What the last bulk operation left switched off of the power stage (the production
    // switches decide what it switches on again); both clear when it never stopped it.
    bool pwmLeftOff = false;
    bool inverterLeftOff = false;
    BulkProgress progress;
    // The last read-back file.
    std::string readbackPath;
    // The items the last compare file lists as different (unread ones included); the count
    // of differing data columns, or -1 when the file could not be written.
    std::vector<std::string> compareDifferingLabels;
    int compareDifferences = -1;
    // The verdict of the last compare or read-all, with the file it is in (also logged).
    std::string statusLine;

    // --- hooks -------------------------------------------------------------------------------
    std::function<void(unsigned what)> onChange;
    // The options panel's frame-trace switch, copied to the debugger's traffic trace.
    std::function<void(bool on)> onFrameTrace;

    // --- loading -----------------------------------------------------------------------------
    // The variant or the inverter type changed: the files of the production panel's variant
    // beside the map file, their secure codes, then the dataset. Nothing while no map file is
    // loaded.
    void VariantSelect();
    // 0 when both files exist and (with the secure check on) carry their right codes.
    int Create_File_Names_And_Verify_Secure_Code();
    // Reads the dataset file into the item table.
    void Read_DataSet_File();
    bool secureCheckOn() const { return secureCheck || !secureSwitchVisible; }
    void setSecureCheck(bool on);
    // The dataset and variable file paths of a variant beside a map file.
    static std::string variantFilePath(const std::string &mapPath, const std::string &variant,
                                       const char *fileName);

    // --- the item list -------------------------------------------------------------------------
    void tickItem(int row, bool on);
    void paratickall();
    void parauntickall();
    // Toggles 0..2 act on PARA, CURVE and MAP items, 3 on all.
    void tickfunctionpara() { tickKindToggle(0); }
    void tickfunctioncurve() { tickKindToggle(1); }
    void tickfunctionmap() { tickKindToggle(2); }
    void tickfunctionall() { tickKindToggle(3); }
    void tickFunction(int index, bool on);
    // Commit on the function list: ticks every item whose function is ticked.
    void Select_Label_From_Function_Click();
    void functioncheck() { Select_Label_From_Function_Click(); }
    // The selected line: info field "%s:   %s" and the parameter field of a PARA item.
    void selectRow(int row);
    // Greys the labels of locked items.
    void Compute_B_secure();

    // --- files -------------------------------------------------------------------------------
    // Writes the item table. Returns a kWrite* result; shows why when nothing was written.
    int Create_DataSet(const std::string &path, bool openAfterwards);
    void savedataset();
    void savedatafile();
    void editdatafile();
    void editvariablefile();
    void openrefdatafile();
    void opensampledataset();
    void opensamplevariablefile() {}
    void generatedataheader() {}

    // --- transfers -----------------------------------------------------------------------------
    int Dataset_Com_Read(int address, int datasize);
    int Dataset_Com_Write(int address, int32_t value, int datasize);
    int PST_check(bool showSuccess);
    // The variable's start address and size in bytes from the debugger's symbol table.
    int Get_Variable_Details_From_Debugger(const std::string &name, int &address, int &size,
                                           bool quiet = false);
    // The variable file's description of `name`; shows the lookup's message on failure.
    int lookupVariable(const std::string &name, Variable_Details &details);
    int Write_a_ParaData_To_COM(ValueField &field);
    int Read_a_ParaData_From_COM(ValueField &field);
    int Write_a_data_in_Curve_OR_Map_To_COM(CalibWindow &window, size_t field);
    int Read_a_data_in_Curve_OR_Map_From_COM(CalibWindow &window, size_t field);
    // Commit on a parameter field: write it, then copy it into the table.
    int writePara(ValueField &field);
    // The parameter field of the selected line, read or committed.
    int readSelectedParameter();
    int writeSelectedParameter(double value);
    void checkpst_mphex();
    void storetoeep();
    // Stores RAM into the EEPROM; false when the device did not confirm it (the user was told).
    bool flashdata();
    void resetHW();
    void esctoabort();

    // --- editing windows ----------------------------------------------------------------------
    // Builds or shows the windows of the ticked items. 0, or -1 when a window could not be
    // built whole (a lookup failed or the window table is full; the user was told).
    int Transfer_Calib_Items();
    int trasfercalib() { return Transfer_Calib_Items(); }
    // Commit on a curve or map field: write that element, then copy the window into the table.
    int writeArray(CalibWindow &window, size_t field);
    // Ctrl+W: copy the window into the table, then write every field.
    int controlw(CalibWindow &window);
    // Ctrl+R: read every field.
    int controlr(CalibWindow &window);
    // Ctrl+A: the group edit (asks for the operation).
    int controla(CalibWindow &window);
    // The group edit with its answer given: 0 written, 1 nothing changed, -1 write failed.
    int groupEdit(CalibWindow &window, const std::string &answer);
    // Writes / reads every field in creation order; stops at the first failure or abort.
    int writeWindow(CalibWindow &window);
    int readWindow(CalibWindow &window);
    // Right click on a field: the details box. Returns its text (empty when a lookup failed).
    std::string Get_control_Details(const CalibWindow &window, size_t field);
    void hideWindow(CalibWindow &window);
    void closecalib();
    void windcalib();
    void cosphicalib();
    // Forgets every window (a dataset load).
    void discardAllWindows();
    CalibWindow *findWindow(WindowKind kind, const std::string &title);

    // --- bulk operations ---------------------------------------------------------------------
    BulkResult Inline_writealldata();
    // What keeps write-all from sending the dataset: a variable without description or
    // address, a list whose count differs from the variable's elements, a value outside its
    // physical range. One line per problem ("label: variable[003] = 120 is outside 0..100").
    std::vector<std::string> writeAllProblems();
    // Why the last bulk operation failed, where the log alone would not say (empty else).
    std::string bulkError;
    static constexpr size_t kShownProblems = 20;
    BulkResult writealldata() { return Inline_writealldata(); }
    BulkResult Inline_readalldata(bool showResult, bool keepWindows);
    BulkResult readalldata() { return Inline_readalldata(true, true); }
    int writeallPara();
    int ReadallPara();
    // 0 when the dataset and the board hold the same values, 1 when they differ or could not
    // be compared.
    int Compare();
    int compare() { return Compare(); }
    // Opens the map file again, restores the production configuration and loads the dataset.
    void reload();
    void reloadtransfer();
    // The name of a read-back file for the production values shown now.
    std::string readBackFileName();
    // The path of "comparefile.txt".
    std::string compareFilePath() const { return workPath(kCompareFile); }
    // Writes "comparefile.txt" from the compare copies and the table; the difference count.
    int writeCompareFile();

    // --- options and housekeeping ------------------------------------------------------------
    CalibOptions options;
    // Reads "Caliboption.hdl" (a missing file keeps the defaults) / writes it.
    void loadOptions();
    // Shows the options panel / saves its state to "Caliboption.hdl" and hides it.
    void opencalibratoroption();
    void closecalibratoroption();
    // The explanation of a transmission option, shown in the message window.
    std::string TXoption(int entry);
    void multiframe(bool on);
    void showcalibtx(bool on);
    // The log export: "Trasfer to Notepad" writes "CalibLog.txt", "Delete All" clears the log.
    void caliblogoption();
    void genfilefooter();
    void aboutcalibrator();
    void whatiscalibrator();
    // Opens the map file (asking for one when `ask`), then the dataset of the variant.
    int Open_MapFile_And_Dataset_Files(bool ask);
    void OpenMpDSFile();
    void loaddefaultdatafile();
    // The same, showing the production panel before the configuration is restored.
    void loaddefaultdatafilekamsa();

    // --- timer and close ---------------------------------------------------------------------
    // The label-list timer of every heartbeat: autosave.
    void Calib_Lable_List_Timer();
    // The countdowns of the transfer indicator and of the abort key.
    void transferCountdowns();
    void setAutosave(bool on);
    void autosavemessage(bool on) { setAutosave(on); }
    // At program exit: the final autosave.
    void Claibrator_Close();

    // The log of the calibrator ("File Load: ..." and the transfer texts).
    void log(const std::string &text) { s_.logs.LogCalib(text); }

private:
    void changed(unsigned what);
    void tickKindToggle(int toggle);
    void clearTable();
    std::string variantLabel() const;
    DatasetHeader header(const std::string &path) const;
    int saveRefused(const char *title);
    // Writes the loaded dataset back to its file and shows the new code; false when refused
    // or not written (the user was told why).
    bool saveLoadedDataset();
    void autosaveNow(bool atExit);
    void makeReferenceCopy();
    std::string workPath(const std::string &name) const;
    void raiseReadError();
    void raiseWriteError();
    void countTransfer(uint32_t address, int32_t value);
    void invalidDatasize(const char *logText);
    // Sends a calibrator request to the selected device; the exchange's frame status (0 for
    // a valid answer, which is then in the link's ModBus_Response).
    int exchange(uint8_t func, const uint8_t *data, int count);
    // Looks up a parameter or element variable: details, address and size. -1 on failure.
    int locate(const std::string &name, Variable_Details &d, int &address, int &size);
    // Logs a curve or map element's label and finds its address: 0, 1 when the label is too
    // short to name an element (nothing to transfer), -1 on failure.
    int locateElement(CalibWindow &window, size_t index, Variable_Details &d, int &address);
    int noCompatibilityVerdict();

    // Building the windows of one item; -1 when the window could not be built whole.
    int addParameter(int row);
    int showItemWindow(int row);
    int addSeries(CalibWindow &w, const Calib_Item &item, int series);
    bool bulkStep(); // counts a transferred value and lets events run; false when aborted
    void startProgress(const char *operation, int total);
    void endProgress();
    int valuesOf(const Calib_Item &item);
    void restoreConfiguration();
    // The steps every bulk operation shares, `operation` naming it in the log ("Write All"):
    // PWM and the inverter off before its transfers; at their end the progress goes, the item
    // list is redrawn and a user's abort is said in a box titled `title`, logged as
    // `abortLog` and cleared (true when it was aborted); and last PWM and the inverter run
    // again as the production switches say.
    void stopInverterForBulk(const char *operation);
    bool endBulkTransfers(const char *title, const char *operation, const char *abortLog);
    void endBulk(const char *operation);
    void processEvents();
    void setStatus(const std::string &text);
    // Opens a result file in the text editor; says where the file is when that fails.
    void openResult(const std::string &what, const std::string &path);

    Services s_;
    uint32_t lastWrittenCode = 0; // the footer code of the last file Create_DataSet wrote
};

} // namespace kamsa::cal
