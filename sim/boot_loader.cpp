/*
 * Simulates a device's boot loader that receives flash pages in frames and answers each good one.
 * A restart request enters boot mode; from then on takeWhileActive() claims the incoming bytes
 * until the line has been idle too long. onBytes() cuts the stream into frames, and frame() checks
 * them, stores the page and queues an answer with its send time. Faults set through
 * parseBootFault() alter or suppress answers, not the stored data.
 */
#include "boot_loader.h"
#include "modbus_slave.h"

#include <cstdlib>

namespace sim {

namespace {
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
// Silence after which a half-received frame is dropped.
constexpr double kResyncGap = 0.1;
} // namespace

// Suffixes are stripped from the right: "late=2@5x3" gives times 3, then fromPage 5, then the name
// "late" with the value "2". `f` is assigned only at the end, so a rejected spec leaves it
// unchanged.
bool parseBootFault(const std::string &spec, BootFaults &f) {
    std::string s = spec;
    BootFaults n;
    auto digitsOnly = [](const std::string &t) {
        // At most six digits, so atoi() cannot overflow an int.
        return !t.empty() && t.size() < 7 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    // No fault name contains an 'x': what follows one is the number of answers affected.
    if (auto x = s.find('x'); x != std::string::npos) {
        if (!digitsOnly(s.substr(x + 1)))
            return false;
        n.times = std::atoi(s.substr(x + 1).c_str());
        s = s.substr(0, x);
    }
    if (auto at = s.find('@'); at != std::string::npos) {
        const std::string page = s.substr(at + 1);
        if (!digitsOnly(page))
            return false;
        n.fromPage = std::atoi(page.c_str());
        s = s.substr(0, at);
    }
    const auto eq = s.find('=');
    const std::string name = s.substr(0, eq);
    const std::string val = eq == std::string::npos ? "" : s.substr(eq + 1);
    if (name != "late" && eq != std::string::npos)
        return false; // only late takes a value
    if (name == "none")
        n = BootFaults{};
    else if (name == "silent")
        n.kind = BootFaults::Kind::Silent;
    else if (name == "late") {
        n.kind = BootFaults::Kind::Late;
        n.lateBy = 1.5;
        if (eq != std::string::npos && !parseSeconds(val, n.lateBy))
            return false;
    } else if (name == "ident")
        n.kind = BootFaults::Kind::Identification;
    else if (name == "echo")
        n.kind = BootFaults::Kind::Echo;
    else if (name == "sum")
        n.kind = BootFaults::Kind::Sum;
    else
        return false;
    f = n;
    return true;
}

// A frame is five header bytes, the page, a sum and ETX: a 128-byte page makes 135 bytes. Flash
// starts out as 0xFF throughout.
BootLoader::BootLoader(uint8_t command, uint8_t lengthByte, size_t pageSize, size_t flashSize)
    : command_(command), lengthByte_(lengthByte), pageSize_(pageSize), frameLength_(pageSize + 7),
      flash_(flashSize, 0xFF) {}

// Starts the idle clock and drops half-received bytes; the flash contents and the record of
// written pages survive a new entry.
void BootLoader::enter(double t) {
    inBoot_ = true;
    lastActivity_ = t;
    assembly_.clear();
    ++entries;
}

bool BootLoader::active(double t) {
    if (inBoot_ && t - lastActivity_ > kIdleExit) {
        inBoot_ = false; // back to the application
        assembly_.clear();
    }
    return inBoot_;
}

void BootLoader::onBytes(const uint8_t *data, size_t length, double t,
                         std::vector<Transmission> &out) {
    // This must be tested before lastActivity_ is renewed, or the gap would always be zero.
    if (t - lastActivity_ > kResyncGap)
        assembly_.clear();
    lastActivity_ = t;
    assembly_.insert(assembly_.end(), data, data + length);
    // Synchronise on STX followed by the write command and the length byte.
    while (!assembly_.empty()) {
        // Only the header bytes already received are checked, so a frame may arrive in pieces. On
        // a mismatch one byte is dropped and the search resumes at the next, which finds an STX
        // inside the noise.
        if (assembly_[0] != kStx || (assembly_.size() > 1 && assembly_[1] != command_) ||
            (assembly_.size() > 2 && assembly_[2] != lengthByte_)) {
            assembly_.erase(assembly_.begin());
            continue;
        }
        if (assembly_.size() < frameLength_)
            break;
        std::vector<uint8_t> f(assembly_.begin(),
                               assembly_.begin() + static_cast<long>(frameLength_));
        assembly_.erase(assembly_.begin(), assembly_.begin() + static_cast<long>(frameLength_));
        frame(f, t, out);
    }
}

void BootLoader::frame(const std::vector<uint8_t> &f, double t, std::vector<Transmission> &out) {
    uint8_t sum = 0;
    // The sum covers the page data alone, modulo 256, not the header.
    for (size_t i = 0; i < pageSize_; ++i)
        sum = static_cast<uint8_t>(sum + f[5 + i]);
    if (f[5 + pageSize_] != sum || f[6 + pageSize_] != kEtx) {
        ++framesRejected; // a broken frame gets no answer; the host sends it again
        return;
    }
    const int page = f[4];
    const size_t at = static_cast<size_t>(page) * pageSize_;
    // A page beyond the end of flash is not stored, but it is still counted and answered.
    if (at + pageSize_ <= flash_.size()) {
        std::copy(f.begin() + 5, f.begin() + 5 + static_cast<long>(pageSize_),
                  flash_.begin() + static_cast<long>(at));
        pagesWritten_.insert(page);
    }
    ++framesAccepted;

    std::vector<uint8_t> a{kStx, kIdentification, 0x00, f[3], f[4], 0x00, 0x00, 0x00, kEtx};
    double start = t + responseLatency;
    bool corruptSum = false;
    // The page is already stored here, so a host that repeats it after a faulty answer writes it
    // again. A negative `times` never runs out; a positive one drops by one per affected answer
    // until 0 ends the fault.
    const bool faulty =
        faults.kind != BootFaults::Kind::None && page >= faults.fromPage && faults.times != 0;
    if (faulty) {
        if (faults.times > 0)
            --faults.times;
        switch (faults.kind) {
        case BootFaults::Kind::Silent:
            a.clear();
            break;
        case BootFaults::Kind::Late:
            start += faults.lateBy;
            break;
        case BootFaults::Kind::Identification:
            a[1] = 0x32;
            break;
        case BootFaults::Kind::Echo:
            a[4] = static_cast<uint8_t>(a[4] + 1);
            break;
        case BootFaults::Kind::Sum:
            corruptSum = true;
            break;
        case BootFaults::Kind::None:
            break;
        }
    }
    if (!a.empty()) {
        // Summed after the fault was applied, so a wrong identification or page echo still carries
        // a matching sum. Only the Sum fault breaks it, by inverting the bits: 0x35 becomes 0xCA,
        // and no byte equals its own inverse.
        uint8_t s = 0;
        for (int i = 1; i <= 6; ++i)
            s = static_cast<uint8_t>(s + a[static_cast<size_t>(i)]);
        a[7] = corruptSum ? static_cast<uint8_t>(~s) : s;
        out.push_back({start, std::move(a)});
    }
    if (onPage)
        onPage(page);
}

bool BootLoader::takeWhileActive(const uint8_t *data, size_t length, double t,
                                 std::vector<Transmission> &out) {
    // Asked before onBytes(), which renews the idle clock and would hide an expired session. On
    // false the bytes are left untouched for the caller.
    if (!active(t))
        return false;
    onBytes(data, length, t, out);
    return true;
}

// Echoes the function code and the first data byte, so `data` must hold at least one byte. Boot
// mode begins at `t`, without waiting for the answer to be sent.
void BootLoader::acknowledgeRestart(uint8_t func, const uint8_t *data, double t,
                                    uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    answerFunc = func;
    answer = {data[0]};
    enter(t);
}

} // namespace sim
