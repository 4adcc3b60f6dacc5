/*
 * Drives a clock moved by hand, the event loop that runs on it and dialogs answered from a queue,
 * so that timing and user answers are tested without real waiting or a person.
 */
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/fakes/scripted_dialogs.h"

#include <gtest/gtest.h>

TEST(ManualClock, TimeTextsFollowTheClock) {
    plat::ManualClock c({2026, 12, 31, 23, 59, 58});
    EXPECT_EQ(c.timeStr(), "23:59:58");
    // Two seconds reach midnight and 1.5 remain, so the texts show 00:00:01 of the next year, with
    // the fraction dropped.
    c.delay(3.5);
    EXPECT_DOUBLE_EQ(c.seconds(), 3.5);
    EXPECT_EQ(c.timeStr(), "00:00:01");
    EXPECT_EQ(c.dateStr(), "01-01-2027");
    EXPECT_EQ(c.secondsOfDay(), 1);
}

TEST(ManualEventLoop, TimersFireOnTheClockAndWaitsJumpToTheNextEvent) {
    plat::ManualClock c;
    plat::ManualEventLoop loop(c);
    int fast = 0, slow = 0;
    auto t1 = loop.createTimer([&] { ++fast; });
    auto t2 = loop.createTimer([&] { ++slow; });
    t1->start(0.25);
    t2->start(1.0);
    loop.runFor(2.0);
    // 2.0 / 0.25 gives 8 ticks, so one due exactly at the end of the run still counts.
    EXPECT_EQ(fast, 8);
    EXPECT_EQ(slow, 2);
    c.delay(1.0); // a blocking wait runs nothing
    EXPECT_EQ(fast, 8);
    loop.processEvents(); // the overdue timer fires once, missed ticks are dropped
    EXPECT_EQ(fast, 9);
    t1->stop();
    t2->stop();
    double wakeAt = c.seconds() + 0.3;
    loop.addWakeSource([&]() -> std::optional<double> { return wakeAt; });
    // The wait ends at the source's 0.3 seconds, not after the full second allowed.
    loop.waitEvents(1.0);
    EXPECT_DOUBLE_EQ(c.seconds(), wakeAt);
}

TEST(ScriptedDialogs, AnswersFromTheQueueAndRecords) {
    plat::ScriptedDialogs d;
    d.buttonAnswers = {2};
    d.entryAnswers = {"typed"};
    std::string entry = "old";
    EXPECT_EQ(d.genericMessagePopup("T", "text", "OK", "Cancel", "", &entry, 3), 2);
    EXPECT_EQ(entry, "typ");
    // With the queue used up, the first button is the answer.
    EXPECT_EQ(d.genericMessagePopup("T2", "again", "OK", "", ""), 1);
    d.messagePopup("Error", "boom");
    EXPECT_TRUE(d.sawText("boom"));
    EXPECT_EQ(d.count("T"), 1u);
    std::string path;
    EXPECT_EQ(d.fileSelectPopup({}, path), 0);
}
