// Serial port as the programs see it: a numbered COM port with a fixed configuration,
// a byte queue that can be asked how much has arrived right now, and plain reads/writes.
// A port that fails while it is open (the adapter unplugged, the peer hung up) closes itself:
// isOpen() turns false, bytesWaiting() returns -1 and errorText() says what happened, so a
// wait for bytes ends instead of waking up for ever.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

struct SerialSettings {
    int baud = 57600;
    int dataBits = 8;
    char parity = 'N';
    int stopBits = 1;
    int inputQueue = 512;
    int outputQueue = 512;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens COM port `number` (0..254) with `settings`. 0 on success, negative on failure.
    virtual int open(int number, const SerialSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes the bytes; returns the count written or a negative value.
    virtual int write(const uint8_t *data, int length) = 0;
    // Bytes that have arrived at this moment (negative when the port is not open).
    virtual int bytesWaiting() = 0;
    // Reads up to `length` of the bytes waiting, never blocks; returns the count read.
    virtual int read(uint8_t *data, int length) = 0;
    // Blocks for at most `seconds` and returns early once more bytes have arrived than were
    // waiting at the call (at the latest one poll interval later); returns the bytes waiting
    // then, negative when the port is not open or went away. Nothing else runs meanwhile.
    virtual int waitForBytes(double seconds) = 0;
    virtual void flushInput() = 0;
    // Bytes not yet handed to the line (negative when the port is not open).
    virtual int outputQueueLength() = 0;
    // Port number currently open, -1 if none.
    virtual int number() const = 0;
    // Why the last open failed or why the open port was lost, naming the device when it has
    // one ("/dev/ttyUSB0: no such device"); empty while nothing failed.
    virtual std::string errorText() const { return {}; }
    // The device COM port `number` stands for ("/dev/ttyUSB0"), empty when none is known.
    virtual std::string deviceOf(int number) { return {}; }
};

} // namespace plat
