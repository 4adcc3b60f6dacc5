/*
 * Holds the helpers that the map readers, the search and the listing share: reading addresses,
 * deriving sizes and their labels, and handling the colour prefix in names. Addresses stay text in
 * the rows and are turned into numbers by xtoi where arithmetic needs them.
 */
#include "symbol_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kamsa::dbg {

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

int64_t SymbolRow::bytes() const {
    if (!(size > 0)) // also NaN
        return 0;
    // The cap keeps the cast inside int64_t. A bit's 0.125 is cut to 0 whole bytes.
    return static_cast<int64_t>(std::min(size, 1e15));
}

std::string SymbolRow::bitText() const {
    if (bit == kBitNone)
        return {};
    char buf[16];
    // A row without a bit holds 255 and so shows "FF"; only kBitNone gives an empty text.
    std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(bit));
    return buf;
}

uint32_t xtoi(std::string_view text) {
    if (text.empty())
        return 0;
    if (text.size() > 8)
        return 0xFFFF;
    uint32_t value = 0;
    uint32_t weight = 1;
    // The weight grows only on a digit, so "1G2" reads as 2 + 1 * 16 = 18. Eight digits at most
    // keep the value within 32 bits.
    for (size_t i = text.size(); i-- > 0;) {
        const int d = hexValue(text[i]);
        if (d < 0)
            continue;
        value += static_cast<uint32_t>(d) * weight;
        weight <<= 4;
    }
    return value;
}

std::string typeLabelForSize(double size) {
    // Tested in this order; a later match overwrites an earlier one.
    std::string label = "Unknown";
    if (size == 1)
        label = "Byte";
    if (size == 2)
        label = "Word";
    if (size == 3)
        label = "Array";
    if (size == 4)
        label = "Long/Array";
    if (size > 4)
        label = "Array";
    // 0.125 is an exact binary fraction, so comparing with == is reliable here.
    if (size == kBitSize)
        label = "Bit";
    return label;
}

std::string formatSize(double size) {
    char buf[64];
    std::snprintf(buf, sizeof buf, size >= 1 ? "%0.0f" : "%0.3f", size);
    return buf;
}

void sizesFromAddressDifferences(SymbolTable &rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        int64_t size = 0;
        // Subtracting as signed 64-bit keeps a descending pair negative instead of wrapping: 0x100
        // followed by 0xFE gives -2.
        if (i + 1 < rows.size())
            size = static_cast<int64_t>(xtoi(rows[i + 1].address)) -
                   static_cast<int64_t>(xtoi(rows[i].address));
        rows[i].size = static_cast<double>(size);
        rows[i].sizeText = std::to_string(size);
        rows[i].typeLabel = typeLabelForSize(rows[i].size);
    }
}

bool hasColourPrefix(std::string_view label) {
    if (label.size() < kColourPrefixLength || label[0] != '\033' || label[1] != 'f' ||
        label[2] != 'g')
        return false;
    for (size_t i = 3; i < kColourPrefixLength; ++i)
        if (hexValue(label[i]) < 0)
            return false;
    return true;
}

std::string colourPrefix(uint32_t rgb) {
    char buf[16];
    // The mask holds the number to six digits, and so the prefix to the nine characters
    // hasColourPrefix tests and fgGetLabelFromIndex removes.
    std::snprintf(buf, sizeof buf, "\033fg%06X", rgb & 0xFFFFFFu);
    return buf;
}

std::string fgGetLabelFromIndex(std::string_view label) {
    if (hasColourPrefix(label))
        label.remove_prefix(kColourPrefixLength);
    return std::string(label);
}

std::string fgGetLabelFromIndex(const SymbolTable &table, int index) {
    if (index < 0 || static_cast<size_t>(index) >= table.size())
        return {};
    return fgGetLabelFromIndex(table[static_cast<size_t>(index)].name);
}

int findRow(const SymbolTable &table, std::string_view name) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string cutName(std::string_view name) {
    return std::string(name.substr(0, kMaxNameLength));
}

} // namespace kamsa::dbg
