#include "inverter.h"

namespace sim {

bool Inverter::handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                      uint8_t &answerFunc, std::vector<uint8_t> &answer) {
    switch (func) {
    case kFuncQuickReport:
        answer = {0xFF};
        return true;
    default:
        return false;
    }
}

} // namespace sim
