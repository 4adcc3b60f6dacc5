#include "secure_code.h"

#include "line_rules.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace kamsa::cal {

uint32_t Init_File_Checksum() {
    return kSecureSeed;
}

uint32_t Compute_On_the_fly_File_Checksum(uint32_t code, std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Each byte counts as a signed 8-bit number, as the footers in the field were made.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        const int32_t b = static_cast<int8_t>(static_cast<uint8_t>(line[i]));
        code += static_cast<uint32_t>(b + 257) * static_cast<uint32_t>(i + 1);
    }
    return code;
}

std::array<uint32_t, 6> secureFooterValues(uint32_t code) {
    return {code,      code + 0x2F1Du,     code + 0x6A09E667u,
            code / 7u, code + 0xBB67AE85u, code / 7u + 0x3C6EF372u};
}

std::string secureFooterText(uint32_t code) {
    const auto v = secureFooterValues(code);
    char buf[160];
    std::snprintf(buf, sizeof buf, "\n\n%s%lu,%lu,%lu,%lu,%lu,%lu", kSecureFooterTag,
                  static_cast<unsigned long>(v[0]), static_cast<unsigned long>(v[1]),
                  static_cast<unsigned long>(v[2]), static_cast<unsigned long>(v[3]),
                  static_cast<unsigned long>(v[4]), static_cast<unsigned long>(v[5]));
    return buf;
}

namespace {

template <typename Lines> SecureCodeResult computeOver(Lines &lines) {
    SecureCodeResult r;
    r.opened = true;
    r.code = Init_File_Checksum();
    bool counting = false;
    // A file without any "<start>" line is all header; it is counted whole instead, so that
    // its footer still proves something.
    uint32_t whole = r.code;
    std::string line;
    while (lines.next(line)) {
        if (hasTag(line, kSecureFooterTag)) {
            r.hasFooter = true;
            const NumberList numbers = parseNumberList(line);
            const double first = numbers.at(0);
            r.footerFirst = first;
            // Only a whole number of the unsigned 32-bit range can be a code.
            if (!numbers.values.empty() && first >= 0 && first <= 4294967295.0 &&
                std::floor(first) == first)
                r.footerCode = static_cast<uint32_t>(first);
            break;
        }
        if (!counting && hasTag(line, kStartTag))
            counting = true;
        if (counting)
            r.code = Compute_On_the_fly_File_Checksum(r.code, line);
        whole = Compute_On_the_fly_File_Checksum(whole, line);
    }
    if (!counting)
        r.code = whole;
    return r;
}

} // namespace

SecureCodeResult compute_securefile_code(const std::string &path) {
    LineReader lines(path);
    if (!lines.ok())
        return {};
    return computeOver(lines);
}

SecureCodeResult computeSecureCodeOfText(std::string_view text) {
    TextLines lines(text);
    return computeOver(lines);
}

int Put_securefile_code(const std::string &path, uint32_t *code) {
    // The file with its footer replaces the old one as a whole: a crash never leaves half a
    // footer behind.
    std::string text;
    bool tooLarge = false;
    if (plat::readRegularFile(path, kLineFileMaxBytes, text, nullptr, &tooLarge) != 0 || tooLarge)
        return -1;
    const SecureCodeResult r = computeSecureCodeOfText(text);
    if (!plat::writeFileDurably(path, text + secureFooterText(r.code)).empty())
        return -1;
    if (code)
        *code = r.code;
    return 0;
}

} // namespace kamsa::cal
