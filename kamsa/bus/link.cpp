/*
 * Sends request frames over the serial port and checks what comes back.
 * Transmit_ModBus_Frame_Read_as_option() builds a frame from ModBus_Request and hands it to
 * QPX_WRITE_READ(), which reopens a released port, writes, waits, reads into rx_, decodes into
 * ModBus_Response and records the exchange in the ring. Callers must judge an exchange by
 * ModBus_Response.status, not by the return value. Beside this, Timer_Task_Release_COM() closes an
 * idle port while B_connected stays true, and the next request opens it again.
 */
#include "link.h"

#include "common/crc16.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kamsa {

// With start and stop bit a byte takes 10 bits, about 0.174 ms at 57600 baud, so a 7-byte frame
// takes about 1.2 ms. kLineByteSeconds has to agree with these settings.
plat::SerialSettings linkSerialSettings() {
    plat::SerialSettings s;
    s.baud = 57600;
    s.parity = 'N';
    s.dataBits = 8;
    s.stopBits = 1;
    s.inputQueue = 512;
    s.outputQueue = 512;
    return s;
}

// The ring gets the same clock that stamps the frames; otherwise its times of day would not fit
// them.
BusLink::BusLink(plat::SerialPort &port, plat::Clock &clock, plat::Dialogs &dialogs,
                 std::ostream &trace)
    : port_(port), clock_(clock), dialogs_(dialogs), trace_(trace) {
    frames.setClock(&clock_);
}

void BusLink::notify() {
    if (onIndicators)
        onIndicators();
}

void BusLink::setComColour(uint32_t colour) {
    comIndicatorColour = colour;
    notify();
}

int BusLink::openPort(int number) {
    return port_.open(number, linkSerialSettings());
}

void BusLink::closePort() {
    port_.close();
}

int8_t BusLink::Transmit_ModBus_Frame_Read_as_option(int8_t count, int expect_answer) {
    if (count < 0)
        count = 0;
    // The 32-byte buffer also holds 3 header bytes and 2 CRC bytes, so kMaxRequestData must not
    // exceed 27.
    if (count > kMaxRequestData)
        count = kMaxRequestData;
    uint8_t frame[32] = {};
    frame[0] = ModBus_Request.addr;
    frame[1] = ModBus_Request.func;
    frame[2] = static_cast<uint8_t>(count);
    std::memcpy(frame + 3, ModBus_Request.data, static_cast<size_t>(count));
    const int length = cmn::appendModbusCrc(frame, count + 3);
    return QPX_WRITE_READ(frame, length, expect_answer);
}

// Returns 0 after an exchange, good or failed, and -1 when no answer was expected; in that case
// ModBus_Response still holds the previous exchange.
int8_t BusLink::QPX_WRITE_READ(const uint8_t *frame, int length, int expect_answer) {
    Engage_COM();
    int attempt = 0;
    while (true) {
        // Must come before the flush, which would discard a late answer unrecorded, and before
        // lastDevice_ changes, since the late bytes belong to the device asked previously.
        recordStaleBytes();
        port_.flushInput();
        const double sentAt = clock_.seconds();
        port_.write(frame, length); // a failed write shows up as a missing answer
        lastDevice_ = ModBus_Request.addr;

        if (!expect_answer) {
            recordExchange(frame, length, sentAt, -1, kNoTime, kNoTime, false);
            if (Txshow > 0)
                printTrace(frame, length, nullptr, 0);
            return -1;
        }

        double firstByte = kNoTime, lastByte = kNoTime;
        if (B_searching && searchCancelledNow())
            ; // ending: this probe is not waited for
        else if (B_searching)
            waitForAnswer(searchWaitTime, firstByte, lastByte);
        else
            waitForAnswer(attempt == 0 ? kAnswerWait : 2 * kAnswerWait, firstByte, lastByte);

        // A negative count means the port failed. It matters as a lost port only while connected;
        // a search just sees a failed probe.
        int n = port_.bytesWaiting();
        const bool lost = n < 0 && B_connected;
        std::memset(rx_, 0, sizeof rx_);
        if (n >= kRxBufferSize) {
            n = kRxBufferSize - 1;
            dialogs_.warningPopup("Error", "Too many COM data. More than COMRDBFSIZE");
        }
        if (n > 0)
            n = port_.read(rx_, n);

        tx_indicator = kIndicatorTicks;
        if (n > 0)
            rx_indicator = kIndicatorTicks;
        notify();

        ModBus_Response.status = static_cast<int8_t>(Decode_MODBUS_Frame(n));
        // Bytes that the wait did not see, for instance after a cancelled probe, get the present
        // time as their arrival.
        if (n > 0 && std::isnan(firstByte))
            firstByte = lastByte = clock_.seconds();
        recordExchange(frame, length, sentAt, std::max(n, 0), firstByte, lastByte, attempt > 0);

        if (Txshow > 0)
            printTrace(frame, length, rx_, n);

        if (lost) {
            // The port went away while connected (adapter unplugged): a failed exchange,
            // without a retry on a port that is gone, and the link is no longer connected.
            const std::string why = port_.errorText();
            // The callback comes last, so its owner finds the port closed and B_connected already
            // false. The status is kFrameShort, which the decoder gives for a negative count.
            closePort();
            B_connected = false;
            setComColour(kComRed);
            if (onPortLost)
                onPortLost(why);
            return 0;
        }

        // One retry at most, with a doubled wait, so a silent device costs three times
        // kAnswerWait. Searches and scans do not retry, which keeps an unused ID to a single wait.
        if (ModBus_Response.status != kFrameValid && !B_searching && !B_scanning && attempt == 0) {
            ++attempt;
            if (Txshow > 0) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "\n***Reattempt due to frame error:%02d",
                              static_cast<int>(ModBus_Response.status));
                trace_ << buf << std::flush;
                if (LogCalib)
                    LogCalib("***COM Reattempt");
            }
            continue;
        }
        return 0;
    }
}

// Waits the whole time even when bytes have arrived, because the end of a frame is not detected
// here. If 3 bytes are seen first and 8 later, firstByte is the time of the 3 and lastByte that of
// the 8. Only a cancelled search returns early.
void BusLink::waitForAnswer(double seconds, double &firstByte, double &lastByte) {
    const double deadline = clock_.seconds() + seconds;
    // A probe's wait may be long (seconds): it is waited in slices, so that an ending program
    // does not wait it out.
    const bool cancellable = B_searching && searchCancelled;
    int seen = 0;
    while (true) {
        if (cancellable && searchCancelledNow())
            return;
        // (A nanosecond left is rounding, not time to wait.)
        const double left = deadline - clock_.seconds();
        if (left < 1e-9)
            break;
        const int n = port_.waitForBytes(cancellable ? std::min(left, kSearchWaitSlice) : left);
        if (n < 0 && !cancellable)
            break; // no port: the wait still lasts its whole time
        if (n < 0) {
            // Without a port the wait is still slept in slices, so cancelling is noticed and the
            // loop does not spin.
            clock_.delay(std::min(left, kSearchWaitSlice));
            continue;
        }
        if (n > seen) {
            const double now = clock_.seconds();
            if (seen == 0)
                firstByte = now;
            lastByte = now;
            seen = n;
        }
    }
    // Sleeps the remainder after the no-port break; otherwise the deadline has practically been
    // reached.
    clock_.delayUntil(deadline);
}

void BusLink::recordStaleBytes() {
    const int waiting = port_.bytesWaiting();
    if (waiting <= 0)
        return;
    uint8_t late[kRxBufferSize - 1];
    const int n = port_.read(late, std::min<int>(waiting, sizeof late));
    if (n <= 0)
        return;
    FrameRecord r;
    r.direction = FrameDirection::Received;
    r.device = lastDevice_;
    r.function = n > 1 ? late[1] : 0;
    r.outcome = kFrameStale;
    r.at = clock_.seconds();
    r.bytes = late;
    r.length = static_cast<size_t>(n);
    frames.record(r);
}

void BusLink::recordExchange(const uint8_t *frame, int length, double sentAt, int received,
                             double firstByte, double lastByte, bool retry) {
    // A negative count stands for "no answer expected" and records the request alone. A silent
    // device passes 0 and gets a second, empty received record, which is where the failure is
    // counted.
    const int outcome = received < 0 ? kFrameSentOnly : ModBus_Response.status;
    FrameRecord r;
    r.device = frame[0];
    r.function = frame[1];
    r.outcome = outcome;
    r.at = sentAt;
    r.retry = retry;
    r.bytes = frame;
    r.length = static_cast<size_t>(length);
    frames.record(r);
    if (received < 0)
        return;
    // The request's last byte leaves the line one frame time after the write.
    const double sentEnd = sentAt + length * kLineByteSeconds;
    r.direction = FrameDirection::Received;
    r.function = received > 1 ? rx_[1] : frame[1];
    r.at = std::isnan(firstByte) ? clock_.seconds() : firstByte;
    // sentEnd is calculated, not measured, so a byte noticed earlier than that would give a
    // negative time; it is held at 0.
    r.firstAfter = std::isnan(firstByte) ? kNoTime : std::max(0.0, firstByte - sentEnd);
    r.lastAfter = std::isnan(lastByte) ? kNoTime : std::max(0.0, lastByte - sentEnd);
    r.bytes = rx_;
    r.length = static_cast<size_t>(std::max(received, 0));
    frames.record(r);
}

int BusLink::Decode_MODBUS_Frame(int n) {
    if (n == 0)
        return kFrameNothing;
    if (n < 5)
        return kFrameShort;
    if (n > kRxBufferSize - 1)
        n = kRxBufferSize - 1;
    // Address, function, count and two CRC bytes make 5, so a 7-byte answer must announce 2 data
    // bytes. A wrong length is therefore reported as a count error before the CRC is looked at.
    if (rx_[2] != n - 5)
        return kFrameCount;
    uint8_t lo = 0, hi = 0;
    cmn::ModRTU_CRC(rx_, n - 2, lo, hi);
    if (lo != rx_[n - 2] || hi != rx_[n - 1])
        return kFrameCrc;
    ModBus_Response.addr = rx_[0];
    ModBus_Response.func = rx_[1];
    ModBus_Response.count = rx_[2];
    std::memset(ModBus_Response.data, 0, sizeof ModBus_Response.data);
    std::memcpy(ModBus_Response.data, rx_ + 3, static_cast<size_t>(n - 3));
    // Checked after the copy, so on kFrameAddress ModBus_Response already holds the other device's
    // answer. A request to 0xFF accepts an answer from any address.
    if (ModBus_Request.addr != 0xFF && rx_[0] != ModBus_Request.addr)
        return kFrameAddress;
    return kFrameValid;
}

void BusLink::printTrace(const uint8_t *sent, int sentLength, const uint8_t *received, int n) {
    char buf[32];
    // Exchanges close together share one time line; it is printed again only after two indicator
    // ticks.
    if (trace_header_countdown == 0) {
        trace_ << "\n\n@ " << clock_.timeStr();
        trace_header_countdown = 2;
    }
    trace_ << "\n---> ";
    for (int i = 0; i < sentLength; ++i) {
        std::snprintf(buf, sizeof buf, " %02x", sent[i]);
        trace_ << buf;
    }
    if (received && n > 0) {
        trace_ << "\n<--- ";
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, " %02x", received[i]);
            trace_ << buf;
        }
    }
    trace_ << std::flush;
}

void BusLink::Engage_COM() {
    // A countdown of 1 or 0 means the timer has released the port, so it is reopened before
    // writing. If that fails, the link counts as disconnected.
    if (B_connected && release_countdown <= 1) {
        if (openPort(comport) == 0) {
            setComColour(kComGreen);
        } else {
            setComColour(kComRed);
            B_connected = false;
        }
    }
    release_countdown = kReleaseTicks;
}

void BusLink::Timer_Task_Release_COM() {
    if (release_countdown > 0)
        --release_countdown;
    // Testing for exactly 1 closes the port once per idle period, after kReleaseTicks - 1 ticks
    // without a request; the next tick moves on to 0.
    if (B_connected && release_countdown == 1) {
        closePort();
        setComColour(kComYellow);
    }
}

void BusLink::indicatorTick() {
    bool changed = false;
    if (tx_indicator > 0) {
        --tx_indicator;
        // Only the step to 0 changes what is shown; switching on was already announced by the
        // exchange.
        changed = changed || tx_indicator == 0;
    }
    if (rx_indicator > 0) {
        --rx_indicator;
        changed = changed || rx_indicator == 0;
    }
    if (trace_header_countdown > 0)
        --trace_header_countdown;
    if (changed)
        notify();
}

} // namespace kamsa
