// The debugger side of a simulated inverter: it takes the 14-byte CRC-8 frames addressed to
// the debugger's device address (load one cell byte: slot and address; broadcast on/off with
// the raster in ms), and while the broadcast is on sends, once per raster, a frame of the
// loaded cells' bytes read from the device's RAM:
//   02 F0 C0 N+3 00 03 <N cell bytes> CRC 03
// A raster the line cannot carry drops frames as a device with one transmit buffer does: a
// frame due while the previous one is still going out is skipped.
//
// While the stream runs the firmware's variables move (counters, ramps, sine waves, stepping
// modes, toggling bits), written into RAM in the device's byte order. Parameters (names
// beginning with "nv") stay put. A variable whose name contains "heartbeat" counts the frames
// sent: the value in each frame is one above the one before.
#pragma once

#include "inverter.h"
#include "ram.h"
#include "sim_bus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

inline constexpr uint8_t kDebugAddress = 0xC0;
inline constexpr uint8_t kDebugPcAddress = 0xF0;
inline constexpr uint8_t kDebugCmdBroadcast = 0xF0;
inline constexpr uint8_t kDebugCmdLoad = 0xF1;
inline constexpr size_t kDebugRequestLength = 14;
inline constexpr size_t kMaxDebugCells = 128;

struct StreamFaults {
    int strayEvery = 0;   // after every n-th frame a few stray bytes
    int corruptEvery = 0; // every n-th frame with a corrupt header
    int stopAfter = 0;    // the stream ends after n frames (until switched on again)
    // Bytes that look like the start of a header, to test the receiver's synchronisation.
    std::vector<uint8_t> stray{0x55, 0x02, 0xF0};
};

// Parses "stray=N", "corrupt=N", "stopafter=N" or "none" into `faults`; false for anything
// else.
bool parseStreamFault(const std::string &spec, StreamFaults &faults);

class DebugStream : public SimDevice {
public:
    explicit DebugStream(std::shared_ptr<Inverter> device);

    // Byte order of the variables the stream moves in RAM.
    ByteOrder order = ByteOrder::BigEndian;
    // Whether the variables move while the stream runs.
    bool animate = true;
    StreamFaults faults;

    bool broadcasting() const { return on_; }
    int raster() const { return raster_; }
    // Addresses of the loaded cells, by slot / 2.
    const std::vector<uint32_t> &cells() const { return cells_; }

    // Statistics
    int64_t framesSent = 0;
    int64_t framesDropped = 0; // due while the line was still busy
    int64_t framesCorrupted = 0;
    int64_t requestsTaken = 0;

    void onHostBytes(const uint8_t *data, size_t length, double t,
                     std::vector<Transmission> &out) override;
    void poll(double t, std::vector<Transmission> &out) override;
    std::optional<double> nextWake() const override;

    // Writes the moving variables' values at time t into RAM (the stream does this before
    // each frame).
    void moveVariables(double t);

private:
    void handle(const uint8_t *frame, double t);
    void sendFrame(double t, std::vector<Transmission> &out);

    std::shared_ptr<Inverter> dev_;
    std::vector<uint8_t> assembly_;
    double lastByte_ = -1.0;
    std::vector<uint32_t> cells_;
    bool on_ = false;
    int raster_ = 100;
    double next_ = 0;
    double lineFreeAt_ = 0;
    int64_t sinceOn_ = 0;
};

} // namespace sim
