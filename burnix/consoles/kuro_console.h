// The KURO console: device data, clock, night-shutdown times, variant, calibration and
// clearing on the production and diagnostics pages, the switching configuration (output
// matrix or numeric settings) and the inverter type on the configuration page, the last
// events and further values, and the live view of the device's ten measurement values.
// Everything a window shows lives in the page records below; the window only renders them
// and passes the user's edits and clicks on. The console keeps no settings file.
#pragma once

#include "common/messages.h"
#include "console_common.h"
#include "console_core.h"
#include "console_link.h"
#include "kuro_frames.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace bz::con {

struct KuroConfigPage {
    KuroConfig config;
    // The matrix outside the cells the numeric form uses (and every number box) is dimmed.
    bool matrixDimmed = false;
    bool numericDimmed = false;
    std::array<bool, kKuroRows> marked{};      // duplicate rows, shown yellow; writing is refused
    ConfigForm formRead = ConfigForm::Unknown; // form of the last configuration read
    int inverterType = 0;                      // 1..10, 0: none chosen

    bool duplicates() const;
    // Which form a write sends, and the duplicates that block it.
    std::string formText() const;
    bool cellEnabled(int row, int bit) const { return !matrixDimmed || numericCell(row, bit); }
};

struct KuroDiagnosticsPage {
    std::array<std::string, kEventsShown> events;
    bool eventsRead = false; // the texts are what the device answered last
    KuroFurtherValues further;
    bool furtherRead = false;
};

struct KuroMeasurementPage : LiveView {
    KuroValues values{};
};

class KuroConsole : public InverterConsole {
public:
    KuroConsole(plat::Platform platform, plat::SerialPort &port,
                cmn::BurnixMessageWindow &messages);
    ~KuroConsole() override;

    ProductionPage production;
    int variant = 0; // variant field of the production page
    KuroConfigPage configuration;
    KuroDiagnosticsPage diagnostics;
    KuroMeasurementPage measurement;

    // --- lifecycle ----------------------------------------------------------------------
    void KURO_INI();
    void kuroquit();
    void Kurotimer_50ms() { fastTick(); }
    void Kurotimer() { clockTick(); }
    void setnf_KURO() { setnf(); }
    void KUROCONNECTBUTTON() { connectAgain(); }
    void KUROSWUPD() { updateFirmware(); }

    // --- link ---------------------------------------------------------------------------
    int KURO_BROADCAST_ON() { return link.BROADCAST_ON(); }
    int KURO_INLINE_BROADCAST_OFF() { return link.INLINE_BROADCAST_OFF(); }
    int KURO_BROADCAST_OFF() { return link.BROADCAST_OFF(); }
    void kuro_broadcast(); // only while the measurement page is shown
    void KURO_FAST_RECOVERY();
    void Clear_merocua_cb();

    // --- production page ----------------------------------------------------------------
    int KUROCON_PDREAD();
    void kuro_pdread();
    void kuro_pdwrite();
    void kuro_rtctime();
    void kuro_settime();
    void kuro_setvariante();
    void kuro_Calibrate();
    void setNightTimes(int off, int on);
    void setVariantField(int v);

    // --- diagnostics page ---------------------------------------------------------------
    void kuro_clearerror();
    void readlastevents();
    void DeleteLastevents();
    void lesen_cmd_4e();

    // --- configuration page -------------------------------------------------------------
    void Kuro_Konfig_lesen();
    void Kuro_Konfig_Schreiben();
    // A matrix checkbox changed: `column` 0..5 are the pattern bits, 6..9 the number bits.
    void Schaltein(int row, int column, bool on);
    // A numeric field changed: 0..4 are N1..N5, 5 is D1, 6 is D2.
    void kofignumeric(int field, double value);
    void All_Numeric_Zero();
    void Clear_All_Ticks_And_Dimm();
    void Clear_All_Values_And_Dimm();
    void clearConfiguration(); // both forms empty and open
    // Inverter type checkbox `type` (1..10) set or cleared; InverterTyp sends the choice.
    void typ(int type, bool on);
    void Clear_other_Types(int type);
    void InverterTyp();

private:
    void quit() override { kuroquit(); }
    ProductionPage &productionPage() override { return production; }
    LiveView &liveView() override { return measurement; }
    void readDevice() override { KUROCON_PDREAD(); }
    void sendFastRecovery() override { KURO_FAST_RECOVERY(); }
    bool takeLiveFrame(const uint8_t *frame, size_t length) override;
    void clearRequest() override { Clear_merocua_cb(); }
    void readLastEvents();
    void readConfiguration();
    void writeConfiguration();
    void formsChanged(); // dims and duplicate marks after a change of either form
};

} // namespace bz::con
