// Kamsa as a process: a closed standard output and SIGTERM end it through its quit sequence,
// so its settings are written.
#include "invsim_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(EndToEnd, KamsaWritesItsSettingsOnSigtermEvenWithItsOutputPipeClosed) {
    testsupport::TempDir dir;
    testsupport::InvsimProcess sim({"--workdir", dir.str(), "--com", "7", "--ids", "1",
                                    "--no-wire-timing"});
    ASSERT_TRUE(sim.started());
    // Every frame is traced to standard output, which nobody reads any more.
    dir.write("Kamsa.log", "\nTxshow=1\ncomport=7\nmaxnetwrokid=2\ncontout=0.05");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.str().c_str()) != 0)
            _exit(126);
        dup2(pipeFds[1], STDOUT_FILENO);
        std::string exe = std::string(KAMSA_BIN_DIR) + "/kamsa";
        std::string platform = "-platform", offscreen = "offscreen";
        char *argv[] = {exe.data(), platform.data(), offscreen.data(), nullptr};
        execv(exe.c_str(), argv);
        _exit(127);
    }
    ::close(pipeFds[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string saved = dir.read("Kamsa.log");
    EXPECT_NE(saved.find("\nTxshow=1\nDispRate="), std::string::npos) << saved;
    EXPECT_NE(saved.find("\ncomport=7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nStopsearch=0"), std::string::npos) << saved;
}
