// The simulator's devices on the bytes the programs send them: the Modbus inverters and boards
// (with their boot loaders) and the MERO/ZILO console devices and the KURO inverter. The first byte
// picks the device; then chunks of [length][pause][seal][bytes]: `pause` tenths of a second pass
// before the chunk, and an odd `seal` appends the CRC the device checks, so that the fuzzer
// reaches what lies behind it.
#include "common/crc16.h"
#include "common/crc8_frame.h"
#include "fuzz/support/fuzz_input.h"
#include "sim/control_board.h"
#include "sim/display_board.h"
#include "sim/inverter.h"
#include "sim/kuro_device.h"
#include "sim/legacy_console_device.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned which = in.pick(6);
    std::unique_ptr<sim::SimDevice> device;
    switch (which) {
    case 0:
        device = std::make_unique<sim::Inverter>(1);
        break;
    case 1:
        device = std::make_unique<sim::ControlBoard>(1);
        break;
    case 2:
        device = std::make_unique<sim::DisplayBoard>();
        break;
    case 5:
        device = std::make_unique<sim::KuroDevice>();
        break;
    default:
        device = std::make_unique<sim::LegacyConsoleDevice>(which == 4);
        break;
    }
    const bool legacy = which >= 3;

    double t = 0.0;
    std::vector<sim::Transmission> out;
    while (!in.empty()) {
        const size_t length = in.byte();
        t += in.byte() * 0.1;
        const bool seal = in.flag();
        const std::string_view chunk = in.take(length);
        std::vector<uint8_t> bytes(chunk.begin(), chunk.end());
        if (seal && legacy && bytes.size() >= 8) {
            cmn::finishCrc8Frame(bytes.data(), bytes.size());
        } else if (seal && !bytes.empty()) {
            uint8_t lo = 0, hi = 0;
            cmn::ModRTU_CRC(bytes.data(), static_cast<int>(bytes.size()), lo, hi);
            bytes.push_back(lo);
            bytes.push_back(hi);
        }
        device->poll(t, out);
        if (!bytes.empty())
            device->onHostBytes(bytes.data(), bytes.size(), t, out);
        out.clear();
    }
    if (const auto wake = device->nextWake())
        device->poll(*wake, out);
    return 0;
}
