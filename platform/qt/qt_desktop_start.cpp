/*
 * Settles what can go wrong before a QApplication exists. The command line is sorted into answers
 * given at once, bad arguments, and Qt's own options, which are collected in `qtArgs`. The display
 * check then reads those words together with the environment, so it has to run after the parsing.
 * QtArgv turns the words into the argc/argv form Qt takes, and DisplayStartGuard covers what the
 * check cannot foresee, such as a display that is named but does not answer.
 */
#include "qt_desktop_start.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace plat {

namespace {

// Qt's own options that take a value (given with one or two dashes).
const std::set<std::string> kQtValueOptions = {"platform",        "platformpluginpath",
                                               "platformtheme",   "plugin",
                                               "qwindowgeometry", "qwindowtitle",
                                               "qwindowicon",     "style",
                                               "stylesheet",      "session",
                                               "display",         "geometry"};
// Qt's own switches.
const std::set<std::string> kQtSwitches = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

std::string optionName(const std::string &word) {
    size_t dashes = word.rfind("--", 0) == 0 ? 2 : 1;
    return word.substr(dashes);
}

std::string env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// Qt's message handler is a plain function without a context argument, so the guard passes it the
// program's name through this global. That allows one guard at a time.
std::string g_program;
QtMessageHandler g_previous = nullptr;

void startHandler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtFatalMsg)
        return; // held back: the fatal line below says what matters
    // Qt aborts the program once the handler returns from a fatal message, so this path must end
    // the process itself.
    std::string why = message.toStdString();
    if (why.find("no Qt platform plugin could be initialized") != std::string::npos)
        why = "no Qt platform plugin could start (is DISPLAY set and the display running?)";
    std::fprintf(stderr, "%s: cannot open a display: %s\n", g_program.c_str(), why.c_str());
    // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
    // flushed by hand.
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

// Goes through the words from left to right and stops at the first that decides: "--help" after a
// bad word is not reached. Qt options are passed on with one dash and the value as a word of its
// own, so "--style=fusion" becomes "-style", "fusion".
int desktopCommandLine(int argc, char **argv, const DesktopProgram &program,
                       std::vector<std::string> &qtArgs, std::ostream &out, std::ostream &err) {
    qtArgs.assign(1, argc > 0 ? argv[0] : program.name);
    auto bad = [&](const std::string &problem) {
        err << program.name << ": " << problem << " (see " << program.name << " --help)"
            << std::endl;
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        std::string value;
        std::string name = word;
        bool inlineValue = false;
        // Only words with two dashes are split at '='; "-style=fusion" stays whole and ends as an
        // unknown option.
        if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos) {
            name = word.substr(0, word.find('='));
            value = word.substr(word.find('=') + 1);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h" || name == "--version") {
            if (inlineValue)
                return bad(name + " takes no value");
            if (name == "--version")
                out << program.name << " " << program.version << std::endl;
            else
                out << program.help;
            return 0;
        }
        // A lone "-" is not taken as an option and falls through to the refusal of other
        // arguments.
        if (name.size() > 1 && name[0] == '-') {
            const std::string qt = optionName(name);
            if (kQtValueOptions.count(qt)) {
                if (!inlineValue) {
                    if (i + 1 >= argc)
                        return bad(name + " needs a value");
                    // The next word is taken as the value whatever it looks like, even with a
                    // leading dash, and the loop skips it.
                    value = argv[++i];
                }
                qtArgs.push_back("-" + qt);
                qtArgs.push_back(value);
                continue;
            }
            // A switch with a value, such as "--reverse=1", is refused below as unknown.
            if (kQtSwitches.count(qt) && !inlineValue) {
                qtArgs.push_back("-" + qt);
                continue;
            }
            return bad("unknown option " + name);
        }
        return bad("takes no file or other argument ('" + word + "')");
    }
    return -1;
}

// Looks only at settings and opens nothing: an empty result means that a display is named, not
// that it answers. An empty variable counts the same as an unset one.
std::string missingDisplayReason(const std::vector<std::string> &qtArgs) {
#if defined(_WIN32) || defined(__APPLE__)
    (void)qtArgs;
    return {};
#else
    std::string platform = env("QT_QPA_PLATFORM");
    // The last -platform wins, and each one overrides the environment.
    for (size_t i = 0; i + 1 < qtArgs.size(); ++i)
        if (qtArgs[i] == "-platform")
            platform = qtArgs[i + 1];
    const bool x11 = env("DISPLAY").empty() == false;
    const bool wayland = env("WAYLAND_DISPLAY").empty() == false;
    if (platform.empty())
        return x11 || wayland ? "" : "DISPLAY is not set (run it on a desktop, or under xvfb-run)";
    if (platform.rfind("xcb", 0) == 0 && !x11)
        return "DISPLAY is not set for the xcb platform";
    // Compared by prefix, so a name such as "wayland-egl" counts as well.
    if (platform.rfind("wayland", 0) == 0 && !wayland)
        return "WAYLAND_DISPLAY is not set for the wayland platform";
    return {};
#endif
}

int desktopStart(int argc, char **argv, const DesktopProgram &program,
                 std::vector<std::string> &qtArgs, std::ostream &out, std::ostream &err) {
    if (const int rc = desktopCommandLine(argc, argv, program, qtArgs, out, err); rc >= 0)
        return rc;
    if (const std::string why = missingDisplayReason(qtArgs); !why.empty()) {
        err << program.name << ": cannot open a display: " << why << std::endl;
        return 1;
    }
    return -1;
}

// The pointers lead into the strings themselves, so `words` must be neither resized nor changed
// while they are in use. Three words give argc 3 and four pointers, the last one the null that
// ends an argv.
QtArgv::QtArgv(std::vector<std::string> &words) : argc(static_cast<int>(words.size())) {
    for (auto &w : words)
        pointers.push_back(w.data());
    pointers.push_back(nullptr);
}

// The name is stored before the handler goes in, since the handler may be called from then on.
DisplayStartGuard::DisplayStartGuard(std::string program) {
    g_program = std::move(program);
    g_previous = qInstallMessageHandler(startHandler);
}

DisplayStartGuard::~DisplayStartGuard() {
    qInstallMessageHandler(g_previous);
}

} // namespace plat
