/*
 * Sends a request over the serial port, gathers the answer and judges it. A caller fills transmit,
 * timeout and expectedLength; COM_SEND_RECEIVE_DATA makes one attempt, and COM_SEND_RECEIVE_BOOT
 * repeats it until one succeeds, then applies the selected checks to the receive buffer. Both work
 * on the link's public fields, so settings stay in force for the next exchange until overwritten.
 * Time-outs measure only what tick() adds to elapsed, so tick() has to keep running while an
 * attempt waits in the event loop.
 */
#include "boot_link.h"

#include "common/crc16.h"
#include "platform/event_loop.h"

#include <algorithm>
#include <cstring>

namespace bz {

namespace {

constexpr uint8_t kFuncRestart = 0x4F;
constexpr uint8_t kRestartDataCount = 0x05;
constexpr uint8_t kRestartMode = 0x02;
constexpr double kTickStep = 0.1;
constexpr double kElapsedLimit = 100.0;
constexpr double kRestartTimeout = 0.5;
constexpr unsigned kRestartMinAnswer = 6;
constexpr size_t kPortListMax = 1000;
// Longest sleep between two looks at the port; data and the tick wake it earlier.
constexpr double kWaitSlice = 0.1;

plat::SerialSettings flashSerialSettings() {
    plat::SerialSettings s;
    s.baud = kBaudRate;
    s.dataBits = 8;
    s.parity = 'N';
    s.stopBits = 1;
    s.inputQueue = 512;
    s.outputQueue = 512;
    return s;
}

} // namespace

std::array<uint8_t, 10> bootRestartFrame(uint8_t address, const cmn::Guard &guard) {
    std::array<uint8_t, 10> f{address,  kFuncRestart, kRestartDataCount, kRestartMode,
                              guard[0], guard[1],     guard[2],          guard[3]};
    // The CRC covers the first eight bytes and fills the last two, so it must come after the guard
    // bytes are in place.
    cmn::ModRTU_CRC(f.data(), 8, f[8], f[9]);
    return f;
}

int BootLink::open() {
    return port_.open(portNumber, flashSerialSettings()) == 0 ? 0 : -1;
}

void BootLink::close() {
    port_.close();
}

// The limit is tested before the step, so elapsed can end slightly above 100 s and then stands
// still. A timeout beyond that would never run out.
void BootLink::tick() {
    if (elapsed < kElapsedLimit)
        elapsed += kTickStep;
}

int BootLink::COM_SEND_RECEIVE_DATA() {
    // Only the first 50 bytes are cleared. That covers indices 0..8, which the answer checks read,
    // so they never see an earlier answer.
    std::fill_n(receive.begin(), 50, 0);
    if (!port_.isOpen() || stopping()) {
        receivedCount = 0;
        return 1;
    }
    // Drops leftover input, so a late answer to an earlier request is not taken for this one.
    port_.flushInput();
    if (transmitLength > 0)
        port_.write(transmit.data(), transmitLength);
    transmitActivity = true;
    elapsed = 0.0;
    receivedCount = 0;

    if (expectedLength != 0) {
        // Waiting mode. A port that went away (closed while we wait) ends the attempt.
        while (port_.isOpen() && port_.bytesWaiting() < static_cast<int>(expectedLength) &&
               elapsed <= timeout && !stopping())
            events_.waitEvents(kWaitSlice);
        // After a time-out the bytes that did arrive are still read, so a short answer shows in
        // receivedCount.
        const int waiting = port_.isOpen() ? port_.bytesWaiting() : 0;
        if (waiting > 0) {
            const int n = std::min<int>(waiting, static_cast<int>(receive.size()));
            receivedCount = static_cast<unsigned>(port_.read(receive.data(), n));
            // Whatever does not fit the buffer is read and dropped.
            uint8_t scratch[256];
            while (port_.bytesWaiting() > 0 && port_.read(scratch, sizeof scratch) > 0) {
            }
            if (receivedCount > 0)
                receiveActivity = true;
        }
        if (!port_.isOpen())
            return 1;
        // A stop request fails only an incomplete answer; one that arrived in full still counts.
        if (receivedCount < expectedLength && stopping())
            return 1;
        return elapsed > timeout ? 1 : 0;
    }

    // Collecting mode: the attempt lasts the whole time-out unless the buffer fills up.
    while (port_.isOpen() && elapsed <= timeout && receivedCount < receive.size() && !stopping()) {
        const int waiting = port_.bytesWaiting();
        if (waiting > 0) {
            // Limits the read to the free space. A buffer filled to its last byte ends the loop
            // and later fails kCheckNotFlooded.
            const int room = static_cast<int>(receive.size() - receivedCount);
            const int n = port_.read(receive.data() + receivedCount, std::min(waiting, room));
            if (n > 0) {
                receivedCount += static_cast<unsigned>(n);
                receiveActivity = true;
            }
            continue;
        }
        events_.waitEvents(kWaitSlice);
    }
    // A single byte is enough for success here; callers that need more must look at receivedCount
    // themselves.
    return receivedCount == 0 ? 1 : 0;
}

int BootLink::COM_SEND_RECEIVE_BOOT(int checks) {
    const int tries = attempts < 1 ? 1 : attempts;
    int failed = 1;
    for (int i = 0; i < tries && failed != 0 && port_.isOpen() && !stopping(); ++i)
        failed = COM_SEND_RECEIVE_DATA();
    // Tested before the port, so a stop that also closed the port is reported as "stopped".
    if (failed != 0 && stopping()) {
        errorText = "stopped";
        return 1;
    }
    if (!port_.isOpen()) {
        // Retrying on a port that is gone would only repeat the time-out.
        errorText = "Verbindung zu COM" + std::to_string(portNumber) + " unterbrochen";
        if (const std::string why = port_.errorText(); !why.empty())
            errorText += ": " + why;
        return 1;
    }

    const uint8_t *a = receive.data();
    struct Check {
        int bit;
        bool pass;
        const char *text;
    };
    // Sum of bytes 1..6 modulo 256, compared with byte 7: 0x33 + 0x01 + 0xFF = 0x133 gives 0x33.
    uint8_t sum = 0;
    for (int i = 1; i <= 6; ++i)
        sum = static_cast<uint8_t>(sum + a[i]);
    const Check table[] = {
        {kCheckAnswered, failed == 0, "(512) Zeitüberschreitung"},
        {kCheckNotFlooded, receivedCount < kReceiveBufferSize,
         "(513) Bus ist nicht verfügbar ... zu viele Bytes empfangen"},
        {kCheckStx, a[0] == kStx, "(514) STX- Fehler beim Starten  der Datenübertragung"},
        {kCheckSum, a[7] == sum, "(515) Prüfsummenfehler während der Datenübertragung"},
        {kCheckEtx, a[8] == kEtx, "(516) ETX-Fehler beim Ende der Datenüertragung"},
        {kCheckIdentification, a[1] == kBootIdentification, "(517) Boot - Kennung  fehlerhaft"},
        {kCheckEcho, a[3] == transmit[3] && a[4] == transmit[4], "(518) Programmierfehler"},
    };
    int code = 0;
    // The code is the row's position, and unselected rows count too: a wrong sum gives 4 although
    // its bit is 0x08. Reordering the table changes the codes.
    for (const Check &c : table) {
        ++code;
        if ((checks & c.bit) && !c.pass) {
            errorText = c.text;
            return code;
        }
    }
    return 0;
}

// The length must not exceed kTransmitBufferSize.
void BootLink::setTransmit(const uint8_t *data, size_t length) {
    std::memcpy(transmit.data(), data, length);
    transmitLength = static_cast<int>(length);
}

// Collects for the whole time-out and repeats once if fewer than six bytes came. The return value
// of each attempt is ignored because one byte would already satisfy it. The changed timeout and
// expectedLength remain set afterwards.
int BootLink::sendRestart(uint8_t address, const cmn::Guard &guard) {
    const auto frame = bootRestartFrame(address, guard);
    setTransmit(frame.data(), frame.size());
    timeout = kRestartTimeout;
    expectedLength = 0;
    COM_SEND_RECEIVE_DATA();
    if (receivedCount < kRestartMinAnswer)
        COM_SEND_RECEIVE_DATA();
    return receivedCount >= kRestartMinAnswer ? 0 : 1;
}

int BootLink::SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(uint8_t deviceAddress,
                                                        const cmn::Guard &guard) {
    return sendRestart(deviceAddress, guard);
}

int BootLink::DISP_RESET(const cmn::Guard &guard) {
    // Address 0x00 is the Modbus broadcast address, so no device address is needed.
    return sendRestart(0x00, guard);
}

std::string BootLink::COM_List() {
    std::string text = "COM:";
    if (port_.isOpen()) // never while a run holds the port
        return text + " " + std::to_string(port_.number()) + ",";
    const plat::SerialSettings defaults;
    for (int n = 0; n <= 254; ++n) {
        if (port_.open(n, defaults) != 0)
            continue;
        port_.close();
        text += " " + std::to_string(n) + ",";
    }
    // All 255 numbers would take 1,169 characters, so the cut can fall inside an entry.
    if (text.size() > kPortListMax)
        text.resize(kPortListMax);
    return text;
}

} // namespace bz
