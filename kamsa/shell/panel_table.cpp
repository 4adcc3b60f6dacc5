/*
 * Builds one list of panels on first use and serves it whole or by single row. The lookup returns
 * pointers into that same list, so a found row stays usable until the program's statics are
 * destroyed.
 */
#include "panel_table.h"

#include "kamsa_version.h"

namespace kamsa {

namespace {
// Adds the blank between the two parts: "Connect" and "1.4" give "Connect 1.4".
std::string titled(const char *name, const char *version) {
    return std::string(name) + " " + version;
}
} // namespace

const std::vector<PanelEntry> &kamsaPanelTable() {
    // Rows must stay in load order. A row may name as stateTarget only itself, as CalibOptions
    // does, or a panel loaded earlier, as MeasurementSave does with MeasurementOptions.
    static const std::vector<PanelEntry> table = {
        {panel::Main, "Kamsa", kKamsaVersion, 0},
        {panel::Product, "Product", kKamsaVersion, 0},
        {panel::Connect, "Connect", titled("Connect", "1.4"), 0},
        {panel::Graph, "Real-time Graph", "", 0},
        {panel::Calibrator, "Calibrator", titled("Calibrator", "1.12"), 0},
        {panel::Debugger, "Debugger", titled("Debugger", "1.10"), 0},
        {panel::MessageWindow, "Message", "", 0},
        {panel::Analyzer, "Data Analyzer", titled("Data Analyzer", "1.4"), 0},
        {panel::AnalyzerColours, "Analyzer Colours", "", 0},
        {panel::WatchWindow, "Watch Window", "", 0},
        {panel::CalibOptions, "Calibrator Options", "", panel::CalibOptions},
        {panel::Production, "Production", titled("Production", "1.0"), 0},
        {panel::NetworkCenter, "Network Center", titled("Network Center", "1.4"), 0},
        {panel::Service, "Service", "", 0},
        {panel::TransferIndicator, "Transfer", "", 0},
        {panel::MeasurementOptions, "Measurement Options", "", 0},
        // The measurement options' saved state is recalled once the panel before last is in.
        {panel::MeasurementSave, "Save Measurement", "", panel::MeasurementOptions},
        {panel::UnitConversion, "Unit Conversion", "", 0},
    };
    return table;
}

// Linear search where the first match wins; an unknown number gives nullptr, so test the result
// before use.
const PanelEntry *findPanel(int resource) {
    for (const auto &p : kamsaPanelTable())
        if (p.resource == resource)
            return &p;
    return nullptr;
}

} // namespace kamsa
