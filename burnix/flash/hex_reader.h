// Intel HEX firmware files into a 64 KiB flash image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace bz {

inline constexpr size_t kFlashImageSize = 0x10000;
using FlashImage = std::array<uint8_t, kFlashImageSize>;

// Longest record line the reader takes, colon included (44 data bytes fit).
inline constexpr size_t kHexLineMax = 100;

// Largest file the reader takes: a full 64 KiB image is about 180 KB of records, so this leaves
// room for images of larger parts, whose data beyond 0xFFFF is skipped.
inline constexpr size_t kHexFileMaxBytes = size_t{64} << 20;

inline constexpr const char *kHexFileError = "***** FEHLER in HEXDATEI ******";

using LogSink = std::function<void(const std::string &)>;

struct HexReadResult {
    int result = 0;         // 0 read to the end, 1 file error
    uint32_t byteTotal = 0; // data bytes stored in the image
    std::string error;      // the line that says what was wrong (result 1)
};

// Reads `path` into `image` (filled with 0xFF first), adding its lines to `log`:
// the path, "(528) Hexdatei laden...", and at the end the size line, or the lines of the
// first error. Only data records (type 00) below full address 0xFFFF are stored; type 04
// sets the upper 16 address bits, other records are skipped, and so are empty lines. A
// checksum error (any record type), a line that is no well-formed record (text before the
// colon, a character that is no hex digit, a length field that does not match the line, an
// unknown record type) or is longer than kHexLineMax characters, a path that is
// not a regular file or cannot be opened, a read error, a file without any data record for
// the image and a file without an end-of-file record (type 01; a file cut off at a line
// boundary) end the read with result 1 (the image then stays partly filled). Nothing is
// flashed from such a file.
HexReadResult readHexFile(const std::string &path, FlashImage &image, const LogSink &log,
                          size_t maxBytes = kHexFileMaxBytes);

} // namespace bz
