/*
 * Carries out the user's commands on a KURO device and keeps the page records in step with its
 * answers. Public commands hand their work to runCommand or setCommand; reads pass the answer
 * through the decoders of the frames module, store the result in a page record and call changed().
 * On the configuration page two forms share one record: edits end in formsChanged(), which lets
 * only one form be active, and writing picks the form by whether a numeric field is nonzero.
 * Duplicate marks left there block the write.
 */
#include "kuro_console.h"

#include "common/crc8_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bz::con {

bool KuroConfigPage::duplicates() const {
    return std::any_of(marked.begin(), marked.end(), [](bool m) { return m; });
}

std::string KuroConfigPage::formText() const {
    std::string s = config.numericInUse() ? "Form beim Schreiben: Zahlenwerte (Befehl 0x4C)"
                                          : "Form beim Schreiben: Matrix (Befehl 0x4B)";
    if (duplicates())
        s += "\nGelb markierte Zeilen sind doppelt: bitte entfernen.";
    return s;
}

KuroConsole::KuroConsole(plat::Platform platform, plat::SerialPort &port,
                         cmn::BurnixMessageWindow &messages)
    : InverterConsole(std::move(platform), port, ConsoleKind::Kuro, messages,
                      {kKuroMeasurementLength, kKuroMeasurementLength, true}) {}

KuroConsole::~KuroConsole() = default;

void KuroConsole::Clear_merocua_cb() {
    // Refilling at the family's full request length leaves no byte of an earlier request behind.
    link.request.assign(link.family().requestLength, 0);
}

// ---------------------------------------------------------------------------------------------
// Start, end and the live view

void KuroConsole::KURO_INI() {
    if (!running_)
        startConsole();
}

void KuroConsole::kuroquit() {
    quitConsole(); // nothing is saved
}

// A frame the decoder rejects leaves the last good values on show; the result tells the caller
// whether this one was used.
bool KuroConsole::takeLiveFrame(const uint8_t *frame, size_t length) {
    auto v = decodeKuroMeasurement(frame, length);
    if (v)
        measurement.values = *v;
    return v.has_value();
}

// ---------------------------------------------------------------------------------------------
// Broadcast and fast recovery

void KuroConsole::kuro_broadcast() {
    if (view.page == Page::Measurement)
        toggleBroadcast();
}

void KuroConsole::KURO_FAST_RECOVERY() {
    Clear_merocua_cb();
    link.sendFrame(cmn::kShortFrame, kuro::FastRecovery, {});
    // No answer is awaited here, so whatever has arrived is dropped and cannot be mistaken for the
    // answer to a later command.
    link.port().flushInput();
}

// ---------------------------------------------------------------------------------------------
// Production page

int KuroConsole::KUROCON_PDREAD() {
    // Returns 0 when the fields were refreshed and 1 when no usable answer came. kuro_pdread()
    // reports the failure, while readDevice() ignores it.
    Clear_merocua_cb();
    link.send(kuro::Identify);
    auto a = link.answerTo(kuro::Identify, kDeviceDataLength);
    auto d = a ? decodeDeviceData(a->bytes, a->length) : std::nullopt;
    if (!d)
        return 1; // the fields keep what they showed
    showDeviceData(production, *d);
    changed();
    return 0;
}

void KuroConsole::kuro_pdread() {
    runCommand(Line::Quiet, [this] {
        if (KUROCON_PDREAD() != 0)
            failed("Gerätedaten lesen", kuro::Identify);
    });
}

void KuroConsole::kuro_pdwrite() {
    // The year travels as two bytes, century first: 2024 is split into 20 and 24. Serial and value
    // A go high byte first.
    const ProductionPage &p = production;
    setCommand("Gerätedaten schreiben", kuro::WriteDeviceData,
               {highByte(p.serial), lowByte(p.serial), bcdByte(p.day), bcdByte(p.month),
                bcdByte(p.year / 100), bcdByte(p.year % 100), highByte(p.valueA),
                lowByte(p.valueA)});
}

void KuroConsole::kuro_rtctime() {
    // Unlike the device data, the clock takes only the years since 2000, so 2024 is passed as 24.
    const ProductionPage &p = production;
    setCommand("Uhrzeit stellen", kuro::Clock,
               {bcdByte(p.clockHour), bcdByte(p.clockMinute), bcdByte(p.clockDay),
                bcdByte(p.clockMonth), bcdByte(p.clockYear - 2000)});
}

void KuroConsole::kuro_settime() {
    setCommand("Nachtabschaltung", kuro::NightTimes,
               {bcdByte(production.nightOff), bcdByte(production.nightOn)});
}

void KuroConsole::kuro_setvariante() {
    setCommand("Variante", kuro::SetVariant, {static_cast<uint8_t>(variant)});
}

void KuroConsole::kuro_Calibrate() {
    setCommand("Kalibrieren", kuro::Calibrate, {});
}

void KuroConsole::setNightTimes(int off, int on) {
    // Each time is sent as one BCD byte, which holds two decimal digits, hence the limit of 99.
    production.nightOff = std::clamp(off, 0, 99);
    production.nightOn = std::clamp(on, 0, 99);
    changed();
}

void KuroConsole::setVariantField(int v) {
    // Kept to 0..255 because kuro_setvariante() casts the field to a single byte.
    variant = std::clamp(v, 0, 255);
    changed();
}

// ---------------------------------------------------------------------------------------------
// Diagnostics page

void KuroConsole::kuro_clearerror() {
    runCommand(Line::Quiet, [this] {
        // Set before sending so that it already holds for this command.
        link.longWait = true;
        sendSet("Fehler löschen", kuro::ClearErrors, {});
    });
}

void KuroConsole::readlastevents() {
    runCommand(Line::Quiet, [this] { readLastEvents(); });
}

void KuroConsole::readLastEvents() {
    Clear_merocua_cb();
    link.send(kuro::LastEvents, {kKuroGuard});
    auto a = link.answerTo(kuro::LastEvents, kLastEventsLength);
    auto e = a ? decodeLastEvents(a->bytes, a->length) : std::nullopt;
    // A failed read empties the list, so old events are never shown as the latest answer.
    // KUROCON_PDREAD() does the opposite and keeps its fields.
    diagnostics.eventsRead = e.has_value();
    diagnostics.events = e.value_or(std::array<std::string, kEventsShown>{});
    if (e)
        view.status = view.timeText + "  Letzte Ereignisse gelesen";
    changed();
    if (!e)
        message("Letzte Ereignisse", "Keine gültige Antwort vom Gerät auf Befehl " +
                                         commandText(kuro::LastEvents) +
                                         ".\nEs wurden keine Ereignisse gelesen.");
}

void KuroConsole::DeleteLastevents() {
    runCommand(Line::Quiet, [this] {
        link.longWait = true; // the device takes its time, as when it clears its errors
        sendSet("Ereignisse löschen", kuro::ClearErrors, {});
        // The command is the same one kuro_clearerror() sends. The shown list is emptied only when
        // an answer to it is there; otherwise the old events stay visible.
        if (link.answerTo(kuro::ClearErrors)) {
            diagnostics.events = {};
            diagnostics.eventsRead = false;
        }
    });
}

void KuroConsole::lesen_cmd_4e() {
    runCommand(Line::Quiet, [this] {
        auto a = exchange("Weitere Werte", kuro::FurtherValues, {}, kFurtherValuesLength);
        auto v = a ? decodeFurtherValues(a->bytes, a->length) : std::nullopt;
        // As with the events, a missing or short answer resets the values and clears the flag.
        diagnostics.furtherRead = v.has_value();
        diagnostics.further = v.value_or(KuroFurtherValues{});
        if (v)
            view.status = view.timeText + "  Weitere Werte gelesen";
        changed();
    });
}

// ---------------------------------------------------------------------------------------------
// Configuration page

void KuroConsole::formsChanged() {
    // Must run after an edit to either form, since it derives both dim flags and the duplicate
    // marks from the configuration alone.
    KuroConfigPage &c = configuration;
    if (c.config.numericInUse()) {
        // The numeric form wins: the matrix keeps only the cells it uses.
        c.matrixDimmed = true;
        c.numericDimmed = false;
        // Ticks outside the numeric form's cells are erased, not just hidden: a pattern of 0x3F
        // becomes 0x0F in row 0, 0x30 in row 5 and 0 in row 7. Going back to the matrix does not
        // bring them back.
        for (int r = 0; r < kKuroRows; ++r) {
            for (int bit = 0; bit < kPatternBits; ++bit)
                if (!numericCell(r, bit))
                    c.config.pattern[r] &= ~(1 << bit);
            c.config.number[r] = 0;
        }
        // Row numbers mean nothing in the numeric form, and a leftover mark would make
        // writeConfiguration() refuse.
        c.marked = {};
    } else {
        c.matrixDimmed = false;
        // One tick is enough to close the numeric fields, so numeric values have to be entered
        // before the output ticks that belong to them.
        c.numericDimmed = c.config.anyCell();
        c.marked = duplicateRows(c.config);
    }
    changed();
}

void KuroConsole::Schaltein(int row, int column, bool on) {
    if (row < 0 || row >= kKuroRows || column < 0 || column >= kPatternBits + kNumberBits)
        return;
    KuroConfigPage &c = configuration;
    // Columns past the pattern bits edit the row number in binary: column 7 is number bit 1, worth
    // 2. With the matrix dimmed, pattern cells of the numeric form stay editable but number bits
    // do not.
    if (column < kPatternBits) {
        if (!c.cellEnabled(row, column))
            return;
        const int bit = 1 << column;
        c.config.pattern[row] = on ? (c.config.pattern[row] | bit) : (c.config.pattern[row] & ~bit);
    } else {
        if (c.matrixDimmed)
            return;
        const int bit = 1 << (column - kPatternBits);
        c.config.number[row] = on ? (c.config.number[row] | bit) : (c.config.number[row] & ~bit);
    }
    formsChanged();
}

void KuroConsole::kofignumeric(int field, double value) {
    if (field < 0 || field >= kNumericFields || configuration.numericDimmed)
        return;
    KuroConfig &c = configuration.config;
    // lround has no defined result for NaN or infinity, so those become 0 first. Otherwise 2.6
    // gives 3 and 300 gives 255.
    if (field < kNumericPairs)
        c.n[field] =
            std::isfinite(value) ? std::clamp(static_cast<int>(std::lround(value)), 0, 255) : 0;
    else if (field == kNumericPairs)
        c.d1 = decimalField(value);
    else
        c.d2 = decimalField(value);
    formsChanged();
}

void KuroConsole::All_Numeric_Zero() {
    // Once the numbers are gone the matrix reopens. Ticks that remain now count as matrix entries
    // and dim the numeric fields again.
    configuration.config.n = {};
    configuration.config.d1 = configuration.config.d2 = 0.0;
    configuration.numericDimmed = false;
    formsChanged();
}

void KuroConsole::Clear_All_Ticks_And_Dimm() {
    // The flag is set by hand and formsChanged() is not called, because with all numbers at zero
    // it would open the matrix again.
    configuration.config.pattern = {};
    configuration.config.number = {};
    configuration.marked = {};
    configuration.matrixDimmed = true;
    changed();
}

void KuroConsole::Clear_All_Values_And_Dimm() {
    configuration.config.n = {};
    configuration.config.d1 = configuration.config.d2 = 0.0;
    configuration.numericDimmed = true;
    changed();
}

void KuroConsole::clearConfiguration() {
    // An empty configuration makes formsChanged() open both forms and drop the marks.
    configuration.config = {};
    configuration.formRead = ConfigForm::Unknown;
    formsChanged();
}

void KuroConsole::Kuro_Konfig_lesen() {
    runCommand(Line::Quiet, [this] { readConfiguration(); });
}

void KuroConsole::readConfiguration() {
    auto a = exchange("Konfiguration lesen", kuro::ReadConfiguration, {}, kConfigAnswerLength);
    auto r = a ? decodeConfiguration(a->bytes, a->length) : std::nullopt;
    // Without a decoded answer the page keeps its present configuration.
    if (!r)
        return;
    KuroConfigPage &c = configuration;
    switch (r->form) {
    case ConfigForm::Matrix:
        // The other form is cleared and dimmed first, then the matrix is filled. The received rows
        // may still be marked as duplicates, for instance when two numbers share a pattern.
        Clear_All_Values_And_Dimm();
        c.config.pattern = r->config.pattern;
        c.config.number = r->config.number;
        c.matrixDimmed = false;
        c.marked = duplicateRows(c.config);
        break;
    case ConfigForm::Numeric:
        Clear_All_Ticks_And_Dimm();
        // The whole record is taken over, because the numeric form also needs its output ticks
        // from the pattern rows.
        c.config = r->config;
        c.numericDimmed = false;
        c.marked = {};
        break;
    // Leaves before formRead and the status are touched, so the page still describes the last
    // configuration that was understood.
    case ConfigForm::Unknown: {
        char t[16];
        std::snprintf(t, sizeof t, "0x%02X", (*a)[6]);
        message("Konfiguration lesen",
                std::string("Das Gerät meldet eine unbekannte Form der Konfiguration (") + t +
                    ").\nEs wird nichts angezeigt.");
        return;
    }
    }
    c.formRead = r->form;
    view.status = view.timeText + "  Konfiguration gelesen: " +
                  (r->form == ConfigForm::Matrix ? "Matrix" : "Zahlenwerte");
    changed();
}

void KuroConsole::Kuro_Konfig_Schreiben() {
    runCommand(Line::AsIs, [this] { writeConfiguration(); });
}

void KuroConsole::writeConfiguration() {
    // All checks come before quietLine(), so a refused write neither disturbs the line nor sends
    // anything.
    KuroConfigPage &c = configuration;
    if (c.duplicates()) {
        message("Stellen", "Doppelte Einträge bitte entfernen !");
        return;
    }
    const bool numeric = c.config.numericInUse();
    if (!numeric) {
        // matrixParameters() places a pattern by its row number, so a row with outputs and number
        // 0 would silently be left out. Numeric writes skip this test, as their row numbers are
        // zero.
        for (int r = 0; r < kKuroRows; ++r)
            if (c.config.pattern[r] != 0 && c.config.number[r] == 0) {
                message("Stellen", "Zeile " + std::to_string(r + 1) +
                                       " hat Ausgänge, aber keine Nummer.\nBitte eine Nummer "
                                       "1 … 15 wählen oder die Ausgänge löschen. Es wurde "
                                       "nichts gesendet.");
                return;
            }
    }
    quietLine();
    if (numeric)
        sendSet("Konfiguration schreiben (Zahlenwerte)", kuro::WriteNumeric,
                numericParameters(c.config));
    else
        sendSet("Konfiguration schreiben (Matrix)", kuro::WriteMatrix, matrixParameters(c.config));
}

void KuroConsole::Clear_other_Types(int type) {
    if (configuration.inverterType != type)
        configuration.inverterType = 0;
}

// Keeps at most one type chosen. With 3 chosen, ticking 5 makes it 5, and a later untick of 3
// changes nothing because 3 is no longer the choice.
void KuroConsole::typ(int type, bool on) {
    if (type < 1 || type > kInverterTypes)
        return;
    if (on) {
        Clear_other_Types(type);
        configuration.inverterType = type;
    } else if (configuration.inverterType == type) {
        configuration.inverterType = 0;
    }
    changed();
}

void KuroConsole::InverterTyp() {
    // 0 stands for no choice, so nothing is sent.
    if (configuration.inverterType == 0)
        return;
    setCommand("Wechselrichtertyp", kuro::InverterType,
               {static_cast<uint8_t>(configuration.inverterType)});
}

} // namespace bz::con
