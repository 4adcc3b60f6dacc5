/*
 * Runs a program to its end in a forked child, with its output going to two files that are read
 * back afterwards. The parent blocks in wait4 without a time limit, which yields the exit status
 * and the processor time together.
 */
#include "run_program.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

ProgramRun runProgram(const std::string &program, const std::string &dir,
                      const std::vector<std::string> &args) {
    const std::string outFile = dir + "/" + program + ".out";
    const std::string errFile = dir + "/" + program + ".err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        // Files take any amount of output, so the child cannot stall on a full pipe while the
        // parent just waits.
        dup2(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        std::string exe = std::string(KAMSA_BIN_DIR) + "/" + program;
        std::vector<std::string> copy = args;
        std::vector<char *> argv{exe.data()};
        for (auto &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    // A failed fork or wait returns the defaults, with status -1 and empty output.
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
        return {};
    const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal gives -1, but its output up to then is still returned.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outFile), slurp(errFile), cpu};
}

} // namespace testsupport
