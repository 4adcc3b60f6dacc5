// Panel states are stored as "name=value" lines, one control per line.
#include "system.h"

#include <fstream>

namespace plat {

int savePanelState(const std::string &path, const PanelState &state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return -1;
    for (const auto &[k, v] : state) {
        if (k.find('=') != std::string::npos || k.find('\n') != std::string::npos ||
            v.find('\n') != std::string::npos)
            continue;
        out << k << '=' << v << '\n';
    }
    return out ? 0 : -1;
}

int recallPanelState(const std::string &path, PanelState &state) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    // A panel state is a few hundred bytes; a file far larger is not one.
    constexpr std::streamoff kMaxBytes = 1 << 20;
    std::string line;
    while (in.tellg() < kMaxBytes && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return 0;
}

} // namespace plat
