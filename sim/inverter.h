// A simulated inverter control board: a Modbus slave with the device command set.
#pragma once

#include "modbus_slave.h"

namespace sim {

inline constexpr uint8_t kFuncQuickReport = 0x23;

class Inverter : public ModbusSlave {
public:
    explicit Inverter(uint8_t id) : ModbusSlave(id) {}

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override;
};

} // namespace sim
