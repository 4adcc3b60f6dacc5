// Kamsa as a process: a closed standard output and SIGTERM end it through its quit sequence,
// so its settings are written.
#include "invsim_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(EndToEnd, KamsaWritesItsSettingsOnSigtermEvenWithItsOutputPipeClosed) {
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim(
        {"--workdir", dir.str(), "--com", "7", "--ids", "1-20", "--no-wire-timing"});
    ASSERT_TRUE(sim.started());
    // Every frame is traced to standard output; the start-up search probes 21 IDs.
    dir.write("Kamsa.log", "\nTxshow=1\ncomport=7\nmaxnetwrokid=20\ncontout=0.05");
    testsupport::ChildProcess kamsa("kamsa", {"-platform", "offscreen"}, dir.str(),
                                    {false, {}, "-"});
    // The sign of life: the search traces its first request. Then nobody reads its output any
    // more, so every frame it traces from here on is written to a closed pipe.
    ASSERT_TRUE(kamsa.waitForOut("--->", 30.0)) << kamsa.out();
    kamsa.closeOut();
    ASSERT_TRUE(kamsa.signal(SIGTERM));
    const int status = kamsa.wait(10.0);
    ASSERT_TRUE(kamsa.ended()) << "still running 10 s after SIGTERM";
    ASSERT_FALSE(kamsa.endedBySignal()) << "ended by signal " << kamsa.endingSignal();
    EXPECT_EQ(status, 0);
    const std::string saved = dir.read("Kamsa.log");
    EXPECT_NE(saved.find("\nTxshow=1\nDispRate="), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ncomport=7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nStopsearch=0"), std::string::npos) << saved;
}
