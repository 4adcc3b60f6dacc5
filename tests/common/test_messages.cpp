/*
 * Drives the message windows and the log outlets without a screen and reads back titles,
 * priorities and log lines. A manual clock supplies the time stamps, so the spacing rules can be
 * tested to the second.
 */
#include "common/messages.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(MessageWindow, PriorityRules) {
    cmn::MessageWindow w;
    int changes = 0;
    w.onChange = [&] { ++changes; };
    w.CMessagePopup("Read Error", "Error while Reading.", 3);
    w.CMessagePopup("Caution", "hint", 0); // a hint never hides an open error
    EXPECT_EQ(w.title(), "Read Error");
    EXPECT_EQ(w.priority(), 3);
    w.CMessagePopup("Write Error", "Error while writing. ", 3); // a new error replaces it
    EXPECT_EQ(w.title(), "Write Error");
    w.PopupClose();
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(w.priority(), 0);
    w.CMessagePopup("Caution", "hint", 0);
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.text(), "hint");
    // The four changes are the read error, the write error that replaced it, the close, and the
    // last hint. The hint that was turned down does not count.
    EXPECT_EQ(changes, 4);
}

TEST(MessageWindow, BurnixDropsWhileShown) {
    cmn::BurnixMessageWindow w;
    w.CMessagePopup("A", "first");
    w.CMessagePopup("B", "second");
    EXPECT_EQ(w.title(), "A");
    w.PopupClose();
    w.CMessagePopup("B", "second");
    EXPECT_EQ(w.title(), "B");
}

TEST(LogOutlets, DebuggerAndCalibrationLogs) {
    plat::ManualClock clock({2026, 12, 15, 10, 0, 0});
    cmn::LogOutlets logs(clock);
    logs.LMessagePopup("hello");
    logs.LMessagePopup("0 ignored text");
    ASSERT_EQ(logs.debuggerLog.size(), 2u);
    EXPECT_EQ(logs.debuggerLog.lines()[0], "");
    EXPECT_EQ(logs.debuggerLog.lines()[1], "10:00:00:   hello");

    logs.LogCalib("older"); // first entry of the day: more than 5 s since "midnight"
    clock.advance(6);
    logs.LogCalib("newest");
    clock.advance(5);
    logs.LogCalib("close");
    const auto &l = logs.calibrationLog.lines();
    // Newest entries come first, and a gap of more than 5 s puts a blank line under the new entry.
    // "newest" comes 6 s after "older" and gets one; "close" comes exactly 5 s later and does not,
    // which makes 2 + 2 + 1 lines.
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "10:00:11:   close");
    EXPECT_EQ(l[1], "10:00:06:   newest");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3], "10:00:00:   older");
    EXPECT_EQ(l[4], "");
}
