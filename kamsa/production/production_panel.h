// The production panel: production data and configuration of the selected device (read and
// write), the switches that command the inverter, and the cyclic reading of the operating
// values on the 250 ms heartbeat. This class holds every control value and dim/visible
// state; the widget only renders it and forwards the user's edits and clicks.
#pragma once

#include "common/messages.h"
#include "decoders.h"
#include "kamsa/bus/commands.h"
#include "kamsa/bus/device_table.h"
#include "kamsa/bus/link.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/panels.h"
#include "selectors.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kamsa {

inline constexpr const char *kProductionPanelTitle = "Production 1.0";

// Colours of the activity indicator while the cyclic reading runs.
inline constexpr uint32_t kActivityGreen = 0x00FF00;
inline constexpr uint32_t kActivityWhite = 0xFFFFFF;

// Ranges of the configuration fields (selector values and numbers).
inline constexpr int kInverterTypeMax = 3; // 1 SOL, 2 WIND, 3 BAT; 0 none
inline constexpr int kVoltageClassMax = 10;
inline constexpr int kNominalPowerMax = 15;
inline constexpr int kGeneratorPowerMax = 25500; // watts: 255 hundreds in one byte
inline constexpr int kReducedPowerMax = 255;     // percent, one byte in the device
inline constexpr int kPhaseMax = 3;

// Heartbeat ticks the calibrator holds the cyclic reading off after it resets the device.
inline constexpr int kCalibratorHoldOffTicks = 30;
// Failed readings of operating values 1 that stop the cyclic reading (the sixth one).
inline constexpr int kNoResponseLimit = 5;

// Everything the panel shows. User edits are written straight into these fields.
struct ProductionControls {
    // production data
    int serialNumber = 0;
    int b1 = 0, b2 = 0, b3 = 0;
    int bom = 0;
    int deviceId = 0;
    int swid = 0;
    int bbid = 0;

    // configuration (selector values; 0 where a selector shows nothing)
    int type = 0;
    int voltageClass = 0;
    int nominalPower = 0;
    int generatorPower = 0; // watts, whole hundreds after a write or read
    int reducedPower = 0;   // percent
    int phase = 0;
    std::vector<prod::SelectorEntry> voltageClassEntries;
    bool configNoticesVisible = false;
    // Ctrl+K unlocks the configuration selectors and the two write buttons.
    bool writeEnabled = false;

    // switches
    bool inverterOn = false;
    bool pwmOn = false;
    bool constantVoltageMode = false; // operating mode: on = constant voltage, off = MPP
    bool operatingModeDimmed = false;
    bool brummOn = false;
    bool windCalibrationDimmed = false; // the type-dependent button: not for solar types

    // cyclic reading
    bool cyclicOn = false;
    bool cyclicDimmed = false;
    uint32_t activityColour = kActivityWhite;
    bool listsDimmed = true;
    std::vector<std::string> opValues1List;
    std::vector<std::string> opValues2List;
    std::array<bool, 16> statusLeds{};
    bool dacLed = false;
    int mppState = 0;
    std::string stateText;
    // The last reading failed: the values, indicators and state text shown are old and are
    // drawn dimmed until a reading succeeds again.
    bool valuesStale = false;
    // Whether the operating values (lists, indicators, MPP state, state text) look live.
    bool valuesLive() const { return !listsDimmed && !valuesStale; }
    // The production data shown was read from the device connected now: off until a read
    // succeeds and again when the device goes (a new search, a Disconnect, the port lost).
    bool productionDataLive = false;
};

class ProductionPanel {
public:
    ProductionPanel(BusLink &link, DeviceCommands &commands, DeviceTable &devices,
                    cmn::MessageWindow &messages, plat::Dialogs &dialogs, plat::Clock &clock,
                    plat::PanelDisplay &panels);

    ProductionControls ctl;

    // --- task state -------------------------------------------------------------------
    int holdOffCountdown = 0;   // ticks; the calibrator sets it after resetting the device
    int phaseCounter = 0;       // 0..3; operating values 2 are read at 1
    int noResponseCounter = 0;  // failed readings of operating values 1
    bool oneSecondFlag = false; // set every fourth tick; the network center consumes it
    // The decoding context: voltage class of the last operating values 2, SWID of the last
    // production data.
    int lastVoltageClass = 0;
    int lastSwid = 0;
    // Value texts for the network center's table: visible text and logger value per entry.
    std::array<std::string, 10> networkTexts;
    std::array<std::string, 10> networkLogValues;
    // The last operating values 1 behind those texts (what publishing sends beside them).
    std::optional<prod::OpValues1> networkOpValues1;
    // Forgets the value texts, so that the next device's slot never shows this one's values.
    void clearNetworkValues();
    // Both operating values have filled the value texts since they were last cleared.
    bool networkValuesComplete() const;

    // --- hooks --------------------------------------------------------------------------
    std::function<void()> onChange; // after any change of ctl
    // Re-connect after a production write (the connection manager's scan).
    std::function<void()> Connect;
    // The calibrator's dataset variant for the configuration shown.
    std::function<void()> VariantSelect;
    // The network center's task, run at the end of every cyclic tick.
    std::function<void()> Network_Timer_Task;
    // Whether the network center's cyclic reading runs (failures then do not count).
    std::function<bool()> networkCyclicReadingRuns;
    // The connect panel's highest-ID field: read it / show a new value in it.
    std::function<int()> highestIdField;
    std::function<void(int)> showHighestId;
    // The calibrator's quick selections behind the panel's two calibration buttons.
    std::function<void()> windCalibration;
    std::function<void()> cosPhiCalibration;

    // --- callbacks ----------------------------------------------------------------------
    // Shows the production panel with the selected device (openproduction) / hides it
    // (closeprod).
    void openproduction();
    void closeprod();
    void WriteproductionData();
    void ReadproductionData() { Read_ProductionData_And_Update_controls(); }
    // 0 on success, -1 when the reading failed (reported in the message window).
    int Read_ProductionData_And_Update_controls();
    void WriteWRconfiguration();
    void ReadWRconfiguration() { Read_Configuration_And_Update_controls(); }
    int Read_Configuration_And_Update_controls();
    void wrtype(int type);
    // The variant selector's commit: the calibrator's dataset of that variant.
    void wrvariantselect(int voltageClass);
    void inverteronoff(bool on);
    void pwmonoff(bool on);
    void opmode(bool on);
    void brummonoff(int value);
    void CtrlK_WriteEna();
    void setCyclic(bool on); // the cyclic switch, as the user sets it
    void Production_Time_Tasks();

    void Ring_update_Type_Dependent_Voltage();
    void Put_OP_values1(const prod::OpValues1 &v);
    void Put_OP_values2(const prod::OpValues2 &v);
    // One reading of operating values 1 / 2: shown when the answer is whole, and returned;
    // nullopt when the device did not answer validly (nothing shown changes).
    std::optional<prod::OpValues1> readOperatingValues1();
    std::optional<prod::OpValues2> readOperatingValues2();

    // Forgets the operating values of the device shown (a new scan, a Disconnect): lists
    // empty, indicators off, no MPP state and no state text, so nothing of another device
    // or of a lost one looks live.
    void clearOperatingValues();

    // The six configuration selectors as saved at quit (type, volt, pnom, pgen, pred, phase).
    std::array<int, 6> configurationSelectors() const;

private:
    void changed();
    bool answerCount(size_t &count) const;
    // Sends `request`, decodes a valid answer and shows the record; nullopt when it failed.
    template <typename Record>
    std::optional<Record> readAndShow(int8_t (DeviceCommands::*request)(),
                                      std::optional<Record> (*decode)(const uint8_t *, size_t),
                                      void (ProductionPanel::*show)(const Record &));

    BusLink &link_;
    DeviceCommands &commands_;
    DeviceTable &devices_;
    cmn::MessageWindow &messages_;
    plat::Dialogs &dialogs_;
    plat::Clock &clock_;
    plat::PanelDisplay &panels_;
    bool previousCyclic_ = false;
};

} // namespace kamsa
