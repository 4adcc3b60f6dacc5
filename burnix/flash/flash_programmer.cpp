/*
 * Writes the image of a HEX file into a control or display board over a serial port and keeps the
 * panel's state current meanwhile. Flash() reads the file again, runOnPort() opens the port and
 * has the device restart, and pageSequence() sends the image page by page through link. Results
 * travel back as 0 or non-zero with the reason left in lastFailure, and Flash() turns both into
 * the panel's outcome. The timer tick works beside this and derives the remaining time from
 * bytesDone and byteTotal. running_ covers the whole command, busy only the part that sends pages.
 */
#include "flash_programmer.h"

#include "common/burnix_files.h"
#include "common/settings_store.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace bz {

namespace {

constexpr double kTickInterval = 0.1;
constexpr int kTicksPerSecond = 10;
constexpr double kRestartSettle = 0.2; // the boot loader starts up after the restart
constexpr int kPageAttempts = 5;
constexpr double kPageTimeout = 1.0;
constexpr int kPanelAttempts = 20;
constexpr double kPanelTimeout = 0.5;
// The frame carries the page number in one byte, hence 0 to 255; 256 pages cover 64 KiB with
// 256-byte pages and 32 KiB with 128-byte ones.
constexpr int kLastPage = 255;
constexpr size_t kAddressFieldWidth = 44;
constexpr size_t kStarRow = 97;

constexpr uint8_t kControlWrite = 0xEF;
constexpr uint8_t kControlByte2 = 0x80;
constexpr unsigned kControlPage = 256;
constexpr uint8_t kDisplayWrite = 0xCC;
constexpr uint8_t kDisplayByte2 = 0x01;
constexpr unsigned kDisplayPage = 128;

const char *const kWarnControl =
    "The hex files are different for Display and Tessel control board\nPlease ensure to select "
    "the correct file!\n\nNow you have opted  FW update for 'Tessel control board' !!";
const char *const kWarnDisplay =
    "The hex files are different for Display and Tessel control board\nPlease ensure to select "
    "the correct file!\n\nNow you have opted  FW update for 'Display' !!";

} // namespace

std::string flashPanelTitle(const TargetFlags &f) {
    if (f.zilo)
        return "Burnix für  ZILO";
    if (f.kuro)
        return "Burnix für KURO";
    if (f.displayBoard)
        return "Burnix für Display";
    if (f.controlBoard)
        return "Burnix für QPX";
    if (f.mero)
        return "Burnix für Mero";
    return "Burnix für Lumtal";
}

// link is declared before p_, so it takes platform.events while the parameter is still whole;
// declared after p_, it would read an object already moved from.
FlashProgrammer::FlashProgrammer(plat::Platform platform, plat::SerialPort &port,
                                 cmn::BuildCodes codes)
    : link(port, *platform.events), p_(std::move(platform)), codes_(std::move(codes)) {
    // 0xFF stands for a byte without code: pageSequence() skips a page made only of it, so an
    // image that was not filled sends nothing.
    image.fill(0xFF);
    tick_ = p_.events->createTimer([this] { Time1(); });
    link.stopRequested = [this] { return stopping(); };
}

FlashProgrammer::~FlashProgrammer() = default;

FlashTarget FlashProgrammer::target() const {
    if (targets.controlBoard)
        return FlashTarget::ControlBoard;
    if (targets.displayBoard)
        return FlashTarget::DisplayBoard;
    return FlashTarget::None;
}

std::string FlashProgrammer::file(const char *name) const {
    return (std::filesystem::path(p_.workDir) / name).string();
}

void FlashProgrammer::log(const std::string &line) {
    panel.log.insertTop(line);
    if (onLog)
        onLog(line);
}

// ---------------------------------------------------------------------------------------------
// Tick

void FlashProgrammer::setTickEnabled(bool on) {
    tickOn_ = on;
    if (on && !tick_->isActive())
        tick_->start(kTickInterval);
    else if (!on)
        tick_->stop();
}

// Copies the link's activity flags to the lamps and clears them, so a lamp goes dark at the next
// tick unless new traffic set its flag again. Ten ticks of 0.1 s make one call of the estimate.
void FlashProgrammer::Time1() {
    if (!tickOn_)
        return;
    link.tick();
    panel.rxLamp = link.receiveActivity;
    panel.txLamp = link.transmitActivity;
    link.receiveActivity = false;
    link.transmitActivity = false;
    if (++tickCount_ >= kTicksPerSecond) {
        tickCount_ = 0;
        BZ_ESTIMATION_TMR_1s();
    }
    panel.changed();
}

// Projects the total time from the share of bytes done and subtracts the seconds gone. With
// byteTotal 30000, bytesDone 10000 and 20 s gone: 30000 * 20 / 10000 - 20 = 40 s left. The product
// is formed in 64 bits, as it can exceed 32. While bytesDone is 0 or above byteTotal the last
// estimate stays, which also rules out a division by zero.
int FlashProgrammer::BZ_ESTIMATION_TMR_1s() {
    if (!busy) {
        // The status line keeps the outcome of the last run.
        estimationSeconds_ = 0;
        remainingSeconds_ = 0;
        return 0;
    }
    ++estimationSeconds_;
    if (bytesDone != 0 && bytesDone <= byteTotal)
        remainingSeconds_ = static_cast<long long>(byteTotal) * estimationSeconds_ /
                                static_cast<long long>(bytesDone) -
                            estimationSeconds_;
    const int minutes = static_cast<int>(remainingSeconds_ / 60);
    const int seconds = static_cast<int>(remainingSeconds_ % 60);
    char buf[200];
    const char *msg = "(551) verbleibende Zeit bis Fertigstellung Firmware-Update";
    if (estimationSeconds_ <= 3)
        std::snprintf(buf, sizeof buf, "%s", "(550) Berechne Dauer für Firmware-Update....");
    else if (minutes != 0)
        std::snprintf(buf, sizeof buf, "%s %dm %ds", msg, minutes, seconds);
    else
        std::snprintf(buf, sizeof buf, "%s %dsec", msg, seconds);
    panel.statusText = buf;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// File

int FlashProgrammer::HEX_FILE_READ() {
    // Tests busy and not running_, because Flash() calls this with running_ already set; with
    // running_ in the test a run would go on without reading its file.
    if (busy)
        return 0;
    const LogSink sink = [this](const std::string &l) { log(l); };
    HexReadResult r =
        readHex ? readHex(hexfilepath, image, sink) : readHexFile(hexfilepath, image, sink);
    byteTotal = r.byteTotal;
    hexError_ = r.error;
    return r.result;
}

int FlashProgrammer::loadHex() {
    // A run holds the image from the Flash command on, also before its pages start.
    if (busy || running_)
        return 0;
    p_.dialogs->warningPopup("Warning!",
                             target() == FlashTarget::ControlBoard ? kWarnControl : kWarnDisplay);
    NvDatas nv = GET_NV_DATAS();
    if (nv.nvFound)
        hexfilepath = nv.hexfilepath;

    plat::FileSelectRequest req;
    req.title = "Select Hex Files";
    req.filter = "*.hex";
    req.restrictExtension = true;
    req.allowCancel = true;
    req.allowMakeDirectory = true;
    if (hexfilepath.empty()) {
        req.defaultDirectory = p_.workDir;
        req.defaultFile = "*.hex";
    } else {
        std::filesystem::path last(hexfilepath);
        req.defaultDirectory = last.parent_path().string();
        req.defaultFile = last.filename().string();
    }
    std::string chosen;
    const int picked = p_.dialogs->fileSelectPopup(req, chosen);
    // With an image already loaded, a dialog that returns 0 takes the other branch, which keeps
    // hexfilepath and reads that file again. The line for no file goes to the bottom of the list,
    // past log(), so onLog has to be called here as well.
    if (picked == 0 && !imageLoaded) {
        panel.log.appendBottom("(547) keine Datei ausgewählt !");
        if (onLog)
            onLog("(547) keine Datei ausgewählt !");
    } else {
        if (picked != 0)
            hexfilepath = chosen;
        PUT_NV_DATAS();
        log(std::string(kStarRow, '*'));
        log(GET_PC_TIME_ALL_FORMAT(*p_.clock).dateText);
        log(p_.clock->timeStr());
        imageLoaded = true;
        HEX_FILE_READ();
    }
    panel.selectLogEntry(0);
    panel.changed();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Flash command

int FlashProgrammer::Flash() {
    panel.flashDimmed = true;
    panel.changed();
    if (busy || running_)
        return 0;
    // From here until the run ends the image belongs to the run: no file can be loaded.
    running_ = true;
    // Starts out as failed, so a branch that only calls fail() has nothing more to set; a 0 can
    // come only from runOnPort().
    lastRunResult = 1;
    lastFailure = {};
    panel.loadDimmed = true;
    panel.statusText.clear();
    panel.outcome = RunOutcome::Running;
    log("");
    log("(501) Firmware Update  angefordert !");
    panel.portDimmed = true;
    panel.progress = 0;
    // Nothing of the previous run stays on show: a run that fails at once has no finish time.
    panel.finishText = "-------";
    panel.addressText = std::string(kAddressFieldWidth, ' ');
    panel.changed();

    const FlashTarget t = target();
    if (t == FlashTarget::None) {
        // No page sequence exists for the other device families: say so and give the
        // controls back instead of leaving them dimmed.
        log("Für dieses Gerät gibt es keine Programmiersequenz");
        fail("Für dieses Gerät gibt es keine Programmiersequenz");
    } else if (!imageLoaded) {
        log("(502) Bitte Hex-Datei laden");
        fail("(502) Bitte Hex-Datei laden");
    } else {
        flashing = true;
        if (HEX_FILE_READ() == 0)
            lastRunResult = runOnPort(t);
        else
            fail(hexError_); // the reader's lines are in the log; no restart is sent
    }

    // Passed, failed and stopped runs all come through here, so the controls are released and the
    // port is closed in one place. busy is cleared before the status text is set, because the tick
    // writes its estimate into the same field while busy is true.
    busy = false;
    panel.selectLogEntry(0);
    panel.flashDimmed = false;
    panel.portDimmed = false;
    panel.loadDimmed = false;
    flashing = false;
    link.close();
    if (lastRunResult == 0) {
        panel.outcome = RunOutcome::Passed;
        panel.statusText = kSuccessLine;
    } else {
        panel.outcome = RunOutcome::Failed;
        panel.statusText = failureText(lastFailure);
        panel.progress = 0; // a bar left half-way would look like a run still going
    }
    // Cleared before the last changed(), so that a listener redrawing the panel already sees
    // runActive() as false.
    running_ = false;
    panel.changed();
    return 0;
}

void FlashProgrammer::fail(const std::string &text, int page, unsigned address) {
    lastFailure = {text, page, address};
}

int FlashProgrammer::failStopped(int page, unsigned address) {
    lastFailure = {"stopped", page, address, true};
    return 1;
}

// Page -1 means that the run failed outside the page loop, and the message stands alone. A failure
// on page 3 of the control board, which starts at 3 * 256, adds ", Seite 3, Adresse 0x0300".
std::string FlashProgrammer::failureText(const Failure &f) {
    if (f.page < 0)
        return f.text;
    char where[48];
    std::snprintf(where, sizeof where, ", Seite %d, Adresse 0x%04X", f.page, f.address);
    return f.text + where;
}

// Returns with the port still open on the later failures; Flash() closes it.
int FlashProgrammer::runOnPort(FlashTarget t) {
    if (stopping())
        return failStopped();
    link.portNumber = panel.port;
    if (link.open() != 0) {
        std::string line = "COM" + std::to_string(panel.port) + " kann nicht geöffnet werden";
        if (const std::string why = link.portError(); !why.empty())
            line += ": " + why;
        log(line);
        fail(line);
        return 1;
    }
    log("(540) Baudrate:57600");
    log("(505) Neustart des Gerätes angefordert...");
    int answered;
    if (t == FlashTarget::ControlBoard) {
        consolePort = panel.port;
        answered = link.SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(
            static_cast<uint8_t>(panel.deviceAddr), codes_.bootGuardControl);
    } else {
        displayPort = panel.port;
        answered = link.DISP_RESET(codes_.bootGuardDisplay);
    }
    if (stopping())
        return failStopped();
    // A restart that is not answered does not end the run: the answer only chooses the log line,
    // and the pages follow either way.
    log(answered == 0 ? "(506) Gerät hat akzeptiert und führt Neustart  durch ....."
                      : "(511) Eintritt in Firmware Programmiermodus...");
    p_.clock->delay(kRestartSettle);
    // Set only after the restart and the settling time, so that the estimate counts the seconds
    // spent on pages and leaves out the restart.
    busy = true;
    const int r = t == FlashTarget::ControlBoard ? BURNIX_AVR_644_QPX() : BURNIX_AVR_DISP();
    return r == 0 ? 0 : 1;
}

int FlashProgrammer::BURNIX_AVR_644_QPX() {
    return pageSequence({kControlPage, kControlWrite, kControlByte2, true});
}

int FlashProgrammer::BURNIX_AVR_DISP() {
    return pageSequence({kDisplayPage, kDisplayWrite, kDisplayByte2, false});
}

// Sends frames of kStx, command, byte2, 0x00, page number, data, checksum and kEtx: the page size
// plus 7 bytes, so 263 for the control board and 135 for the display. The image must hold 256
// pages of the given size. Returns 0 at the end, or 1 after lastFailure has been filled.
int FlashProgrammer::pageSequence(const PageFormat &f) {
    if (!imageLoaded)
        return 0;
    pageNumber = 0;
    imageIndex = 0;
    // The bar counts the pages that go out, so that it moves evenly through the image's own
    // pages however many of the 256 hold code.
    int pagesToSend = 0;
    for (unsigned i = 0; i < (kLastPage + 1u) * f.pageSize; i += f.pageSize)
        if (std::any_of(image.begin() + i, image.begin() + i + f.pageSize,
                        [](uint8_t b) { return b != 0xFF; }))
            ++pagesToSend;
    int pagesSent = 0;
    // At least 1, so that the bar keeps a range when no page holds code.
    panel.progressMax = std::max(pagesToSend, 1);
    panel.addressVisible = true;
    panel.addressText = std::string(kAddressFieldWidth, ' ');
    panel.changed();
    link.attempts = kPageAttempts;
    link.timeout = kPageTimeout;
    link.expectedLength = kBootAnswerLength;
    log("(545) Starte flashen der Firmware ---->>>>>>>>>>");

    for (pageNumber = 0; pageNumber <= kLastPage; ++pageNumber) {
        auto &tx = link.transmit;
        tx[0] = kStx;
        tx[1] = f.command;
        tx[2] = f.byte2;
        tx[3] = 0x00;
        tx[4] = static_cast<uint8_t>(pageNumber);
        // The checksum adds the data bytes alone, modulo 256: 0x80 + 0x90 = 0x110 leaves 0x10. The
        // header bytes do not count.
        uint8_t sum = 0;
        bool empty = true;
        for (unsigned i = 0; i < f.pageSize; ++i) {
            const uint8_t b = image[imageIndex++];
            tx[5 + i] = b;
            sum = static_cast<uint8_t>(sum + b);
            if (b != 0xFF)
                empty = false;
        }
        tx[5 + f.pageSize] = sum;
        tx[6 + f.pageSize] = kEtx;
        link.transmitLength = static_cast<int>(f.pageSize + 7);

        // An empty page is not sent, yet imageIndex has moved past it and stays at (pageNumber +
        // 1) * page size. Taking one page size off gives the start of the page: for page 3 of 256
        // bytes, 0x0400 - 0x0100 = 0x0300.
        if (!empty) {
            if (stopping())
                return failStopped(pageNumber, imageIndex - f.pageSize);
            if (link.COM_SEND_RECEIVE_BOOT(kCheckAll) != 0) {
                // A wait cut short by a stop request can also end as a failed send; asking this
                // first keeps it from being logged as a communication error.
                if (link.stopping())
                    return failStopped(pageNumber, imageIndex - f.pageSize);
                log(link.errorText);
                // A port that went away needs no hint about the cabling: its line says it.
                if (f.portHint && link.isOpen())
                    log(kPortHint);
                fail(link.errorText, pageNumber, imageIndex - f.pageSize);
                return 1;
            }
            if (onPageSent)
                onPageSent(pageNumber, imageIndex);
            panel.progress = ++pagesSent;
        }
        // Leaving here keeps pageNumber at 255 instead of 256, and bytesDone and the address text
        // at their earlier values.
        if (pageNumber == kLastPage)
            break;
        // Skipped pages count as done too, since the value comes from imageIndex.
        bytesDone = imageIndex;
        if (!empty) {
            char addr[16];
            std::snprintf(addr, sizeof addr, "0x%04x", imageIndex);
            panel.addressText = std::string("(526) Schreiben Flash-Adresse -") + addr;
        }
        panel.changed();
    }

    // The finish field says when the run finished (not when the program started).
    const PcTime done = GET_PC_TIME_ALL_FORMAT(*p_.clock);
    char finish[128];
    std::snprintf(finish, sizeof finish, "%s / %02d:%02d", done.dateText.c_str(), done.hour,
                  done.minute);
    panel.finishText = finish;
    panel.progress = panel.progressMax;
    log(kSuccessLine);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Panel set-up, port control and settings

void FlashProgrammer::BZFUNCTIONS_INI() {
    link.attempts = kPanelAttempts;
    link.timeout = kPanelTimeout;
    panel.finishText = "-------";
    panel.addressVisible = false;
    // Cleared before the lines below are added; each goes on top, so the title ends up first in
    // the list.
    panel.log.clear();
    const std::string title = flashPanelTitle(targets);
    log(std::string("Burnix-v") + kBurnixVersion);
    log(std::string(kPluginPrefix) + kPluginName);
    log(title);
    panel.title = title;
    panel.progress = 0;
    panel.changed();
}

void FlashProgrammer::COM_List() {
    panel.portList = link.COM_List();
    panel.changed();
}

void FlashProgrammer::bzcomchange(int port) {
    panel.port = port;
    COM_List();
    PUT_NV_DATAS();
}

// Only returns the stored values; applying them is left to the caller. The two files are read
// independently, so either flag can be set without the other. A stored port of 300 comes back as
// 254.
NvDatas FlashProgrammer::GET_NV_DATAS() {
    NvDatas nv;
    cmn::BurnixNvValues last{hexfilepath};
    if (cmn::readNvFile(file(cmn::kBurnixNvFile), last, cmn::burnixNvKeys()) == 0) {
        nv.nvFound = true;
        nv.hexfilepath = last.hexfilepath;
    }
    cmn::PluginHandOver handOver;
    if (cmn::readNvFile(file(cmn::kPluginFile), handOver, cmn::pluginKeys()) == 0) {
        nv.pluginFound = true;
        // Taken within the ranges of the panel's fields, so that the run uses what is shown.
        nv.bzcomport = std::clamp(handOver.bzcomport, kFlashPortMin, kFlashPortMax);
        nv.deviceaddr = std::clamp(handOver.deviceaddr, kDeviceAddrMin, kDeviceAddrMax);
    }
    return nv;
}

// Writes both files on each call, so a change of port also stores the current HEX path, and a
// newly chosen file also stores port and address.
void FlashProgrammer::PUT_NV_DATAS() {
    cmn::writeNvFile(file(cmn::kBurnixNvFile), cmn::BurnixNvValues{hexfilepath},
                     cmn::burnixNvKeys());
    cmn::writeNvFile(file(cmn::kPluginFile), cmn::PluginHandOver{panel.port, panel.deviceAddr},
                     cmn::pluginKeys());
}

} // namespace bz
