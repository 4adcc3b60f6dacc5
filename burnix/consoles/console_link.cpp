/*
 * Builds and checks the CRC-8 frames that the consoles exchange with their devices over a serial
 * port. send and sendFrame fill in a frame, MEROREAD_DATALOGGER completes and writes it and stores
 * the reply bytes in answer and answerLength, and answerTo then looks there for a whole frame with
 * the right code. A 0 from sending says nothing about a reply, so callers fetch it with answerTo
 * before the next exchange overwrites it. The port search and the broadcast switch are built on
 * these two steps, with addresses, codes and lengths taken from the LinkFamily record.
 */
#include "console_link.h"

#include "common/crc8_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace bz::con {

namespace {

constexpr double kAnswerWait = 0.2;
// Together with the first kAnswerWait the long wait comes to 0.2 + 11 * 0.2 = 2.4 s, the limit
// stated for longWait.
constexpr double kLongWaitStep = 0.2;
constexpr int kLongWaitSteps = 11;
constexpr double kTail = 0.1;
constexpr int kBroadcastOffTries = 4;
constexpr double kBroadcastOffGap = 0.01;
constexpr size_t kMeasurementShort = 35;
constexpr size_t kMeasurementLong = 36;

const char *const kGermanNoPortTitle = "undefinierter COM-Port";
const char *const kGermanNoPortText =
    "Bitte Verbindung prüfen und anschließend 'Verbindung' drücken.";

} // namespace

// The record is a function-local static because ConsoleLink keeps just a pointer to it, so it has
// to outlive the link.
const LinkFamily &meroFamily() {
    static const LinkFamily f{
        "MERO", kMeroAddress, cmn::kShortFrame,   cmd::Identify,    cmd::Broadcast, 8,
        1,      true,         kGermanNoPortTitle, kGermanNoPortText};
    return f;
}

const LinkFamily &ziloFamily() {
    static const LinkFamily f{
        "ZILO",
        kMeroAddress,
        cmn::kShortFrame,
        cmd::Identify,
        cmd::Broadcast,
        8,
        1,
        true,
        "Connection Error",
        "Undefined COM port.\n\nPlease connect the Hardware to COM port and press 'Connect' !"};
    return f;
}

// The search starts at port 18 and the stored port is not tried first, so a stored number below 18
// is not reached by connect.
const LinkFamily &kuroFamily() {
    static const LinkFamily f{"KURO", kKuroAddress,       cmn::kLongFrame,  0x43, 0x45, 28, 18,
                              false,  kGermanNoPortTitle, kGermanNoPortText};
    return f;
}

// Broadcast code 0 makes switchBroadcast give up before it sends. With the pause before sending,
// an exchange takes at least 0.2 + 0.2 + 0.1 = 0.5 s.
const LinkFamily &displayFamily() {
    static const LinkFamily f{.name = "Display",
                              .address = kDisplayAddress,
                              .requestLength = cmn::kShortFrame,
                              .identify = 0x33,
                              .broadcast = 0,
                              .broadcastAnswerLength = 0,
                              .searchFrom = 0,
                              .storedPortFirst = false,
                              .noPortTitle = kGermanNoPortTitle,
                              .noPortText = kGermanNoPortText,
                              .waitBeforeSend = 0.2,
                              .lampTicks = 5,
                              .longWaitAllowed = false};
    return f;
}

std::string commandText(uint8_t command) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", command);
    return b;
}

uint8_t merocrc8_snap(uint8_t crc, uint8_t byte) {
    return cmn::crc8MaximStep(crc, byte);
}

// Reading stops at the first character that is no decimal digit, so a byte that is not BCD gives a
// shortened number: 0x5A prints as "5a" and yields 5, 0xA5 yields 0.
int STUPID_FORMAT_TO_HEX(int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
    return static_cast<int>(std::strtol(buf, nullptr, 10));
}

// 59 becomes 5 * 16 + 9 = 89, which is 0x59. A minus sign is reported and skipped, so -5 yields 5;
// 100 yields 0x100, which no longer fits one byte.
int HEX_TO_STUPID_FORMAT(int v, std::ostream *out) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", v);
    int result = 0;
    for (const char *c = buf; *c; ++c) {
        int digit;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        else {
            if (out)
                *out << "Entered number is not Hexadecimal.Printed value is not correct.";
            continue;
        }
        result = result * 16 + digit;
    }
    return result;
}

std::optional<FrameView> frameAt(const uint8_t *data, size_t count, size_t offset) {
    // The offset is compared first because the sizes are unsigned and count - offset would wrap
    // around for an offset past the end.
    if (offset >= count || count - offset < kMinFrame)
        return std::nullopt;
    const uint8_t *f = data + offset;
    if (f[0] != cmn::kStx)
        return std::nullopt;
    // A 14-byte frame carries 9 in its count byte. Counts below 3 fall under kMinFrame, and a
    // frame whose end has not arrived yet is refused as well.
    const size_t length = static_cast<size_t>(f[3]) + 5;
    if (length < kMinFrame || length > count - offset)
        return std::nullopt;
    if (f[length - 1] != cmn::kEtx || f[length - 2] != cmn::Calc_CRC8(f, length))
        return std::nullopt;
    return FrameView{f, offset, length};
}

std::optional<FrameView> findAnswer(const uint8_t *data, size_t count, uint8_t code,
                                    size_t minLength) {
    size_t i = 0;
    while (i + kMinFrame <= count) {
        auto f = frameAt(data, count, i);
        if (!f) {
            ++i;
            continue;
        }
        if (f->code() == code && f->length >= minLength)
            return f;
        // A whole frame is skipped in one go so that data bytes inside it are not tried as a frame
        // start. After a failed test the search moves one byte, as the real STX may come next.
        i += f->length;
    }
    return std::nullopt;
}

ConsoleLink::ConsoleLink(plat::Platform platform, plat::SerialPort &port, const LinkFamily &family)
    : p_(std::move(platform)), port_(port), family_(&family) {}

plat::SerialSettings ConsoleLink::serialSettings() {
    plat::SerialSettings s;
    s.baud = 57600;
    s.parity = 'N';
    s.dataBits = 8;
    s.stopBits = 1;
    s.inputQueue = 10000;
    s.outputQueue = 10000;
    return s;
}

int ConsoleLink::MEROREAD_DATALOGGER(uint8_t *frame, size_t length) {
    // connecting has to be enough here, since the port search sends its identify request before
    // connected can become true.
    const bool flashingNow = flashing && flashing();
    if (!connecting && !connected && !flashingNow) {
        answerLength = 0; // nothing from an earlier exchange may pass for an answer
        if (message)
            message(family_->noPortTitle, family_->noPortText);
        return -1;
    }
    // Events are processed during the wait, so timer code can run in the middle of an exchange.
    // DISPTIMER checks this flag and then leaves the port's bytes alone.
    exchangeRunning = true;
    if (family_->waitBeforeSend > 0)
        p_.clock->delay(family_->waitBeforeSend);
    txLamp = family_->lampTicks;

    // The CRC runs over bytes 1 to length - 3, without STX: in a 14-byte frame bytes 1 to 11, with
    // the CRC at 12 and ETX at 13. The caller must have filled those bytes before.
    uint8_t crc = 0;
    for (size_t i = 1; i + 2 < length; ++i)
        crc = merocrc8_snap(crc, frame[i]);
    frame[0] = cmn::kStx;
    frame[length - 1] = cmn::kEtx;
    frame[length - 2] = static_cast<uint8_t>(crc | 0x80);
    request.assign(frame, frame + length);

    // Late bytes of an earlier exchange are dropped here, or they could be read as the answer to
    // this request.
    port_.flushInput();
    port_.write(frame, static_cast<int>(length));

    p_.events->processEvents();
    p_.clock->delay(kAnswerWait);
    int waiting = port_.bytesWaiting();
    if (longWait && family_->longWaitAllowed) {
        for (int i = 0; i < kLongWaitSteps && waiting <= 0; ++i) {
            p_.clock->delay(kLongWaitStep);
            p_.events->processEvents();
            waiting = port_.bytesWaiting();
        }
    }
    // Cleared even when the family allows no long wait, so the wish cannot carry over to a later
    // exchange.
    longWait = false;

    // answerLength still holds the previous exchange's count at this point, so the clearing covers
    // that many bytes and not the whole buffer.
    std::fill(answer.begin(), answer.begin() + std::max(answerLength, 0), 0);
    int got = 0;
    waiting = port_.bytesWaiting();
    if (waiting > 0)
        got = port_.read(answer.data(), std::min(waiting, static_cast<int>(answer.size())));

    if (!flashingNow) {
        if (trace && printTrace) {
            printTrace(frame, length, answer.data(), got);
        } else if (trace && p_.out) {
            std::ostream &o = *p_.out;
            char b[8];
            o << "\n\n";
            for (size_t i = 0; i < length; ++i) {
                std::snprintf(b, sizeof b, " %02x", frame[i]);
                o << b;
            }
            o << "\n";
            for (int i = 0; i < got; ++i) {
                std::snprintf(b, sizeof b, " %02x", answer[static_cast<size_t>(i)]);
                o << b;
            }
            o.flush();
        }
        if (got > 0)
            rxLamp = family_->lampTicks;
    }
    exchangeRunning = false;
    answerLength = got;
    p_.clock->delay(kTail);
    return 0;
}

int ConsoleLink::send(uint8_t command, std::initializer_list<uint8_t> parameters) {
    return send(command, std::vector<uint8_t>(parameters));
}

int ConsoleLink::send(uint8_t command, const std::vector<uint8_t> &parameters) {
    return sendFrame(family_->requestLength, command, parameters);
}

int ConsoleLink::sendFrame(size_t length, uint8_t command, const std::vector<uint8_t> &parameters) {
    length = std::max(length, kMinFrame);
    std::vector<uint8_t> f(length, 0);
    f[1] = family_->address;
    f[2] = cmn::kPcAddress;
    f[3] = static_cast<uint8_t>(length - 5);
    f[4] = 0x00;
    f[5] = command;
    // Data fills the space between the code and the CRC: six bytes in a 14-byte frame, 20 in a
    // 28-byte one. Parameters beyond that are dropped without notice, missing ones stay 0.
    for (size_t i = 0; i < parameters.size() && 6 + i < length - 2; ++i)
        f[6 + i] = parameters[i];
    return MEROREAD_DATALOGGER(f.data(), length);
}

// The returned view points into answer, so its bytes are valid until the next exchange; copy what
// has to last longer.
std::optional<FrameView> ConsoleLink::answerTo(uint8_t command, size_t minLength) const {
    return findAnswer(answer.data(), static_cast<size_t>(std::max(answerLength, 0)),
                      answerCode(command), minLength);
}

int ConsoleLink::switchBroadcast(bool on) {
    if (family_->broadcast == 0)
        return 1;
    if (send(family_->broadcast, {static_cast<uint8_t>(on ? 1 : 0)}) != 0)
        return 1;
    auto a = answerTo(family_->broadcast, family_->broadcastAnswerLength);
    // answerTo also accepts longer frames, so the exact length is tested here. broadcastOn changes
    // only after this test and otherwise keeps its old state.
    if (!a || a->length != family_->broadcastAnswerLength)
        return 1;
    broadcastOn = on;
    return 0;
}

int ConsoleLink::BROADCAST_ON() {
    return switchBroadcast(true);
}

int ConsoleLink::INLINE_BROADCAST_OFF() {
    return switchBroadcast(false);
}

// The gap also follows the last failed try, so four unconfirmed requests take at least 4 * (0.2 +
// 0.1 + 0.01) = 1.24 s.
int ConsoleLink::BROADCAST_OFF() {
    int r = 1;
    for (int i = 0; i < kBroadcastOffTries; ++i) {
        r = INLINE_BROADCAST_OFF();
        if (r == 0)
            break;
        p_.clock->delay(kBroadcastOffGap);
    }
    return r;
}

int ConsoleLink::BROADCAST() {
    const bool was = broadcastOn;
    const int r = switchBroadcast(!was);
    if (r == 0) {
        if (broadcastOn)
            broadcastHoldOff = kBroadcastHoldOffTicks;
    } else {
        broadcastOn = was;
    }
    return r;
}

std::optional<FrameView> ConsoleLink::frameAfterConfirmation() const {
    auto c = answerTo(family_->broadcast, family_->broadcastAnswerLength);
    if (!c)
        return std::nullopt;
    // The measurement frame must start right behind the confirmation: after 8 bytes at offset 0 it
    // is expected at offset 8, and a stray byte between them gives no result.
    auto m = frameAt(answer.data(), static_cast<size_t>(std::max(answerLength, 0)),
                     c->offset + c->length);
    if (!m || (m->length != kMeasurementShort && m->length != kMeasurementLong))
        return std::nullopt;
    return m;
}

void ConsoleLink::closePort() {
    port_.close();
}

// Relies on connect having set connecting, or the request would be refused. Success leaves the
// port open for the exchanges that follow; both failures close it.
bool ConsoleLink::identifyOn(int number) {
    if (port_.open(number, serialSettings()) != 0) {
        port_.close();
        return false;
    }
    send(family_->identify, {});
    if (answerTo(family_->identify))
        return true;
    port_.close();
    return false;
}

bool ConsoleLink::connect() {
    closePort();
    connected = false;
    connecting = true;
    abortSearch = false;
    if (portNumber == 0)
        portNumber = 1;

    if (family_->storedPortFirst && identifyOn(portNumber)) {
        connected = true;
        if (showPort)
            showPort(portNumber);
    }
    // A cancel takes effect between two ports, once processEvents has let the button's handler
    // run. The port being tried is finished first.
    for (int n = family_->searchFrom; !connected && n <= kHighestPort; ++n) {
        p_.events->processEvents();
        if (abortSearch)
            break;
        if (showPort)
            showPort(n);
        if (showProgress)
            showProgress(n * 100 / kHighestPort);
        if (identifyOn(n)) {
            connected = true;
            portNumber = n;
        }
    }
    // The search has been showing the ports it tried, so the display is put back to the number
    // that is kept.
    if (!connected && showPort)
        showPort(portNumber);
    connecting = false;
    if (showProgress)
        showProgress(100);
    return connected;
}

} // namespace bz::con
