// The name of the computer a program runs on, as the network knows it.
#pragma once

#include <string>

namespace plat {

// The host name ("bench-3"), or "" when the system does not tell it.
std::string hostName();

} // namespace plat
