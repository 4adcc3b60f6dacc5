/*
 * Asks the system for the computer's name and turns a failed call into an empty string.
 */
#include "host_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace plat {

std::string hostName() {
#ifdef _WIN32
    char buf[256];
    DWORD size = sizeof buf;
    if (!GetComputerNameExA(ComputerNameDnsHostname, buf, &size))
        return {};
    return std::string(buf, size);
#else
    char buf[256] = {};
    // The last byte stays zero, so a cut name still ends.
    if (gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
#endif
}

} // namespace plat
