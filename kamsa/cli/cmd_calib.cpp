// calib: one calibration parameter of a device, read (or written, then read back) as the
// calibrator does it. The variant folder beside the map file holds the dataset and the
// variable file; both must carry their secure codes, the item must be a parameter of the
// dataset, and a locked item is read but never written.
#include "kamsa/calibrator/dataset.h"
#include "kamsa/calibrator/line_rules.h"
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

int runCalib(Session &s) {
    KamsaCore &core = s.core();
    cal::Calibrator &c = core.calibrator;
    const std::string item = s.args().positionals().front();
    const std::string map = s.args().text("map");
    const std::string variant = s.args().text("variant");
    const bool write = s.args().has("write");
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
    // The calibrator's log lines (transfers, compatibility check) are the run's log.
    struct Follow {
        cmn::LogList &log;
        ~Follow() { log.onChange = nullptr; }
    } follow{core.logs.calibrationLog};
    follow.log.onChange = [&s, &log = follow.log] {
        const std::string &line = log.newest();
        const size_t stamp = line.find(":   ");
        if (!line.empty())
            s.log(stamp == std::string::npos ? line : line.substr(stamp + 4));
    };
    c.variablePath = variablePath;
    c.datasetPath = datasetPath;

    cal::ValueField field = cal::makeField(para->source1, v.details, 0, 1);
    if (write) {
        const double wanted = s.args().real("write");
        field.set(wanted);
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

} // namespace

const Subcommand &calibSubcommand() {
    static const Subcommand command{
        "calib",
        "read or write one calibration parameter of a device",
        "Reads the parameter ITEM (a PARA item of the variant's dataset, named by its label or\n"
        "its variable) from the device, as the calibrator does: the dataset and variable.umr\n"
        "are taken from the folder VARIANT beside MAPFILE and must carry valid secure codes;\n"
        "the map file gives the address. With --write the value is written first (converted\n"
        "to the raw value the device holds) and read back; a locked item is not written.\n"
        "The firmware compatibility check runs before the first transfer; a device that does\n"
        "not answer it, or whose map differs, is not read or written.",
        {comOption(true), idOption(), textOption("map", "MAPFILE", "the firmware's map file", true),
         textOption("variant", "VARIANT", "the variant folder beside MAPFILE, e.g. 005_70V", true),
         realOption("write", "VALUE", -1e300, 1e300, "write this physical value, then read back")},
        {{"ITEM", "label or variable of a parameter of the dataset"}},
        {"calib --com 3 --id 1 --map fw/app.mp --variant 005_70V KP_CURRENT",
         "calib --com 3 --id 1 --map fw/app.mp --variant 005_70V _Kp_Iac --write 23.4 --json"},
        runCalib};
    return command;
}

} // namespace kamsa::cli
