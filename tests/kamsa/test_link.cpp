/*
 * Sends requests over the link to simulated Modbus devices and checks the status, the bytes
 * written, the clock and the stored response. A test builds a LinkRig, adds devices, calls
 * connect() and sends with quickReport, which returns the status: 0 for a good answer, -1 for
 * none, 1 for a short one, 2 for a bad CRC, 3 for a wrong count and 4 for a foreign address.
 * Faults set on the simulated device decide which of these comes back. Further tests cover the
 * release of an idle port, the loss of a port and the trace text.
 */
#include "common/crc16.h"
#include "tests/kamsa/link_rig.h"

#include <gtest/gtest.h>

using testsupport::LinkRig;

namespace {

// Answers every frame for its address with a fixed data block (count = its size).
class FixedAnswer : public sim::ModbusSlave {
public:
    FixedAnswer(uint8_t id, std::vector<uint8_t> data) : ModbusSlave(id), data_(std::move(data)) {}
    std::vector<uint8_t> data_;

protected:
    // The answer does not depend on the request, so its parameters stay unnamed. data_ is copied,
    // not moved, so that a second frame gets the same block.
    bool handle(uint8_t, uint8_t, const uint8_t *, size_t, double, uint8_t &,
                std::vector<uint8_t> &answer) override {
        answer = data_;
        return true;
    }
};

} // namespace

TEST(Transaction, GoodExchangeFillsTheResponseAfterTheFixedWait) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    EXPECT_EQ(r.quickReport(5), 0);
    EXPECT_DOUBLE_EQ(r.clock.seconds(), 0.1);
    EXPECT_EQ(r.link.ModBus_Response.addr, 5);
    EXPECT_EQ(r.link.ModBus_Response.func, 0x23);
    EXPECT_EQ(r.link.ModBus_Response.count, 1);
    EXPECT_EQ(r.link.ModBus_Response.data[0], 0xFF);
    // The data holds the CRC bytes after the data.
    uint8_t lo, hi;
    const uint8_t head[] = {5, 0x23, 1, 0xFF};
    cmn::ModRTU_CRC(head, 4, lo, hi);
    EXPECT_EQ(r.link.ModBus_Response.data[1], lo);
    EXPECT_EQ(r.link.ModBus_Response.data[2], hi);
    EXPECT_EQ(r.port.opens, 1);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComGreen);
    EXPECT_EQ(r.link.tx_indicator, 3);
    EXPECT_EQ(r.link.rx_indicator, 3);
    // The request went out as address, function, count, data, CRC low, CRC high.
    ASSERT_EQ(r.port.written.size(), 1u);
    auto w = r.port.written[0];
    EXPECT_EQ(w.size(), 6u);
    // A CRC run over a whole frame, its own CRC bytes included low byte first, comes out as 0, so
    // no expected CRC has to be worked out here.
    EXPECT_EQ(cmn::crc16Modbus(w.data(), w.size()), 0);
}

// The first try waits 0.1 s. A failed one is sent once more with a wait of 0.2 s, so it ends at
// 0.3 s with two frames written, whichever of these faults was set.
TEST(Transaction, StatusesRetriesAndWaits) {
    struct Case {
        const char *fault;
        int status;
        size_t writes;
        double elapsed;
    } cases[] = {
        {"none", 0, 1, 0.1},
        {"silent", -1, 2, 0.3},
        {"drop=3", 1, 2, 0.3},
        {"crc", 2, 2, 0.3},
        {"stray=AA", 3, 2, 0.3},
        {"from=7", 4, 2, 0.3},
        // The late first answer is still in flight when the retry flushes the queue; both answers
        // are waiting after the longer second wait.
        {"late=0.15", 3, 2, 0.3},
    };
    for (const auto &c : cases) {
        LinkRig r;
        auto d = r.addInverter(5);
        ASSERT_TRUE(sim::parseFault(c.fault, d->faults));
        r.connect();
        EXPECT_EQ(r.quickReport(5), c.status) << c.fault;
        EXPECT_EQ(r.port.written.size(), c.writes) << c.fault;
        EXPECT_NEAR(r.clock.seconds(), c.elapsed, 1e-9) << c.fault;
        EXPECT_EQ(r.port.opens, 1) << c.fault; // the retry does not engage the port again
    }
}

TEST(Transaction, FailedExchangesKeepThePreviousAnswer) {
    LinkRig r;
    auto d = r.addInverter(5);
    r.connect();
    ASSERT_EQ(r.quickReport(5), 0);
    for (const char *fault : {"silent", "drop=3", "crc", "stray=AA"}) {
        sim::parseFault("none", d->faults);
        ASSERT_TRUE(sim::parseFault(fault, d->faults));
        r.link.ModBus_Request.data[0] = 1;
        EXPECT_NE(r.quickReport(5), 0) << fault;
        EXPECT_EQ(r.link.ModBus_Response.addr, 5) << fault;
        EXPECT_EQ(r.link.ModBus_Response.data[0], 0xFF) << fault;
    }
    // A foreign address is reported but has already overwritten the response.
    sim::parseFault("none", d->faults);
    sim::parseFault("from=9", d->faults);
    EXPECT_EQ(r.quickReport(5), 4);
    // addr is now 9 although the exchange failed, so the status has to be checked before the
    // response is used.
    EXPECT_EQ(r.link.ModBus_Response.addr, 9);
}

// A request to 0xFF skips the comparison of addresses: the device at 5 answers as 33 and the
// status is still 0, where a request to a definite address would end with 4.
TEST(Transaction, AddressFFAcceptsAnyAnswer) {
    LinkRig r;
    auto d = r.addInverter(5);
    d->faults.answerFrom = 33;
    r.connect();
    EXPECT_EQ(r.quickReport(0xFF), 0);
    EXPECT_EQ(r.link.ModBus_Response.addr, 33);
}

TEST(Transaction, NoRetryWhileSearchingOrScanningAndTheSearchWait) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    r.link.B_scanning = true;
    // No device has address 6, so the request goes unanswered. Outside a scan this would take a
    // second frame and 0.3 s; here it ends after one frame and 0.1 s.
    EXPECT_EQ(r.quickReport(6), -1);
    EXPECT_EQ(r.port.written.size(), 1u);
    EXPECT_NEAR(r.clock.seconds(), 0.1, 1e-9);
    r.link.B_scanning = false;
    r.link.B_searching = true;
    // During a search this value replaces the fixed wait: 0.1 s from the scan above plus 0.5 s
    // gives the 0.6 s below.
    r.link.searchWaitTime = 0.5;
    EXPECT_EQ(r.quickReport(6), -1);
    EXPECT_EQ(r.port.written.size(), 2u);
    EXPECT_NEAR(r.clock.seconds(), 0.6, 1e-9);
}

TEST(Transaction, CountZeroFramesBothWays) {
    LinkRig r;
    r.bus->add(std::make_shared<FixedAnswer>(8, std::vector<uint8_t>{}));
    r.connect();
    r.link.ModBus_Request.addr = 8;
    r.link.ModBus_Request.func = 0x31;
    // The first argument is the number of data bytes and the second tells whether to wait for an
    // answer. A frame has five bytes around its data, so count 0 gives 5 bytes and count 4, in the
    // next test, gives 9.
    r.link.Transmit_ModBus_Frame_Read_as_option(0, 1);
    ASSERT_EQ(r.port.written.size(), 1u);
    EXPECT_EQ(r.port.written[0].size(), 5u);
    EXPECT_EQ(r.port.written[0][2], 0);
    EXPECT_EQ(r.link.ModBus_Response.status, 0);
    EXPECT_EQ(r.link.ModBus_Response.count, 0);
}

TEST(Transaction, RequestWithoutAnswerDoesNotWait) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    r.link.ModBus_Request.addr = 5;
    r.link.ModBus_Request.func = 0x20;
    EXPECT_EQ(r.link.Transmit_ModBus_Frame_Read_as_option(4, 0), -1);
    EXPECT_DOUBLE_EQ(r.clock.seconds(), 0.0);
    EXPECT_EQ(r.port.written.size(), 1u);
    EXPECT_EQ(r.port.written[0].size(), 9u);
}

TEST(Transaction, TooManyBytesShowsTheMessageAndDecodesTheFirst254) {
    LinkRig r;
    auto d = r.addInverter(5);
    // 300 extra bytes overrun the receive buffer. The bytes at index 0 to 253 are kept, index 254
    // stays 0, and the exchange ends with status 3.
    d->faults.stray.assign(300, 0x11);
    r.connect();
    EXPECT_EQ(r.quickReport(5), 3);
    ASSERT_FALSE(r.dialogs.shown.empty());
    EXPECT_EQ(r.dialogs.shown[0].title, "Error");
    EXPECT_EQ(r.dialogs.shown[0].text, "Too many COM data. More than COMRDBFSIZE");
    EXPECT_EQ(r.link.receiveBuffer()[253], 0x11);
    EXPECT_EQ(r.link.receiveBuffer()[254], 0x00);
}

TEST(Transaction, CountFieldIsCheckedBeforeTheCrc) {
    // Corrupt CRC and a wrong count: the count decides.
    LinkRig r;
    auto d = r.addInverter(5);
    // Alone, the bad CRC would give status 2 and the extra byte status 3. With both set the result
    // is 3, which fixes the order of the two checks.
    d->faults.corruptCrc = true;
    d->faults.stray = {0x00};
    r.connect();
    EXPECT_EQ(r.quickReport(5), 3);
}

TEST(PortRelease, ClosesOnTheNinthTickAndReopensWithTheIndicatorColours) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    ASSERT_EQ(r.quickReport(5), 0);
    r.ticks(8);
    EXPECT_TRUE(r.port.isOpen());
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComGreen);
    r.ticks(1);
    EXPECT_FALSE(r.port.isOpen());
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComYellow);
    // No connect() is needed after the release: the next request opens the port by itself.
    ASSERT_EQ(r.quickReport(5), 0);
    EXPECT_EQ(r.port.opens, 2);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComGreen);
    // Transactions less than 2 s apart keep the port.
    for (int i = 0; i < 5; ++i) {
        // Five rounds of seven ticks are 35 ticks in all, far more than nine, but each exchange
        // starts the countdown anew, so closes stays at the 1 from the release above.
        r.ticks(7);
        ASSERT_EQ(r.quickReport(5), 0);
    }
    EXPECT_EQ(r.port.closes, 1);
}

TEST(PortRelease, NothingHappensWhileNotConnected) {
    LinkRig r;
    r.addInverter(5);
    EXPECT_EQ(r.quickReport(5), 1); // port closed: negative queue length counts as short
    EXPECT_EQ(r.port.opens, 0);
    r.ticks(12);
    EXPECT_EQ(r.port.closes, 0);
}

TEST(PortRelease, FailedReopenClearsTheConnection) {
    LinkRig r;
    r.connect();
    r.link.comport = 99; // nothing there
    EXPECT_EQ(r.quickReport(5), 1);
    EXPECT_FALSE(r.link.B_connected);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComRed);
    EXPECT_EQ(r.link.release_countdown, 10);
}

TEST(PortRelease, APortThatGoesAwayWhileConnectedFailsTheExchangeAtOnce) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    ASSERT_EQ(r.quickReport(5), 0);
    std::vector<std::string> lost;
    r.link.onPortLost = [&](const std::string &why) { lost.push_back(why); };
    r.port.hangUp(); // the USB adapter is pulled
    const size_t writes = r.port.written.size();
    const double t0 = r.clock.seconds();
    EXPECT_EQ(r.quickReport(5), 1); // as a closed port: a negative queue length is "short"
    EXPECT_EQ(r.port.written.size(), writes); // nothing reaches a line that is gone
    EXPECT_NEAR(r.clock.seconds() - t0, kamsa::kAnswerWait, 1e-9); // no retry
    EXPECT_FALSE(r.link.B_connected);
    EXPECT_EQ(r.link.comIndicatorColour, kamsa::kComRed);
    EXPECT_EQ(lost, std::vector<std::string>{"connection lost (hung up)"});
    // Later requests do not try to reopen it: the user connects again.
    EXPECT_EQ(r.quickReport(5), 1);
    // onPortLost runs once per loss: the second request returns 1 again but reports nothing.
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_EQ(r.port.opens, 1);
}

TEST(Trace, ExactFormatSharedHeaderAndRetryNote) {
    LinkRig r;
    auto d = r.addInverter(5);
    r.connect();
    r.link.Txshow = 1;
    ASSERT_EQ(r.quickReport(5), 0);
    d->faults.silent = true;
    r.quickReport(5); // within half a second: same header
    std::string got = r.trace.str();
    uint8_t req[] = {5, 0x23, 1, 1};
    uint8_t lo, hi;
    cmn::ModRTU_CRC(req, 4, lo, hi);
    char crc[16];
    std::snprintf(crc, sizeof crc, " %02x %02x", lo, hi);
    const std::string sent = std::string("\n--->  05 23 01 01") + crc;
    uint8_t ans[] = {5, 0x23, 1, 0xFF};
    cmn::ModRTU_CRC(ans, 4, lo, hi);
    std::snprintf(crc, sizeof crc, " %02x %02x", lo, hi);
    const std::string received = std::string("\n<---  05 23 01 ff") + crc;
    // The silent device adds no received line, only the note with status -1 and the request once
    // more. Both requests stand under one header.
    EXPECT_EQ(got, "\n\n@ 08:00:00" + sent + received + sent +
                       "\n***Reattempt due to frame error:-1" + sent);
    EXPECT_EQ(r.calibLog, std::vector<std::string>{"***COM Reattempt"});
}

TEST(Trace, SilentWhenSwitchedOff) {
    LinkRig r;
    auto d = r.addInverter(5);
    d->faults.silent = true;
    r.connect();
    r.quickReport(5);
    EXPECT_EQ(r.trace.str(), "");
    EXPECT_TRUE(r.calibLog.empty());
}

TEST(Trace, NewHeaderAfterTwoTicks) {
    LinkRig r;
    r.addInverter(5);
    r.connect();
    r.link.Txshow = 1;
    r.quickReport(5);
    r.ticks(2);
    r.quickReport(5);
    std::string t = r.trace.str();
    EXPECT_EQ(t.find("\n\n@ 08:00:00"), 0u);
    // The search from position 5 passes over the first header. Both show 08:00:00 because the
    // clock has moved by less than a second.
    EXPECT_NE(t.find("\n\n@ 08:00:00", 5), std::string::npos); // second header (0.6 s later)
}
