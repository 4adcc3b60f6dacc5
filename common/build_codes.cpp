/*
 * Loads the codes configuration by searching up to three folders for the file and parsing its
 * entries. loadBuildCodes picks the file, loadBuildCodesFile reads it, and the two parsers check
 * the text of single values. An entry that is empty or malformed leaves its default in place, so
 * one bad value does not affect the others.
 */
#include "build_codes.h"

#include "settings_store.h"
#include "work_folder.h"

#include "platform/file_guard.h"

#include <cctype>
#include <filesystem>

namespace cmn {

bool parseGuard(const std::string &text, Guard &out) {
    std::string hex;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex.push_back(c);
        else if (c != ' ' && c != ',' && c != '\t' && c != '\r')
            return false;
    }
    // Separators were dropped wherever they stood, so only the digit count matters. `out` is
    // written after this check and stays unchanged on failure.
    if (hex.size() != 8)
        return false;
    for (size_t i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    return true;
}

bool parseConsoleCodeRule(const std::string &text, ConsoleCodeRule &out) {
    uint32_t v[3] = {0, 0, 0};
    size_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // Rejects signs, letters and a fourth number.
        if (!std::isdigit(static_cast<unsigned char>(c)) || n == 3)
            return false;
        uint64_t x = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            x = x * 10 + static_cast<uint64_t>(text[i] - '0');
            // Tested after each digit, so `x` cannot overflow its 64 bits: 4294967295 is accepted,
            // 4294967296 is not.
            if (x > 0xFFFFFFFFu)
                return false;
            ++i;
        }
        v[n++] = static_cast<uint32_t>(x);
    }
    if (n != 3)
        return false;
    // The leading true sets `set`, which marks the rule as usable; it is reached only with all
    // three numbers present.
    out = {true, v[0], v[1], v[2]};
    return true;
}

BuildCodes loadBuildCodesFile(const std::string &path) {
    BuildCodes codes;
    NvStore nv;
    if (nv.open(path, "r") != 0)
        return codes;
    codes.loaded = true;
    codes.path = path;
    auto intKey = [&](const char *key, int &dst) {
        std::string v;
        nv.GET_NV_STRING(key, v);
        // An empty value keeps the default of -1.
        if (!v.empty())
            dst = parseLeadingInt(v);
    };
    auto guardKey = [&](const char *key, Guard &dst) {
        std::string v;
        nv.GET_NV_STRING(key, v);
        Guard g{};
        // Parsed into a temporary first; text that is not four bytes leaves the guard at zero.
        if (parseGuard(v, g))
            dst = g;
    };
    intKey("ena_secure_code=", codes.enaSecure);
    intKey("console_calibration_code=", codes.consoleCalibration);
    guardKey("guard_cmd_report=", codes.guardReport);
    guardKey("guard_reset_hw=", codes.guardResetHW);
    guardKey("guard_write_eep=", codes.guardWriteEep);
    guardKey("boot_guard_control_board=", codes.bootGuardControl);
    guardKey("boot_guard_display_board=", codes.bootGuardDisplay);
    // The order must match the indices of `consoleCodes`: release, write, average, reaction.
    const char *const ruleKeys[kConsoleCodeCount] = {
        "console_code_release=", "console_code_write=", "console_code_average=",
        "console_code_reaction="};
    for (size_t i = 0; i < kConsoleCodeCount; ++i) {
        std::string v;
        nv.GET_NV_STRING(ruleKeys[i], v);
        ConsoleCodeRule r;
        if (parseConsoleCodeRule(v, r))
            codes.consoleCodes[i] = r;
    }
    nv.close();
    return codes;
}

BuildCodes loadBuildCodes(const std::string &workDir, const std::string &programDir) {
    namespace fs = std::filesystem;
    // Keeps its defaults and only collects `problem`; it is returned when no folder has a regular
    // codes file.
    BuildCodes none;
    // Beside the program in the build tree, the package's shared folder when installed.
    for (const std::string &dir :
         {workDir, programDir, programDir.empty() ? programDir : sharedDataDir(programDir)}) {
        if (dir.empty())
            continue;
        fs::path p = fs::path(dir) / kCodesFile;
        std::error_code ec;
        // The first regular file ends the search; later folders are not looked at.
        if (fs::is_regular_file(p, ec)) {
            BuildCodes codes = loadBuildCodesFile(p.string());
            // Carries along the note about an entry passed over in an earlier folder.
            codes.problem = none.problem;
            return codes;
        }
        // symlink_status does not follow links, so a dangling link counts as present and is
        // reported. Only the first such entry is kept.
        if (none.problem.empty() && fs::exists(fs::symlink_status(p, ec)))
            none.problem = p.string() + ": " +
                           (plat::notRegularFileReason(p.string()).empty()
                                ? std::string("cannot be read")
                                : plat::notRegularFileReason(p.string())) +
                           ", so it was not read";
    }
    return none;
}

} // namespace cmn
