// calib: one calibration parameter of a device, read (or written, then read back) as the
// calibrator does it; or the calibrator's bulk operations on the whole dataset: write-all,
// read-all and compare. The variant folder beside the map file holds the dataset and the
// variable file; both must carry their secure codes, the item must be a parameter of the
// dataset, and a locked item is read but never written.
#include "kamsa/calibrator/dataset.h"
#include "kamsa/calibrator/line_rules.h"
#include "kamsa/production/selectors.h"
#include "kamsa/shell/nv_settings.h"
#include "platform/file_guard.h"
#include "session.h"

#include <cmath>
#include <cstdio>

namespace kamsa::cli {

namespace {

std::string firstLine(const std::string &text) {
    return text.substr(0, text.find('\n'));
}

// Both files of the variant verified; 0, or a reported failure.
int verifyFile(Session &s, const std::string &path, const char *what) {
    const cal::SecureCodeResult r = cal::compute_securefile_code(path);
    if (!r.opened)
        return s.fail(path + ": cannot be read" + whyUnreadable(path));
    if (!r.matches())
        return s.fail(path + ": SecCode Error in " + what + " file");
    return kExitOk;
}

const cal::Calib_Item *findParameter(const std::vector<cal::Calib_Item> &items,
                                     const std::string &name) {
    for (const auto &it : items)
        if (it.kind == cal::PARA &&
            (cal::equalNoCase(it.Label, name) || cal::equalNoCase(it.source1, name)))
            return &it;
    return nullptr;
}

// A refused or failed transfer; the log holds the calibrator's lines that say why.
int transferFailed(Session &s, const std::string &what) {
    const bool incompatible = s.core().calibrator.transfer.compat_failed != 0;
    return s.fail(
        s.deviceName() + ": " + what + " failed" +
        (incompatible ? " (the firmware compatibility check failed or had no answer)" : ""));
}

// The calibrator's log lines (transfers, compatibility check, bulk steps) are the run's log
// while this lives.
class FollowCalibLog {
public:
    explicit FollowCalibLog(Session &s) : log_(s.core().logs.calibrationLog) {
        log_.onChange = [&s, &log = log_] {
            const std::string &line = log.newest();
            const size_t stamp = line.find(":   ");
            if (!line.empty())
                s.log(stamp == std::string::npos ? line : line.substr(stamp + 4));
        };
    }
    ~FollowCalibLog() { log_.onChange = nullptr; }
    FollowCalibLog(const FollowCalibLog &) = delete;
    FollowCalibLog &operator=(const FollowCalibLog &) = delete;

private:
    cmn::LogList &log_;
};

int usage(Session &s, const std::string &problem) {
    s.fail(problem);
    return kExitBadArguments;
}

int runItem(Session &s, const std::string &item) {
    KamsaCore &core = s.core();
    cal::Calibrator &c = core.calibrator;
    const std::string map = s.args().text("map");
    const std::string variant = s.args().text("variant");
    const bool write = s.args().has("write");
    if (s.args().has("yes") || s.args().has("ignore-compat") || s.args().has("resume"))
        return usage(s,
                     "--yes, --ignore-compat and --resume go with read-all, write-all and compare");
    if (map.empty() || variant.empty())
        return usage(s, "reading or writing one parameter needs --map and --variant");
    if (s.args().positionals().size() > 1)
        return usage(s, "one item at a time");
    s.result()["item"] = item;

    const std::string datasetPath =
        cal::Calibrator::variantFilePath(map, variant, cal::kDatasetFileName);
    const std::string variablePath =
        cal::Calibrator::variantFilePath(map, variant, cal::kVariableFileName);
    if (verifyFile(s, datasetPath, "Dataset") != kExitOk ||
        verifyFile(s, variablePath, "Variable") != kExitOk)
        return kExitFailed;
    const cal::DatasetLoadResult ds = cal::readDatasetFile(datasetPath);
    if (!ds.loaded)
        return s.fail(datasetPath + ": " + ds.errorTitle + ": " + firstLine(ds.errorText));
    if (const int dup = cal::firstRepeatedLabel(ds.items); dup >= 0)
        return s.fail(datasetPath + ": " + cal::repeatedLabelText(ds.items[dup].Label));
    const cal::Calib_Item *para = findParameter(ds.items, item);
    if (!para)
        return s.fail(item + " is no parameter (PARA item) of " + datasetPath);
    const bool locked = !cal::editableLevel(para->Secure);
    s.result()["label"] = para->Label;
    s.result()["variable"] = para->source1;
    s.result()["locked"] = locked;
    if (write && locked)
        return s.fail(para->Label + " is locked (Secure " + para->Secure + "): it is not written");

    const cal::VariableLookup v = cal::Read_Variable_File(variablePath, para->source1);
    if (!v.ok())
        return s.fail(variablePath + ": " +
                      firstLine(v.errorText.empty() ? "cannot be read" : v.errorText));

    core.debugger.mpfilename_cb = map;
    core.debugger.INLINE_OpenMapFile();
    int address = 0, size = 0;
    if (!core.debugger.B_mpfileloaded ||
        c.Get_Variable_Details_From_Debugger(para->source1, address, size, true) != 0)
        return s.fail(para->source1 + " is not in the map file " + map);
    s.result()["address"] = address;
    s.result()["datasize"] = v.details.width();
    s.result()["unit"] = v.details.unit;

    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    FollowCalibLog follow(s);
    c.variablePath = variablePath;
    c.datasetPath = datasetPath;

    cal::ValueField field = cal::makeField(para->source1, v.details, 0, 1);
    if (write) {
        const double wanted = s.args().real("write");
        // Written as given or not at all: a value the variable cannot hold is never limited.
        if (field.set(wanted)) {
            char range[96];
            std::snprintf(range, sizeof range, "%g..%g", field.min, field.max);
            return s.fail(s.args().text("write") + " is outside the range " + range + " of " +
                          para->source1 + ": nothing was written");
        }
        if (c.Write_a_ParaData_To_COM(field) != 0)
            return transferFailed(s, "writing " + para->source1);
        s.result()["written"] = field.value;
    }
    if (c.Read_a_ParaData_From_COM(field) != 0)
        return transferFailed(s, "reading " + para->source1);
    s.result()["value"] = field.value;
    s.result()["text"] = field.text();
    s.print(para->Label + " (" + para->source1 + ") = " + field.text() +
            (v.details.unit.empty() ? "" : " " + v.details.unit));
    return kExitOk;
}

// ---------------------------------------------------------------------------------------
// The bulk operations

// What the calibrator asks the user to wait after the reset that ends a write-all.
constexpr double kRestartWaitSeconds = 5.0;

bool isBulkVerb(const std::string &word) {
    return word == "read-all" || word == "write-all" || word == "compare";
}

// The map file: --map, or the one Kamsa loaded last (its settings in the working folder).
std::string mapFileOf(Session &s) {
    KamsaCore &core = s.core();
    if (s.args().has("map"))
        return core.debugger.resolve(s.args().text("map"));
    const std::string settings = core.settingsPath();
    if (!plat::notRegularFileReason(settings).empty())
        return {};
    KamsaSettings k;
    NV_READ(settings, k, core.codes.enaSecure);
    return k.B_mpfileloaded ? core.debugger.resolve(k.mpfilename_cb) : std::string();
}

struct VariantChoice {
    int type = 0;
    int voltageClass = 0;
};

// Every inverter type and voltage class whose variant label is `label`; a label such as
// "001_12V" belongs to more than one type.
std::vector<VariantChoice> variantsLabelled(const std::string &label) {
    std::vector<VariantChoice> out;
    for (int type = 1; type <= 3; ++type)
        for (const auto &e : prod::voltageClassEntries(type))
            if (e.value != 0 && e.label == label)
                out.push_back({type, e.value});
    return out;
}

const char *resultName(cal::BulkResult r) {
    switch (r) {
    case cal::BulkResult::Completed:
        return "completed";
    case cal::BulkResult::Declined:
        return "declined";
    case cal::BulkResult::Aborted:
        return "aborted";
    case cal::BulkResult::Failed:
        break;
    }
    return "failed";
}

// The items a failed bulk operation left ticked: where it stopped.
std::string stoppedAt(Session &s) {
    std::string labels;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto &it : s.core().calibrator.items)
        if (it.ticked) {
            labels += (labels.empty() ? "" : ", ") + it.Label;
            list.push_back(it.Label);
        }
    s.result()["ticked"] = list;
    return labels.empty() ? std::string() : " (stopped at " + labels + ")";
}

// Loads the map file and the dataset of the variant: --variant, or the device's
// configuration. 0, or a reported failure.
int loadDataset(Session &s, const std::string &map, const std::vector<VariantChoice> &choices) {
    KamsaCore &core = s.core();
    cal::Calibrator &c = core.calibrator;
    auto &dbg = core.debugger;
    dbg.mpfilename_cb = map;
    dbg.B_mpfileloaded = 1;
    if (c.Open_MapFile_And_Dataset_Files(false) != 0 || dbg.symbols.empty())
        return s.fail("the map file " + map + " could not be read");

    auto &production = core.production;
    if (!choices.empty()) {
        // Every time the calibrator loads the dataset of the configuration (reading the
        // device's configuration does that too), it is the variant asked for; among types
        // sharing the label, the device's own.
        production.VariantSelect = [&core, choices] {
            auto &ctl = core.production.ctl;
            VariantChoice v = choices.front();
            for (const auto &ch : choices)
                if (ch.type == ctl.type)
                    v = ch;
            ctl.type = v.type;
            ctl.voltageClassEntries = prod::voltageClassEntries(v.type);
            ctl.voltageClass = v.voltageClass;
            core.calibrator.VariantSelect();
        };
    }
    const bool configured = production.Read_Configuration_And_Update_controls() == 0;
    const bool typed = production.ctl.type >= 1 && production.ctl.type <= 3;
    if (!choices.empty()) {
        // A fresh board has no type yet: that is when one names the variant.
        if (!configured || !typed) {
            s.log(configured ? "The device has no inverter type configured: the dataset of "
                               "--variant is used"
                             : "The device's configuration could not be read: the dataset of "
                               "--variant is used");
            production.VariantSelect();
        }
    } else if (!configured) {
        return s.fail(s.deviceName() + ": " + s.exchangeProblem("configuration") +
                      "; give --variant to choose the dataset");
    } else if (production.ctl.type < 1 || production.ctl.type > 3) {
        return s.fail(s.deviceName() +
                      " has no inverter type configured; give --variant to choose the dataset");
    }
    std::string label;
    prod::Get_Type_Dependent_Voltage(production.ctl.type, production.ctl.voltageClass, label);
    s.result()["variant"] = label;
    s.result()["dataset"] = c.datasetPath;
    if (!c.datasetLoaded || !c.itemListEnabled)
        return s.fail("the dataset of variant " + label + " (" +
                      (c.datasetPath.empty() ? std::string("no file") : c.datasetPath) +
                      ") could not be loaded; the log says why");
    return kExitOk;
}

// Why a bulk operation failed, as far as the calibrator knows more than the log.
std::string bulkFailure(Session &s, const std::string &verb, cal::BulkResult r) {
    const cal::Calibrator &c = s.core().calibrator;
    std::string text = s.deviceName() + ": " + verb + " " + resultName(r) + stoppedAt(s);
    if (!c.bulkError.empty())
        text += ": " + c.bulkError;
    if (c.transfer.compat_failed)
        text += " (the firmware compatibility check failed or had no answer)";
    return text;
}

// The state the operation left the device in, said in the summary and the JSON; with
// --resume, PWM and the inverter a bulk operation stopped run again. `reset`: the device was
// reset at the end (it restarts as its stored values say).
std::string deviceState(Session &s, bool reset) {
    KamsaCore &core = s.core();
    cal::Calibrator &c = core.calibrator;
    std::string state;
    if (reset) {
        state = "reset";
        if (s.args().flag("resume"))
            s.log("--resume: the device was reset and restarts by itself");
    } else if (c.pwmLeftOff || c.inverterLeftOff) {
        state = "PWM and inverter off";
        if (s.args().flag("resume")) {
            // A command counts when the device confirmed it.
            const auto confirmed = [&core](int8_t (DeviceCommands::*command)()) {
                (core.commands.*command)();
                return core.link.ModBus_Response.status == 0;
            };
            const bool pwm = !c.pwmLeftOff || confirmed(&DeviceCommands::ResumePWM);
            const bool inverter = !c.inverterLeftOff || confirmed(&DeviceCommands::InverterStart);
            state = pwm && inverter ? "PWM and inverter on"
                    : pwm           ? "PWM on, inverter off (it did not confirm the start)"
                    : inverter      ? "PWM off (it did not confirm the resume), inverter on"
                                    : "PWM and inverter off (neither confirmed --resume)";
        }
    } else {
        state = "unchanged";
    }
    s.result()["deviceState"] = state;
    return state;
}

int runBulk(Session &s, const std::string &verb) {
    KamsaCore &core = s.core();
    cal::Calibrator &c = core.calibrator;
    const ParsedArgs &a = s.args();
    if (a.positionals().size() > 1)
        return usage(s, verb + " takes no item");
    if (a.has("write"))
        return usage(s, "--write goes with one parameter, not with " + verb);
    if (verb == "write-all" && !a.has("yes"))
        return usage(s, "write-all writes every item of the dataset to the device, then resets "
                        "it: give --yes to confirm");
    std::vector<VariantChoice> choices;
    if (a.has("variant")) {
        choices = variantsLabelled(a.text("variant"));
        if (choices.empty())
            return usage(s, "--variant " + a.text("variant") +
                                " is no variant label (such as 003_35V)");
    }
    const std::string map = mapFileOf(s);
    if (map.empty())
        return usage(s, "no map file: give --map (Kamsa's settings name none)");
    s.result()["operation"] = verb;
    s.result()["map"] = map;
    if (const std::string why = plat::notRegularFileReason(map); !why.empty())
        return s.fail("cannot read the map file " + map + ": " + why);

    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    FollowCalibLog follow(s);
    // The questions this run answers for the user; any other gets its cautious answer.
    if (a.has("yes")) {
        s.proceedOn("schreiben?"); // write every item?
        s.proceedOn("Write All");  // store into the EEPROM?
    }
    if (a.has("ignore-compat")) {
        s.proceedOn("Check"); // no answer to the compatibility check: proceed anyway?
        c.ignoreCompatibility = true;
    }
    if (loadDataset(s, map, choices) != kExitOk)
        return kExitFailed;
    const std::string label = s.result()["variant"].get<std::string>();
    s.log("Dataset of variant " + label + ": " + c.datasetPath + " (" +
          std::to_string(c.items.size()) + " rows)");
    if (s.stopping())
        return kExitOk; // stopped before the first value went out
    // A stop signal ends a bulk operation as the Esc key does: after the value in hand, with
    // the operation's own end (its log lines, what was done), never half a value.
    c.onChange = [&s, &c, previous = c.onChange](unsigned what) {
        if (s.stopping() && c.transfer.abort_countdown == 0)
            c.esctoabort();
        if (previous)
            previous(what);
    };

    if (verb == "write-all") {
        const cal::BulkResult r = c.Inline_writealldata();
        s.result()["result"] = resultName(r);
        s.result()["values"] = c.progress.done;
        s.result()["total"] = c.progress.total;
        if (r != cal::BulkResult::Completed) {
            const std::string state = deviceState(s, false);
            return s.fail(bulkFailure(s, verb, r) + "; device left: " + state);
        }
        deviceState(s, true);
        // The device restarts: the run ends when the next command can reach it.
        s.log("Waiting " + std::to_string(static_cast<int>(kRestartWaitSeconds)) +
              " s for the device to restart");
        core.platform.clock->delay(kRestartWaitSeconds);
        s.print("Written: " + std::to_string(c.progress.done) + " values of variant " + label +
                " to " + s.deviceName() + ", stored and reset");
        return kExitOk;
    }
    if (verb == "read-all") {
        const cal::BulkResult r = c.Inline_readalldata(true, false);
        s.result()["result"] = resultName(r);
        s.result()["values"] = c.progress.done;
        s.result()["total"] = c.progress.total;
        const std::string state = deviceState(s, false);
        if (r != cal::BulkResult::Completed)
            return s.fail(bulkFailure(s, verb, r) + "; device left: " + state);
        s.result()["file"] = c.readbackPath;
        s.result()["secureCode"] = c.readbackSecureCode;
        char code[32];
        std::snprintf(code, sizeof code, "%.0f", c.readbackSecureCode);
        s.print("Read back: " + c.readbackPath + " (secure code " + code + ")");
        s.print("Device left: " + state);
        return kExitOk;
    }
    const int r = c.Compare();
    const std::string state = deviceState(s, false);
    const std::string file = c.compareFilePath();
    s.result()["file"] = file;
    s.result()["read"] = c.readall_failed == 0;
    s.result()["differences"] = c.compareDifferences;
    s.result()["differing"] = c.compareDifferingLabels;
    const std::string left = "; device left: " + state;
    if (c.compareDifferences < 0)
        return s.fail("cannot write " + file + left);
    if (c.readall_failed)
        return s.fail(s.deviceName() + ": the device could not be read whole, unable to compare" +
                      (c.transfer.compat_failed
                           ? std::string(" (the firmware compatibility check failed or had no "
                                         "answer)")
                           : std::string()) +
                      "; " + file + " lists what was not read" + left);
    if (r != 0) {
        std::string labels;
        for (const auto &l : c.compareDifferingLabels)
            labels += (labels.empty() ? "" : ", ") + l;
        return s.fail(std::to_string(c.compareDifferences) +
                      " difference(s) between the dataset and " + s.deviceName() + " in " + labels +
                      "; see " + file + left);
    }
    s.print("Dataset and HWdata are same! (" + file + ")");
    s.print("Device left: " + state);
    return kExitOk;
}

int runCalib(Session &s) {
    const std::string first = s.args().positionals().front();
    return isBulkVerb(first) ? runBulk(s, first) : runItem(s, first);
}

} // namespace

const Subcommand &calibSubcommand() {
    static const Subcommand command{
        "calib",
        "read or write calibration parameters of a device, or its whole dataset",
        "Reads the parameter ITEM (a PARA item of the variant's dataset, named by its label or\n"
        "its variable) from the device, as the calibrator does: the dataset and variable.umr\n"
        "are taken from the folder VARIANT beside MAPFILE and must carry valid secure codes;\n"
        "the map file gives the address. With --write the value is written first (converted\n"
        "to the raw value the device holds) and read back; a locked item is not written.\n"
        "\n"
        "ITEM may instead name one of the calibrator's operations on the whole dataset:\n"
        "  write-all  writes every parameter, curve and map to the device (PWM and inverter\n"
        "             stopped), stores them into its EEPROM and resets it; needs --yes\n"
        "  read-all   reads every item from the device into a new dataset file (SOL...txt,\n"
        "             or Read_DataSet.txt while the type is unset) in the variant folder\n"
        "  compare    reads every item and writes comparefile.txt in the working folder;\n"
        "             the run fails when an item differs or could not be read\n"
        "These take the dataset of --variant, or of the configuration the device reports,\n"
        "and the map file of --map or of Kamsa's settings. They stop PWM and the inverter\n"
        "before the first transfer and leave them off (the summary and the JSON say in which\n"
        "state the device was left); --resume switches them on again at the end, except after\n"
        "a write-all that reset the device. `kamsa-cli switch` switches them on its own.\n"
        "\n"
        "The firmware compatibility check runs before the first transfer; a device that does\n"
        "not answer it, or whose map differs, is not read or written (unless --ignore-compat\n"
        "is given to a whole-dataset operation). No editor is opened. Ctrl+C or SIGTERM\n"
        "ends a whole-dataset operation as the calibrator's Esc does (after the value in\n"
        "hand; the results say how many values were done) and exits with 130 or 143.",
        {comOption(true), idOption(),
         textOption("map", "MAPFILE", "the firmware's map file (needed for one ITEM)"),
         textOption("variant", "VARIANT",
                    "the variant folder beside MAPFILE, e.g. 005_70V (needed for one ITEM)"),
         realOption("write", "VALUE", -1e300, 1e300, "write this physical value, then read back"),
         flagOption("yes", "write-all: answer its questions (write, store into EEPROM) with yes"),
         flagOption("ignore-compat",
                    "go on when the firmware compatibility check fails or gets no answer"),
         flagOption("resume", "read-all, compare, a failed write-all: switch PWM and the "
                              "inverter on again at the end")},
        {{"ITEM", "label or variable of a parameter, or write-all, read-all, compare"}},
        {"calib --com 3 --id 1 --map fw/app.mp --variant 005_70V KP_CURRENT",
         "calib --com 3 --id 1 --map fw/app.mp --variant 005_70V _Kp_Iac --write 23.4 --json",
         "calib --com 3 --id 1 --map fw/app.mp write-all --yes",
         "calib --com 3 --id 1 --map fw/app.mp --variant 005_70V compare --json"},
        runCalib};
    return command;
}

} // namespace kamsa::cli
