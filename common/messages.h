// Message outlets: the message window with priorities, and log lists that show their
// newest line first.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace plat {
class Clock;
}

namespace cmn {

// Kamsa's message window: a message is shown unless one of higher priority is up.
class MessageWindow {
public:
    void CMessagePopup(const std::string &title, const std::string &text, int8_t priority);
    void PopupClose();

    bool visible() const { return visible_; }
    int8_t priority() const { return priority_; }
    const std::string &title() const { return title_; }
    const std::string &text() const { return text_; }

    // Called after every change of what the window shows.
    std::function<void()> onChange;

private:
    bool visible_ = false;
    int8_t priority_ = 0;
    std::string title_, text_;
};

// Burnix's message window: a new message is dropped while one is shown.
class BurnixMessageWindow {
public:
    void CMessagePopup(const std::string &title, const std::string &text);
    void PopupClose();

    bool visible() const { return visible_; }
    const std::string &title() const { return title_; }
    const std::string &text() const { return text_; }
    std::function<void()> onChange;

private:
    bool visible_ = false;
    std::string title_, text_;
};

// A list whose newest line is on top.
class LogList {
public:
    explicit LogList(size_t maxLines = 20000) : maxLines_(maxLines) {}
    void insertTop(const std::string &line);
    // Adds at the bottom (the few places that append rather than insert).
    void appendBottom(const std::string &line);
    void clear();
    const std::deque<std::string> &lines() const { return lines_; }
    size_t size() const { return lines_.size(); }
    const std::string &newest() const;
    size_t maxLines() const { return maxLines_; }

    // Running counts of the changes, so that a view can follow them line by line instead of
    // redrawing the whole list: lines inserted on top, lines appended at the bottom, clears.
    uint64_t topInserts() const { return topInserts_; }
    uint64_t bottomAppends() const { return bottomAppends_; }
    uint64_t clears() const { return clears_; }

    // Called after each change; `inserted` tells whether a line went on top.
    std::function<void()> onChange;

private:
    std::deque<std::string> lines_;
    size_t maxLines_;
    uint64_t topInserts_ = 0;
    uint64_t bottomAppends_ = 0;
    uint64_t clears_ = 0;
};

// The debugger log and the calibration log with their time stamps.
class LogOutlets {
public:
    explicit LogOutlets(plat::Clock &clock) : clock_(clock) {}

    // Debugger log: "hh:mm:ss:   text" on top; a text starting with '0' inserts an empty line.
    void LMessagePopup(const std::string &text);
    // Calibration log: like the debugger log, with an empty line first when more than 5 s
    // passed since the previous entry.
    void LogCalib(const std::string &text);

    LogList debuggerLog;
    LogList calibrationLog;

private:
    static void timedInsert(LogList &list, plat::Clock &clock, const std::string &text);
    plat::Clock &clock_;
    int lastCalibTime_ = 0;
};

} // namespace cmn
