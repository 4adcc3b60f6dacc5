/*
 * Turns a device's serial number into a code of at most 16 bits by a multiply, add and XOR rule
 * chosen by the kind of access, and compares typed text with it as a number, so leading zeros make
 * no difference.
 */
#include "mero_access_codes.h"

namespace bz::con {

int deriveCode(const cmn::BuildCodes &codes, AccessCode which, int serial) {
    const cmn::ConsoleCodeRule &r = codes.consoleCodes[static_cast<size_t>(which)];
    if (!r.set || serial < 0)
        return -1;
    const uint64_t x = static_cast<uint64_t>(serial) * r.multiplier + r.addend;
    return static_cast<int>((x ^ r.mask) & 0xFFFF);
}

bool codeMatches(const cmn::BuildCodes &codes, AccessCode which, int serial,
                 const std::string &entered) {
    const int code = deriveCode(codes, which, serial);
    if (code < 0)
        return false;
    size_t first = entered.find_first_not_of(' ');
    size_t last = entered.find_last_not_of(' ');
    // Five digits hold the largest code, 65535, and keep the int built below from overflowing.
    if (first == std::string::npos || last - first + 1 > 5)
        return false;
    int value = 0;
    for (size_t i = first; i <= last; ++i) {
        const char c = entered[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value == code;
}

} // namespace bz::con
