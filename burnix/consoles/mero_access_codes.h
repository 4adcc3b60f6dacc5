// The consoles' service codes. Each is derived from the device's serial number with constants
// from the codes file; the program never shows, logs or stores a derived code, it only
// compares what a technician types with it.
#pragma once

#include "common/build_codes.h"

#include <string>

namespace bz::con {

enum class AccessCode : size_t {
    Release = 0,        // released ranges and all fields of the parameter panel
    Write = 1,          // the parameter panel's write button
    AverageVoltage = 2, // the 10-minute average voltage of the older protection page
    Reaction = 3,       // the reaction time of the older protection page
};

// True when `entered` (the text of a code field) is the code of `serial`. A code whose
// constants are missing from the codes file never matches.
bool codeMatches(const cmn::BuildCodes &codes, AccessCode which, int serial,
                 const std::string &entered);

// The derivation itself, for tools that hand out codes; -1 when the constants are missing.
int deriveCode(const cmn::BuildCodes &codes, AccessCode which, int serial);

} // namespace bz::con
