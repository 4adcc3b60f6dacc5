// The program's version texts.
#pragma once

namespace kamsa {

inline constexpr const char *kKamsaVersion = "Kamsa 1.60.1";

} // namespace kamsa
