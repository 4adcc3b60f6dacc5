// Debugger file lists (.deg): parsed, and the settings and names written back and read again.
#include "kamsa/debugger/deg_file.h"
#include "fuzz/support/fuzz_input.h"

using namespace kamsa::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const DegContents c = parseDegText(text);
    FUZZ_CHECK(c.names.size() <= static_cast<size_t>(kMaxDegVariables));
    FUZZ_CHECK(degNamesVariables(text) == !c.names.empty());

    PlotSettings plot;
    c.applyTo(plot);
    // A name holding a comment marker would end its own tag early; the rest reads back as
    // written.
    std::vector<std::string> names;
    for (const std::string &n : c.names)
        if (n.find("/*") == std::string::npos && n.find('\0') == std::string::npos)
            names.push_back(n);
        else
            break;
    const DegContents back = parseDegText(degFileText(plot, names));
    FUZZ_CHECK(back.names == names);
    PlotSettings again;
    back.applyTo(again);
    FUZZ_CHECK(again.pointsPerScreen == plot.pointsPerScreen && again.yMax == plot.yMax &&
               again.yMin == plot.yMin && again.lineSetting == plot.lineSetting &&
               again.displayA == plot.displayA && again.displayB == plot.displayB);
    return 0;
}
