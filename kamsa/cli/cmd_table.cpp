// table: a measurement file as the data analyzer reads it: the reader's result, the
// description, the signals with their kind, the rows and the raster, and for each --at the
// row the analyzer's cursor takes at that time with the texts its value list shows.
#include "kamsa/analyzer/analyzer.h"
#include "kamsa/analyzer/measurement_file.h"
#include "kamsa/analyzer/view_math.h"
#include "session.h"

#include <string>

namespace kamsa::cli {

namespace {

// The file is read once, up front. Each finding then goes two ways: s.print() for the text output
// and s.result() for the JSON object.
int runTable(Session &s) {
    const std::string path = s.args().positionals().front();
    const ana::MeasurementData d = ana::CsvFileRead(path);
    std::string message;
    for (const auto &m : d.messages) {
        if (!message.empty())
            message += "\n";
        message += m.title + " " + m.text;
    }
    auto &r = s.result();
    // Set before the loaded() check, so the JSON of a refused file still carries the reader's
    // result and message.
    r["result"] = d.result;
    r["message"] = message;
    if (!d.loaded())
        return s.fail(path + ": " + message);

    // Only a loaded file gets here. On a refusal the same texts travel in the error message
    // instead.
    for (const auto &m : d.messages)
        s.log(m.title + " " + m.text);
    r["description"] = d.description;
    s.print("file: " + path);
    s.print("description: " +
            (d.description.empty() ? std::string(ana::kNoDescription) : d.description));
    auto signals = nlohmann::ordered_json::array();
    // Runs parallel to d.names, so the --at loop below can reuse each flag by index.
    std::vector<bool> binary;
    for (const auto &n : d.names) {
        const bool b = ana::isBinarySignal(n.name);
        binary.push_back(b);
        signals.push_back({{"name", n.name}, {"binary", b}});
        s.print("signal " + std::to_string(n.column) + ": " + n.name + (b ? " (binary)" : ""));
    }
    r["signals"] = signals;
    const double dt = ana::measuredRaster(d);
    r["rows"] = d.rows;
    // The detour through text cuts the JSON number to kMaxDecimals decimals, while the printed
    // line shows two.
    r["dt"] = std::stod(ana::fixedText(dt, ana::kMaxDecimals));
    s.print("rows: " + std::to_string(d.rows) + "  dt: " + ana::fixedText(dt, 2) + " s");

    auto at = nlohmann::ordered_json::array();
    for (const double t : s.args().reals("at")) {
        const int row = ana::rowAtTime(d, t);
        auto values = nlohmann::ordered_json::array();
        std::string line;
        // A negative row stops this loop before its first pass, so the JSON entry keeps the time
        // and the row with an empty value list.
        for (size_t k = 0; k < d.names.size() && row >= 0; ++k) {
            const std::string v = ana::cursorValueText(d, d.names[k].column, binary[k], row);
            values.push_back(v);
            line += (k ? "\t" : "") + v;
        }
        at.push_back({{"time", t}, {"row", row}, {"values", values}});
        // The time is printed with two decimals, but the JSON entry above holds it as given.
        s.print("at " + ana::fixedText(t, 2) + " s: row " + std::to_string(row) +
                (row >= 0 ? ": " + line : " (no rows)"));
    }
    r["at"] = at;
    return kExitOk;
}

} // namespace

const Subcommand &tableSubcommand() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const Subcommand command{
        "table",
        "a measurement file as the data analyzer reads it",
        "Reads FILE with the data analyzer's reader and prints the result (0 read, 1 the file\n"
        "cannot be read, -1 no \"Time\" in the heading) with its message, the description, the\n"
        "signals in file order with their binary flag, the number of rows and the raster dt.\n"
        "For each --at T it prints the row the analyzer's cursor takes at time T (the first\n"
        "row at or above T rounded to two decimals; the last row past the end) and the texts\n"
        "the cursor's value list shows there. A file the reader refuses is a failure.",
        {[] {
            OptionSpec o = realOption("at", "T", -1e12, 1e12,
                                      "a cursor time in seconds (may be given more than once)");
            // Makes the parser collect the times for reals("at"): --at 1.5 --at 2.25 gives {1.5,
            // 2.25} and two passes of the loop. Without it the second --at would be refused as
            // given twice.
            o.repeats = true;
            return o;
        }()},
        {{"FILE", "a measurement file (.csv, .txt, .log)"}},
        {"table Veltrin_Measurefile.csv", "table run.csv --at 1.5 --at 2.25 --json"},
        runTable};
    return command;
}

} // namespace kamsa::cli
