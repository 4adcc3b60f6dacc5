// Modal dialogs: message boxes with up to three buttons and an optional text entry, and
// the file-selection dialog.
#pragma once

#include <string>
#include <vector>

namespace plat {

struct FileSelectRequest {
    std::string title;
    std::string defaultDirectory;  // folder to start in
    std::string defaultFile;       // pattern or file name shown first, e.g. "*.hex"
    std::string filter;            // e.g. "*.hex"
    bool save = false;             // save dialog instead of load
    bool restrictExtension = true; // only files matching filter
    bool allowCancel = true;
    bool allowMakeDirectory = false;
    bool executables = false; // offer executable programs (filter ignored off Windows)
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box with one OK button.
    virtual void messagePopup(const std::string &title, const std::string &text) = 0;
    // The same for an error or a warning: the box carries the warning icon. (Where a platform
    // has no such icon it is a plain message box.)
    virtual void warningPopup(const std::string &title, const std::string &text) {
        messagePopup(title, text);
    }
    // Up to three buttons (empty labels are left out); returns 1, 2 or 3 for the button
    // pressed, 0 when the box was closed without one (never taken as its first button).
    // With `entry` a text field is shown, pre-filled with *entry and read back.
    virtual int genericMessagePopup(const std::string &title, const std::string &text,
                                    const std::string &button1, const std::string &button2,
                                    const std::string &button3, std::string *entry = nullptr,
                                    int maxEntryLength = 255) = 0;
    // 0 when nothing was chosen, 1 for an existing file, 2 for a new file name.
    virtual int fileSelectPopup(const FileSelectRequest &request, std::string &path) = 0;
};

} // namespace plat
