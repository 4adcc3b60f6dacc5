// The boot loader of a board: takes page frames (STX, write command, length byte, 0x00,
// page number, the page's bytes, their sum, ETX), keeps them in a flash image and answers
// each good frame with the 9-byte answer. It leaves boot mode after 2 s without frames.
#pragma once

#include "sim_bus.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Misbehaviour from a given page on.
struct BootFaults {
    enum class Kind { None, Silent, Late, Identification, Echo, Sum };
    Kind kind = Kind::None;
    double lateBy = 0.0; // Late: extra seconds before the answer
    int fromPage = 0;    // first page affected
    int times = -1;      // answers affected before the fault clears itself; -1: for ever
};

// "none", "silent", "late=1.2", "ident", "echo", "sum", each optionally followed by
// "@PAGE" (from that page on) and "xN" (only N answers), e.g. "late=1.2@3x1". False, with
// `faults` unchanged, for anything else ("late=abc" included).
bool parseBootFault(const std::string &spec, BootFaults &faults);

inline constexpr const char *kBootFaultSpecs =
    "silent, late[=SECONDS], ident, echo, sum or none, each with @PAGE (from that page on) "
    "and xN (N answers only), e.g. echo@3 or late=1.2@0x1";

class BootLoader {
public:
    static constexpr double kIdleExit = 2.0;
    static constexpr uint8_t kIdentification = 0x33;

    // `command` and `lengthByte` are bytes 1 and 2 of a page frame.
    BootLoader(uint8_t command, uint8_t lengthByte, size_t pageSize, size_t flashSize);

    void enter(double t);
    // In boot mode at time `t` (leaves it when 2 s passed without bytes).
    bool active(double t);
    bool inBootMode() const { return inBoot_; }

    // Bytes from the host while in boot mode.
    void onBytes(const uint8_t *data, size_t length, double t, std::vector<Transmission> &out);
    // The raw-byte hook of a board: takes the bytes while in boot mode, else leaves them to
    // Modbus (false).
    bool takeWhileActive(const uint8_t *data, size_t length, double t,
                         std::vector<Transmission> &out);
    // A restart request that isBootRestart accepted: acknowledge it with the mode byte and enter
    // the boot loader.
    void acknowledgeRestart(uint8_t func, const uint8_t *data, double t, uint8_t &answerFunc,
                            std::vector<uint8_t> &answer);

    const std::vector<uint8_t> &flash() const { return flash_; }
    size_t pageSize() const { return pageSize_; }
    const std::set<int> &pagesWritten() const { return pagesWritten_; }
    int framesAccepted = 0;
    int framesRejected = 0;
    int entries = 0;

    BootFaults faults;
    double responseLatency = 0.0005;
    // Called after a page was stored.
    std::function<void(int page)> onPage;

private:
    void frame(const std::vector<uint8_t> &f, double t, std::vector<Transmission> &out);

    uint8_t command_;
    uint8_t lengthByte_;
    size_t pageSize_;
    size_t frameLength_;
    std::vector<uint8_t> flash_;
    std::set<int> pagesWritten_;
    std::vector<uint8_t> assembly_;
    bool inBoot_ = false;
    double lastActivity_ = 0.0;
};

} // namespace sim
