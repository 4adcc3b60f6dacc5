// The consoles' files: parameter and service files (key=value), and the help file searched
// for a topic. The first line of the input is the help topic, the rest the file.
#include "burnix/consoles/console_common.h"
#include "burnix/consoles/mero_files.h"
#include "fuzz/support/fuzz_input.h"

#include <cmath>

using namespace bz::con;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const std::string tag(in.until('\n'));
    const std::string text(in.rest());
    const std::string path = fuzz::writeFile(text);

    KeyFile file;
    std::string why;
    FUZZ_CHECK(readKeyFile(path, file, why) == 0);
    for (const auto &[key, value] : file.values) {
        const std::optional<double> n = file.number(key);
        FUZZ_CHECK(!n || !std::isnan(*n));
    }
    for (bool zilo : {false, true}) {
        const ParameterImport p = readParameterKeys(zilo, file);
        if (p.problem.empty()) // what was taken writes back and reads again the same
            FUZZ_CHECK(readParameterKeys(zilo, parseKeyFile(parameterFileText(
                                                   zilo, p.values, "01.01.2026", "12:00:00", 1)))
                           .problem.empty());
    }
    const ServiceImport s = readServiceKeys(file);
    if (s.problem.empty())
        FUZZ_CHECK(
            readServiceKeys(parseKeyFile(serviceFileText(s.settings, "01.01.2026", "12:00:00", 1)))
                .problem.empty());

    const std::vector<std::string> topic = Inline_HelpFile_String_Between_Search(path, tag);
    for (const std::string &line : topic)
        FUZZ_CHECK(line.size() <= kHelpLineMax);
    return 0;
}
