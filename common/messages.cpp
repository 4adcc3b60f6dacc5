/*
 * Keeps popup and log state and reports accepted changes through onChange. The windows decide by
 * what is visible whether a message gets in, while the lists hold a bounded number of lines.
 * LogOutlets stamps texts with the clock's time before inserting them.
 */
#include "messages.h"

#include "platform/clock.h"

namespace cmn {

void MessageWindow::CMessagePopup(const std::string &title, const std::string &text,
                                  int8_t priority) {
    // Equal priority replaces the shown message: with 3 up, 2 is dropped but 3 gets in.
    if (visible_ && priority < priority_)
        return;
    title_ = title;
    text_ = text;
    priority_ = priority;
    visible_ = true;
    if (onChange)
        onChange();
}

void MessageWindow::PopupClose() {
    visible_ = false;
    priority_ = 0;
    if (onChange)
        onChange();
}

void BurnixMessageWindow::CMessagePopup(const std::string &title, const std::string &text) {
    if (visible_)
        return;
    title_ = title;
    text_ = text;
    visible_ = true;
    if (onChange)
        onChange();
}

void BurnixMessageWindow::PopupClose() {
    visible_ = false;
    if (onChange)
        onChange();
}

void LogList::insertTop(const std::string &line) {
    ++topInserts_;
    lines_.push_front(line);
    // The bottom line makes room, so topInserts_ keeps rising while size() stays at the limit.
    if (lines_.size() > maxLines_)
        lines_.pop_back();
    if (onChange)
        onChange();
}

void LogList::appendBottom(const std::string &line) {
    // A full list drops the new line, uncounted and without calling onChange.
    if (lines_.size() >= maxLines_)
        return;
    ++bottomAppends_;
    lines_.push_back(line);
    if (onChange)
        onChange();
}

void LogList::clear() {
    ++clears_;
    lines_.clear();
    if (onChange)
        onChange();
}

const std::string &LogList::newest() const {
    // Static, so the returned reference outlives the call.
    static const std::string empty;
    return lines_.empty() ? empty : lines_.front();
}

void LogOutlets::timedInsert(LogList &list, plat::Clock &clock, const std::string &text) {
    if (!text.empty() && text[0] == '0') {
        list.insertTop("");
        return;
    }
    list.insertTop(clock.timeStr() + ":   " + text);
}

void LogOutlets::LMessagePopup(const std::string &text) {
    timedInsert(debuggerLog, clock_, text);
}

void LogOutlets::LogCalib(const std::string &text) {
    int now = clock_.secondsOfDay();
    if (now - lastCalibTime_ > 5)
        calibrationLog.insertTop("");
    lastCalibTime_ = now;
    timedInsert(calibrationLog, clock_, text);
}

} // namespace cmn
