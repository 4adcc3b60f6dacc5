// The MERO console and, with `zilo` set, the ZILO console: their pages, the parameter panel,
// the one-shot device commands behind the buttons, the two timers and the live measurement
// view. Everything a window shows lives in the page records below; the windows only render
// them and pass the user's edits and clicks on.
//
// One operation at a time: while a button's exchanges run (they let user events through),
// further buttons and the timer's own exchanges are refused, so no exchange can take the
// answer meant for another.
#pragma once

#include "common/build_codes.h"
#include "common/messages.h"
#include "console_common.h"
#include "console_core.h"
#include "console_link.h"
#include "display_frames.h"
#include "mero_access_codes.h"
#include "mero_files.h"
#include "mero_frames.h"
#include "mero_measurement.h"
#include "mero_protection.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bz::con {

inline constexpr int kErrorLampTicks = 60;
inline constexpr int kSaveTicks = 50;

// The production page with what the MERO and ZILO consoles add: values 19..26 of the live
// measurement and the status lamp.
struct MeroProductionPage : ProductionPage {
    std::array<double, 8> values19to26{};
    bool valuesLive = false;
    StatusLamp lamp;
};

struct ProtectionPage {
    std::array<int, 4> voltages{};
    double fmax = 50.2;
    double fmin = 0.0;
    int averageVoltage = 0;
    int reactionTime = 100;
    bool averageEditable = false;  // average-voltage code entered (field turns green)
    bool reactionEditable = false; // reaction code entered
    bool fieldsDimmed = false;     // variant 11: the adjustable parameters take over
    bool openParameterEnabled = false;
    int variant = 0;
    bool variantKnown = false;
    int variantLo = 0, variantHi = 10;
    std::string standards;
    int nightOff = 0, nightOn = 0;
    bool nightKnown = false;
    std::array<int, 4> configuration{}; // service ticks 1, 2, 3 and 6
    bool configurationRead = false;
};

struct DiagnosticsPage {
    std::array<int, kErrorCounterCount> counters{};
    bool countersShown = false;
    std::array<int, kErrorDetailCount> details{};
    bool detailsShown = false;
    DatedRecords dated;
    std::array<bool, kDatedRecords> datedDimmed{true, true};
    ErrorHistory history;
    std::array<int, kHistoryRecords> summary{};
    bool historyDimmed = true;
    bool errorLamp = false; // the hold after clearing the errors runs
};

struct MeasurementPage : LiveView {
    MeasurementValues values{};
    std::array<bool, kMeasurementValues> ok{};
    bool blink = false;
};

// The ZILO console's test of the inverter's display (the same patterns as the display console,
// sent to the inverter; this page has no option).
struct ZiloDisplayTestPage {
    bool on = false;
    int pattern = 0;
    std::string preview1 = "DISPLAY", preview2 = "TEST OFF";
};

struct ParameterPanel {
    bool visible = false;
    ParameterValues values{};
    std::array<FieldLimits, kMaxParameters> limits{};
    bool released = false;
    bool writeEnabled = false; // the protected write button
    bool reminder = false;     // written values not yet stored with 'Stellen'
    int bdewConfirm = 0;
    int vdeConfirm = 0;
    std::string releaseCode, writeCode;
    bool valuesRead = false; // the fields hold what the device answered

    // The sentence under the fields: which ranges apply, whether the values came from the
    // device and whether written values still wait for 'Stellen'.
    std::string stateText() const;
};

class MeroConsole : public InverterConsole {
public:
    MeroConsole(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes,
                cmn::BurnixMessageWindow &messages, bool zilo);
    ~MeroConsole() override;

    const bool zilo;
    MeroProductionPage production;
    ProtectionPage protection;
    DiagnosticsPage diagnostics;
    MeasurementPage measurement;
    ParameterPanel parameters;
    ZiloDisplayTestPage displayTest;
    ConsoleSettings settings;
    ServiceSettings service;
    int firmwareForParameters = 0; // decides time unit and offers of the parameters
    int saveProgress = 0;          // the save indicator, 0 while it does not run
    int errorLampHold = 0;

    // --- lifecycle ----------------------------------------------------------------------
    void MERO_INI(); // ZILO_INI with `zilo`
    void meroquit(); // ZILO_meroquit with `zilo`
    void ZILO_INI() { MERO_INI(); }
    void ZILO_meroquit() { meroquit(); }
    void Merotimer_50ms() { fastTick(); }
    void Merotimer() { clockTick(); }
    void CONNECTBUTTON() { connectAgain(); }
    void BCSWUPD() { updateFirmware(); }
    void setPort(int number); // the port field

    // --- link buttons -------------------------------------------------------------------
    void broadcast() { toggleBroadcast(); }
    void pdmesswerte() { broadcast(); }

    // --- console operations -------------------------------------------------------------
    int MEROCON_PDREAD();
    int Inline_Variante_lesen();
    void FAST_RECOVERY();
    int INLINE_MERO_CMD_21();
    int INLINE_MERO_CMD_22();
    void pdread();
    void pdwrite();
    void rtctime();
    void settime();
    void Nachtabschaltung_lesen();
    void auseinprochange();
    void auseinkonchange();
    void readerror();
    void clearerror();
    void errorhistory();
    void Calibrate();
    void setvariante();
    void Variante_lesen();
    void WriteConfiguration();
    void ReadConfiguration();
    void serviceread();
    void servicewrite();
    void Variante_list();
    // ZILO: the test of the inverter's display.
    void ZILO_merodisplaytest();
    void ZILO_mero_para_displaytest(int pattern);
    void ZILO_MERO_DISP_TEST();

    // --- protection parameters ----------------------------------------------------------
    void Init_Thresholds();
    void BDE_LOAD();       // the BDEW preset, while its confirmation field is set
    void BDEWRichtlinie(); // its button
    // Field accessors of the parameter panel, by index.
    int Get_Parameter_int(int index) const;
    double Get_Parameter_double(int index) const;
    void Put_Parameter_int(int index, int value);
    void Put_Parameter_double(int index, double value);
    void Set_int_Min_Max(int index, int lo, int hi);
    void Set_double_Min_Max(int index, double lo, double hi);
    void Verstell_Dim(int index, bool dimmed);
    void Put_Restrictions();
    void Release_Restrictions();
    void Release_Range_Restrictions();
    int Verstellbare_para_stellen();
    int Verstellbare_para_lesen();
    void para_stellen();
    void para_lesen();
    void Openparameter();
    void closepara();
    void vdearn4105();
    void passwort4_check();
    void passwort3_check();
    // The user changed parameter `index` to `value` (taken as its field takes it).
    void numcheck(int index, double value);
    // The parameter files: `export` and `import` (MERO), `Tripping_Thresholds_Backup` and
    // `Tripping_Thresholds_Restore` (ZILO); the first two names are C++ keywords.
    void exportParameters();
    void importParameters();
    void Tripping_Thresholds_Backup() { exportParameters(); }
    void Tripping_Thresholds_Restore() { importParameters(); }
    void Schutzfkt_lesen();
    void Schutzfkt_Schreiben();
    void passwort1(const std::string &code);
    void passwort2(const std::string &code);
    void setAverageVoltage(int v);
    void setReactionTime(int v);
    void setOlderFmax(double v);

    // --- fields the user edits ----------------------------------------------------------
    void setVariantField(int v);
    void setNightTimes(int off, int on);           // protection page
    void setProductionNightTimes(int off, int on); // production page
    void setConfiguration(const std::array<int, 4> &ticks);

    int timeUnit() const { return frequencyTimeUnit(firmwareForParameters, zilo); }
    const char *settingsFileName() const { return consoleSettingsFileName(zilo); }

private:
    void quit() override { meroquit(); }
    void hideWindows() override { parameters.visible = false; }
    ProductionPage &productionPage() override { return production; }
    LiveView &liveView() override { return measurement; }
    void readDevice() override;
    void sendFastRecovery() override { FAST_RECOVERY(); }
    bool takeLiveFrame(const uint8_t *frame, size_t length) override;
    void tickSteps(bool pageChanged) override;
    void tickState(std::vector<long long> &state) const override;
    void clockSteps() override;
    void liveViewEnded() override;
    int sendParameterFrames();
    void readSettings();
    void writeSettings();
    void applyLimits(bool released);
    void applyVariant(int variant);
    bool releaseCodeMatches();
    // The longer commands' steps, run by their buttons as one command.
    void setClockAndCompare();
    void readErrorMemory();
    void setVariantAndPreset();
    void exportServiceSettings();
    void importServiceSettings();
    void switchToVde();
    void readOlderProtection();
    void writeOlderProtection();
    void setLimitsFor(bool released);
    std::optional<MeasurementValues> measurementAfterConfirmation();
    std::string file(const char *name) const;
    // A file name from the save dialog; empty when the user cancelled.
    std::string chooseSaveFile(const std::string &title, const std::string &defaultFile);
    // A text file of keys from the open dialog ("*.txt"); nullopt when cancelled or when it
    // cannot be read (said in the message window, followed by `nothingDone`).
    std::optional<KeyFile> loadKeyFile(const std::string &title, const char *nothingDone);

    cmn::BuildCodes codes_;
    int blinkTicks_ = 0;
    int deviceSerial_ = -1; // serial number of the last device-data answer
};

} // namespace bz::con
