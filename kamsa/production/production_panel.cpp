/*
 * Reads and writes one device's production data and configuration, and polls its operating values
 * from a periodic tick. Each reading goes out through DeviceCommands, and its answer is picked up
 * from the shared link_.ModBus_Response straight afterwards, before another command is sent.
 * Decoded results land in ctl, and changed() tells the owner to redraw. Readings depend on each
 * other: operating values 2 supply the voltage class, and the production data the SWID, that the
 * display of operating values 1 needs. Both Put_OP functions also fill the text slots handed to
 * the network center.
 */
#include "production_panel.h"

#include "kamsa/panel_ids.h"

#include <cstdio>

namespace kamsa {

namespace {

// Formats through a fixed 256-byte buffer, so longer text is cut at 255 characters. The arguments
// pass through C varargs: each must match its format specifier, and a std::string cannot be passed
// directly.
template <typename... Args> std::string fmt(const char *format, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The state text for an MPP state; nullptr keeps the text shown.
const char *mppStateText(int state) {
    static const char *const kTexts[] = {"MPP init state..",
                                         "Going to UMIN..",
                                         "Reserved",
                                         "MPP search ongoing..",
                                         "Low Udc mode",
                                         "PC request..\nConstant Voltage Mode",
                                         "Too low DC power...Waiting for Pdc to go up...",
                                         "Wind inverter...\nusol from WINDKL",
                                         "DAC controlled by PC",
                                         "Battery Mode:",
                                         "Battery Mode:\nSafety",
                                         "Battery Mode:\nCharging"};
    // The bounds must match the twelve entries of kTexts, indices 0 to 11. A new state text needs
    // the upper limit raised with it.
    if (state < 0 || state > 11)
        return nullptr;
    return kTexts[state];
}

constexpr const char *kReadErrorTitle = "Read Error";
constexpr const char *kReadErrorText = "Error while Reading.";

} // namespace

ProductionPanel::ProductionPanel(BusLink &link, DeviceCommands &commands, DeviceTable &devices,
                                 cmn::MessageWindow &messages, plat::Dialogs &dialogs,
                                 plat::Clock &clock, plat::PanelDisplay &panels)
    : link_(link), commands_(commands), devices_(devices), messages_(messages), dialogs_(dialogs),
      clock_(clock), panels_(panels) {
    // The type is still 0 here, which has no voltages, so the selector starts with a blank entry
    // followed by the plain numbers 001 to 010.
    ctl.voltageClassEntries = prod::voltageClassEntries(ctl.type);
}

// Runs the redraw hook synchronously when one is set. Methods that write ctl call this themselves,
// since plain field assignments notify nobody.
void ProductionPanel::changed() {
    if (onChange)
        onChange();
}

// Gates the shared response: count is written only for a valid frame, and on false the caller's
// value stays as it was. Callers must not decode the data after a false result.
bool ProductionPanel::answerCount(size_t &count) const {
    if (link_.ModBus_Response.status != kFrameValid)
        return false;
    count = link_.ModBus_Response.count;
    return true;
}

// Emptying the log values also makes networkValuesComplete() false until both kinds of operating
// values have been shown again.
void ProductionPanel::clearNetworkValues() {
    networkTexts.fill({});
    networkLogValues.fill({});
    networkOpValues1.reset();
}

bool ProductionPanel::networkValuesComplete() const {
    // Operating values 2 bring the serial number, operating values 1 the DC link voltage.
    return !networkLogValues[0].empty() && !networkLogValues[1].empty();
}

// The order matches the arguments of Set_Variant, but the generator power is in watts here, not in
// the hundreds sent to the device.
std::array<int, 6> ProductionPanel::configurationSelectors() const {
    return {ctl.type,           ctl.voltageClass, ctl.nominalPower,
            ctl.generatorPower, ctl.reducedPower, ctl.phase};
}

// ---------------------------------------------------------------------------------------
// Production data

void ProductionPanel::openproduction() {
    panels_.show(panel::Production);
}

// Only hides the window. The cyclic switch is left alone, so a running cyclic reading goes on.
void ProductionPanel::closeprod() {
    panels_.hide(panel::Production);
}

// Asks first, writes, then saves, and finally offers to reconnect, because the device may now
// answer under another ID. A cancel or a failed write returns before the device table is touched.
void ProductionPanel::WriteproductionData() {
    // Switched off before the question, so ticks that follow start no readings of their own. It
    // stays off even when the user cancels.
    ctl.cyclicOn = false;
    changed();
    const int answer = dialogs_.genericMessagePopup(
        "Warning",
        "Do not write the configuration data when several devices in network.\n\nEnsure only "
        "one control device is connected to Kamsa.\n\nReconnect after change of Device ID",
        "OK", "Cancel", "");
    if (answer != 1)
        return;

    const int id = ctl.deviceId;
    commands_.WriteProductionData(static_cast<uint16_t>(ctl.serialNumber),
                                  static_cast<uint8_t>(ctl.b1), static_cast<uint8_t>(ctl.b2),
                                  static_cast<uint8_t>(ctl.b3), static_cast<uint8_t>(ctl.bom),
                                  static_cast<uint8_t>(id));
    if (link_.ModBus_Response.status != kFrameValid) {
        messages_.CMessagePopup("Write Error", "Error while writing. ", 3);
        return;
    }

    // The connect panel's field takes precedence over the table's own maximum when its hook is
    // set. With a highest ID of 5 and a new ID of 7, both the table and the field are raised to 7;
    // a lower ID changes neither.
    const int highest = highestIdField ? highestIdField() : devices_.max_netid;
    if (highest < id) {
        devices_.max_netid = id;
        if (showHighestId)
            showHighestId(id);
    }
    // Puts the new ID into the table slot of the selected device. An index outside 0 to 254 means
    // no slot is updated.
    if (devices_.netid_index >= 0 && devices_.netid_index < 255)
        devices_.netid_table[devices_.netid_index] = static_cast<uint8_t>(id);
    // Sent only after the write was answered validly, so a failed write is not followed by a save.
    commands_.WRITE_EEP();

    // The advice appears even when no Connect hook is set; the hook runs only after the first
    // button is chosen.
    if (dialogs_.genericMessagePopup(
            "Re-Connect",
            "You Device ID is changed !\n\nWe recommend you to re-connect with new ID", "OK",
            "Cancel", "") == 1 &&
        Connect)
        Connect();
}

// An invalid frame and a frame that does not decode both leave p empty and take the same error
// path, which returns before any shown value is changed.
int ProductionPanel::Read_ProductionData_And_Update_controls() {
    commands_.ReadProductionData();
    size_t count = 0;
    std::optional<prod::ProductionData> p;
    if (answerCount(count))
        p = prod::decodeProductionData(link_.ModBus_Response.data, count);
    if (!p) {
        messages_.CMessagePopup(kReadErrorTitle, kReadErrorText, 3);
        return -1;
    }
    ctl.serialNumber = p->serialNumber;
    ctl.b1 = p->b1;
    ctl.b2 = p->b2;
    ctl.b3 = p->b3;
    ctl.bom = p->bom;

    // The device ID is derived from the address of the answering frame, not from the decoded
    // payload, so the response must still be the one to this request.
    ctl.deviceId = prod::deviceIdFromAddress(link_.ModBus_Response.addr);
    if (devices_.max_netid < ctl.deviceId) {
        devices_.max_netid = ctl.deviceId;
        if (showHighestId)
            showHighestId(ctl.deviceId);
    }

    ctl.swid = p->swid;
    ctl.bbid = p->bbid;
    // Kept apart from ctl.swid, which user edits can overwrite. Put_OP_values1 needs the SWID
    // actually read to convert the night-off time.
    lastSwid = p->swid;
    ctl.productionDataLive = true;
    changed();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Configuration

void ProductionPanel::WriteWRconfiguration() {
    ctl.cyclicOn = false;
    // Integer division drops the part below a hundred, so 2550 becomes 2500. The field then shows
    // exactly what is sent, even if the user cancels below.
    ctl.generatorPower = ctl.generatorPower / 100 * 100;
    changed();
    if (dialogs_.genericMessagePopup("Write?", "Are you sure to write the configuration?", "Yes",
                                     "Cancel", "") != 1)
        return;

    // Every selector travels as one byte. The generator power goes out in hundreds of watts: 2500
    // is sent as 25, and the largest allowed value, 25500, just fits as 255.
    commands_.Set_Variant(static_cast<uint8_t>(ctl.type), static_cast<uint8_t>(ctl.voltageClass),
                          static_cast<uint8_t>(ctl.nominalPower),
                          static_cast<uint8_t>(ctl.generatorPower / 100),
                          static_cast<uint8_t>(ctl.reducedPower), static_cast<uint8_t>(ctl.phase));
    if (link_.ModBus_Response.status != kFrameValid) {
        dialogs_.warningPopup("Error", "Write failed !");
        return;
    }
    // The save follows only a validly answered write. The reset is offered after it and the pause,
    // so the device is not restarted before the save command was sent.
    commands_.WRITE_EEP();
    clock_.delay(1.0);

    if (dialogs_.genericMessagePopup("Reset",
                                     "Configuration written!\n\nHW needs to be restarted after "
                                     "config write...\nWould you like to perform Reset now?",
                                     "Reset Now", "Cancel", "") == 1) {
        commands_.ResetHW(2);
        dialogs_.messagePopup(
            "Wait",
            "Reset command is sent.\n\nPlease wait for 5sec before performing any operation!");
    }
}

// Returns -1 when nothing usable came back, leaving the selectors as they were. An answer with an
// invalid type still counts as a successful reading and returns 0, but blanks the selectors and
// shows the notices.
int ProductionPanel::Read_Configuration_And_Update_controls() {
    commands_.Get_Variant();
    size_t count = 0;
    std::optional<prod::Configuration> c;
    if (answerCount(count))
        c = prod::decodeConfiguration(link_.ModBus_Response.data, count);
    if (!c) {
        messages_.CMessagePopup(kReadErrorTitle, kReadErrorText, 3);
        return -1;
    }
    if (!c->typeValid()) {
        ctl.type = ctl.voltageClass = ctl.nominalPower = 0;
        ctl.generatorPower = ctl.reducedPower = ctl.phase = 0;
        ctl.configNoticesVisible = true;
        changed();
        return 0;
    }
    ctl.type = c->type;
    // Must follow the new type, because it rebuilds the voltage class entries and the mode switch
    // from ctl.type. The class read from the device is set afterwards, against the matching list.
    Ring_update_Type_Dependent_Voltage();
    ctl.voltageClass = c->voltageClass;
    ctl.nominalPower = c->nominalPower;
    // The inverse of the scaling in WriteWRconfiguration: a byte of 25 is shown as 2500 watts.
    ctl.generatorPower = c->generatorPowerHundreds * 100;
    ctl.reducedPower = c->reducedPower;
    // Set_Variant writes the phase as the sixth byte; reading it from the same place makes a
    // written configuration read back unchanged.
    ctl.phase = c->byte5;
    ctl.configNoticesVisible = false;
    changed();
    // Runs last, so the hook finds the complete configuration in ctl.
    if (VariantSelect)
        VariantSelect();
    return 0;
}

// A type picked by the user changes only the panel; the device learns of it through
// WriteWRconfiguration. The voltage class number is kept, while its label changes with the new
// type's list.
void ProductionPanel::wrtype(int type) {
    ctl.type = type;
    Ring_update_Type_Dependent_Voltage();
    if (VariantSelect)
        VariantSelect();
    ctl.configNoticesVisible = false;
    changed();
}

void ProductionPanel::wrvariantselect(int voltageClass) {
    ctl.voltageClass = voltageClass;
    if (VariantSelect)
        VariantSelect();
    ctl.configNoticesVisible = false;
    changed();
}

// Derives all type-dependent panel state from ctl.type, so callers set the type first. Type 3
// forces constant voltage mode and locks the switch; other types, including 0, return it to MPP
// and unlock it. Type 1 dims the wind calibration button.
void ProductionPanel::Ring_update_Type_Dependent_Voltage() {
    // Only the switch changes here; the device gets no command.
    if (ctl.type == 3) {
        ctl.constantVoltageMode = true;
        ctl.operatingModeDimmed = true;
    } else {
        ctl.constantVoltageMode = false;
        ctl.operatingModeDimmed = false;
    }
    ctl.windCalibrationDimmed = ctl.type == 1;
    ctl.voltageClassEntries = prod::voltageClassEntries(ctl.type);
    changed();
}

// ---------------------------------------------------------------------------------------
// Switches

void ProductionPanel::inverteronoff(bool on) {
    ctl.inverterOn = on;
    if (on)
        commands_.InverterStart();
    else
        commands_.InverterStop();
    changed();
}

void ProductionPanel::pwmonoff(bool on) {
    ctl.pwmOn = on;
    if (on)
        commands_.ResumePWM();
    else
        commands_.PWMOff();
    changed();
}

// Unlike Ring_update_Type_Dependent_Voltage, which moves the same switch silently, this sends the
// mode change to the device.
void ProductionPanel::opmode(bool on) {
    ctl.constantVoltageMode = on;
    if (on)
        commands_.SetVoltageForConstantVoltageMode(0, 0, 0);
    else
        commands_.ResumeMPP();
    changed();
}

// Any nonzero value shows the switch as on, while the value itself goes to the device as a byte.
void ProductionPanel::brummonoff(int value) {
    ctl.brummOn = value != 0;
    commands_.BrummOnOff(static_cast<uint8_t>(value));
    changed();
}

void ProductionPanel::CtrlK_WriteEna() {
    ctl.writeEnabled = true;
    changed();
}

void ProductionPanel::setCyclic(bool on) {
    ctl.cyclicOn = on;
    changed();
}

// ---------------------------------------------------------------------------------------
// Cyclic reading

void ProductionPanel::Production_Time_Tasks() {
    // While the countdown runs, the switch is forced off and dimmed. The tick that goes from 1 to
    // 0 undims it but still leaves it off, so the reading does not resume by itself.
    if (holdOffCountdown > 0) {
        --holdOffCountdown;
        ctl.cyclicOn = false;
        ctl.cyclicDimmed = holdOffCountdown > 0;
    }

    const bool on = ctl.cyclicOn;
    // Acts only on the change from off to on; the off branch below dims the lists again.
    if (on && !previousCyclic_)
        ctl.listsDimmed = false;
    previousCyclic_ = on;

    if (!on) {
        ctl.activityColour = kActivityWhite;
        // Restarting at 0 makes the first tick after switching on reach phase 1, so operating
        // values 2 are read first. That provides the voltage class before operating values 1 need
        // it for Udc and Usol.
        phaseCounter = 0;
        ctl.listsDimmed = true;
    } else {
        ctl.activityColour = ctl.activityColour == kActivityGreen ? kActivityWhite : kActivityGreen;
        // The phases run 1, 2, 3, 0. The wrap to 0 raises the one-second flag and still reads
        // operating values 1 in the same tick.
        if (++phaseCounter > 3) {
            phaseCounter = 0;
            oneSecondFlag = true;
        }

        if (phaseCounter != 1) {
            const bool ok = readOperatingValues1().has_value();
            ctl.valuesStale = !ok;
            if (!ok) {
                // While the network center's own cyclic reading runs, a failure clears the count
                // instead of raising it, so the switch-off below is not triggered.
                if (networkCyclicReadingRuns && networkCyclicReadingRuns())
                    noResponseCounter = 0;
                else
                    ++noResponseCounter;
            }
        } else {
            // A failure here marks the values stale but does not count towards the limit. A
            // success does not clear the mark; only a good reading of operating values 1 does.
            if (!readOperatingValues2())
                ctl.valuesStale = true;
        }

        // The counter is cleared and the switch shown as off before the popup opens. The next tick
        // then takes the off branch, which whitens the indicator and dims the lists.
        if (noResponseCounter > kNoResponseLimit) {
            noResponseCounter = 0;
            ctl.cyclicOn = false;
            changed();
            dialogs_.warningPopup("No Response", "No Response!\n\nCyclic request is off");
        }
    }
    changed();

    if (Network_Timer_Task)
        Network_Timer_Task();
}

// Leaves the network center's texts alone, which clearNetworkValues() handles, and keeps lastSwid
// until the next production data reading.
void ProductionPanel::clearOperatingValues() {
    ctl.opValues1List.clear();
    ctl.opValues2List.clear();
    ctl.statusLeds.fill(false);
    ctl.dacLed = false;
    ctl.mppState = 0;
    ctl.stateText.clear();
    ctl.valuesStale = false;
    ctl.productionDataLive = false; // the fields keep the old device's data, dimmed
    lastVoltageClass = 0;           // the next device's class is not known before its values 2
    changed();
}

// The common path of both readings: send, check the frame, decode, show. A missing or undecodable
// answer returns nullopt without calling show, so the old values stay on the panel.
template <typename Record>
std::optional<Record> ProductionPanel::readAndShow(int8_t (DeviceCommands::*request)(),
                                                   std::optional<Record> (*decode)(const uint8_t *,
                                                                                   size_t),
                                                   void (ProductionPanel::*show)(const Record &)) {
    (commands_.*request)();
    size_t count = 0;
    std::optional<Record> v;
    if (answerCount(count))
        v = decode(link_.ModBus_Response.data, count);
    if (v)
        (this->*show)(*v);
    return v;
}

std::optional<prod::OpValues1> ProductionPanel::readOperatingValues1() {
    return readAndShow(&DeviceCommands::ReadOPValues1, &prod::decodeOpValues1,
                       &ProductionPanel::Put_OP_values1);
}

std::optional<prod::OpValues2> ProductionPanel::readOperatingValues2() {
    return readAndShow(&DeviceCommands::ReadOPValues2, &prod::decodeOpValues2,
                       &ProductionPanel::Put_OP_values2);
}

void ProductionPanel::Put_OP_values1(const prod::OpValues1 &v) {
    auto &list = ctl.opValues1List;
    list.clear();
    auto add = [&list](const std::string &line) {
        list.push_back(" ");
        list.push_back(line);
    };

    // No factor exists when the voltage class is unknown, for example before operating values 2
    // were read. Udc and Usol then show dashes instead of a wrongly scaled number, and udc stays
    // 0.0 for the log value.
    const auto factor = prod::voltageClassFactor(lastVoltageClass);
    std::string udcLine = "Udc : ----";
    double udc = 0.0;
    if (factor) {
        udc = v.udcRaw * *factor;
        udcLine = fmt("Udc : %0.1f V", udc);
    }
    add(udcLine);
    add(fmt("Uac-raw : %d V", static_cast<int>(prod::acVoltage(v.uacRawByte))));
    const double uac = prod::acVoltage(v.uacByte);
    const std::string uacLine = fmt("Uac : %0.0f V", uac);
    add(uacLine);
    // The literal is split on purpose: C is a hex digit, so joined to \xB0 it would become part of
    // the escape. The two bytes are the degree sign in UTF-8.
    add(fmt("Temp. : %0.0f \xC2\xB0"
            "C",
            prod::temperatureCelsius(v.temperatureRaw)));
    add(fmt("Freq. : %0.1f Hz", prod::frequencyHz(v.frequencyRaw)));
    const double power = prod::powerWatts(v.powerRaw);
    const std::string powerLine = prod::isCharging(v.powerRaw)
                                      ? fmt("Power : %0.0f W (Charge)", power)
                                      : fmt("Power : %0.0f W", power);
    add(powerLine);
    add(fmt("DAC : %03d , %03d , %03d", v.dac1, v.dac2, v.dac3));
    add(fmt("Brm_KL : %d", prod::brummValue(v.brmKlRaw)));
    add(fmt("Brm_G : %d", prod::brummValue(v.brmGRaw)));
    add(fmt("St_cnt : %d", v.startCounter));
    add(fmt("Tnightoff : %0.0f sec", prod::nightOffSeconds(v.nightOffRaw, lastSwid)));
    add(factor ? fmt("Usol : %0.1f V", v.usolRaw * *factor) : std::string("Usol : ----"));

    ctl.mppState = v.mppState;
    ctl.dacLed = v.dac1 > 0;
    for (int bit = 0; bit < 16; ++bit)
        ctl.statusLeds[static_cast<size_t>(bit)] = (v.statusWord >> bit) & 1;

    // The first matching condition wins, so a lost connection hides everything and bit 11 outranks
    // the relay bits. A status word of 0x0003 has bits 0 and 1 set but not bit 2 and gives the
    // MOSFET text; 0x0007 passes on to the MPP state text. An unknown MPP state keeps the previous
    // text.
    const auto bit = [&v](int b) { return ((v.statusWord >> b) & 1) != 0; };
    if (!link_.B_connected)
        ctl.stateText = "HW not connected!";
    else if (bit(11))
        ctl.stateText = "FBOFF detected..\nMay be Islanding...";
    else if (!bit(1))
        ctl.stateText = "Waiting for Relais ON..";
    else if (!bit(0))
        ctl.stateText = "Relay On..";
    else if (!bit(2))
        ctl.stateText = "Relais ON\nWaiting to enable MOSFETS";
    else if (const char *t = mppStateText(v.mppState))
        ctl.stateText = t;

    // The network center's entries: the DC link voltage (its log column is "Udc(V)"), the
    // MPP state, the AC voltage and the power.
    networkTexts[3] = udcLine;
    networkLogValues[1] = fmt("%0.1f", udc);
    networkLogValues[2] = fmt("%0.0f", power);
    networkLogValues[3] = fmt("%d", v.mppState);
    networkTexts[4] = uacLine;
    networkTexts[5] = powerLine;
    networkOpValues1 = v;
    changed();
}

void ProductionPanel::Put_OP_values2(const prod::OpValues2 &v) {
    // Remembered for later readings of operating values 1, which do not rescale until they are
    // shown again.
    lastVoltageClass = v.voltageClass;
    auto &list = ctl.opValues2List;
    list.clear();
    auto add = [&list](const std::string &line) {
        list.push_back(" ");
        list.push_back(line);
    };

    const std::string snLine = fmt("S/N : %04d", v.serialNumber);
    add(snLine);
    // A type without a label is shown as its number, and so is an unknown nominal power below.
    const std::string *typeLabel = prod::labelForValue(prod::inverterTypeEntries(), v.type);
    add("Type : " + (typeLabel ? *typeLabel : std::to_string(v.type)));
    std::string voltLabel;
    // The label stays empty when the type or class is outside the tables, leaving only the "Volt :
    // " prefix.
    prod::Get_Type_Dependent_Voltage(v.type, v.voltageClass, voltLabel);
    const std::string voltLine = "Volt : " + voltLabel;
    add(voltLine);
    const std::string *pnomLabel = prod::labelForValue(prod::nominalPowerEntries(), v.nominalPower);
    const std::string pnomLine =
        "Pnom : " + (pnomLabel ? *pnomLabel : std::to_string(v.nominalPower));
    add(pnomLine);

    const prod::CosPhi cp = prod::decodeCosPhi(v.cosPhiRaw);
    const std::string cosLine = cp.kind == prod::CosPhiKind::Unity ? fmt("cosPHI: %0.2f", cp.value)
                                : cp.kind == prod::CosPhiKind::Inductive
                                    ? fmt("cosPHI: %0.2f(ind)", cp.value)
                                    : fmt("cosPHI: %0.2f(kap)", cp.value);
    add(cosLine);
    const double energy = prod::energyWattHours(v.energyRaw);
    const std::string energyLine = fmt("Energy : %0.3f Wh", energy);
    add(energyLine);
    // A raw limit of 0 means that no limit is active. The -1 marks this case, so it is not shown
    // as 0 W.
    const int pmax = v.powerLimitRaw == 0 ? -1 : prod::powerLimitWatts(v.powerLimitRaw);
    const std::string pmaxLine =
        pmax < 0 ? std::string("P_MAX : Not Active") : fmt("P_MAX : %d W", pmax);
    add(pmaxLine);
    const uint32_t t = v.operatingSeconds;
    // For example, 3725 seconds give 1h, 02m and 05s. Hours are not wrapped into days.
    add(fmt("Time : %dh :%02dm :%02ds", static_cast<int>(t / 3600), static_cast<int>(t % 3600 / 60),
            static_cast<int>(t % 60)));
    static const char *const kPhase[] = {"Phase : ", "Phase :L1", "Phase :L2", "Phase :L3"};
    // Phase 0 and values above 3 both show the bare prefix, which also keeps the index inside
    // kPhase.
    const std::string phaseLine = v.phase <= 3 ? kPhase[v.phase] : kPhase[0];
    add(phaseLine);
    add(prod::jumperText(v.jumper));
    add(fmt("BIDACzero : %03d", v.bidacZero));

    networkTexts[0] = snLine;
    networkLogValues[0] = fmt("%04d", v.serialNumber);
    networkTexts[1] = voltLine;
    networkTexts[2] = pnomLine;
    networkLogValues[4] = fmt("%0.3f", energy);
    networkTexts[6] = cosLine;
    networkTexts[7] = pmaxLine;
    networkTexts[8] = energyLine;
    networkTexts[9] = phaseLine;
    changed();
}

} // namespace kamsa
