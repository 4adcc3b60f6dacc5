// The program's version texts.
#pragma once

#include "common/package_version.h"

namespace kamsa {

inline constexpr const char *kKamsaVersion = "Kamsa " KAMSA_PACKAGE_VERSION;

} // namespace kamsa
