#include "hex_reader.h"

#include "platform/file_guard.h"

#include <cctype>
#include <cstdio>

namespace bz {

namespace {

// Each character except ':' is a nibble: above '9' its code minus 55, else minus 48. Upper
// case is expected; anything else yields values that fail the record's checksum.
int nibble(char c) {
    const int v = static_cast<unsigned char>(c);
    return v > '9' ? v - 55 : v - 48;
}

uint8_t byteAt(const std::string &line, size_t pos) {
    return static_cast<uint8_t>((nibble(line[pos]) * 16 + nibble(line[pos + 1])) & 0xFF);
}

// Reads one line up to a line feed or the end of the file. Keeps at most `keep` characters
// (the rest is only counted), drops one carriage return before the line feed. `consumed`
// counts the bytes of the file read so far.
bool readLine(std::FILE *f, std::string &line, size_t &length, size_t keep, size_t &consumed,
              size_t maxBytes) {
    line.clear();
    length = 0;
    int c = std::fgetc(f);
    if (c == EOF)
        return false;
    ++consumed;
    while (c != EOF && c != '\n') {
        if (line.size() < keep)
            line.push_back(static_cast<char>(c));
        ++length;
        if (consumed > maxBytes)
            break;
        c = std::fgetc(f);
        if (c != EOF)
            ++consumed;
    }
    if (length > 0 && length <= keep && line.back() == '\r') {
        line.pop_back();
        --length;
    }
    return true;
}

// A colon, hex digits only, as many as the length field says (11 + 2 per data byte), and a
// record type of Intel HEX (00 to 05).
bool wellFormed(const std::string &line) {
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0)
        return false;
    for (size_t i = 1; i < line.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i])))
            return false;
    return line.size() == 11 + 2u * byteAt(line, 1) && byteAt(line, 7) <= 0x05;
}

} // namespace

HexReadResult readHexFile(const std::string &path, FlashImage &image, const LogSink &log,
                          size_t maxBytes) {
    HexReadResult r;
    auto say = [&](const std::string &s) {
        if (log)
            log(s);
    };
    say(path);
    std::string why;
    // A directory, a FIFO or a device (/dev/zero) is refused before it is read: reading one
    // would block or never end.
    plat::FilePtr f = plat::openRegularFile(path, "rb", &why);
    if (!f) {
        r.error = "Hexdatei kann nicht geöffnet werden (" + why + ")";
        say(r.error);
        say(kHexFileError);
        r.result = 1;
        return r;
    }
    say("(528) Hexdatei laden...");
    image.fill(0xFF);
    uint32_t upper = 0;

    std::string line;
    size_t length = 0;
    unsigned lineNo = 0;
    bool endRecord = false;
    auto fail = [&](const std::string &message) {
        r.error = message;
        say(message);
        say(kHexFileError);
        r.result = 1;
        return r;
    };
    auto checksumError = [&] {
        return fail("(530) Prüfsummenfehler in Zeile " + std::to_string(lineNo));
    };

    size_t consumed = 0;
    // One character more than a record may have, to tell an over-long line.
    while (readLine(f.get(), line, length, kHexLineMax + 1, consumed, maxBytes)) {
        ++lineNo;
        if (consumed > maxBytes)
            return fail("Hexdatei ist größer als " + std::to_string(maxBytes) + " Bytes");
        if (line.empty())
            continue; // an empty line, the file's final line end among them
        if (length > kHexLineMax)
            return fail("Zeile " + std::to_string(lineNo) + " ist länger als " +
                        std::to_string(kHexLineMax) + " Zeichen");
        // Anything that is not a whole record (text before the colon, a character that is no
        // hex digit, a length field that does not match the digits, an unknown type) is a
        // damaged file: skipping it would flash a hole of erased bytes.
        if (!wellFormed(line))
            return fail("Zeile " + std::to_string(lineNo) + " ist kein gültiger Datensatz");
        const uint8_t count = byteAt(line, 1);
        const uint16_t address = static_cast<uint16_t>(byteAt(line, 3) << 8 | byteAt(line, 5));
        const uint8_t type = byteAt(line, 7);
        unsigned sum = 0;
        for (size_t i = 1; i + 2 < line.size(); i += 2)
            sum += byteAt(line, i);
        const uint8_t expected = static_cast<uint8_t>((256 - sum % 256) % 256);
        if (expected != byteAt(line, line.size() - 2))
            return checksumError();
        if (type == 0x04) {
            if (count < 2)
                return checksumError();
            upper = static_cast<uint32_t>(byteAt(line, 9) << 8 | byteAt(line, 11));
            continue;
        }
        if (type == 0x01)
            endRecord = true; // reading goes on to the physical end of the file
        const uint32_t full = upper * 0x10000u + address;
        if (type != 0x00 || full >= 0xFFFF)
            continue; // end-of-file, segment and start records, data beyond the image
        const uint32_t room = static_cast<uint32_t>(kFlashImageSize) - full;
        const uint32_t stored = count < room ? count : room;
        for (uint32_t i = 0; i < stored; ++i)
            image[full + i] = byteAt(line, 9 + 2 * i);
        r.byteTotal += stored;
        if (stored < count)
            say("Zeile " + std::to_string(lineNo) + ": " + std::to_string(count - stored) +
                " Bytes oberhalb 0xFFFF verworfen");
    }
    // The end of the data is an error, a missing end record or no data at all: flashing
    // half a file, or nothing, must never end as a success.
    if (std::ferror(f.get()))
        return fail("Lesefehler in der Hexdatei nach Zeile " + std::to_string(lineNo));
    if (r.byteTotal == 0)
        return fail("Hexdatei enthält keine Daten");
    if (!endRecord)
        return fail("Hexdatei ohne Endesatz (Typ 01)");
    say("(534) Gesamtgröße des Codebereiches ist " + std::to_string(r.byteTotal / 1024) +
        " kBytes.");
    return r;
}

} // namespace bz
