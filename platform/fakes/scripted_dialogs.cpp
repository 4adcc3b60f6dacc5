/*
 * Stands in for real dialogs by taking answers from queues and logging each box in `shown`. A box
 * is recorded first, then onShow runs, and only then is an answer taken, so the callback can still
 * queue the reply to the box it sees.
 */
#include "scripted_dialogs.h"

#include <filesystem>

namespace plat {

void ScriptedDialogs::messagePopup(const std::string &title, const std::string &text) {
    shown.push_back({"message", title, text, {"OK"}, {}});
    // The reference points into `shown` and holds only until another dialog is recorded.
    if (onShow)
        onShow(shown.back());
}

void ScriptedDialogs::warningPopup(const std::string &title, const std::string &text) {
    shown.push_back({"message", title, text, {"OK"}, {}, true});
    if (onShow)
        onShow(shown.back());
}

int ScriptedDialogs::genericMessagePopup(const std::string &title, const std::string &text,
                                         const std::string &button1, const std::string &button2,
                                         const std::string &button3, std::string *entry,
                                         int maxEntryLength) {
    shown.push_back({"generic", title, text, {button1, button2, button3}, {}});
    if (onShow)
        onShow(shown.back());
    // An entry answer is used up only when the caller passed a field. It is cut to the limit, so
    // "abcdef" with 3 gives "abc"; with no answer queued the pre-filled text stays.
    if (entry && !entryAnswers.empty()) {
        *entry = entryAnswers.front().substr(0, static_cast<size_t>(std::max(0, maxEntryLength)));
        entryAnswers.pop_front();
    }
    if (buttonAnswers.empty())
        return 1;
    int a = buttonAnswers.front();
    buttonAnswers.pop_front();
    return a;
}

int ScriptedDialogs::fileSelectPopup(const FileSelectRequest &request, std::string &path) {
    shown.push_back({"file", request.title, "", {}, request});
    if (onShow)
        onShow(shown.back());
    if (fileAnswers.empty())
        return 0;
    std::string p = fileAnswers.front();
    fileAnswers.pop_front();
    // Cancelling uses up its queue entry but leaves `path` as it was.
    if (p.empty())
        return 0;
    path = p;
    return std::filesystem::exists(p) ? 1 : 2;
}

// Compares the whole text; a part of it does not match.
bool ScriptedDialogs::sawText(const std::string &text) const {
    for (const auto &s : shown)
        if (s.text == text)
            return true;
    return false;
}

size_t ScriptedDialogs::count(const std::string &title) const {
    size_t n = 0;
    for (const auto &s : shown)
        n += s.title == title;
    return n;
}

} // namespace plat
