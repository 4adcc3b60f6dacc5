// The service panel: the twenty error counters read and cleared.
#include "kamsa/production/service_panel.h"
#include "panel_rig.h"

#include <gtest/gtest.h>

using testsupport::PanelRig;
using Bytes = std::vector<uint8_t>;

namespace {
constexpr uint8_t kRead = 0x40, kClear = 0x41;

// The 40-byte answer: twenty 16-bit counters, high byte first. Counter k from 1 on holds k * 1000
// + 1, up to 19001 for k = 19, so a counter read from the wrong place shows a different value.
Bytes counters(uint16_t first) {
    Bytes d;
    for (int k = 0; k < 20; ++k) {
        const uint16_t v = k == 0 ? first : static_cast<uint16_t>(k * 1000 + 1);
        d.push_back(static_cast<uint8_t>(v >> 8));
        d.push_back(static_cast<uint8_t>(v));
    }
    return d;
}
} // namespace

TEST(ServicePanel, InitLabelsTheCountersInAnswerOrder) {
    PanelRig r;
    r.service.Service_Panel_Init();
    const char *expected[] = {"AC Max",       "AC Min",    "DC Max",   "DC Min",      "Freq Max",
                              "Freq Min",     "OT1",       "OT2",      "OT3",         "OT4",
                              "OT5",          "COM-error", "Grid OFF", "Ext. P Red.", "Rds off",
                              "Over Current", "High Pac",  "Reserved", "Reserved",    "Reserved"};
    // labels[k] names counters[k], so a changed order here would put a right number under a wrong
    // name.
    for (size_t k = 0; k < 20; ++k)
        EXPECT_EQ(r.service.labels[k], expected[k]) << k;
}

TEST(ServicePanel, ReadShowsEveryCounter) {
    PanelRig r;
    r.device->answers[kRead] = counters(0x012C); // 0x01, 0x2C: 300 in "AC Max"
    int changes = 0;
    r.service.onChange = [&] { ++changes; };
    EXPECT_FALSE(r.service.countersValid); // nothing read yet: empty fields, not zeros
    r.service.Readerrorcounter();
    EXPECT_TRUE(r.service.countersValid);
    EXPECT_EQ(r.service.counters[0], 300);
    EXPECT_EQ(r.service.counters[1], 1001);
    EXPECT_EQ(r.service.counters[19], 19001);
    EXPECT_EQ(r.service.statusText, "Read at 08:00:00");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(r.device->frames.back().data, Bytes{1});
}

TEST(ServicePanel, AFailedOrShortReadEmptiesTheFieldsAndSaysSo) {
    for (bool shortAnswer : {false, true}) {
        SCOPED_TRACE(shortAnswer ? "short" : "silent");
        PanelRig r;
        r.device->answers[kRead] = counters(300);
        // A good read first, so there are old counters that the failure has to invalidate.
        // Clearing the frames afterwards keeps this request out of the count below.
        ASSERT_EQ(r.service.Inline_ReadErrorCounters(), 0);
        r.device->frames.clear();
        r.device->answers[kRead] = shortAnswer ? Bytes{0, 9, 0, 9} : Bytes{}; // 2 of 20, or none
        if (!shortAnswer)
            r.device->answers.erase(kRead);
        EXPECT_EQ(r.service.Inline_ReadErrorCounters(), -1);
        // The old counters must not pass for the device's: the fields are empty.
        EXPECT_FALSE(r.service.countersValid);
        EXPECT_TRUE(r.service.statusIsError);
        EXPECT_EQ(r.service.statusText, "Read failed: no valid answer from the device");
        // The panel's own status line carries the failure; the message window and the dialogs stay
        // out of it.
        EXPECT_FALSE(r.messages.visible());
        EXPECT_TRUE(r.dialogs.shown.empty());
        // A short answer is not retried and makes one request; silence makes two.
        EXPECT_EQ(r.device->frames.size(), shortAnswer ? 1u : 2u); // the exchange's retry only
    }
}

TEST(ServicePanel, ClearReadsTheCountersBackHalfASecondLater) {
    PanelRig r;
    r.device->answers[kRead] = counters(300);
    r.device->answers[kClear] = {1};
    // The device forgets its counters when the clear request reaches it: from then on it answers
    // 40 zero bytes, twenty counters of 0. The first read still gets 300, so the zeros checked
    // below match what the second read brings.
    r.device->onFrame = [&](const testsupport::ScriptedDevice::Frame &f) {
        if (f.func == kClear)
            r.device->answers[kRead] = Bytes(40, 0);
    };
    r.service.Readerrorcounter();
    ASSERT_EQ(r.service.counters[0], 300);

    r.service.Clearerrorcounter();
    for (auto c : r.service.counters)
        EXPECT_EQ(c, 0);
    ASSERT_EQ(r.device->funcs(), (Bytes{kRead, kClear, kRead}));
    // The clear answer arrives 0.1 s after the request; the read-back follows 0.5 s later.
    const double gap = r.device->frames[2].t - r.device->frames[1].t;
    EXPECT_GE(gap, 0.6);
    EXPECT_LT(gap, 0.7);
}

TEST(ServicePanel, FailedClearDoesNotReadBack) {
    PanelRig r;
    r.device->answers[kRead] = counters(300);
    // Five is a value the device does not answer (counter 0 would come back as 300), so it shows
    // that nothing was read back.
    r.service.counters.fill(5);
    r.service.Clearerrorcounter();
    EXPECT_EQ(r.device->funcs(), (Bytes{kClear, kClear}));
    EXPECT_EQ(r.service.counters[0], 5);
    EXPECT_EQ(r.service.statusText, "Clear failed: no answer from the device");
}
