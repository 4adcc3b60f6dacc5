// The console's one-shot device commands: device data, clock, night-shutdown times, error
// memory and history, clearing, calibration, variant, configuration and service settings.
#include "mero_console.h"

#include "common/crc8_frame.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace bz::con {

namespace {

// Pause between the three requests of readErrorMemory.
constexpr double kBlockGap = 0.2;

} // namespace

// Callers switch the broadcast on first and off again afterwards. nullopt covers both a missing
// frame and one that decodeMeasurementFrame rejects.
std::optional<MeasurementValues> MeroConsole::measurementAfterConfirmation() {
    auto f = link.frameAfterConfirmation();
    if (!f)
        return std::nullopt;
    return decodeMeasurementFrame(f->bytes, f->length);
}

// ---------------------------------------------------------------------------------------------
// Device data

int MeroConsole::MEROCON_PDREAD() {
    link.send(cmd::Identify);
    auto a = link.answerTo(cmd::Identify, kDeviceDataLength);
    auto d = a ? decodeDeviceData(a->bytes, a->length) : std::nullopt;
    if (!d) {
        // Clears what an earlier device left behind, so that its serial number is not taken for
        // that of a device that did not answer.
        production.valueB = 0;
        production.deviceDataRead = false;
        deviceSerial_ = -1;
        changed();
        return 1;
    }
    showDeviceData(production, *d);
    deviceSerial_ = d->serial;
    // The service export and import compare this number with 70 to 89, so they call this method
    // before they look at it. A failed read leaves the former number in place.
    if (!zilo)
        firmwareForParameters = d->firmware;
    changed();
    return 0;
}

void MeroConsole::pdread() {
    runCommand(Line::Quiet, [this] {
        // The variant list depends on the firmware of the production page, so it is rebuilt just
        // after a successful read.
        if (MEROCON_PDREAD() != 0)
            failed("Gerätedaten lesen", cmd::Identify);
        else
            Variante_list();
    });
}

void MeroConsole::pdwrite() {
    // Checked before the command starts, so without calibration access the line is not touched at
    // all.
    if (!production.calibrationEnabled)
        return;
    runCommand(Line::Quiet, [this] {
        const ProductionPage &p = production;
        // Two writes in a fixed order: the value goes out only if the device data got an answer.
        // The year is split into two BCD bytes, so 2024 travels as 20 and 24.
        if (exchange("Gerätedaten schreiben", cmd::WriteDeviceData,
                     {highByte(p.serial), lowByte(p.serial), bcdByte(p.day), bcdByte(p.month),
                      bcdByte(p.year / 100), bcdByte(p.year % 100)}))
            exchange("Gerätedaten schreiben", cmd::WriteDeviceValue,
                     {highByte(p.valueA), lowByte(p.valueA), 0, 0, 0, 0});
    });
}

// ---------------------------------------------------------------------------------------------
// Clock and night-shutdown times

void MeroConsole::rtctime() {
    runCommand(Line::Quiet, [this] { setClockAndCompare(); });
}

void MeroConsole::setClockAndCompare() {
    const ProductionPage &p = production;
    // Kept in an array because the same five bytes are compared with the answer below. The year is
    // sent without its 2000, so 2024 goes out as 24.
    const std::array<uint8_t, 5> sent = {bcdByte(p.clockHour), bcdByte(p.clockMinute),
                                         bcdByte(p.clockDay), bcdByte(p.clockMonth),
                                         bcdByte(p.clockYear - 2000)};
    auto a =
        exchange("Uhrzeit stellen", cmd::Clock, {sent[0], sent[1], sent[2], sent[3], sent[4], 0});
    // The comparison serves the trace output alone; the clock command has already been exchanged
    // by now.
    if (!a || !link.trace || !p_.out)
        return;
    // An answer too short to hold the time is taken as a sign of older firmware. The test must
    // come before the loop, which reads bytes 6 to 10.
    if (a->length < kClockAnswerLength) {
        *p_.out << "\n Seem to be older FW version. No RTC time data found";
    } else {
        bool same = true;
        for (size_t i = 0; i < sent.size(); ++i)
            same = same && (*a)[6 + i] == sent[i];
        *p_.out << (same ? "\n RTC response values are matching with GUI values !"
                         : "\n RTC response values are NOT matching with GUI values.Pls compare "
                           "the response for details....");
    }
    p_.out->flush();
}

// The limit of 99 is the largest number that two BCD digits can carry, which is how settime sends
// these times.
void MeroConsole::setNightTimes(int off, int on) {
    protection.nightOff = std::clamp(off, 0, 99);
    protection.nightOn = std::clamp(on, 0, 99);
    changed();
}

void MeroConsole::setProductionNightTimes(int off, int on) {
    production.nightOff = std::clamp(off, 0, 99);
    production.nightOn = std::clamp(on, 0, 99);
    changed();
}

// Sends the times of the protection page. Times edited on the production page count here once
// auseinprochange has copied them over.
void MeroConsole::settime() {
    runCommand(Line::Quiet, [this] {
        exchange("Nachtabschaltung", cmd::NightTimes,
                 {bcdByte(protection.nightOff), bcdByte(protection.nightOn), 0, 0, 0, 0});
    });
}

// The night times have no read command here; they are taken from values 24 and 25 of one
// measurement frame and put on both pages. Without a valid frame the old times stay, but
// nightKnown goes false.
void MeroConsole::Nachtabschaltung_lesen() {
    runCommand(Line::AsIs, [this] {
        if (link.BROADCAST_ON() != 0)
            return;
        if (auto v = measurementAfterConfirmation()) {
            protection.nightOff = production.nightOff = static_cast<int>((*v)[24]);
            protection.nightOn = production.nightOn = static_cast<int>((*v)[25]);
            protection.nightKnown = true;
        } else {
            protection.nightKnown = false;
        }
        // Reached with or without a valid frame, so the broadcast that was switched on above is
        // ended in both cases.
        link.BROADCAST_OFF();
        endLiveView(false);
    });
}

// Copies production to protection; auseinkonchange goes the other way. Each must run after an edit
// on its own side, or it overwrites the new times with the old ones.
void MeroConsole::auseinprochange() {
    protection.nightOff = production.nightOff;
    protection.nightOn = production.nightOn;
    changed();
}

void MeroConsole::auseinkonchange() {
    production.nightOff = protection.nightOff;
    production.nightOn = protection.nightOn;
    changed();
}

// ---------------------------------------------------------------------------------------------
// Error memory, history, clearing, calibration

void MeroConsole::readerror() {
    runCommand(Line::Quiet, [this] { readErrorMemory(); });
}

// Asks for counters, details and dated errors one after another. A failed request does not stop
// the later ones; its command is added to `missing`, and a single message at the end names them
// together.
void MeroConsole::readErrorMemory() {
    std::string missing;
    link.send(cmd::ErrorCounters);
    auto a = link.answerTo(cmd::ErrorCounters, kErrorCountersLength);
    auto counters = a ? decodeErrorCounters(a->bytes, a->length) : std::nullopt;
    diagnostics.countersShown = counters.has_value();
    // Without a valid answer the old counters are replaced by zeros, so figures from an earlier
    // read do not stay on the page. The details and dated records are treated alike.
    diagnostics.counters = counters.value_or(std::array<int, kErrorCounterCount>{});
    if (!counters)
        missing += " " + commandText(cmd::ErrorCounters);
    changed();

    p_.clock->delay(kBlockGap);
    link.send(cmd::ErrorDetails);
    a = link.answerTo(cmd::ErrorDetails, kErrorDetailsLength);
    auto details = a ? decodeErrorDetails(a->bytes, a->length) : std::nullopt;
    diagnostics.detailsShown = details.has_value();
    diagnostics.details = details.value_or(std::array<int, kErrorDetailCount>{});
    if (!details)
        missing += " " + commandText(cmd::ErrorDetails);
    changed();

    p_.clock->delay(kBlockGap);
    link.send(cmd::DatedErrors);
    a = link.answerTo(cmd::DatedErrors, kDatedErrorsLength);
    auto dated = a ? decodeDatedErrors(a->bytes, a->length) : std::nullopt;
    diagnostics.dated = dated.value_or(DatedRecords{});
    // With one valid record, index 0 is shown normally and index 1 dimmed; after a failed request
    // valid is 0 and both are dimmed.
    for (int k = 0; k < kDatedRecords; ++k)
        diagnostics.datedDimmed[k] = k >= diagnostics.dated.valid;
    if (!dated)
        missing += " " + commandText(cmd::DatedErrors);

    if (!missing.empty())
        message("Fehlerspeicher", "Keine gültige Antwort vom Gerät auf Befehl" + missing +
                                      ".\nBitte Verbindung prüfen.");
}

void MeroConsole::errorhistory() {
    runCommand(Line::Quiet, [this] {
        auto a = exchange("Fehlerhistorie", cmd::ErrorHistory);
        auto h = a ? decodeErrorHistory(a->bytes, a->length) : std::nullopt;
        // A missing answer and a missing validity mark look the same here: zeroed records, dimmed.
        // The summary takes the first number of each record and so becomes zero too.
        diagnostics.history = h.value_or(ErrorHistory{});
        diagnostics.historyDimmed = !h;
        for (int k = 0; k < kHistoryRecords; ++k)
            diagnostics.summary[k] = diagnostics.history.records[k][0];
    });
}

void MeroConsole::clearerror() {
    runCommand(Line::Quiet, [this] {
        link.longWait = true;
        // The lamp and its hold start once the device has answered; without an answer both keep
        // their state.
        if (exchange("Fehler löschen", cmd::ClearErrors)) {
            errorLampHold = kErrorLampTicks;
            diagnostics.errorLamp = true;
        }
    });
}

void MeroConsole::Calibrate() {
    if (!production.calibrationEnabled)
        return;
    // Sent without waiting for an answer, so a device that does not react causes no message here.
    runCommand(Line::Quiet, [this] { link.send(cmd::Calibrate); });
}

void MeroConsole::FAST_RECOVERY() {
    link.send(cmd::FastRecovery);
    // No answer is read; the input is flushed instead, so that bytes already received are not
    // taken for the answer to a later command.
    link.port().flushInput();
}

// ---------------------------------------------------------------------------------------------
// Variant

void MeroConsole::applyVariant(int variant) {
    protection.variant = variant;
    protection.variantKnown = true;
    protection.fieldsDimmed = variant == 11;
    protection.openParameterEnabled =
        variant == 11 && (zilo || firmwareOffer(production.firmware).adjustable);
}

// Reads the variant back from value 23 of a measurement frame, inside the caller's command. If the
// broadcast cannot be switched on, it returns 1 and leaves variantKnown untouched; if no valid
// frame follows, variantKnown goes false.
int MeroConsole::Inline_Variante_lesen() {
    if (link.BROADCAST_ON() != 0)
        return 1;
    auto v = measurementAfterConfirmation();
    if (v)
        applyVariant(static_cast<int>((*v)[23]));
    else
        protection.variantKnown = false;
    link.BROADCAST_OFF();
    endLiveView(false);
    changed();
    return v ? 0 : 1;
}

void MeroConsole::Variante_lesen() {
    runCommand(Line::AsIs, [this] { Inline_Variante_lesen(); });
}

void MeroConsole::Variante_list() {
    const FirmwareOffer o = firmwareOffer(production.firmware);
    protection.standards = o.standards;
    protection.variantLo = o.variantLo;
    protection.variantHi = o.variantHi;
    // openParameterEnabled depends on the firmware as well as the variant, so a known variant is
    // applied again when the firmware may have changed.
    if (protection.variantKnown)
        applyVariant(protection.variant);
    changed();
}

void MeroConsole::setVariantField(int v) {
    // std::clamp needs variantLo to be no higher than variantHi; both come from the firmware's
    // offer in Variante_list.
    protection.variant = std::clamp(v, protection.variantLo, protection.variantHi);
    changed();
}

void MeroConsole::setvariante() {
    runCommand(Line::Quiet, [this] { setVariantAndPreset(); });
}

// Sends the chosen variant and then reads it back, so the steps that follow go by what the device
// reports. ZILO stops after the read.
void MeroConsole::setVariantAndPreset() {
    if (!exchange("Variante", cmd::SetVariant, {static_cast<uint8_t>(protection.variant)}))
        return;
    Inline_Variante_lesen();
    if (zilo)
        return;
    // -1 stands for an unknown variant; it matches neither 11 nor 10 and so just hides the
    // parameter page.
    const int now = protection.variantKnown ? protection.variant : -1;
    if (now == 11) {
        parameters.visible = true;
        // The limits are set before the thresholds are initialised, and those before the
        // parameters are handled. Variant 10 runs the last two steps as well, but with the page
        // hidden and without setting limits.
        setLimitsFor(parameters.released);
        Init_Thresholds();
        Verstellbare_para_stellen();
        return;
    }
    parameters.visible = false;
    if (now == 10) {
        Init_Thresholds();
        Verstellbare_para_stellen();
    }
}

// ---------------------------------------------------------------------------------------------
// Configuration and service settings

void MeroConsole::setConfiguration(const std::array<int, 4> &ticks) {
    for (size_t i = 0; i < ticks.size(); ++i)
        protection.configuration[i] = std::clamp(ticks[i], 0, 255);
    changed();
}

int MeroConsole::INLINE_MERO_CMD_21() {
    const auto &c = protection.configuration;
    // The configuration holds four ticks, the frame has six places. The zeros stand where ticks 4
    // and 5 would be, and c[3] is tick 6.
    link.send(cmd::WriteService, {static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1]),
                                  static_cast<uint8_t>(c[2]), 0, 0, static_cast<uint8_t>(c[3])});
    return link.answerTo(cmd::WriteService) ? 0 : 1;
}

// Reads the ticks into both the protection page and the service settings. On failure the two keep
// their old numbers, and configurationRead tells that they were not read.
int MeroConsole::INLINE_MERO_CMD_22() {
    link.send(cmd::ReadService);
    auto a = link.answerTo(cmd::ReadService, kServiceConfigLength);
    auto c = a ? decodeServiceConfig(a->bytes, a->length) : std::nullopt;
    protection.configurationRead = c.has_value();
    if (!c)
        return 1;
    protection.configuration = *c;
    service.ticks[0] = (*c)[0];
    service.ticks[1] = (*c)[1];
    service.ticks[2] = (*c)[2];
    // Index 3 of the packed answer is tick 6, so it belongs in ticks[5]; ticks[3] and ticks[4] are
    // left as they were.
    service.ticks[5] = (*c)[3];
    return 0;
}

void MeroConsole::WriteConfiguration() {
    runCommand(Line::Quiet, [this] {
        if (INLINE_MERO_CMD_21() != 0)
            failed("Konfiguration", cmd::WriteService);
    });
}

void MeroConsole::ReadConfiguration() {
    runCommand(Line::Quiet, [this] {
        if (INLINE_MERO_CMD_22() != 0)
            failed("Konfiguration", cmd::ReadService);
    });
}

void MeroConsole::serviceread() {
    if (zilo)
        exportParameters(); // ZILO backs up its protection parameters instead
    else
        runCommand(Line::Quiet, [this] { exportServiceSettings(); });
}

// Collects the settings in steps: device data for the firmware check, a measurement frame for the
// variant and night times, older protection values if they apply, then the ticks. The file name is
// asked for last, so a failed step that returns early leaves no half-filled file.
void MeroConsole::exportServiceSettings() {
    if (MEROCON_PDREAD() != 0) {
        failed("Export/Import", cmd::Identify);
        return;
    }
    // The range is closed at both ends: 70 and 89 may export, 69 and 90 may not.
    if (firmwareForParameters < 70 || firmwareForParameters > 89) {
        message("Export/Import", "Export/Import der Konfiguration erst möglich ab FW70");
        return;
    }
    if (link.BROADCAST_ON() != 0)
        return;
    auto v = measurementAfterConfirmation();
    link.BROADCAST_OFF();
    endLiveView(false);
    if (!v) {
        message("Export/Import", "Variante und Nachtabschaltung konnten nicht gelesen werden.\n"
                                 "Es wurde nichts exportiert.");
        return;
    }
    service.aus = static_cast<int>((*v)[24]);
    service.an = static_cast<int>((*v)[25]);
    service.variante = static_cast<int>((*v)[23]);
    // The older protection page is read for variants below 11, the same limit the import uses when
    // it writes that page. From variant 11 on, fmax and Treak keep the values already in
    // `service`.
    if (service.variante < 11) {
        link.send(cmd::ReadProtection);
        auto a = link.answerTo(cmd::ReadProtection, kOlderProtectionLength);
        if (auto p = a ? decodeOlderProtection(a->bytes, a->length) : std::nullopt) {
            service.fmax = p->fmax;
            service.Treak = p->reactionTime;
        }
    }
    service.umit = protection.averageVoltage;
    if (INLINE_MERO_CMD_22() != 0) {
        failed("Export/Import", cmd::ReadService);
        return;
    }
    const std::string path = chooseSaveFile("MERO Einstellungen", "MERO_Einstellungen.txt");
    // An empty path means that no file was chosen; the export ends without a message.
    if (path.empty())
        return;
    if (writeTextFile(path, serviceFileText(service, p_.clock->dateStr(), p_.clock->timeStr(),
                                            production.serial)) != 0)
        message("MERO Einstellungen", "Die Datei " + path + " konnte nicht geschrieben werden.");
}

void MeroConsole::servicewrite() {
    if (zilo)
        importParameters(); // ZILO restores its protection parameters instead
    else
        runCommand(Line::AsIs, [this] { importServiceSettings(); });
}

// Reads and checks the file completely before anything is sent, so a file with a missing key
// changes neither the device nor `service`.
void MeroConsole::importServiceSettings() {
    auto f = loadKeyFile("MERO Einstellungen", "\nEs wurde nichts gesendet.");
    if (!f)
        return;
    // The present settings are passed along so that ticks 4 and 5 survive a file that lacks them.
    ServiceImport in = readServiceKeys(*f, service);
    if (!in.problem.empty()) {
        message("MERO Einstellungen", in.problem + ".\nEs wurde nichts gesendet.");
        return;
    }
    // servicewrite starts the command with the line as it is, so the line is quietened here, once
    // the file has proved usable.
    quietLine();
    if (MEROCON_PDREAD() != 0) {
        failed("MERO Einstellungen", cmd::Identify);
        return;
    }
    // Taken over after the device has answered the identify request; until then `service` still
    // holds the former settings.
    service = in.settings;
    const ServiceSettings &s = service;
    // From here on, an unconfirmed command does not stop the ones after it. Their names are
    // collected, and the closing message lists them or reports success.
    std::string missing;
    // The older protection page is written before the variant, and just for variants below 11 on
    // firmware 70 to 89. For variant 11 the step is skipped and is not counted as missing.
    if (s.variante < 11 && firmwareForParameters >= 70 && firmwareForParameters <= 89) {
        const auto b = olderProtectionBytes(s.umit, s.fmax, s.Treak);
        link.send(cmd::WriteProtection, std::vector<uint8_t>(b.begin(), b.end()));
        if (!link.answerTo(cmd::WriteProtection))
            missing += " " + commandText(cmd::WriteProtection);
    }
    link.send(cmd::SetVariant, {static_cast<uint8_t>(s.variante)});
    if (!link.answerTo(cmd::SetVariant))
        missing += " " + commandText(cmd::SetVariant);
    link.send(cmd::NightTimes, {bcdByte(s.aus), bcdByte(s.an), 0, 0, 0, 0});
    if (!link.answerTo(cmd::NightTimes))
        missing += " " + commandText(cmd::NightTimes);
    // Must be filled before the next call, which sends from this array and not from `service`.
    // Tick 6 (ticks[5]) moves to the fourth place.
    protection.configuration = {s.ticks[0], s.ticks[1], s.ticks[2], s.ticks[5]};
    if (INLINE_MERO_CMD_21() != 0)
        missing += " " + commandText(cmd::WriteService);
    protection.nightOff = s.aus;
    protection.nightOn = s.an;
    if (!missing.empty())
        message("MERO Einstellungen", "Keine Bestätigung vom Gerät auf Befehl" + missing +
                                          ".\nBitte Verbindung prüfen und erneut senden.");
    else
        message("MERO Einstellungen", "Die Einstellungen wurden übertragen.");
}

// ---------------------------------------------------------------------------------------------
// ZILO: test of the inverter's display

void MeroConsole::ZILO_MERO_DISP_TEST() {
    const auto [top, bottom] = displayTestPreview(displayTest.on, displayTest.pattern);
    displayTest.preview1 = top;
    displayTest.preview2 = bottom;
    sendSet("Displaytest", cmd::DisplayTest,
            {static_cast<uint8_t>(displayTest.on ? 1 : 0),
             static_cast<uint8_t>(displayTest.pattern), 0});
}

void MeroConsole::ZILO_merodisplaytest() {
    if (!zilo)
        return;
    runCommand(Line::Quiet, [this] {
        // The state is flipped first because ZILO_MERO_DISP_TEST sends whatever displayTest holds
        // at that moment.
        displayTest.on = !displayTest.on;
        ZILO_MERO_DISP_TEST();
    });
}

void MeroConsole::ZILO_mero_para_displaytest(int pattern) {
    if (!zilo)
        return;
    runCommand(Line::AsIs, [this, pattern] {
        // Patterns are counted from 0, so the highest one accepted is kTestPatterns - 1; numbers
        // outside are moved to the nearest end.
        displayTest.pattern = std::clamp(pattern, 0, kTestPatterns - 1);
        // With the test off, the pattern is just stored and the line left alone; it goes out when
        // ZILO_merodisplaytest next switches the test on.
        if (displayTest.on) {
            quietLine();
            ZILO_MERO_DISP_TEST();
        }
        changed();
    });
}

} // namespace bz::con
