// Codes shared with the device firmware and access codes. They are configuration, read
// from "codes.cfg" (settings-file format) at start: first in the working directory, then
// beside the program, then in the package's shared folder. Nothing here is ever logged or shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cmn {

using Guard = std::array<uint8_t, 4>;

// The constants of one service code of the legacy consoles, which is derived from a device's
// serial number: ((serial * multiplier + addend) XOR mask) & 0xFFFF.
struct ConsoleCodeRule {
    bool set = false; // false: the code never matches
    uint32_t multiplier = 0;
    uint32_t addend = 0;
    uint32_t mask = 0;
};
// Release code, write code, average-voltage code, reaction code.
inline constexpr size_t kConsoleCodeCount = 4;

struct BuildCodes {
    bool loaded = false;         // a codes file was found
    std::string path;            // the file that was read
    int enaSecure = -1;          // hidden calibrator option (Ena_Secure=); -1: never matches
    Guard guardReport{};         // CMD_Report
    Guard guardResetHW{};        // ResetHW
    Guard guardWriteEep{};       // WRITE_EEP
    Guard bootGuardControl{};    // restart of the control board into its boot loader
    Guard bootGuardDisplay{};    // restart of the display board into its boot loader
    int consoleCalibration = -1; // legacy consoles' calibration access
    std::array<ConsoleCodeRule, kConsoleCodeCount> consoleCodes{};
    // A codes file that is there but is no regular file (a folder, a FIFO) and so was passed
    // over: "<path>: <why>", for the program to report. Empty otherwise.
    std::string problem;
};

inline constexpr const char *kCodesFile = "codes.cfg";

// Reads the codes file from `workDir`, else from `programDir`, else from the package's shared
// folder beside it (/usr/share/kamsa-burnix for /usr/bin). Missing file: loaded=false and
// every code unset (guard bytes zero, access codes -1).
BuildCodes loadBuildCodes(const std::string &workDir, const std::string &programDir);
// Reads one given file.
BuildCodes loadBuildCodesFile(const std::string &path);

// "A5 5A 0F F0" or "A55A0FF0" -> bytes; false when the text is not four hex bytes.
bool parseGuard(const std::string &text, Guard &out);
// "40503 17011 23235" (three decimal numbers, blanks or commas between) -> a rule.
bool parseConsoleCodeRule(const std::string &text, ConsoleCodeRule &out);

} // namespace cmn
