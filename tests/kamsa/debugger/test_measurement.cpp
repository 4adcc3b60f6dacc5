/*
 * Runs a measurement of three variables on the simulated rig, stops it, prints the results and
 * expects more than ten good frames.
 */
#include "measurement_rig.h"

#include <gtest/gtest.h>

using namespace kamsa::dbg;
using testsupport::MeasureRig;

TEST(Measurement, Smoke) {
    MeasureRig r;
    r.select({"_Mode", "_Temp1", "_Heartbeat"});
    ASSERT_TRUE(r.start()) << r.m().refusal;
    r.run(2.0);
    r.stopAndSettle();
    std::cout << r.temp() << "\n";
    for (auto &l : r.core->logs.debuggerLog.lines())
        std::cout << l << "\n";
    EXPECT_GT(r.m().figures.goodFrames, 10);
}
