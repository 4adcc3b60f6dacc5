// The inverter's control board with its boot loader: the Modbus restart command 0x4F with
// mode 2 and the control board's boot guard bytes makes it answer and enter the boot loader;
// there it is silent to Modbus and takes page frames until 2 s pass without any.
#pragma once

#include "boot_loader.h"
#include "common/build_codes.h"
#include "inverter.h"

namespace sim {

inline constexpr uint8_t kFuncRestart = 0x4F;
inline constexpr uint8_t kRestartBootMode = 0x02;

class ControlBoard : public Inverter {
public:
    static constexpr size_t kPageSize = 256;
    static constexpr size_t kFlashSize = 0x10000;

    explicit ControlBoard(uint8_t id, cmn::BuildCodes codes = {});

    BootLoader &bootLoader() { return loader_; }
    const BootLoader &bootLoader() const { return loader_; }

protected:
    bool handle(uint8_t address, uint8_t func, const uint8_t *data, size_t n, double t,
                uint8_t &answerFunc, std::vector<uint8_t> &answer) override;
    bool takeRaw(const uint8_t *data, size_t length, double t,
                 std::vector<Transmission> &out) override;

private:
    cmn::Guard bootGuard_;
    BootLoader loader_;
};

// True when `data` (n bytes after the count byte) asks for a restart into the boot loader
// with `guard`; an unset (all-zero) guard matches nothing.
bool isBootRestart(uint8_t func, const uint8_t *data, size_t n, const cmn::Guard &guard);

} // namespace sim
