// The front-panel display board on the bus: it restarts into its boot loader on the
// broadcast restart command (address 0) carrying the display board's boot guard bytes, and
// then takes 128-byte page frames like the control board's boot loader.
#pragma once

#include "boot_loader.h"
#include "common/build_codes.h"
#include "modbus_slave.h"

namespace sim {

class DisplayBoard : public ModbusSlave {
public:
    static constexpr size_t kPageSize = 128;
    static constexpr size_t kFlashSize = 0x8000;

    explicit DisplayBoard(cmn::BuildCodes codes = {});

    BootLoader &bootLoader() { return loader_; }
    const BootLoader &bootLoader() const { return loader_; }

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override;
    bool accepts(uint8_t address) const override { return address == 0x00; }
    bool takeRaw(const uint8_t *data, size_t length, double t,
                 std::vector<Transmission> &out) override;

private:
    cmn::Guard bootGuard_;
    BootLoader loader_;
};

} // namespace sim
