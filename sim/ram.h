// A device's RAM: 64 KiB read and written by address and width in either byte order, and the
// layout of the firmware's variables in it, taken from the firmware's ".mp" map file.
//
// The simulator reads the map its own way (a peer, not a mirror of the control center's
// reader): every "ADDRESS NAME" line whose address lies between the "__bss_start" and
// "__bss_end" symbols is a variable, sized by the gap to the next one. Linker symbols (names
// beginning with "__") are no variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class ByteOrder { BigEndian, LittleEndian };

class DeviceRam {
public:
    static constexpr uint32_t kSize = 0x10000;

    DeviceRam() : bytes_(kSize, 0) {}

    // `width` 1, 2 or 4 bytes starting at `address`; bytes beyond the RAM read 0 and are not
    // written.
    uint32_t read(uint32_t address, int width, ByteOrder order = ByteOrder::BigEndian) const;
    void write(uint32_t address, int width, uint32_t value, ByteOrder order = ByteOrder::BigEndian);
    uint8_t byte(uint32_t address) const { return address < kSize ? bytes_[address] : 0; }
    void setByte(uint32_t address, uint8_t value) {
        if (address < kSize)
            bytes_[address] = value;
    }

private:
    std::vector<uint8_t> bytes_;
};

struct RamVariable {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 0;
};

struct RamLayout {
    std::vector<RamVariable> variables; // by address
    const RamVariable *find(std::string_view name) const;
};

// The layout of a ".mp" map file's text; nothing when the file has no bss markers.
std::optional<RamLayout> ramLayoutFromMap(std::string_view text, std::string *why = nullptr);
// Reads the file (a regular file of at most 64 MiB).
std::optional<RamLayout> ramLayoutFromFile(const std::string &path, std::string *why = nullptr);

// The demo firmware's map (examples/demo_firmware.mp, built in).
std::string_view demoFirmwareMap();
const RamLayout &demoRamLayout();

// Start values of a device's variables: each variable's bytes get a pattern of its own that
// also depends on the device, so two devices never show the same RAM.
void fillStartValues(DeviceRam &ram, const RamLayout &layout, uint8_t deviceId);

} // namespace sim
