// info: production data, configuration and operating values of one device, read and shown
// by the production panel's core.
#include "kamsa/production/decoders.h"
#include "kamsa/production/selectors.h"
#include "session.h"

#include <cstdio>
#include <cstdlib>

namespace kamsa::cli {

namespace {

using Json = nlohmann::ordered_json;

// A value as the panel's text shows it (same rounding), for the JSON object.
double shown(double value, int decimals) {
    // Rounding goes through the text and back, so the JSON number equals the printed one: 61.54
    // with one decimal becomes "61.5" and then 61.5. The text must fit into 47 characters, or its
    // end is cut before it is read back.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return std::strtod(buf, nullptr);
}

// A value without an entry is shown as its number, so an unlisted 9 gives "9" and not an error.
std::string labelOr(const std::vector<prod::SelectorEntry> &entries, int value) {
    const std::string *label = prod::labelForValue(entries, value);
    return label ? *label : std::to_string(value);
}

// The entries depend on the inverter type, so the class number has to be looked up under the type
// it was read with. A class the type does not list comes out as its number.
std::string voltageClassLabel(int type, int voltageClass) {
    for (const auto &e : prod::voltageClassEntries(type))
        if (e.value == voltageClass)
            return e.label;
    return std::to_string(voltageClass);
}

// Works on its own copy, so the panel's text keeps its line breaks: "A\nB" gives "A B" here.
std::string oneLine(std::string text) {
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// The panel's list without the blank entries between its lines.
Json listLines(Session &s, const std::vector<std::string> &list) {
    Json lines = Json::array();
    // Only an entry of exactly one space is skipped; an empty string would still be listed. The
    // JSON and the text get the same lines in the same order.
    for (const auto &line : list) {
        if (line == " ")
            continue;
        lines.push_back(line);
        s.print("  " + line);
    }
    return lines;
}

// Fills only the section passed in; the caller has to store that section in the result afterwards.
// The JSON object keeps insertion order, so the order of the calls is the order of the keys.
void field(Session &s, Json &section, const char *key, const std::string &label, int value) {
    section[key] = value;
    s.print("  " + label + " : " + std::to_string(value));
}

void showProductionData(Session &s, const ProductionControls &c) {
    Json p = Json::object();
    s.print("Production data");
    field(s, p, "serialNumber", "Serial number", c.serialNumber);
    field(s, p, "b1", "b1", c.b1);
    field(s, p, "b2", "b2", c.b2);
    field(s, p, "b3", "b3", c.b3);
    field(s, p, "bom", "BOM", c.bom);
    field(s, p, "deviceId", "Device ID", c.deviceId);
    field(s, p, "swid", "SWID", c.swid);
    field(s, p, "bbid", "BBID", c.bbid);
    s.result()["productionData"] = p;
}

void showConfiguration(Session &s, const ProductionControls &c) {
    Json j = Json::object();
    s.print("Configuration");
    j["valid"] = !c.configNoticesVisible;
    // An invalid configuration does not fail the run: the section then holds "valid": false and
    // nothing else, so a reader of the JSON must test that before it looks for the other keys.
    if (c.configNoticesVisible) {
        s.print("  The device holds no valid configuration!");
        s.result()["configuration"] = j;
        return;
    }
    const auto labelled = [&](const char *key, const std::string &label, int value,
                              const std::string &text) {
        // The JSON gets the number and the label, the text only the label: key "phase" yields
        // "phase" and "phaseLabel".
        j[key] = value;
        j[std::string(key) + "Label"] = text;
        s.print("  " + label + " : " + text);
    };
    labelled("type", "Type", c.type, labelOr(prod::inverterTypeEntries(), c.type));
    labelled("voltageClass", "Voltage class", c.voltageClass,
             voltageClassLabel(c.type, c.voltageClass));
    labelled("nominalPower", "Nominal power", c.nominalPower,
             labelOr(prod::nominalPowerEntries(), c.nominalPower));
    j["generatorPower"] = c.generatorPower;
    s.print("  Generator power : " + std::to_string(c.generatorPower) + " W");
    j["reducedPower"] = c.reducedPower;
    s.print("  Reduced power : " + std::to_string(c.reducedPower) + " %");
    labelled("phase", "Phase", c.phase, labelOr(prod::phaseEntries(), c.phase));
    s.result()["configuration"] = j;
}

void showOperatingValues1(Session &s, const ProductionPanel &panel, const prod::OpValues1 &v) {
    const ProductionControls &c = panel.ctl;
    Json j = Json::object();
    s.print("Operating values 1");
    j["lines"] = listLines(s, c.opValues1List);

    // Without a factor for the voltage class last read, "udc" and "usol" become null, so an
    // unscaled raw number is never taken for volts. With a factor of 0.5, a raw 123 would give
    // 61.5.
    const auto factor = prod::voltageClassFactor(panel.lastVoltageClass);
    j["udc"] = factor ? Json(shown(v.udcRaw * *factor, 1)) : Json(nullptr);
    // The cast drops a fraction where shown() rounds: 229.7 would be 229 here but 230 in "uac".
    j["uacRaw"] = static_cast<int>(prod::acVoltage(v.uacRawByte));
    j["uac"] = shown(prod::acVoltage(v.uacByte), 0);
    j["temperature"] = shown(prod::temperatureCelsius(v.temperatureRaw), 0);
    j["frequency"] = shown(prod::frequencyHz(v.frequencyRaw), 1);
    j["power"] = shown(prod::powerWatts(v.powerRaw), 0);
    j["charging"] = prod::isCharging(v.powerRaw);
    j["dac"] = {v.dac1, v.dac2, v.dac3};
    j["brmKl"] = prod::brummValue(v.brmKlRaw);
    j["brmG"] = prod::brummValue(v.brmGRaw);
    j["startCounter"] = v.startCounter;
    // The conversion needs the SWID the panel read last as well as the raw value, so the panel
    // must have read it before this.
    j["nightOff"] = shown(prod::nightOffSeconds(v.nightOffRaw, panel.lastSwid), 0);
    j["usol"] = factor ? Json(shown(v.usolRaw * *factor, 1)) : Json(nullptr);

    // Room for "0x", four hex digits and the terminating null. A status word of 26 prints as
    // 0x001A, while the JSON keeps the plain number.
    char word[8];
    std::snprintf(word, sizeof word, "0x%04X", v.statusWord);
    // The MPP state and the state text come from the panel's controls, not from the values in v,
    // so both must stem from the same read.
    j["mppState"] = c.mppState;
    j["statusWord"] = v.statusWord;
    j["stateText"] = oneLine(c.stateText);
    s.print("  MPP state : " + std::to_string(c.mppState));
    s.print("  Status word : " + std::string(word));
    s.print("  State : " + oneLine(c.stateText));
    s.result()["operatingValues1"] = j;
}

void showOperatingValues2(Session &s, const ProductionControls &c, const prod::OpValues2 &v) {
    Json j = Json::object();
    s.print("Operating values 2");
    j["lines"] = listLines(s, c.opValues2List);
    j["serialNumber"] = v.serialNumber;
    j["type"] = v.type;
    // Labels are looked up with the type in this answer, not with the one from the configuration
    // section, so the two sections may differ.
    j["typeLabel"] = labelOr(prod::inverterTypeEntries(), v.type);
    j["voltageClass"] = v.voltageClass;
    j["voltageClassLabel"] = voltageClassLabel(v.type, v.voltageClass);
    j["nominalPower"] = v.nominalPower;
    j["nominalPowerLabel"] = labelOr(prod::nominalPowerEntries(), v.nominalPower);
    // The direction is given apart from the value, in "cosPhiKind"; a kind that is neither unity
    // nor inductive is reported as capacitive.
    const prod::CosPhi cp = prod::decodeCosPhi(v.cosPhiRaw);
    j["cosPhi"] = shown(cp.value, 2);
    j["cosPhiKind"] = cp.kind == prod::CosPhiKind::Unity       ? "unity"
                      : cp.kind == prod::CosPhiKind::Inductive ? "inductive"
                                                               : "capacitive";
    j["energy"] = shown(prod::energyWattHours(v.energyRaw), 3);
    // A raw 0 is tested before the conversion and gives null, so it does not appear as a limit of
    // 0 W.
    j["powerLimit"] =
        v.powerLimitRaw == 0 ? Json(nullptr) : Json(prod::powerLimitWatts(v.powerLimitRaw));
    j["operatingSeconds"] = v.operatingSeconds;
    j["phase"] = v.phase;
    j["jumper"] = v.jumper;
    j["bidacZero"] = v.bidacZero;
    s.result()["operatingValues2"] = j;
}

int runInfo(Session &s) {
    if (s.connectDevice() != kExitOk)
        return kExitFailed;
    ProductionPanel &panel = s.core().production;

    // Each read fills panel.ctl, and the show function after it takes its values from there, so it
    // must not run before its read has succeeded. A later failure leaves the sections already
    // shown in place.
    if (panel.Read_ProductionData_And_Update_controls() != 0)
        return s.failedRequest("production data");
    showProductionData(s, panel.ctl);

    if (panel.Read_Configuration_And_Update_controls() != 0)
        return s.failedRequest("configuration");
    showConfiguration(s, panel.ctl);

    // Operating values 2 first: they carry the voltage class that scales the voltages of
    // operating values 1.
    const auto v2 = panel.readOperatingValues2();
    if (!v2)
        return s.failedRequest("operating values 2");
    // Both reads must succeed before either section is shown: if this one fails, operating values
    // 2 are not printed although they were read.
    const auto v1 = panel.readOperatingValues1();
    if (!v1)
        return s.failedRequest("operating values 1");
    showOperatingValues1(s, panel, *v1);
    showOperatingValues2(s, panel.ctl, *v2);
    return kExitOk;
}

} // namespace

const Subcommand &infoSubcommand() {
    static const Subcommand command{
        "info",
        "production data, configuration and operating values of a device",
        "Reads the production data, the configuration and operating values 2 and 1 of one\n"
        "device and prints them as the production panel shows them.",
        {comOption(true), idOption()},
        {},
        {"info --com 3 --id 1", "info --com 3 --id 1 --json"},
        runInfo};
    return command;
}

} // namespace kamsa::cli
