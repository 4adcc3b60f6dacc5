// The editing windows: building them from the ticked items, writing and reading them whole,
// the group edit and the details box.
#include "calibrator.h"

#include "line_rules.h"

#include <cstdio>

namespace kamsa::cal {

namespace {

const char *kindName(WindowKind kind) {
    return kind == WindowKind::Map ? "map" : "curve";
}

} // namespace

// currentWindow may point into the tables cleared here, so it is reset with them. Cascade numbers
// start again at 0.
void Calibrator::discardAllWindows() {
    parameterWindow = CalibWindow{};
    curveWindows.clear();
    mapWindows.clear();
    currentWindow = nullptr;
    windowsCreated = 0;
    changed(change::Discarded | change::Windows);
}

// The title is ignored for the single parameter window. Curve and map windows match by title,
// which showItemWindow sets to the item's Label.
CalibWindow *Calibrator::findWindow(WindowKind kind, const std::string &title) {
    if (kind == WindowKind::Parameter)
        return &parameterWindow;
    auto &table = kind == WindowKind::Curve ? curveWindows : mapWindows;
    for (auto &w : table)
        if (w.title == title)
            return &w;
    return nullptr;
}

// A failed item does not stop the loop: the others still get their windows, and the failure is
// kept for the result. Ticked SPACE rows are passed over.
int Calibrator::Transfer_Calib_Items() {
    if (!datasetLoaded)
        return -1;
    log("Trasfer: Requested");
    // Rebuilt from the ticks each time, so parameters no longer ticked drop out. Curve and map
    // windows stay in their tables.
    parameterWindow = CalibWindow{};
    currentWindow = nullptr;
    int result = 0;
    bool anyPara = false;
    for (size_t r = 0; r < items.size(); ++r) {
        const Calib_Item &it = items[r];
        if (!it.ticked)
            continue;
        if (it.kind == PARA) {
            anyPara = true;
            if (addParameter(static_cast<int>(r)) != 0)
                result = -1;
            currentWindow = &parameterWindow;
        } else if (it.kind == CURVE || it.kind == MAP) {
            if (showItemWindow(static_cast<int>(r)) != 0)
                result = -1;
        }
    }
    if (anyPara && !parameterWindow.fields.empty())
        parameterWindow.visible = true;
    log("Trasfer: Done!");
    changed(change::Windows);
    return result;
}

// fields, rows, itemLabels and units grow together, so index i means the same parameter in each;
// writeWindow and readWindow need that to find a field's item. The lookup comes before the first
// push_back, so a failure leaves the lists in step. A label already present counts as success.
int Calibrator::addParameter(int row) {
    const Calib_Item &it = items[static_cast<size_t>(row)];
    CalibWindow &w = parameterWindow;
    for (const auto &label : w.itemLabels)
        if (label == it.Label)
            return 0;
    Variable_Details d;
    if (lookupVariable(it.source1, d) != 0)
        return -1;
    ValueField f = makeField(it.source1, d, parseNumberList(it.data1).at(0), 1);
    f.enabled = !it.locked;
    f.background = kParameterBackground;
    w.fields.push_back(f);
    w.rows.push_back(row);
    w.itemLabels.push_back(it.Label);
    w.units.push_back(d.unit);
    return 0;
}

// Both lookups come before the window is touched, so a failed series adds nothing to it.
int Calibrator::addSeries(CalibWindow &w, const Calib_Item &item, int series) {
    const std::string &name = item.source(series);
    int address = 0, size = 0;
    Variable_Details d;
    if (Get_Variable_Details_From_Debugger(name, address, size) != 0 ||
        lookupVariable(name, d) != 0)
        return -1;
    // The variable's size sets the number of fields, not the length of the data list: size 16 with
    // width 2 gives 8.
    const int count = size / d.width();
    const NumberList values = parseNumberList(item.data(series));
    w.source[series] = name;
    w.count[series] = count;
    w.unit[series] = d.unit;
    for (int i = 0; i < count; ++i) {
        ValueField f =
            makeField(elementLabel(name, i), d, values.at(static_cast<size_t>(i)), series);
        f.enabled = !item.locked;
        f.background = kSeriesBackground[series];
        w.fields.push_back(f);
    }
    return 0;
}

int Calibrator::showItemWindow(int row) {
    const Calib_Item &it = items[static_cast<size_t>(row)];
    const WindowKind kind = it.kind == MAP ? WindowKind::Map : WindowKind::Curve;
    // A window already built for this label is shown as it stands, without filling its fields
    // again from the item.
    if (CalibWindow *w = findWindow(kind, it.Label)) {
        w->visible = true;
        currentWindow = w;
        return 0;
    }
    auto &table = kind == WindowKind::Curve ? curveWindows : mapWindows;
    // Curves and maps are limited separately. Hidden windows count too, as hiding leaves them in
    // the table.
    if (static_cast<int>(table.size()) >= kMaxItemWindows) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "%s: unable to open its window, %d %s windows are open already.\n\nLoad "
                      "the DataSet again to close the windows.",
                      it.Label.c_str(), kMaxItemWindows, kindName(kind));
        log(text);
        s_.dialogs.messagePopup("Error", text);
        return -1;
    }
    CalibWindow &w = table.emplace_back();
    w.kind = kind;
    w.title = it.Label;
    w.longName = it.LongName;
    w.locked = it.locked;
    w.cascade = windowsCreated++;
    w.visible = true;
    currentWindow = &w;
    // A failed lookup leaves the window as far as it was built.
    const int last = kind == WindowKind::Map ? 3 : 2;
    // Series 1 to 3 select source1 to source3 and data1 to data3; a curve has two, a map three.
    for (int series = 1; series <= last; ++series)
        if (addSeries(w, it, series) != 0)
            return -1;
    return 0;
}

// Writes the fields in order and returns the result of the last transfer tried, so 0 for a window
// without fields.
int Calibrator::writeWindow(CalibWindow &window) {
    int r = 0;
    for (size_t i = 0; i < window.fields.size(); ++i) {
        if (window.kind == WindowKind::Parameter) {
            r = Write_a_ParaData_To_COM(window.fields[i]);
            if (i < window.rows.size())
                items[static_cast<size_t>(window.rows[i])].data1 = window.fields[i].text();
        } else {
            r = Write_a_data_in_Curve_OR_Map_To_COM(window, i);
        }
        if (r == 0)
            bulkStep();
        // The abort is looked at after each field, so the one under way is finished first.
        if (r != 0 || transfer.abort_countdown != 0)
            break;
    }
    // What was written is what the table holds.
    if (window.kind != WindowKind::Parameter)
        copyWindowToTable(items, window);
    changed(change::Items | change::Windows);
    return r;
}

int Calibrator::readWindow(CalibWindow &window) {
    int r = 0;
    for (size_t i = 0; i < window.fields.size(); ++i) {
        if (window.kind == WindowKind::Parameter) {
            r = Read_a_ParaData_From_COM(window.fields[i]);
            // Only a successful read replaces data1; a failed one leaves the earlier text.
            if (r == 0 && i < window.rows.size()) {
                const auto row = static_cast<size_t>(window.rows[i]);
                items[row].data1 = window.fields[i].text();
                if (row < rowsRead.size())
                    rowsRead[row] = true;
            }
        } else {
            r = Read_a_data_in_Curve_OR_Map_From_COM(window, i);
        }
        if (r == 0)
            bulkStep();
        if (r != 0 || transfer.abort_countdown != 0)
            break;
    }
    changed(change::Items | change::Windows);
    return r;
}

int Calibrator::writeArray(CalibWindow &window, size_t field) {
    const int r = Write_a_data_in_Curve_OR_Map_To_COM(window, field);
    copyWindowToTable(items, window);
    changed(change::Items | change::Windows);
    return r;
}

int Calibrator::controlw(CalibWindow &window) {
    if (window.locked)
        return -1;
    // The table takes the edited values before the first transfer, so it has them even when a
    // write fails.
    if (window.kind != WindowKind::Parameter)
        copyWindowToTable(items, window);
    return writeWindow(window);
}

int Calibrator::controlr(CalibWindow &window) {
    if (window.locked)
        return -1;
    return readWindow(window);
}

int Calibrator::controla(CalibWindow &window) {
    if (window.locked)
        return -1;
    std::string answer;
    const int b = s_.dialogs.genericMessagePopup(kGroupEditTitle, kGroupEditPrompt, "Ok", "Cancel",
                                                 "", &answer, kGroupEditAnswerMax);
    // Button 1 is Ok. Cancel returns 1, the same result groupEdit gives when nothing changed.
    if (b != 1)
        return 1;
    return groupEdit(window, answer.substr(0, kGroupEditAnswerMax));
}

// After the edit the whole window is written, not just the fields it altered. Limited values are
// reported, but the write goes on.
int Calibrator::groupEdit(CalibWindow &window, const std::string &answer) {
    const GroupEditResult g = applyGroupEdit(window, answer);
    if (!g.changed) {
        log("Group edit: " + g.why);
        s_.dialogs.messagePopup("Group edit", g.why);
        return 1;
    }
    if (const std::string limited = limitedText(g); !limited.empty()) {
        log("Group edit: " + limited);
        s_.dialogs.messagePopup("Group edit", limited);
    }
    const int r = writeWindow(window);
    if (window.kind != WindowKind::Parameter)
        copyWindowToTable(items, window);
    changed(change::Items | change::Windows);
    // Reduced to 0 or -1, as 1 already means that nothing changed.
    return r == 0 ? 0 : -1;
}

std::string Calibrator::Get_control_Details(const CalibWindow &window, size_t field) {
    if (field >= window.fields.size())
        return {};
    const ValueField &f = window.fields[field];
    std::string name = f.label;
    int index = 0;
    // The index is the three characters before the last one, and the name is the label without its
    // last five: "X[012]" gives 12 and "X". This must match the labels elementLabel makes.
    if (window.kind != WindowKind::Parameter && f.label.size() >= 5) {
        index = std::atoi(f.label.substr(f.label.size() - 4, 3).c_str());
        name = f.label.substr(0, f.label.size() - 5);
    }
    Variable_Details d;
    int address = 0, size = 0;
    if (locate(name, d, address, size) != 0)
        return {};
    const std::string text = detailsText(d, index, f.increment, address, size);
    s_.dialogs.messagePopup(kDetailsTitle, text);
    return text;
}

void Calibrator::hideWindow(CalibWindow &window) {
    window.visible = false;
    changed(change::Windows);
}

// Only hides the windows. Curve and map windows stay in their tables, where the next transfer
// finds them; discardAllWindows removes them.
void Calibrator::closecalib() {
    log("Close Veltrin: Request");
    parameterWindow.visible = false;
    for (auto &w : curveWindows)
        w.visible = false;
    for (auto &w : mapWindows)
        w.visible = false;
    changed(change::Windows);
}

namespace {

void quickSelection(Calibrator &cal, cmn::LogOutlets &, plat::Dialogs &dialogs, const char *a,
                    const char *b) {
    if (!cal.datasetLoaded) {
        dialogs.messagePopup("Error", "Load the Database!!");
        return;
    }
    // Replaces the whole selection: earlier ticks are lost, and only labels equal to a or b are
    // ticked.
    for (auto &it : cal.items)
        it.ticked = it.Label == a || it.Label == b;
    cal.Transfer_Calib_Items();
}

} // namespace

void Calibrator::windcalib() {
    quickSelection(*this, s_.logs, s_.dialogs, "U_WIND_KL", "Z_PT1WINDUSOL");
    // The transfer announces only the windows, but the ticks changed too.
    changed(change::Items);
}

void Calibrator::cosphicalib() {
    quickSelection(*this, s_.logs, s_.dialogs, "D_COSPHISOL_KL", "D_COSPHIKAP");
    changed(change::Items);
}

} // namespace kamsa::cal
