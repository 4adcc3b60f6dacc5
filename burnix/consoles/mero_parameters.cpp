// The parameter panel and the older protection page: presets, ranges and service codes, the
// transfer of the adjustable parameters, and their files.
#include "mero_console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bz::con {

namespace {

// The same span, 70 to 89, is the middle case of firmwareOffer, so the two have to change
// together.
bool adjustableFirmware(int firmware) {
    return firmware >= 70 && firmware <= 89;
}

} // namespace

// Builds the status line from three independent flags. The range part is present in either case;
// the two suffixes are appended only while their condition holds.
std::string ParameterPanel::stateText() const {
    std::string s = released ? "Freigegeben: erweiterte Bereiche" : "Eingeschränkte Bereiche";
    if (!valuesRead)
        s += " – Werte nicht vom Gerät gelesen";
    if (reminder)
        s += " – noch nicht gespeichert";
    return s;
}

// ---------------------------------------------------------------------------------------------
// Presets and ranges

void MeroConsole::setLimitsFor(bool released) {
    for (int i = 0; i < kMaxParameters; ++i) {
        const FieldLimits l =
            i < parameterCount(zilo) ? fieldLimits(zilo, i, released, timeUnit()) : FieldLimits{};
        Set_double_Min_Max(i, l.lo, l.hi);
        Verstell_Dim(i, l.dimmed);
    }
    changed();
}

// Rounds to the nearest integer with halves away from zero, so 252.5 gives 253. An index outside
// the table yields 0 through the double getter.
int MeroConsole::Get_Parameter_int(int index) const {
    return static_cast<int>(std::lround(Get_Parameter_double(index)));
}

double MeroConsole::Get_Parameter_double(int index) const {
    return index >= 0 && index < kMaxParameters ? parameters.values[static_cast<size_t>(index)]
                                                : 0.0;
}

void MeroConsole::Put_Parameter_int(int index, int value) {
    Put_Parameter_double(index, value);
}

// Stores the value as given, without checking it against the limits. An index outside the table is
// ignored; range checks happen in numcheck, in importParameters and again when the frames are
// encoded.
void MeroConsole::Put_Parameter_double(int index, double value) {
    if (index >= 0 && index < kMaxParameters)
        parameters.values[static_cast<size_t>(index)] = value;
}

void MeroConsole::Set_int_Min_Max(int index, int lo, int hi) {
    Set_double_Min_Max(index, lo, hi);
}

// Changes only the bounds and leaves the dimmed flag alone, which is why setLimitsFor calls
// Verstell_Dim as a second step.
void MeroConsole::Set_double_Min_Max(int index, double lo, double hi) {
    if (index < 0 || index >= kMaxParameters)
        return;
    parameters.limits[static_cast<size_t>(index)].lo = lo;
    parameters.limits[static_cast<size_t>(index)].hi = hi;
}

void MeroConsole::Verstell_Dim(int index, bool dimmed) {
    if (index >= 0 && index < kMaxParameters)
        parameters.limits[static_cast<size_t>(index)].dimmed = dimmed;
}

// Starts from the current values because the preset has no entry for TUAVG, which therefore keeps
// its value. The field limits are not applied: the preset table contains 60000 for TUMAX1, while
// its restricted range ends at 100.
void MeroConsole::Init_Thresholds() {
    parameters.values = vdePreset(zilo, parameters.values);
    changed();
}

// Does nothing until the confirmation count is at least 1. The preset only fills the fields;
// nothing is sent to the device here.
void MeroConsole::BDE_LOAD() {
    if (parameters.bdewConfirm < 1)
        return;
    parameters.values = bdewPreset(zilo, parameters.values);
    changed();
}

void MeroConsole::BDEWRichtlinie() {
    BDE_LOAD();
}

void MeroConsole::Put_Restrictions() {
    parameters.released = false;
    setLimitsFor(false);
}

void MeroConsole::Release_Restrictions() {
    parameters.released = true;
    setLimitsFor(true);
}

// Recomputes the bounds for the current release state. Dimming is carried over from before while
// the state is restricted, and is cleared once parameters.released is set.
void MeroConsole::Release_Range_Restrictions() {
    // The released ranges come with the release code only; the dimmed fields stay dimmed.
    for (int i = 0; i < parameterCount(zilo); ++i) {
        const size_t k = static_cast<size_t>(i);
        const bool dimmed = parameters.limits[k].dimmed;
        parameters.limits[k] = fieldLimits(zilo, i, parameters.released, timeUnit());
        parameters.limits[k].dimmed = dimmed && !parameters.released;
    }
    changed();
}

// ---------------------------------------------------------------------------------------------
// Transfer

int MeroConsole::sendParameterFrames() {
    const ParameterEncoding e = zilo ? encodeZiloParameters(parameters.values)
                                     : encodeMeroParameters(parameters.values, timeUnit());
    if (!e.ok()) {
        message(e.problemTitle, e.problem);
        return 1;
    }
    // The encoder may have raised TFGRAD to reach the minimum gradient count. Taking it over keeps
    // the field equal to what the frames carry.
    if (!zilo)
        parameters.values[TFGRAD] = e.tfgrad;
    // Each frame must be answered before the next is sent. On a missing answer the loop stops, and
    // the frames already confirmed are not taken back, so the device may then hold a mixture of
    // old and new values.
    for (const ParameterFrame &f : e.frames) {
        link.send(f.command, std::vector<uint8_t>(f.bytes.begin(), f.bytes.end()));
        if (!link.answerTo(f.command)) {
            message("Schreiben", "Speichern fehlgeschlagen: das Gerät hat Befehl " +
                                     commandText(f.command) +
                                     " nicht bestätigt.\nBitte Verbindung prüfen und erneut "
                                     "'Stellen' drücken.");
            return 1;
        }
    }
    return 0;
}

// The progress display starts only after all frames were confirmed; on failure sendParameterFrames
// has already shown the reason.
int MeroConsole::Verstellbare_para_stellen() {
    if (sendParameterFrames() != 0)
        return 1;
    autoClosingMessage("Schreiben", "Bitte warten Sie, bis das Speichern beendet ist !");
    saveProgress = 1;
    view.progress = 2;
    changed();
    return 0;
}

// Decodes into a copy of the fields and hands it back through finish on every path. A failed step
// leaves the parameters it would have filled at their previous values, and valuesRead is true only
// if both answers were decoded.
int MeroConsole::Verstellbare_para_lesen() {
    ParameterValues v = parameters.values;
    auto finish = [&](int result) {
        parameters.values = v; // what was decoded so far stays in the fields
        parameters.valuesRead = result == 0;
        changed();
        return result;
    };
    if (zilo) {
        link.send(cmd::ReadLimits);
        auto a = link.answerTo(cmd::ReadLimits, kLimitsLength);
        if (!a || !decodeZiloLimits(a->bytes, a->length, v)) {
            failed("Parameter lesen", cmd::ReadLimits);
            return finish(1);
        }
        link.send(cmd::ReadLimitsExtra);
        auto b = link.answerTo(cmd::ReadLimitsExtra, kZiloLimitsExtraLength);
        if (!b || !decodeZiloLimitsExtra(b->bytes, b->length, v)) {
            failed("Parameter lesen", cmd::ReadLimitsExtra);
            return finish(1);
        }
        // This has to follow the first decoding, since it replaces times that came back shortened
        // by the 30 unit, such as 990 for 1000.
        correctZiloTimes(v);
        return finish(0);
    }
    // For this family the extra block is read first: its extension byte holds the high bits of one
    // long time, and decodeMeroLimits needs them to rebuild that time.
    link.send(cmd::ReadLimitsExtra);
    auto a = link.answerTo(cmd::ReadLimitsExtra, kMeroLimitsExtraLength);
    uint8_t ext = 0;
    if (!a || !decodeMeroLimitsExtra(a->bytes, a->length, v, ext)) {
        failed("Parameter lesen", cmd::ReadLimitsExtra);
        return finish(1);
    }
    link.send(cmd::ReadLimits);
    auto b = link.answerTo(cmd::ReadLimits, kLimitsLength);
    if (!b || !decodeMeroLimits(b->bytes, b->length, timeUnit(), ext, v)) {
        failed("Parameter lesen", cmd::ReadLimits);
        return finish(1);
    }
    return finish(0);
}

// ---------------------------------------------------------------------------------------------
// Buttons of the parameter panel

void MeroConsole::para_stellen() {
    if (!parameters.writeEnabled)
        return;
    runCommand(Line::Quiet, [this] {
        parameters.reminder = false;
        Inline_Variante_lesen();
        if (protection.variantKnown && protection.variant == 11)
            Verstellbare_para_stellen();
        else
            message("Stellen", "falsche Variante oder alte Firmware !");
    });
}

void MeroConsole::para_lesen() {
    runCommand(Line::Quiet, [this] { Verstellbare_para_lesen(); });
}

// The limits are set up before the reading, so the visible panel has its ranges even if the device
// does not answer.
void MeroConsole::Openparameter() {
    runCommand(Line::AsIs, [this] {
        parameters.visible = true;
        setLimitsFor(parameters.released);
        quietLine();
        Verstellbare_para_lesen();
    });
}

// Clearing the flag after the message means the hint appears once, not at every later closing.
void MeroConsole::closepara() {
    parameters.visible = false;
    if (parameters.reminder)
        message("Hinweis", "Bitte die neuen Werte mit 'Stellen' dauerhaft speichern..");
    parameters.reminder = false;
    changed();
}

void MeroConsole::vdearn4105() {
    if (parameters.vdeConfirm < 1)
        return;
    runCommand(Line::Quiet, [this] { switchToVde(); });
}

// Requests variant 10, then goes by what the device reports. With 10 or 11 the preset is loaded
// and sent, but the panel is opened only for 11. For another variant, or an unknown one, the panel
// is hidden and no parameters are sent.
void MeroConsole::switchToVde() {
    if (!exchange("VDE-AR-N 4105", cmd::SetVariant, {10}))
        return;
    Inline_Variante_lesen();
    // The value -1 matches none of the comparisons below, so an unknown variant takes the last
    // branch.
    const int now = protection.variantKnown ? protection.variant : -1;
    if (now == 11) {
        parameters.visible = true;
        setLimitsFor(parameters.released);
    }
    if (now == 11 || now == 10) {
        Init_Thresholds();
        Verstellbare_para_stellen();
        return;
    }
    parameters.visible = false;
    changed();
}

// An empty code is turned down before any traffic on the line. Otherwise MEROCON_PDREAD must
// return 0 first; the short-circuit keeps the code from being compared with deviceSerial_ after a
// failed read.
bool MeroConsole::releaseCodeMatches() {
    if (parameters.releaseCode.empty())
        return false;
    quietLine();
    return MEROCON_PDREAD() == 0 &&
           codeMatches(codes_, AccessCode::Release, deviceSerial_, parameters.releaseCode);
}

// A matching code releases the ranges, enables writing and arms the save reminder. A wrong one
// restores the restricted ranges but leaves writeEnabled as it was, since passwort3_check may have
// granted it separately.
void MeroConsole::passwort4_check() {
    runCommand(Line::AsIs, [this] {
        if (releaseCodeMatches()) {
            Release_Restrictions();
            parameters.writeEnabled = true;
            parameters.reminder = true;
        } else {
            Put_Restrictions();
        }
    });
}

// Can only grant the write release: an empty or wrong code leaves an earlier grant in place.
void MeroConsole::passwort3_check() {
    if (parameters.writeCode.empty())
        return;
    runCommand(Line::Quiet, [this] {
        if (MEROCON_PDREAD() == 0 &&
            codeMatches(codes_, AccessCode::Write, deviceSerial_, parameters.writeCode))
            parameters.writeEnabled = true;
    });
}

// Handles one edited field: the entry is rounded and clamped to the limits in force, then the
// release state is evaluated again. With the restricted UMAX1 range of 230 to 290, an entry of 300
// is stored as 290. Dimmed fields and unknown indices are ignored.
void MeroConsole::numcheck(int index, double value) {
    if (index < 0 || index >= parameterCount(zilo))
        return;
    const size_t k = static_cast<size_t>(index);
    const FieldLimits &l = parameters.limits[k];
    if (l.dimmed)
        return;
    if (auto v = fieldValue(zilo, index, value, l))
        parameters.values[k] = *v;
    changed();
    runCommand(Line::AsIs, [this] {
        if (releaseCodeMatches())
            Release_Restrictions();
        else
            Put_Restrictions();
    });
    // Only warns, because the entry is already stored. The frames have room for the high bits of a
    // single long time, and encodeMeroParameters refuses the set while more than one needs them.
    if (!zilo && longTimesOverByte(parameters.values, timeUnit()) > 1)
        message("QPX_Burnix", "Nicht möglich!");
}

// ---------------------------------------------------------------------------------------------
// Parameter files

void MeroConsole::exportParameters() {
    if (busy_ || !running_)
        return;
    const std::string title = zilo ? "Backup" : "Werte in Datei schreiben";
    const std::string path =
        chooseSaveFile(title, zilo ? "ZILO_parameter.txt" : "MERO_Parameter.txt");
    if (path.empty())
        return;
    const std::string text = parameterFileText(zilo, parameters.values, p_.clock->dateStr(),
                                               p_.clock->timeStr(), production.serial);
    if (writeTextFile(path, text) != 0)
        message(title, "Die Datei " + path + " konnte nicht geschrieben werden.");
}

// A file with a problem is rejected as a whole before any field changes. Otherwise each value is
// rounded and clamped like a typed entry; importing sends nothing to the device.
void MeroConsole::importParameters() {
    if (busy_ || !running_)
        return;
    const std::string title = zilo ? "Restore" : "Werte importieren";
    auto f = loadKeyFile(title, "");
    if (!f)
        return;
    const ParameterImport in = readParameterKeys(zilo, *f);
    if (!in.problem.empty()) {
        message(title, in.problem + ".\nEs wurde nichts übernommen.");
        return;
    }
    // Locked fields take a file's value only with the release code.
    std::string locked;
    for (int i = 0; i < parameterCount(zilo); ++i) {
        const size_t k = static_cast<size_t>(i);
        const FieldLimits &l = parameters.limits[k];
        auto v = fieldValue(zilo, i, in.values[k], l);
        if (!v)
            continue;
        if (l.dimmed) {
            // The tolerance is half of the last digit, 0.01 for doubles and 1 for integers. A
            // locked field is therefore reported only for a real difference: 51.50 against 51.503
            // passes, 253 against 254 is listed.
            const double step = parameterDef(zilo, i).isDouble ? 0.005 : 0.5;
            if (std::fabs(*v - parameters.values[k]) > step)
                locked += (locked.empty() ? "" : ", ") + parameterName(zilo, i);
            continue;
        }
        parameters.values[k] = *v;
    }
    changed();
    if (!locked.empty())
        message(title, "Gesperrte Felder wurden nicht übernommen (Freigabecode nötig): " + locked);
}

// ---------------------------------------------------------------------------------------------
// Older protection page

void MeroConsole::Schutzfkt_lesen() {
    runCommand(Line::Quiet, [this] { readOlderProtection(); });
}

// With adjustable firmware the parameters are read first, because the average voltage is then
// taken from UMIT instead of the older answer. If that answer cannot be decoded, the protection
// fields stay unchanged.
void MeroConsole::readOlderProtection() {
    if (adjustableFirmware(firmwareForParameters))
        Verstellbare_para_lesen();
    auto a = exchange("Schutzfunktionen", cmd::ReadProtection, {}, kOlderProtectionLength);
    auto p = a ? decodeOlderProtection(a->bytes, a->length) : std::nullopt;
    if (!p)
        return;
    protection.voltages = p->voltages;
    protection.fmax = p->fmax;
    protection.fmin = p->fmin;
    protection.reactionTime = p->reactionTime;
    protection.averageVoltage = adjustableFirmware(firmwareForParameters)
                                    ? static_cast<int>(parameters.values[UMIT])
                                    : p->averageVoltage;
}

void MeroConsole::Schutzfkt_Schreiben() {
    runCommand(Line::Quiet, [this] { writeOlderProtection(); });
}

// First snaps the limit and the reaction time to the two steps the older command can carry, so the
// page shows what is really sent. With adjustable firmware UMIT must follow too, which means
// reading the whole parameter set, replacing one value and sending the set back.
void MeroConsole::writeOlderProtection() {
    protection.fmax = correct_fmax(protection.fmax);
    protection.reactionTime = correct_React(protection.reactionTime);
    const auto b =
        olderProtectionBytes(protection.averageVoltage, protection.fmax, protection.reactionTime);
    if (!exchange("Schutzfunktionen", cmd::WriteProtection,
                  std::vector<uint8_t>(b.begin(), b.end())))
        return;
    MEROCON_PDREAD();
    if (!adjustableFirmware(firmwareForParameters))
        return;
    parameters.values[UMIT] = protection.averageVoltage;
    // Written back only as read: a failed read must not send the fields' old values.
    if (Verstellbare_para_lesen() != 0)
        return;
    // The reading has just overwritten UMIT with the device's value, so the wanted one is entered
    // again before sending.
    parameters.values[UMIT] = protection.averageVoltage;
    Verstellbare_para_stellen();
}

// Assigns the result, so unlike passwort3_check a wrong code or a failed read locks the field
// again.
void MeroConsole::passwort1(const std::string &code) {
    runCommand(Line::Quiet, [this, &code] {
        protection.averageEditable =
            MEROCON_PDREAD() == 0 &&
            codeMatches(codes_, AccessCode::AverageVoltage, deviceSerial_, code);
    });
}

void MeroConsole::passwort2(const std::string &code) {
    runCommand(Line::Quiet, [this, &code] {
        protection.reactionEditable =
            MEROCON_PDREAD() == 0 && codeMatches(codes_, AccessCode::Reaction, deviceSerial_, code);
    });
}

// The upper bound is the largest value the byte can carry in steps of 2 from 100: (610 - 100) / 2
// = 255.
void MeroConsole::setAverageVoltage(int v) {
    if (protection.averageEditable && !protection.fieldsDimmed)
        protection.averageVoltage = std::clamp(v, 0, 610);
    changed();
}

// The entry keeps its exact value until writing, when correct_React reduces it to 100 or 190.
void MeroConsole::setReactionTime(int v) {
    if (protection.reactionEditable && !protection.fieldsDimmed)
        protection.reactionTime = std::clamp(v, 100, 355);
    changed();
}

// The finite check is needed because std::clamp hands a NaN through unchanged.
void MeroConsole::setOlderFmax(double v) {
    if (!protection.fieldsDimmed && std::isfinite(v))
        protection.fmax = std::clamp(v, 40.0, 80.0);
    changed();
}

} // namespace bz::con
