#include "display_board.h"

#include "control_board.h"

namespace sim {

namespace {
constexpr uint8_t kDisplayWrite = 0xCC;
constexpr uint8_t kDisplayLength = 0x01;
} // namespace

DisplayBoard::DisplayBoard(cmn::BuildCodes codes)
    : ModbusSlave(0x00), bootGuard_(codes.bootGuardDisplay),
      loader_(kDisplayWrite, kDisplayLength, kPageSize, kFlashSize) {}

bool DisplayBoard::handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                          uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    if (!isBootRestart(func, data, n, bootGuard_))
        return false;
    loader_.acknowledgeRestart(func, data, t, answerFunc, answer);
    return true;
}

bool DisplayBoard::takeRaw(const uint8_t *data, size_t length, double t,
                           std::vector<Transmission> &out) {
    return loader_.takeWhileActive(data, length, t, out);
}

} // namespace sim
