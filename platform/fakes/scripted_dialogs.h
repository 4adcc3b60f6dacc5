// Dialogs for tests: answers are queued beforehand, everything shown is recorded.
#pragma once

#include "../dialogs.h"
#include "../system.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace plat {

class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        std::string kind; // "message", "generic", "file"
        std::string title;
        std::string text;
        std::vector<std::string> buttons;
        FileSelectRequest file;
        bool warning = false; // a message box with the warning icon
    };

    void messagePopup(const std::string &title, const std::string &text) override;
    void warningPopup(const std::string &title, const std::string &text) override;
    int genericMessagePopup(const std::string &title, const std::string &text,
                            const std::string &button1, const std::string &button2,
                            const std::string &button3, std::string *entry = nullptr,
                            int maxEntryLength = 255) override;
    int fileSelectPopup(const FileSelectRequest &request, std::string &path) override;

    // Button number (1..3) for the next generic popups; 1 when the queue is empty.
    std::deque<int> buttonAnswers;
    // Texts typed into entry fields.
    std::deque<std::string> entryAnswers;
    // Paths for the next file dialogs; an empty string means "cancelled".
    std::deque<std::string> fileAnswers;
    // Called whenever a dialog is shown (lets a test act "while the box is up").
    std::function<void(const Shown &)> onShow;

    std::vector<Shown> shown;
    bool sawText(const std::string &text) const;
    size_t count(const std::string &title) const;
};

class FakeSystem : public System {
public:
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
    };
    int launchExecutable(const std::string &program,
                         const std::vector<std::string> &arguments) override {
        launches.push_back({program, arguments});
        return launchResult;
    }
    int openInEditor(const std::string &path) override {
        opened.push_back(path);
        return openResult;
    }
    int launchResult = 0;
    int openResult = 0;
    std::vector<Launch> launches;
    std::vector<std::string> opened;
};

} // namespace plat
