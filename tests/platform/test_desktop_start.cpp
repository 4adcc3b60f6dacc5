// What a desktop program does with its command line before it opens a window.
#include "platform/qt/qt_desktop_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// One start's outcome as the cases see it. A negative rc means the program goes on to open its
// window, and only then does the table test look at qtArgs.
struct StartRun {
    int rc;
    std::vector<std::string> qtArgs;
    std::string out, err;
};

// Puts the program name in front, where argv[0] belongs, and takes the argv pointers only after
// that insertion, because inserting can move the strings they would point into.
StartRun run(std::vector<std::string> words) {
    words.insert(words.begin(), "kamsa");
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    const plat::DesktopProgram program{"kamsa", "1.60.1", "usage: kamsa\n"};
    StartRun r;
    std::ostringstream out, err;
    r.rc = plat::desktopCommandLine(static_cast<int>(argv.size()), argv.data(), program, r.qtArgs,
                                    out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

} // namespace

TEST(DesktopStart, CommandLine) {
    using V = std::vector<std::string>;
    // Rows with rc 0 print to out and stop, rows with rc 2 print one line to err and stop, and
    // rows with -1 go on. In the fourth row "--style=fusion" becomes the two words "-style" and
    // "fusion", while "-reverse" takes no value and passes through alone.
    const struct {
        V words;
        int rc;
        V qtArgs;
        std::string out, err;
    } cases[] = {
        {{}, -1, {"kamsa"}, "", ""},
        {{"--version"}, 0, {"kamsa"}, "kamsa 1.60.1\n", ""},
        {{"--help"}, 0, {"kamsa"}, "usage: kamsa\n", ""},
        {{"-platform", "offscreen", "--style=fusion", "-reverse"},
         -1,
         {"kamsa", "-platform", "offscreen", "-style", "fusion", "-reverse"},
         "",
         ""},
        {{"--version=3"}, 2, {"kamsa"}, "", "kamsa: --version takes no value (see kamsa --help)\n"},
        {{"--com", "3"}, 2, {"kamsa"}, "", "kamsa: unknown option --com (see kamsa --help)\n"},
        {{"fw.hex"},
         2,
         {"kamsa"},
         "",
         "kamsa: takes no file or other argument ('fw.hex') (see kamsa --help)\n"},
        {{"-style"}, 2, {"kamsa"}, "", "kamsa: -style needs a value (see kamsa --help)\n"},
    };
    for (const auto &c : cases) {
        const StartRun r = run(c.words);
        const std::string name = c.words.empty() ? "(none)" : c.words[0];
        EXPECT_EQ(r.rc, c.rc) << name;
        // In rows that end the program the listed qtArgs are not compared, so they promise nothing
        // about that vector.
        if (r.rc < 0) {
            EXPECT_EQ(r.qtArgs, c.qtArgs) << name;
        }
        EXPECT_EQ(r.out, c.out) << name;
        EXPECT_EQ(r.err, c.err) << name;
    }
}

TEST(DesktopStart, AMissingDisplayIsToldBeforeQtStarts) {
    // The values are copied into strings at once, since changing the environment can invalidate
    // what getenv returned.
    const char *keepDisplay = std::getenv("DISPLAY");
    const std::string display = keepDisplay ? keepDisplay : "";
    const char *keepPlatform = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = keepPlatform ? keepPlatform : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    EXPECT_NE(plat::missingDisplayReason({"kamsa"}), "");
    EXPECT_EQ(plat::missingDisplayReason({"kamsa", "-platform", "offscreen"}), "");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Naming a platform is not enough by itself: offscreen needs no display, but xcb does.
    EXPECT_NE(plat::missingDisplayReason({"kamsa"}), "");
    ::setenv("DISPLAY", ":0", 1);
    EXPECT_EQ(plat::missingDisplayReason({"kamsa"}), "");
    // The old pointer is only tested for null here, which tells a variable that was unset from one
    // set to empty text.
    if (keepDisplay)
        ::setenv("DISPLAY", display.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    if (keepPlatform)
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    else
        ::unsetenv("QT_QPA_PLATFORM");
}
