// The link of the legacy consoles (MERO, ZILO, KURO): one request and at most one answer at a
// time in CRC-8 frames, the port search, the broadcast switch and the BCD helpers.
//
// Answers are taken only as whole frames: STX, a count byte that gives the frame's length,
// ETX at its end and a right CRC-8. A console decodes nothing from bytes that did not arrive
// as such a frame in the last exchange, so a missing or corrupt answer can never turn into
// zeros that look like device values.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace bz::con {

inline constexpr uint8_t kMeroAddress = 0xC0; // MERO and ZILO
inline constexpr uint8_t kKuroAddress = 0xE0;
inline constexpr uint8_t kDisplayAddress = 0xD0;
inline constexpr size_t kAnswerBufferSize = 65535;
inline constexpr int kLampTicks = 10;
inline constexpr int kBroadcastHoldOffTicks = 10;
inline constexpr int kHighestPort = 254;
inline constexpr size_t kMinFrame = 8; // a frame without data: header, code, CRC, ETX

// Command codes of the MERO and ZILO devices; an answer carries the code with bit 7 set.
namespace cmd {
inline constexpr uint8_t NightTimes = 0x11;
inline constexpr uint8_t Clock = 0x12;
inline constexpr uint8_t Identify = 0x13;
inline constexpr uint8_t ErrorCounters = 0x14;
inline constexpr uint8_t Calibrate = 0x15;
inline constexpr uint8_t Broadcast = 0x16;
inline constexpr uint8_t ClearErrors = 0x17;
inline constexpr uint8_t WriteDeviceData = 0x18;
inline constexpr uint8_t FastRecovery = 0x19;
inline constexpr uint8_t SetVariant = 0x1B;
inline constexpr uint8_t ErrorDetails = 0x1C;
inline constexpr uint8_t WriteDeviceValue = 0x1D;
inline constexpr uint8_t ErrorHistory = 0x1E;
inline constexpr uint8_t ReadProtection = 0x1F;
inline constexpr uint8_t WriteProtection = 0x20;
inline constexpr uint8_t WriteService = 0x21;
inline constexpr uint8_t ReadService = 0x22;
inline constexpr uint8_t DatedErrors = 0x24;
inline constexpr uint8_t WriteLimits1 = 0x25;
inline constexpr uint8_t WriteLimits2 = 0x26;
inline constexpr uint8_t WriteLimits3 = 0x27;
inline constexpr uint8_t WriteLimits4 = 0x28;
inline constexpr uint8_t ReadLimits = 0x29;
inline constexpr uint8_t WriteLimits5 = 0x2A;
inline constexpr uint8_t ReadLimitsExtra = 0x2B;
inline constexpr uint8_t WriteAverageTime = 0x2C; // ZILO only
inline constexpr uint8_t DisplayTest = 0x34;      // ZILO only
} // namespace cmd

inline constexpr uint8_t answerCode(uint8_t command) {
    return static_cast<uint8_t>(command | 0x80);
}
// "0x13" for messages about a command.
std::string commandText(uint8_t command);

// What differs between the device families on the link.
struct LinkFamily {
    const char *name;
    uint8_t address;
    size_t requestLength; // 14 or 28
    uint8_t identify;
    uint8_t broadcast; // 0: no broadcast
    size_t broadcastAnswerLength;
    int searchFrom;       // first port of the search
    bool storedPortFirst; // try the stored port before searching
    const char *noPortTitle;
    const char *noPortText;
    // The display board's exchange: it needs a pause before each request, its lamps are
    // shorter and it has no long wait.
    double waitBeforeSend = 0.0;
    int lampTicks = kLampTicks;
    bool longWaitAllowed = true;
};
const LinkFamily &meroFamily();
const LinkFamily &ziloFamily();
const LinkFamily &kuroFamily();
const LinkFamily &displayFamily();

// One CRC-8 step over one byte (the frames carry the CRC with bit 7 set).
uint8_t merocrc8_snap(uint8_t crc, uint8_t byte);

// BCD byte read as a decimal number (0x59 -> 59): printed in hex, read back as decimal.
int STUPID_FORMAT_TO_HEX(int v);
// Decimal 0..99 to its BCD byte (59 -> 0x59): printed in decimal, read back as hex. A
// character that is no hex digit is reported on `out` (when given) and skipped.
int HEX_TO_STUPID_FORMAT(int v, std::ostream *out = nullptr);

// Multi-byte numbers in the frames go most significant byte first; BCD bytes carry 0..99.
inline uint8_t highByte(int v) {
    return static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline uint8_t lowByte(int v) {
    return static_cast<uint8_t>(v & 0xFF);
}
inline int word16(const uint8_t *f, size_t i) {
    return (f[i] << 8) | f[i + 1];
}
inline uint8_t bcdByte(int v) {
    return static_cast<uint8_t>(HEX_TO_STUPID_FORMAT(v) & 0xFF);
}

// A whole frame inside received bytes.
struct FrameView {
    const uint8_t *bytes = nullptr;
    size_t offset = 0;
    size_t length = 0;
    uint8_t code() const { return bytes[5]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
};

// The frame that starts at `offset` when it is whole and its CRC is right.
std::optional<FrameView> frameAt(const uint8_t *data, size_t count, size_t offset);
// The first whole frame with answer code `code` and at least `minLength` bytes. Other whole
// frames (measurement frames of a running broadcast) and stray bytes are passed over.
std::optional<FrameView> findAnswer(const uint8_t *data, size_t count, uint8_t code,
                                    size_t minLength = kMinFrame);

class ConsoleLink {
public:
    ConsoleLink(plat::Platform platform, plat::SerialPort &port, const LinkFamily &family);

    const LinkFamily &family() const { return *family_; }
    plat::SerialPort &port() { return port_; }
    static plat::SerialSettings serialSettings();

    // --- the link record ---
    int portNumber = 1;
    bool connected = false;
    bool connecting = false;
    bool exchangeRunning = false;
    bool broadcastOn = false;
    bool longWait = false; // one-shot: the next exchange waits up to 2.4 s for its answer
    bool trace = false;
    std::vector<uint8_t> request;
    std::vector<uint8_t> answer = std::vector<uint8_t>(kAnswerBufferSize, 0);
    int answerLength = 0;
    int txLamp = 0;
    int rxLamp = 0;
    int broadcastHoldOff = 0; // timer ticks before the poller reads broadcast frames
    bool abortSearch = false; // set by the connection panel's cancel button

    // --- hooks ---
    std::function<bool()> flashing; // the flash programmer works with the port
    std::function<void(const std::string &title, const std::string &text)> message;
    std::function<void(int port)> showPort;
    std::function<void(int percent)> showProgress;
    // Prints an exchange while `trace` is set, in place of the plain byte dump.
    std::function<void(const uint8_t *request, size_t length, const uint8_t *answer, int got)>
        printTrace;

    // Completes `frame` (STX, CRC, ETX), sends it and reads the answer into `answer`.
    // 0 when sent; -1 when there is no port (the message window says so, nothing is sent).
    int MEROREAD_DATALOGGER(uint8_t *frame, size_t length);
    // Sends `command` with up to 6 (or 20) parameter bytes in a frame of the family.
    int send(uint8_t command, std::initializer_list<uint8_t> parameters = {});
    int send(uint8_t command, const std::vector<uint8_t> &parameters);
    // The same in a frame of `length` bytes (KURO's short fast recovery, the display's
    // 16-byte device-data write).
    int sendFrame(size_t length, uint8_t command, const std::vector<uint8_t> &parameters);
    // The answer to `command` in the last exchange, if one arrived whole with `minLength`.
    std::optional<FrameView> answerTo(uint8_t command, size_t minLength = kMinFrame) const;

    // Broadcast switch: 0 when the device confirmed, 1 when not.
    int BROADCAST_ON();
    int INLINE_BROADCAST_OFF();
    int BROADCAST_OFF(); // up to four tries, 0.01 s apart
    int BROADCAST();     // toggles; a confirmed switch-on holds the poller off 10 ticks
    // After a confirmed BROADCAST_ON: the measurement frame that followed the confirmation
    // in the same exchange, if one arrived whole.
    std::optional<FrameView> frameAfterConfirmation() const;

    // Stored port first (MERO, ZILO), then the search. True when connected; without an
    // answer the previous port number stays.
    bool connect();
    void closePort();

private:
    int switchBroadcast(bool on);
    bool identifyOn(int number);

    plat::Platform p_;
    plat::SerialPort &port_;
    const LinkFamily *family_;
};

} // namespace bz::con
