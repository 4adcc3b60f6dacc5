// The start of a desktop program before its QApplication exists: its command line (--help,
// --version, Qt's own options) and a display that cannot be opened, which must end the
// program with one line and a non-zero status instead of an abort.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace plat {

struct DesktopProgram {
    std::string name;    // "kamsa"
    std::string version; // "1.60.1"
    std::string help;    // printed by --help
};

// Reads the command line. Returns -1 to go on (with `qtArgs` holding the words for the
// QApplication: the program name and Qt's own options, "--style=fusion" given as
// "-style fusion"), or the exit status: 0 after --help or --version, 2 after a bad argument
// (one line on `err` with a hint to --help).
int desktopCommandLine(int argc, char **argv, const DesktopProgram &program,
                       std::vector<std::string> &qtArgs, std::ostream &out, std::ostream &err);

// Why no display can be opened for the Qt platform the program will use (a -platform option
// in `qtArgs`, else QT_QPA_PLATFORM, else the default), or "" when one may be (a platform
// without a display, such as offscreen, always may).
std::string missingDisplayReason(const std::vector<std::string> &qtArgs);

// The command line and the display check together: -1 to go on with `qtArgs` for the
// QApplication, else the exit status (a missing display: one line on `err`, status 1).
int desktopStart(int argc, char **argv, const DesktopProgram &program,
                 std::vector<std::string> &qtArgs, std::ostream &out, std::ostream &err);

// argc/argv for a QApplication, made from words that outlive it.
struct QtArgv {
    explicit QtArgv(std::vector<std::string> &words);
    int argc = 0;
    std::vector<char *> pointers;
    char **argv() { return pointers.data(); }
};

// While it lives, a failure of Qt to open its platform (no display, a display that does not
// answer) ends the program with "<name>: cannot open a display: <reason>" on standard error
// and exit status 1; Qt's other messages of that moment are held back.
class DisplayStartGuard {
public:
    explicit DisplayStartGuard(std::string program);
    ~DisplayStartGuard();
    DisplayStartGuard(const DisplayStartGuard &) = delete;
    DisplayStartGuard &operator=(const DisplayStartGuard &) = delete;
};

} // namespace plat
