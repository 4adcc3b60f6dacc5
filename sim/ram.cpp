/*
 * Keeps multi-byte values in a device's RAM as single bytes and works out from a linker map which
 * variables lie where. Map text from a file or from the built-in demo goes through
 * ramLayoutFromMap(), which collects symbols, sorts them and derives sizes from the gaps.
 * fillStartValues() walks such a layout and writes a repeatable pattern.
 */
#include "ram.h"

#include "platform/file_guard.h"

#include <algorithm>
#include <sstream>

namespace sim {

uint32_t DeviceRam::read(uint32_t address, int width, ByteOrder order) const {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        const uint32_t b = byte(address + static_cast<uint32_t>(i));
        // For width 2 and bytes 12 34, big endian shifts by 8 and 0 and gives 0x1234; little
        // endian shifts by 0 and 8 and gives 0x3412.
        const int shift = order == ByteOrder::BigEndian ? 8 * (width - 1 - i) : 8 * i;
        v |= b << shift;
    }
    return v;
}

void DeviceRam::write(uint32_t address, int width, uint32_t value, ByteOrder order) {
    for (int i = 0; i < width; ++i) {
        const int shift = order == ByteOrder::BigEndian ? 8 * (width - 1 - i) : 8 * i;
        // The cast drops bits beyond the width: 0x12345 written big endian with width 2 stores 23
        // 45.
        setByte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> shift));
    }
}

const RamVariable *RamLayout::find(std::string_view name) const {
    for (const auto &v : variables)
        if (v.name == name)
            return &v;
    return nullptr;
}

std::optional<RamLayout> ramLayoutFromMap(std::string_view text, std::string *why) {
    struct Symbol {
        uint32_t address;
        std::string name;
    };
    std::vector<Symbol> symbols;
    std::optional<uint32_t> start, end;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string addr, name, rest;
        // These checks must precede std::stoul, which throws on text that is not a number; eight
        // hex digits at most also keep the value within 32 bits.
        if (!(words >> addr >> name) || (words >> rest) || addr.size() > 8 ||
            addr.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            continue;
        const uint32_t a = static_cast<uint32_t>(std::stoul(addr, nullptr, 16));
        if (name == "__bss_start" && !start)
            start = a;
        else if (name == "__bss_end" && !end)
            end = a;
        else if (name.rfind("__", 0) != 0)
            symbols.push_back({a, name});
    }
    if (!start || !end || *end < *start) {
        if (why)
            *why = "no __bss_start and __bss_end symbols";
        return std::nullopt;
    }
    // Sizes come from neighbours, so order matters; symbols sharing an address stay in file order.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const Symbol &a, const Symbol &b) { return a.address < b.address; });
    RamLayout layout;
    for (size_t i = 0; i < symbols.size(); ++i) {
        const Symbol &s = symbols[i];
        if (s.address < *start || s.address >= *end)
            continue;
        // With symbols at 0x100 and 0x104 and the end at 0x10A, the sizes are 4 and 6. Of two
        // names at one address, the first gets size 0.
        const uint32_t next =
            i + 1 < symbols.size() ? std::min(symbols[i + 1].address, *end) : *end;
        layout.variables.push_back({s.name, s.address, next - s.address});
    }
    return layout;
}

std::optional<RamLayout> ramLayoutFromFile(const std::string &path, std::string *why) {
    std::string text;
    bool truncated = false;
    if (plat::readRegularFile(path, size_t{64} << 20, text, why, &truncated) != 0)
        return std::nullopt;
    if (truncated) {
        if (why)
            *why = "larger than 64 MiB";
        return std::nullopt;
    }
    return ramLayoutFromMap(text, why);
}

const RamLayout &demoRamLayout() {
    static const RamLayout layout = ramLayoutFromMap(demoFirmwareMap()).value_or(RamLayout{});
    return layout;
}

void fillStartValues(DeviceRam &ram, const RamLayout &layout, uint8_t deviceId) {
    // The seed runs on from variable to variable, so a pattern depends on the device, the name and
    // everything filled before it. The same device and layout give the same bytes again.
    uint32_t seed = 0x9E3779B9u ^ deviceId;
    for (const auto &v : layout.variables) {
        for (char c : v.name)
            seed = seed * 31 + static_cast<uint8_t>(c);
        for (uint32_t i = 0; i < v.size; ++i) {
            seed = seed * 1103515245u + 12345u;
            ram.setByte(v.address + i, static_cast<uint8_t>(seed >> 16));
        }
    }
}

} // namespace sim
