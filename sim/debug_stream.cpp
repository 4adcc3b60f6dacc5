/*
 * Plays the sending end of a debugger stream. onHostBytes finds request frames in the byte flow,
 * handle turns them into a cell list and an on/off state, and poll sends the frames that have
 * fallen due. For each frame sendFrame first moves the variables in RAM, then copies the cell
 * bytes and only afterwards steps the heartbeat. Nothing is sent until the broadcast is on and at
 * least one cell is loaded.
 */
#include "debug_stream.h"

#include "common/crc8_frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace sim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::string lower(const std::string &s) {
    std::string l = s;
    for (char &c : l)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
}

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

double wave(double t, double period, double phase) {
    return std::sin(kTwoPi * (t / period + phase));
}

// Clamps before the cast, because converting a double outside the integer's range is undefined.
// For width 1 the limit is 2^8 - 1 = 255.
uint32_t unsignedOf(double v, int width) {
    const double max = width >= 4 ? 4294967295.0 : std::ldexp(1.0, 8 * width) - 1.0;
    return static_cast<uint32_t>(std::clamp(std::floor(v), 0.0, max));
}

// Goes through int32_t to get the two's complement pattern: -1.0 becomes 0xFFFFFFFF.
uint32_t signedOf(double v) {
    const double c = std::clamp(std::floor(v), -2147483648.0, 2147483647.0);
    return static_cast<uint32_t>(static_cast<int32_t>(c));
}

// Element width of an array, by the name's type suffix as firmware names them.
int elementWidth(const std::string &name) {
    if (contains(name, "_uc"))
        return 1;
    if (contains(name, "_uw") || contains(name, "_w"))
        return 2;
    if (contains(name, "_ul"))
        return 4;
    return 1;
}

// The value of a variable (or array element `element`) of `width` bytes at time t; `k` spreads
// variables without a telling name over the kinds of motion.
uint32_t valueAt(const std::string &name, int width, int element, int k, double t) {
    // Shifts each array element along the wave, so that neighbours show different values.
    const double phase = 0.17 * element;
    // The name tests run in this order and the first match decides: a name with both "mode" and
    // "temp" moves as a mode.
    if (contains(name, "flag")) {
        // Bit b toggles every 0.25 * (b + 1) seconds: bit 0 every quarter second, bit 3 once a
        // second.
        uint32_t bits = 0;
        for (int b = 0; b < 8 * width && b < 32; ++b)
            if (static_cast<int64_t>(std::floor(t / (0.25 * (b + 1)))) % 2)
                bits |= 1u << b;
        return bits;
    }
    if (contains(name, "mode"))
        return static_cast<uint32_t>(static_cast<int64_t>(std::floor(t / 2.0)) % 4);
    if (contains(name, "temp"))
        return unsignedOf(400 + 60 * wave(t, 20, phase), width);
    if (contains(name, "udc") || contains(name, "volt"))
        return unsignedOf(35000 + 3000 * wave(t, 8, phase), width);
    if (contains(name, "pac") || contains(name, "power"))
        return unsignedOf(3000 + 2500 * wave(t, 6, phase), width);
    if (contains(name, "energy"))
        return unsignedOf(100000 + 10 * t, width);
    if (contains(name, "second"))
        return unsignedOf(t, width);
    switch (width) {
    case 1: // a sawtooth, 50 steps a second
        // Elements are 37 steps apart: at t = 1 element 0 holds 50 and element 1 holds 87. The
        // value wraps after 256 steps, about 5.1 s.
        return static_cast<uint32_t>(static_cast<int64_t>(std::floor(t * 50 + 37 * element)) % 256);
    case 2:
        return unsignedOf(32768 + 30000 * wave(t, 5 + k % 4, phase), 2);
    case 4:
        // Counters and signed waves in turn, so that negative values show too.
        if ((k + element) % 2 == 0)
            return unsignedOf(100 * t + 1000 * element, 4);
        return signedOf(2000000 * wave(t, 7, phase));
    default:
        return unsignedOf(100 * t, width);
    }
}

} // namespace

bool parseStreamFault(const std::string &spec, StreamFaults &f) {
    if (spec == "none") {
        f = StreamFaults{};
        return true;
    }
    const size_t eq = spec.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string key = spec.substr(0, eq);
    const std::string value = spec.substr(eq + 1);
    char *end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // Zero is allowed and switches the fault off, since sendFrame acts only on counts above 0.
    if (value.empty() || *end != '\0' || n < 0 || n > 1000000)
        return false;
    if (key == "stray")
        f.strayEvery = static_cast<int>(n);
    else if (key == "corrupt")
        f.corruptEvery = static_cast<int>(n);
    else if (key == "stopafter")
        f.stopAfter = static_cast<int>(n);
    else
        return false;
    return true;
}

DebugStream::DebugStream(std::shared_ptr<Inverter> device) : dev_(std::move(device)) {}

void DebugStream::onHostBytes(const uint8_t *data, size_t length, double t,
                              std::vector<Transmission> &out) {
    // A pause longer than a frame gap ends whatever was being received.
    if (lastByte_ >= 0 && t - lastByte_ > kFrameGap + 1e-9)
        assembly_.clear();
    lastByte_ = t;
    for (size_t i = 0; i < length; ++i) {
        assembly_.push_back(data[i]);
        if (assembly_.size() < kDebugRequestLength)
            continue;
        // The last 14 bytes are tested after every byte, so a request is found even behind stray
        // bytes.
        const uint8_t *f = assembly_.data() + assembly_.size() - kDebugRequestLength;
        if (f[0] == cmn::kStx && f[1] == kDebugAddress && f[2] == kDebugPcAddress && f[3] == 0x09 &&
            f[4] == 0x00 && f[13] == cmn::kEtx && f[12] == cmn::Calc_CRC8(f, kDebugRequestLength)) {
            handle(f, t);
            assembly_.clear();
        } else if (assembly_.size() > 4 * kDebugRequestLength) {
            // Without a match the buffer is cut back to its last 13 bytes once it passes 56. Those
            // may be the beginning of a request that the next byte completes.
            assembly_.erase(assembly_.begin(), assembly_.end() - kDebugRequestLength + 1);
        }
    }
    (void)out;
}

void DebugStream::handle(const uint8_t *f, double t) {
    ++requestsTaken;
    if (f[5] == kDebugCmdBroadcast) {
        if (f[6] != 0) {
            // At least 1 ms: with a raster of 0 next_ would stand still and the loop in poll would
            // not end.
            raster_ = std::max<int>(1, f[7]);
            // Switching on again while running changes only the raster; the time of the next frame
            // and the stopAfter count carry on.
            if (!on_) {
                next_ = t + raster_ / 1000.0;
                sinceOn_ = 0;
            }
            on_ = true;
        } else {
            on_ = false;
        }
    } else if (f[5] == kDebugCmdLoad) {
        // Slots count in steps of two, so slot 6 is cell index 3.
        const size_t index = f[6] / 2;
        if (f[6] == 0)
            cells_.clear(); // a new list starts at slot 0
        if (index >= kMaxDebugCells)
            return;
        // Slots may arrive with gaps; a cell not loaded yet reads address 0.
        if (index >= cells_.size())
            cells_.resize(index + 1, 0);
        cells_[index] = static_cast<uint32_t>(f[7]) << 8 | f[8];
    }
}

void DebugStream::moveVariables(double t) {
    if (!animate)
        return;
    int k = 0;
    for (const auto &v : dev_->ramLayout.variables) {
        const std::string name = lower(v.name);
        // Leading underscores are skipped, so "_nvrange1" also counts as a parameter.
        const size_t start = name.find_first_not_of('_');
        if (start != std::string::npos && name.compare(start, 2, "nv") == 0)
            continue; // parameters stay put
        // The heartbeat is left to sendFrame, which must be the only one to move it if it is to
        // count frames.
        if (contains(name, "heartbeat") || v.size == 0 || v.size > 32)
            continue;
        if (v.size <= 4) {
            const int w = static_cast<int>(v.size);
            dev_->ram.write(v.address, w, valueAt(name, w, 0, k, t), order);
        } else {
            const int w = elementWidth(name);
            for (uint32_t j = 0; j * w < v.size; ++j)
                dev_->ram.write(v.address + j * w, w, valueAt(name, w, static_cast<int>(j), k, t),
                                order);
        }
        ++k;
    }
}

void DebugStream::sendFrame(double t, std::vector<Transmission> &out) {
    moveVariables(t);
    const size_t n = cells_.size();
    // Six header bytes, the cells, CRC and ETX: four cells give 12 bytes and a length byte of 7.
    std::vector<uint8_t> f(n + 8, 0);
    f[1] = kDebugPcAddress;
    f[2] = kDebugAddress;
    f[3] = static_cast<uint8_t>(n + 3);
    f[4] = 0x00;
    f[5] = 0x03;
    for (size_t i = 0; i < n; ++i)
        f[6 + i] = dev_->ram.byte(cells_[i]);
    cmn::finishCrc8Frame(f.data(), f.size());
    ++framesSent;
    ++sinceOn_;
    if (faults.corruptEvery > 0 && framesSent % faults.corruptEvery == 0) {
        // Done after the CRC was set, so the length byte no longer fits the frame.
        f[3] = static_cast<uint8_t>(f[3] ^ 0x40);
        ++framesCorrupted;
    }
    if (faults.strayEvery > 0 && framesSent % faults.strayEvery == 0)
        f.insert(f.end(), faults.stray.begin(), faults.stray.end());
    // Stray bytes are already included, so they keep the line busy too. poll drops frames that
    // fall due before this time.
    lineFreeAt_ = t + static_cast<double>(f.size()) * kBitsPerByte / kBaud;
    out.push_back({t, std::move(f)});
    // The frame counter moves after the frame went out.
    for (const auto &v : dev_->ramLayout.variables)
        if (contains(lower(v.name), "heartbeat") && v.size >= 1) {
            const int w = static_cast<int>(std::min<uint32_t>(v.size, 4));
            dev_->ram.write(v.address, w, dev_->ram.read(v.address, w, order) + 1, order);
        }
    // sinceOn_ restarts with the next switch-on. Clearing on_ here also ends the loop in poll.
    if (faults.stopAfter > 0 && sinceOn_ >= faults.stopAfter)
        on_ = false;
}

void DebugStream::poll(double t, std::vector<Transmission> &out) {
    if (!on_ || cells_.empty())
        return;
    const double step = raster_ / 1000.0;
    // Catches up on every raster passed since the last call, stamping frames with their due time
    // instead of t. With a raster of 100 ms and next_ at 0.1, a call at 0.35 handles 0.1, 0.2 and
    // 0.3 and leaves next_ at 0.4.
    while (on_ && next_ <= t + 1e-12) {
        const double due = next_;
        // Advanced before the busy check, so a dropped frame does not shift the schedule.
        next_ += step;
        if (due + 1e-12 < lineFreeAt_) {
            ++framesDropped; // still sending the previous frame
            continue;
        }
        sendFrame(due, out);
    }
}

std::optional<double> DebugStream::nextWake() const {
    // The same condition as in poll: without it a wake-up time would be reported that poll does
    // nothing about.
    if (!on_ || cells_.empty())
        return std::nullopt;
    return next_;
}

} // namespace sim
