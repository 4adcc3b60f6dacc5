// The secure code that proves a variable or dataset file has not been edited since its footer
// was made.
//
// The code is an unsigned 32-bit running sum. It starts at kSecureSeed; from the first line
// that contains "<start>" on (that line included) every byte of every line adds
//     term(byte, i) = (signed 8-bit value of the byte + 257) * (i + 1)
// where i is the byte's position in its line (0 for the first byte); the line terminator
// (LF or CR LF) is no part of a line. The sum stops before the first line that contains
// "<SecureFile>=", and that line's numbers are the footer. The free header above the first
// "<start>" line does not count, so it can carry dates and names; a file without any
// "<start>" line counts from its first line (else its code would always be the seed).
//
// The footer line is "<SecureFile>=" and six unsigned numbers: the code and five values
// derived from it (secureFooterValues), which a checker ignores.
//
// These constants are part of every file saved so far: changing any of them makes every
// existing file fail its check.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kamsa::cal {

inline constexpr uint32_t kSecureSeed = 0x5A17C3E5u;
inline constexpr const char *kSecureFooterTag = "<SecureFile>=";
inline constexpr const char *kStartTag = "<start>";

// The running code's first value.
uint32_t Init_File_Checksum();
// The code after one more line at the running value `code`.
uint32_t Compute_On_the_fly_File_Checksum(uint32_t code, std::string_view line);

// The six footer numbers of a code: the code, code + 0x2F1D, code + 0x6A09E667,
// code / 7, code + 0xBB67AE85 and code / 7 + 0x3C6EF372 (all modulo 2^32).
std::array<uint32_t, 6> secureFooterValues(uint32_t code);
// "\n\n<SecureFile>=%lu,%lu,%lu,%lu,%lu,%lu" for a code.
std::string secureFooterText(uint32_t code);

struct SecureCodeResult {
    bool opened = false;                // false: the file could not be read (code stays the seed)
    uint32_t code = kSecureSeed;        // computed over the file
    bool hasFooter = false;             // a "<SecureFile>=" line was found
    std::optional<uint32_t> footerCode; // its first number, when it is an unsigned 32-bit value
    // The first number as written (shown on the panel), 0 without a footer.
    double footerFirst = 0;
    // Whether the footer proves the file: present and its first number is the code.
    bool matches() const { return hasFooter && footerCode && *footerCode == code; }
};

// Computes the code of a file, line by line under the common line rules.
SecureCodeResult compute_securefile_code(const std::string &path);
// The same over text held in memory.
SecureCodeResult computeSecureCodeOfText(std::string_view text);

// Appends a footer for the file's present state (up to an existing footer line, which stays
// where it is). Returns 0 and the code, or -1 when the file cannot be read or written.
int Put_securefile_code(const std::string &path, uint32_t *code = nullptr);

} // namespace kamsa::cal
