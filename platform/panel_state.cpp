// Panel states are stored as "name=value" lines, one control per line.
#include "system.h"

#include "platform/file_guard.h"

#include <fstream>
#include <sstream>

namespace plat {

int savePanelState(const std::string &path, const PanelState &state) {
    std::ostringstream out;
    for (const auto &[k, v] : state) {
        // Such a name or value would read back as something else, so the control is left out; '='
        // in a value is fine.
        if (k.find('=') != std::string::npos || k.find('\n') != std::string::npos ||
            v.find('\n') != std::string::npos)
            continue;
        out << k << '=' << v << '\n';
    }
    return writeFileDurably(path, out.str()).empty() ? 0 : -1;
}

// Merges the file into `state`: controls the file does not name keep their values, and a failed
// read changes nothing.
int recallPanelState(const std::string &path, PanelState &state) {
    std::string text;
    bool truncated = false;
    if (plat::readRegularFile(path, kPanelStateMaxBytes, text, nullptr, &truncated) != 0)
        return -1;
    if (truncated) { // a line cut at the limit would give a wrong value
        // "a=1\nb=25" cut inside the second line keeps "a=1"; a text without a line break is
        // dropped whole.
        const size_t lastBreak = text.find_last_of('\n');
        text.erase(lastBreak == std::string::npos ? 0 : lastBreak);
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first '=' splits, so "label=a=b" gives "label" the value "a=b".
        auto eq = line.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return 0;
}

} // namespace plat
