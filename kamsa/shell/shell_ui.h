// What the start-up and quit sequences ask of the user interface. The program's panels
// implement it; tests record the calls.
#pragma once

#include <string>

namespace kamsa {

class ShellUi {
public:
    virtual ~ShellUi() = default;
    // Loads panel `resource` (hidden). 0 on success.
    virtual int loadPanel(int resource) = 0;
    virtual void putMenuCheckMark() = 0;
    virtual void setPanelTitle(int resource, const std::string &title) = 0;
    // Hides the main-window control that stays hidden after start-up.
    virtual void hideStartupControl() = 0;
    virtual void showMainWindow() = 0;
    // Ends the event loop (last step of quitting).
    virtual void endEventLoop() = 0;
};

} // namespace kamsa
