// The serial exchange with the boot loaders of the control board and the display board:
// one request, one answer, time-outs counted in 0.1 s ticks, the answer-frame checks, and
// the Modbus command that restarts a running device into its boot loader.
#pragma once

#include "common/build_codes.h"
#include "platform/serial_port.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {
class EventLoop;
}

namespace bz {

inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;
inline constexpr uint8_t kBootIdentification = 0x33;
inline constexpr size_t kBootAnswerLength = 9;
inline constexpr size_t kTransmitBufferSize = 263;
inline constexpr size_t kReceiveBufferSize = 32000;
inline constexpr int kBaudRate = 57600;

// Check bits of COM_SEND_RECEIVE_BOOT.
enum BootCheck : int {
    kCheckAnswered = 0x01,
    kCheckNotFlooded = 0x02,
    kCheckStx = 0x04,
    kCheckSum = 0x08,
    kCheckEtx = 0x10,
    kCheckIdentification = 0x20,
    kCheckEcho = 0x40,
    kCheckAll = 0xFF,
};

// The restart-into-boot-loader request: address, 0x4F, 0x05, 0x02, four guard bytes, CRC-16.
std::array<uint8_t, 10> bootRestartFrame(uint8_t address, const cmn::Guard &guard);

// The flash programmer's link record. Only one exchange is ever in progress.
class BootLink {
public:
    BootLink(plat::SerialPort &port, plat::EventLoop &events) : port_(port), events_(events) {}

    int portNumber = 0; // COM port for flashing
    std::array<uint8_t, kTransmitBufferSize> transmit{};
    int transmitLength = 0;
    unsigned expectedLength = 0; // 0: collecting mode
    int attempts = 20;           // 0 counts as 1
    double timeout = 0.5;        // seconds per attempt
    std::vector<uint8_t> receive = std::vector<uint8_t>(kReceiveBufferSize, 0);
    unsigned receivedCount = 0;
    double elapsed = 0.0; // advanced by tick()
    std::string errorText;
    bool transmitActivity = false;
    bool receiveActivity = false;
    // Asked while an exchange waits: true ends the exchange at once as failed (the program
    // is being stopped). Unset: never.
    std::function<bool()> stopRequested;
    bool stopping() const { return stopRequested && stopRequested(); }

    // Opens `portNumber` with 57,600 baud 8N1 and 512-byte queues; 0 on success.
    int open();
    void close();
    bool isOpen() const { return port_.isOpen(); }
    // Why the port did not open or was lost (see SerialPort::errorText).
    std::string portError() const { return port_.errorText(); }

    // The 0.1 s step of the panel tick: elapsed grows by 0.1 until it reaches 100 s.
    void tick();

    // One attempt: flush, write, then wait (expectedLength > 0) for that many bytes or
    // collect (expectedLength == 0) until the time-out. 0 on success, 1 on failure.
    int COM_SEND_RECEIVE_DATA();
    // Up to `attempts` attempts, then the checks selected in `checks`; 0 or the code (1..7)
    // of the first failing check with its text in errorText. A port that is no longer open
    // (lost, or closed under the run) ends it at once with code 1 and a line that says so;
    // so does a stop request, with "stopped".
    int COM_SEND_RECEIVE_BOOT(int checks);

    // Restart commands: 0 when the device answered with at least 6 bytes, else 1.
    int SEND_RESET_COMMAND_FOR_QPX_644_MODBUS_AVR(uint8_t deviceAddress, const cmn::Guard &guard);
    int DISP_RESET(const cmn::Guard &guard);

    // "COM: 1, 5," for every port number 0..254 that opens (at most 1,000 characters).
    std::string COM_List();

private:
    int sendRestart(uint8_t address, const cmn::Guard &guard);
    void setTransmit(const uint8_t *data, size_t length);
    plat::SerialPort &port_;
    plat::EventLoop &events_;
};

} // namespace bz
