/*
 * Gets the pty path from the child's first output line and answers each command with one reply
 * line.
 */
#include "invsim_process.h"

namespace testsupport {

InvsimProcess::InvsimProcess(const std::vector<std::string> &args)
    : process_("invsim", args, {}, {true, {}, "-"}) {
    const std::string line = process_.readLine(5.0);
    const auto arrow = line.find(" -> ");
    if (arrow != std::string::npos) {
        // With no space after the path, `end` is npos, and the huge count makes substr run to the
        // line's end.
        const auto end = line.find(' ', arrow + 4);
        ptyPath_ = line.substr(arrow + 4, end - arrow - 4);
    }
}

std::string InvsimProcess::command(const std::string &line) {
    if (!process_.send(line + "\n"))
        return {};
    return process_.readLine(5.0);
}

} // namespace testsupport
