// The serial link and the Modbus RTU transaction: one request record becomes a frame with
// its CRC, is written, the answer is collected after a fixed wait, validated into a status
// and split into the response record; a failed exchange is repeated once. The link also
// opens the port on demand and releases it after about 2 s without traffic.
#pragma once

#include "frame_ring.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace kamsa {

struct ModBus_Request_t {
    uint8_t addr = 0;
    uint8_t func = 0;
    uint8_t data[27] = {};
};

struct ModBus_Response_t {
    uint8_t addr = 0;
    uint8_t func = 0;
    uint8_t count = 0;
    uint8_t data[255] = {}; // the N data bytes followed by the two CRC bytes
    int8_t status = 0;      // frame_status of the last exchange
};

// frame_status values
inline constexpr int kFrameValid = 0;
inline constexpr int kFrameNothing = -1;
inline constexpr int kFrameShort = 1;
inline constexpr int kFrameCrc = 2;
inline constexpr int kFrameCount = 3;
inline constexpr int kFrameAddress = 4;

// COM indicator colours (0xRRGGBB)
inline constexpr uint32_t kComGreen = 0x008000;  // open and connected
inline constexpr uint32_t kComYellow = 0x808000; // released while connected
inline constexpr uint32_t kComRed = 0x800000;    // not connected / re-open failed

inline constexpr int kRxBufferSize = 255;
inline constexpr int kMaxRequestData = 27;
inline constexpr double kAnswerWait = 0.1;
inline constexpr double kSearchWaitSlice = 0.05;
// The connect panel's search wait time, seconds: each probe of a search blocks this long.
inline constexpr double kSearchWaitMin = 0.01;
inline constexpr double kSearchWaitMax = 5.0;
inline constexpr int kReleaseTicks = 10;
inline constexpr int kIndicatorTicks = 3;
// Time one byte takes on the line at 57600 baud, 8N1 (10 bits).
inline constexpr double kLineByteSeconds = 10.0 / 57600.0;

plat::SerialSettings linkSerialSettings();

class BusLink {
public:
    BusLink(plat::SerialPort &port, plat::Clock &clock, plat::Dialogs &dialogs,
            std::ostream &trace);

    // Link state
    int comport = 1;
    bool B_connected = false;
    bool B_scanning = false;
    bool B_searching = false;
    int release_countdown = 0;
    uint8_t tx_indicator = 0;
    uint8_t rx_indicator = 0;
    int trace_header_countdown = 0;
    int Txshow = 0;              // main window's frame-trace switch
    double searchWaitTime = 0.1; // connect panel's wait-time field (seconds)
    uint32_t comIndicatorColour = kComRed;

    ModBus_Request_t ModBus_Request;
    ModBus_Response_t ModBus_Response;

    // Every frame on the link (the frame inspector and the command line's frame files read
    // it). Other writers of the port record their frames here too.
    FrameRing frames;

    // Calibration log outlet (retry notes).
    std::function<void(const std::string &)> LogCalib;
    // Called when the COM indicator colour or the Tx/Rx indicators change.
    std::function<void()> onIndicators;
    // Called when the port went away while connected (the exchange then failed at once, with
    // the port's reason).
    std::function<void(const std::string &why)> onPortLost;
    // True once the program is ending (a stop signal, a quit): a search's probe wait ends at
    // once instead of waiting out its time, and the search stops. Looked at every
    // kSearchWaitSlice seconds while a probe waits.
    std::function<bool()> searchCancelled;
    bool searchCancelledNow() const { return searchCancelled && searchCancelled(); }

    // Builds the frame from ModBus_Request with `count` data bytes and runs the exchange.
    // Returns -1 when no answer is expected, else 0; the outcome is ModBus_Response.status.
    int8_t Transmit_ModBus_Frame_Read_as_option(int8_t count, int expect_answer);
    int8_t QPX_WRITE_READ(const uint8_t *frame, int length, int expect_answer);
    // Validates the `length` received bytes; fills ModBus_Response when the frame is whole.
    int Decode_MODBUS_Frame(int length);

    void Engage_COM();
    void Timer_Task_Release_COM();
    // The rest of the 250 ms heartbeat's link duties: indicator and trace-header countdowns.
    void indicatorTick();

    // Opens `number` with the link's settings (0 on success) / closes the port.
    int openPort(int number);
    void closePort();
    void setComColour(uint32_t colour);

    plat::SerialPort &port() { return port_; }
    plat::Clock &clock() { return clock_; }
    const uint8_t *receiveBuffer() const { return rx_; }

private:
    // The fixed wait after a request, watching the input queue: when the first and the last
    // byte arrived (kNoTime when none did).
    void waitForAnswer(double seconds, double &firstByte, double &lastByte);
    // Bytes waiting before a request goes out came after the previous exchange's wait: they
    // are recorded as a stale answer to it before the flush drops them.
    void recordStaleBytes();
    void recordExchange(const uint8_t *frame, int length, double sentAt, int received,
                        double firstByte, double lastByte, bool retry);
    void printTrace(const uint8_t *sent, int sentLength, const uint8_t *received, int n);
    void notify();

    plat::SerialPort &port_;
    plat::Clock &clock_;
    plat::Dialogs &dialogs_;
    std::ostream &trace_;
    uint8_t rx_[kRxBufferSize] = {};
    uint8_t lastDevice_ = 0; // the device of the last request, for its late bytes
};

} // namespace kamsa
