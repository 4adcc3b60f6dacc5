// Starting programs, opening files in the desktop's editor and keeping panel states.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace plat {

class System {
public:
    virtual ~System() = default;
    // Starts `program` with `arguments` without waiting; never through a shell string.
    // 0 when the program was started.
    virtual int launchExecutable(const std::string &program,
                                 const std::vector<std::string> &arguments = {}) = 0;
    // Opens a text file with the desktop's handler for it. 0 when something was started.
    virtual int openInEditor(const std::string &path) = 0;
};

// Panel states: named values of a panel's controls, saved to and recalled from a file.
using PanelState = std::map<std::string, std::string>;
// A panel state is a few hundred bytes; a larger file is read up to here, the rest ignored.
inline constexpr size_t kPanelStateMaxBytes = size_t{1} << 20;
int savePanelState(const std::string &path, const PanelState &state);
// -1 when `path` is no regular file or cannot be read; `state` is then unchanged.
int recallPanelState(const std::string &path, PanelState &state);

} // namespace plat
