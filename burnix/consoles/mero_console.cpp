// The console's lifecycle: start and end, the settings file, its steps of the two timers and
// its live measurement view.
#include "mero_console.h"

#include <algorithm>
#include <filesystem>

namespace bz::con {

namespace {

// Ticks between two flips of the blink state, so a full on-and-off cycle takes 22.
constexpr int kBlinkTicks = 11;

} // namespace

// The base class gets its kind from the argument zilo_, because the member zilo is not initialised
// until the base has been constructed. The body runs after both, so the limits and the preset can
// rely on zilo.
MeroConsole::MeroConsole(plat::Platform platform, plat::SerialPort &port, cmn::BuildCodes codes,
                         cmn::BurnixMessageWindow &messages, bool zilo_)
    : InverterConsole(std::move(platform), port, zilo_ ? ConsoleKind::Zilo : ConsoleKind::Mero,
                      messages, {kMeasurementShort, kMeasurementLong, false}),
      zilo(zilo_), codes_(std::move(codes)) {
    setLimitsFor(false);
    parameters.values = vdePreset(zilo, parameters.values);
}

MeroConsole::~MeroConsole() = default;

std::string MeroConsole::file(const char *name) const {
    return (std::filesystem::path(p_.workDir) / name).string();
}

std::string MeroConsole::chooseSaveFile(const std::string &title, const std::string &defaultFile) {
    plat::FileSelectRequest r;
    r.title = title;
    r.defaultDirectory = p_.workDir;
    r.defaultFile = defaultFile;
    r.filter = "*.txt";
    r.save = true;
    std::string path;
    if (p_.dialogs->fileSelectPopup(r, path) == 0)
        return {};
    return path;
}

std::optional<KeyFile> MeroConsole::loadKeyFile(const std::string &title, const char *nothingDone) {
    plat::FileSelectRequest r;
    r.title = title;
    r.defaultDirectory = p_.workDir;
    r.defaultFile = "*.txt";
    r.filter = "*.txt";
    std::string path;
    // An accepted dialog with an empty path counts as cancelled and ends without a message; a file
    // that cannot be read is reported.
    if (p_.dialogs->fileSelectPopup(r, path) == 0 || path.empty())
        return std::nullopt;
    KeyFile f;
    std::string why;
    if (readKeyFile(path, f, why) != 0) {
        message(title,
                "Die Datei " + path + " kann nicht gelesen werden (" + why + ")." + nothingDone);
        return std::nullopt;
    }
    return f;
}

// ---------------------------------------------------------------------------------------------
// Start and end

void MeroConsole::readSettings() {
    auto s = MERO_NV_READ(file(settingsFileName()));
    // Without a readable settings file the console starts from the defaults.
    settings = s ? *s : ConsoleSettings{};
    link.portNumber = settings.comNumber;
    // Port 0 appears as 1 in the field while link.portNumber stays 0, and it is the link's number
    // that writeSettings stores.
    view.portField = settings.comNumber == 0 ? 1 : settings.comNumber;
    view.traceOption = settings.enaShow != 0;
    link.trace = view.traceOption;
    production.summerTime = settings.enaSummerzeit != 0;
    production.serial = settings.serialNumber;
}

void MeroConsole::writeSettings() {
    // Only the values held elsewhere while the console runs are copied back; the rest of settings
    // is written as it stands.
    settings.comNumber = link.portNumber;
    settings.enaShow = view.traceOption ? 1 : 0;
    settings.enaSummerzeit = production.summerTime ? 1 : 0;
    settings.serialNumber = production.serial;
    MERO_NV_WRITE(file(settingsFileName()), settings);
}

void MeroConsole::MERO_INI() {
    if (running_)
        return;
    // Must come before startConsole, whose step compares the loaded enaCalibration with the codes
    // file. A negative consoleCalibration keeps calibration disabled whatever the settings say.
    // The running_ check above keeps a second call from loading the file over live values.
    readSettings();
    startConsole([this] {
        production.calibrationEnabled =
            codes_.consoleCalibration >= 0 && settings.enaCalibration == codes_.consoleCalibration;
    });
}

void MeroConsole::readDevice() {
    Inline_Variante_lesen();
    MEROCON_PDREAD();
    Variante_list();
}

void MeroConsole::meroquit() {
    quitConsole([this] { writeSettings(); });
}

// ---------------------------------------------------------------------------------------------
// Fields of the main panel

void MeroConsole::setPort(int number) {
    // The port number stays put while an operation is running.
    if (busy_)
        return;
    link.portNumber = std::clamp(number, 0, kHighestPort);
    view.portField = link.portNumber;
    changed();
}

// ---------------------------------------------------------------------------------------------
// Timers and the live view

void MeroConsole::tickSteps(bool pageChanged) {
    // The production page's status lamp is off after a page change and without a link.
    if (pageChanged || (!link.connected && !link.connecting))
        production.lamp = {};
    // Counted down before the lamp is derived: a hold of 60 shows the lamp for 59 calls and turns
    // it off on the 60th.
    if (errorLampHold > 0)
        --errorLampHold;
    diagnostics.errorLamp = errorLampHold > 0;
    // While the broadcast runs, the values out of range blink.
    if (link.broadcastOn) {
        if (++blinkTicks_ >= kBlinkTicks) {
            blinkTicks_ = 0;
            measurement.blink = !measurement.blink;
        }
    } else {
        // Starting again from zero gives the next broadcast a full 11 ticks before its first flip.
        blinkTicks_ = 0;
        measurement.blink = false;
    }
}

void MeroConsole::tickState(std::vector<long long> &state) const {
    state.insert(state.end(), {static_cast<long long>(production.lamp.colour), production.lamp.on,
                               diagnostics.errorLamp, measurement.blink});
}

bool MeroConsole::takeLiveFrame(const uint8_t *frame, size_t length) {
    // A frame that does not decode is refused before anything on the pages changes.
    auto v = decodeMeasurementFrame(frame, length);
    if (!v)
        return false;
    measurement.values = *v;
    measurement.ok = RANGE_CHECK(*v, settings.ranges);
    for (size_t i = 0; i < production.values19to26.size(); ++i)
        production.values19to26[i] = (*v)[19 + i];
    production.valuesLive = true;
    // Value 19 carries the status. The previous lamp goes in as well, so the new state can depend
    // on the last one, as can the running error hold.
    production.lamp = statusLamp(static_cast<int>((*v)[19]), errorLampHold > 0, production.lamp);
    return true;
}

// The last numbers stay in the records; just the live mark, the blinking and the lamp are reset.
void MeroConsole::liveViewEnded() {
    measurement.blink = false;
    production.valuesLive = false;
    production.lamp = {};
}

void MeroConsole::clockSteps() {
    // Runs from 1 to 50 and then stands still; 0 means idle. The step from 48 to 49 sets the
    // progress to 98 and shows the message, and the next one reaches 100 and ends the count.
    if (saveProgress > 0 && saveProgress < kSaveTicks) {
        ++saveProgress;
        view.progress = 2 * saveProgress;
        if (saveProgress == kSaveTicks - 1)
            autoClosingMessage("", "Speichern erfolgreich");
    }
}

} // namespace bz::con
