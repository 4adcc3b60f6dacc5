/*
 * Adds a boot loader to the simulated inverter. handle picks the restart request with the right
 * guard out of the Modbus requests and passes it to the loader, which acknowledges it and enters
 * boot mode; other requests go on to Inverter. takeRaw offers raw bytes to the loader, which takes
 * them only in boot mode.
 */
#include "control_board.h"

#include <algorithm>

namespace sim {

namespace {
constexpr uint8_t kControlWrite = 0xEF;
constexpr uint8_t kControlLength = 0x80;
} // namespace

bool isBootRestart(uint8_t func, const uint8_t *data, size_t n, const cmn::Guard &guard) {
    // A guard that was never configured (all zero) opens nothing.
    const bool unset = std::all_of(guard.begin(), guard.end(), [](uint8_t b) { return b == 0; });
    // The length is tested before data is touched, so a shorter request is never read past its
    // end.
    return !unset && func == kFuncRestart && n == 5 && data[0] == kRestartBootMode &&
           std::equal(guard.begin(), guard.end(), data + 1);
}

ControlBoard::ControlBoard(uint8_t id, cmn::BuildCodes codes)
    : Inverter(id, codes), bootGuard_(codes.bootGuardControl),
      loader_(kControlWrite, kControlLength, kPageSize, kFlashSize) {}

bool ControlBoard::handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                          uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    if (address == id() && isBootRestart(func, data, n, bootGuard_)) {
        loader_.acknowledgeRestart(func, data, t, answerFunc, answer);
        return true;
    }
    return Inverter::handle(address, func, data, n, t, answerFunc, answer);
}

bool ControlBoard::takeRaw(const uint8_t *data, size_t length, double t,
                           std::vector<Transmission> &out) {
    return loader_.takeWhileActive(data, length, t, out);
}

} // namespace sim
