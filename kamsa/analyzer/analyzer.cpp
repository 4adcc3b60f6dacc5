/*
 * Keeps the state behind a measurement plot window: the table read from a file, its signals with
 * their ticks, the axis ranges, two pairs of cursors and the texts on the plot. A load runs
 * through reload, which reads the table, rebuilds the signal list, restores ticks and then fits
 * axes, cursors and labels in that order, since the later parts are computed from the earlier
 * ones. User actions alter one piece of this state and then recompute what depends on it through
 * Plot_Graph, Put_Variable_Value_at_Cursor and Put_Lables. No pixels are drawn here; changed()
 * hands the listener a mask of what needs redrawing.
 */
#include "analyzer.h"

#include "kamsa/panel_ids.h"
#include "platform/system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace kamsa::ana {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kYellow = 0xFFFF00;

// The format string must consume exactly two doubles; a result longer than 159 characters is cut.
std::string format(const char *f, double a, double b) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// Leaves `out` untouched on failure, so a caller can keep the colour it already has.
bool parseColour(const std::string &text, uint32_t &out) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    char *end = nullptr;
    const unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
    // strtoul stops at the first character that is no hex digit, so "#12G456" ends at the G and is
    // refused.
    if (*end != '\0')
        return false;
    out = static_cast<uint32_t>(v & 0xFFFFFF);
    return true;
}

// Always six digits after the '#', which is the length parseColour insists on: 0x4080FF becomes
// "#4080FF".
std::string colourText(uint32_t rgb) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFFu);
    return buf;
}

} // namespace

uint32_t defaultColour(int k) {
    // Time in white, then well-separated bright hues, then the same hues softened.
    static const uint32_t base[17] = {0xFFFFFF, 0xFF4040, 0x40FF40, 0x4080FF, 0xFFA020, 0xFF40FF,
                                      0x40FFFF, 0xC0FF40, 0xFF8080, 0xA080FF, 0x80C0FF, 0xFFD080,
                                      0x80FFB0, 0xFF60A0, 0xC0C0C0, 0xD0A060, 0x60D0A0};
    // The second modulo brings negative numbers into range as well: -1 gives the last colour
    // instead of an index before the table.
    const int i = ((k % kColourCount) + kColourCount) % kColourCount;
    if (i < 17)
        return base[i];
    // Skips entry 0, so the white of Time is not reused: 17 maps to entry 1, 32 to entry 16, and
    // 33 starts again at entry 1.
    const uint32_t c = base[(i - 17) % 16 + 1];
    // Averages one channel with 0xC0. 0xFF4040 turns into 0xDF8080; a channel cannot exceed 0xDF,
    // so it does not spill into its neighbour when the three are joined.
    auto soft = [&](int shift) {
        const uint32_t v = (c >> shift) & 0xFF;
        return ((v + 0xC0) / 2) << shift;
    };
    return soft(16) | soft(8) | soft(0);
}

bool isBinarySignal(const std::string &name) {
    // A binary name starts with "flag", has it after one leading character, or contains "B_"
    // anywhere; case matters. The size test must come before compare(1, ...), which throws on an
    // empty name.
    return name.compare(0, 4, "flag") == 0 ||
           (name.size() >= 5 && name.compare(1, 4, "flag") == 0) ||
           name.find("B_") != std::string::npos;
}

DataAnalyzer::DataAnalyzer(Services services) : s_(std::move(services)) {
    for (int k = 0; k < kColourCount; ++k) {
        colours[static_cast<size_t>(k)] = defaultColour(k);
        colourLabels[static_cast<size_t>(k)] = "Signal " + std::to_string(k + 1);
    }
    zoom.reset(timeRange);
}

// `what` is a set of change:: bits. Without a listener the state still changes, it is just not
// announced.
void DataAnalyzer::changed(unsigned what) {
    if (onChange)
        onChange(what);
}

// --- loading ------------------------------------------------------------------------------

int DataAnalyzer::browsega() {
    plat::FileSelectRequest r;
    r.title = "Open Measurement File";
    r.defaultFile = "*.txt";
    r.filter = "*.txt *.log *.csv";
    r.restrictExtension = false;
    if (!currentFile.empty())
        r.defaultDirectory = std::filesystem::path(currentFile).parent_path().string();
    std::string path;
    // Any answer but 1 leaves the current file and its table as they were.
    if (s_.dialogs.fileSelectPopup(r, path) != 1)
        return 1;
    currentFile = path;
    fileChosen = true;
    changed(change::File);
    return reload(Ticks::CarryOver, true, true);
}

int DataAnalyzer::loadFile(const std::string &path) {
    currentFile = path;
    fileChosen = true;
    changed(change::File);
    return reload(Ticks::CarryOver, true, true);
}

int DataAnalyzer::fullview() {
    // Ticks::Default skips both the backup and the restore of ticks, so the selection made by
    // Put_Variable_in_List stands and both axes are fitted anew.
    return reload(Ticks::Default, true, true);
}

int DataAnalyzer::ga_File_Reload() {
    // Refits the time axis in any case, the value axis just when its auto-scaling is on.
    return reload(Ticks::CarryOver, autoScaleValue, true);
}

int DataAnalyzer::csvfilereac() {
    // Without the redraw step the axes, cursors and comments stay put; the table, the signal list
    // and the labels are renewed.
    return reload(Ticks::CarryOver, false, false);
}

void DataAnalyzer::refreshRecording(const std::string &path) {
    // Compared before currentFile is overwritten, so that a repeated refresh of the same recording
    // does not announce a new file.
    const bool same = fileChosen && currentFile == path;
    currentFile = path;
    fileChosen = true;
    if (!same)
        changed(change::File);
    // A hidden window puts off the reading; windowShown catches up on it, once, however many
    // refreshes came in between.
    if (windowVisible())
        ga_File_Reload();
    else
        refreshPending_ = true;
}

bool DataAnalyzer::windowVisible() const {
    return s_.panels.visible(kamsa::panel::Analyzer);
}

void DataAnalyzer::openda() {
    s_.panels.show(kamsa::panel::Analyzer);
    windowShown();
}

void DataAnalyzer::opencolours() {
    s_.panels.show(kamsa::panel::AnalyzerColours);
}

void DataAnalyzer::windowShown() {
    // A file chosen in an earlier session (or handed over while hidden) shows when the window
    // opens.
    if (refreshPending_ || (fileChosen && !readOnce_)) {
        refreshPending_ = false;
        ga_File_Reload();
    }
}

// Returns kReadOpenError without touching anything when no file was chosen. When the read fails,
// the table is replaced but the signal list, ranges and cursors keep their earlier contents.
int DataAnalyzer::reload(Ticks ticks, bool autoValue, bool redraw) {
    if (!fileChosen)
        return kReadOpenError;
    refreshPending_ = false;
    // Set before the read, so a file that cannot be read is not tried again each time the window
    // is shown.
    readOnce_ = true;
    busy = true;
    changed(change::Busy);
    // Has to happen before Put_Variable_in_List clears the list that the ticks are taken from.
    if (ticks == Ticks::CarryOver)
        Backup_Variable_List();
    data = CsvFileRead(currentFile);
    ++tableGeneration;
    loaded = data.loaded();
    // Shown ahead of the test for failure, so the messages of a failed read reach the user too.
    for (const auto &m : data.messages)
        s_.messages.CMessagePopup(m.title, m.text, static_cast<int8_t>(m.priority));
    if (!loaded) {
        busy = false;
        changed(change::Busy | change::Values);
        return data.result;
    }
    // The box shows the block without the line ends around it.
    const size_t from = data.description.find_first_not_of("\r\n");
    const size_t to = data.description.find_last_not_of("\r\n");
    // "\r\nTest\r\n" gives from = 2 and to = 5, hence the four characters "Test". A block of
    // nothing but line ends finds no start and shows kNoDescription.
    descriptionBox = from == std::string::npos ? std::string(kNoDescription)
                                               : data.description.substr(from, to - from + 1);
    Put_Variable_in_List();
    if (ticks == Ticks::CarryOver) {
        Compare_and_Tick_Variable_List();
        // Ticks carried over from another file may leave nothing analogue to draw.
        if (!signalList.empty() && tickedAnalogue().empty())
            signalList.front().ticked = true;
    }
    if (redraw) {
        comments.clear();
        labels.clear();
        // Sets the new ranges first; the zoom history, the quarter positions and the labels below
        // are all taken from them.
        Plot_Graph(true, autoValue);
        zoom.reset(timeRange);
        // Cursors outside the new data, or on top of each other, come back a quarter in from
        // each edge.
        const auto q = quarterCursors(timeRange);
        auto outside = [&](const Cursor &c) {
            return c.x < timeRange.lower || c.x > timeRange.upper;
        };
        if (outside(cursors[0]) || outside(cursors[1]) || cursors[0].x == cursors[1].x) {
            const double mid = (valueRange.lower + valueRange.upper) / 2;
            for (size_t c = 0; c < 2; ++c) {
                // Column -1 marks a cursor that sits on no signal. The digital twins take the time
                // alone, as their graph has its own vertical scale.
                cursors[c] = {q[c], mid, -1};
                cursors[c + 2].x = q[c];
            }
        }
        // Marks the new positions as already seen; otherwise the next refresh would take this
        // placement for a move by the user and change lastMoved.
        seen_ = cursors;
        // Plot_Graph has filled the value lists already, but for the cursor positions from before
        // the placement above.
        Put_Variable_Value_at_Cursor();
        Put_Lables();
    } else {
        Put_Lables();
    }
    busy = false;
    changed(change::All);
    return kReadOk;
}

void DataAnalyzer::Backup_Variable_List() {
    // An empty list does not wipe the ticks saved earlier.
    if (!signalList.empty())
        savedTicks = signalList;
}

// Signals are matched by exact name, and the first saved entry of that name wins. Both ticks and
// unticks carry over; a name not saved before keeps its default tick.
void DataAnalyzer::Compare_and_Tick_Variable_List() {
    for (auto &s : signalList)
        for (const auto &old : savedTicks)
            if (old.name == s.name) {
                s.ticked = old.ticked;
                break;
            }
}

void DataAnalyzer::Put_Variable_in_List() {
    signalList.clear();
    // Back to the generic labels first, or columns the new file lacks would still show names from
    // the previous one.
    for (int k = 0; k < kColourCount; ++k)
        colourLabels[static_cast<size_t>(k)] = "Signal " + std::to_string(k + 1);
    bool anyBinary = false;
    for (const auto &n : data.names) {
        Signal s;
        s.name = n.name;
        s.column = n.column;
        s.binary = isBinarySignal(n.name);
        s.ticked = s.binary;
        anyBinary = anyBinary || s.binary;
        signalList.push_back(s);
        // The column also picks the colour in colourOf, so the name lands beside the colour its
        // signal is shown in.
        colourLabels[static_cast<size_t>(n.column)] = n.name;
    }
    // A new file shows its first signals: the first eight analogue ones after Time, or Time
    // alone when it has none.
    int shown = 0;
    for (size_t k = 1; k < signalList.size() && shown < kFirstShownSignals; ++k)
        if (!signalList[k].binary) {
            signalList[k].ticked = true;
            ++shown;
        }
    if (!signalList.empty() && shown == 0)
        signalList.front().ticked = true;
    // The ratio is changed just when it stands at the no-digital mark, so a split the user chose
    // survives a change between files that both have binary signals.
    if (anyBinary && graphRatio == kNoDigitalRatio)
        graphRatio = 0;
    if (!anyBinary)
        graphRatio = kNoDigitalRatio;
    changed(change::Signals | change::Settings);
}

// --- drawing and values -------------------------------------------------------------------

std::vector<const Signal *> DataAnalyzer::tickedBinary() const {
    // The pointers refer into signalList and are valid until that list is rebuilt or grows.
    std::vector<const Signal *> out;
    for (const auto &s : signalList)
        if (s.ticked && s.binary)
            out.push_back(&s);
    return out;
}

std::vector<const Signal *> DataAnalyzer::tickedAnalogue() const {
    std::vector<const Signal *> out;
    for (const auto &s : signalList)
        if (s.ticked && !s.binary)
            out.push_back(&s);
    return out;
}

uint32_t DataAnalyzer::colourOf(const Signal &s) const {
    // A column outside the palette takes the colour at its nearer end.
    return colours[static_cast<size_t>(std::clamp(s.column, 0, kColourCount - 1))];
}

Range DataAnalyzer::valueSpanOfTicked() const {
    bool any = false;
    double lo = 0, hi = 0;
    for (const Signal *s : tickedAnalogue()) {
        if (s->column >= data.columnCount())
            continue;
        const auto &col = data.columns[static_cast<size_t>(s->column)];
        if (col.empty())
            continue;
        const auto [a, b] = std::minmax_element(col.begin(), col.end());
        lo = any ? std::min(lo, *a) : *a;
        hi = any ? std::max(hi, *b) : *b;
        any = true;
    }
    if (!any)
        return {0, 1};
    // Adds 5 % on both sides: 0..100 becomes -5..105. A flat curve still needs a height, so a
    // constant 200 gives 190..210 and a constant 0 gives -1..1.
    const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
    return {lo - margin, hi + margin};
}

// Sets the ranges and refreshes the values; an axis whose flag is false keeps its range, which is
// how a zoom survives.
void DataAnalyzer::Plot_Graph(bool autoTime, bool autoValue) {
    if (!drawable())
        return;
    if (autoTime) {
        timeRange = timeSpan(data);
        // An axis needs a width: a span of 3..3 becomes 3..4.
        if (!(timeRange.span() > 0))
            timeRange.upper = timeRange.lower + 1;
    }
    if (autoValue)
        valueRange = valueSpanOfTicked();
    // Put_Lables sets the ticked binary signals 2 apart from 0 upwards. Three of them sit at 0, 2
    // and 4 on an axis of -1..6.
    digitalRange = {-1, 2.0 * static_cast<double>(tickedBinary().size())};
    Put_Variable_Value_at_Cursor();
    Find_Delta();
    countdown = kPlotRefreshTicks;
    changed(change::Curves | change::Axes | change::Settings);
}

void DataAnalyzer::Put_Lables() {
    labels.clear();
    if (drawable()) {
        const double x0 = timeRange.lower;
        // A negative row, meaning none was found for that time, falls back to the first one.
        const int r0 = std::max(0, rowAtTime(data, x0));
        int j = 0;
        for (const auto &s : signalList) {
            if (!s.ticked)
                continue;
            PlotText t;
            t.text = s.name;
            t.colour = kBlack;
            t.background = colourOf(s);
            t.transparent = false;
            t.x = x0;
            if (s.binary) {
                t.graph = GraphId::Digital;
                // Counts ticked binary signals alone, so unticking one closes the gap it leaves.
                t.y = 2.0 * j++;
            } else {
                t.graph = GraphId::Main;
                t.y = data.value(s.column, r0);
            }
            labels.push_back(t);
        }
    }
    changed(change::Texts);
}

int DataAnalyzer::cursorDecimals(const Cursor &c) const {
    // A snapped cursor uses the decimals of its signal. Otherwise the largest number among the
    // ticked analogue signals applies, leaving out Time in column 0, or 0 if there is none.
    if (c.column >= 0 && c.column < kMaxColumns)
        return data.decimals[static_cast<size_t>(c.column)];
    int most = 0;
    for (const Signal *s : tickedAnalogue())
        if (s->column > 0)
            most = std::max(most, data.decimals[static_cast<size_t>(s->column)]);
    return most;
}

// Cursors 0 and 1 belong to the main graph, 2 and 3 are their twins in the digital one. A move is
// found by comparing with seen_, so callers store the new position first and then call this.
void DataAnalyzer::Put_Variable_Value_at_Cursor() {
    // The first cursor that moved since the last refresh is the most recent; its twin follows.
    for (int c = 0; c < 4; ++c)
        if (cursors[static_cast<size_t>(c)].x != seen_[static_cast<size_t>(c)].x ||
            cursors[static_cast<size_t>(c)].y != seen_[static_cast<size_t>(c)].y) {
            lastMoved = c + 1;
            const int twin = c < 2 ? c + 2 : c - 2;
            cursors[static_cast<size_t>(twin)].x = cursors[static_cast<size_t>(c)].x;
            // Stops here because the twin now differs from seen_ as well; going on would take it
            // for the cursor the user moved.
            break;
        }
    seen_ = cursors;
    // The overlay after the twins took their times, so it never lags a move.
    Scale_measure();
    Find_Delta();
    for (auto &l : valueLists)
        l.clear();
    if (drawable()) {
        const int r1 = rowAtTime(data, cursors[0].x);
        const int r2 = rowAtTime(data, cursors[1].x);
        // Ticked or not, each signal gets an entry, so the lists stay in step with signalList by
        // index. Without a drawable table they stay empty.
        for (const auto &s : signalList) {
            valueLists[0].push_back(cursorValueText(data, s.column, s.binary, r1));
            valueLists[1].push_back(cursorValueText(data, s.column, s.binary, r2));
            valueLists[2].push_back(differenceText(data, s.column, r1, r2));
        }
    }
    changed(change::Values | change::Cursors);
}

// Also writes the axis limits back into the two input boxes, which ychange uses to undo a refused
// entry.
void DataAnalyzer::Find_Delta() {
    deltaText =
        format("X Range=%0.2f sec         Y Range=%0.2f", timeRange.span(), valueRange.span());
    valueMinBox = valueRange.lower;
    valueMaxBox = valueRange.upper;
    changed(change::Values);
}

void DataAnalyzer::Scale_measure() {
    // Cleared up front, so switching the overlay off or losing the data hides it.
    overlay = {};
    if (!overlayOn || !drawable())
        return;
    const Cursor &a = cursors[0];
    const Cursor &b = cursors[1];
    overlay.shown = true;
    overlay.from = a;
    overlay.to = b;
    // The same dx as the value table (the rows the cursors pick), and dy of the signal the
    // cursors sit on (the first ticked analogue signal when neither is snapped) at those rows.
    const int r1 = rowAtTime(data, a.x);
    const int r2 = rowAtTime(data, b.x);
    int column = a.column >= 0 ? a.column : b.column;
    if (column < 0) {
        const auto ticked = tickedAnalogue();
        column = ticked.empty() ? -1 : ticked.front()->column;
    }
    // Time in column 0 is already covered by dx, so it shows "-", as does the case of no signal at
    // all (-1).
    const std::string dy = column > 0 ? differenceText(data, column, r2, r1) : "-";
    const std::string text = "dx=" + differenceText(data, 0, r1, r2) + "s dy=" + dy;
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s", text.c_str());
    overlay.distance = {GraphId::Main, (a.x + b.x) / 2, (a.y + b.y) / 2, buf, kBlack, kYellow,
                        false};
    overlay.atFrom = {GraphId::Main, a.x,     a.y,  " " + fixedText(a.y, cursorDecimals(a)) + " ",
                      kBlack,        kYellow, false};
    overlay.atTo = {GraphId::Main, b.x,     b.y,  " " + fixedText(b.y, cursorDecimals(b)) + " ",
                    kBlack,        kYellow, false};
}

// --- user actions -------------------------------------------------------------------------

void DataAnalyzer::placeCursorsAndRefresh() {
    const auto q = quarterCursors(timeRange);
    const double mid = (valueRange.lower + valueRange.upper) / 2;
    cursors[0] = {q[0], mid, -1};
    cursors[1] = {q[1], mid, -1};
    cursors[2].x = q[0];
    cursors[3].x = q[1];
    // As in reload, placing the cursors must not count as a move by the user.
    seen_ = cursors;
    Put_Variable_Value_at_Cursor();
    Put_Lables();
    changed(change::Axes | change::Cursors | change::Curves);
}

void DataAnalyzer::zoomin() {
    if (!drawable())
        return;
    busy = true;
    changed(change::Busy);
    // The times of the two main cursors bound the new view. Without a result the range and the
    // cursors stay as they are.
    if (auto r = zoom.zoomIn(cursors[0].x, cursors[1].x)) {
        timeRange = *r;
        placeCursorsAndRefresh();
    }
    busy = false;
    changed(change::Busy);
}

void DataAnalyzer::unzoom() {
    if (!drawable())
        return;
    busy = true;
    changed(change::Busy);
    if (auto r = zoom.zoomOut()) {
        timeRange = *r;
    } else {
        // With no earlier zoom step left, the whole time span is shown; the value axis keeps its
        // range.
        Plot_Graph(true, false);
    }
    placeCursorsAndRefresh();
    busy = false;
    changed(change::Busy);
}

void DataAnalyzer::panright() {
    // An axis that starts below time zero is not panned.
    if (!drawable() || timeRange.lower < 0)
        return;
    timeRange = panned(timeRange, +1);
    placeCursorsAndRefresh();
}

void DataAnalyzer::panleft() {
    if (!drawable() || timeRange.lower < 0)
        return;
    timeRange = panned(timeRange, -1);
    placeCursorsAndRefresh();
}

void DataAnalyzer::ychange(double minimum, double maximum) {
    // Refuses NaN, infinities and an empty or reversed range, such as 5 to 5.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum)) {
        Find_Delta(); // the boxes show the axis as it is
        return;
    }
    valueRange = {minimum, maximum};
    changed(change::Axes);
    Find_Delta();
    Put_Variable_Value_at_Cursor();
}

Cursor DataAnalyzer::snapped(double x, double y) const {
    Cursor c{x, y, -1};
    const int r = rowAtTime(data, x);
    if (r < 0)
        return c;
    // The nearer of the rows around x, then the ticked curve nearest to y there.
    int row = r;
    // With rows at 1.0 and 2.0, x = 1.2 and r on the second, the distances are 0.2 and 0.8, so the
    // first is taken. A tie keeps r.
    if (r > 0 && std::fabs(data.value(0, r - 1) - x) < std::fabs(data.value(0, r) - x))
        row = r - 1;
    c.x = data.value(0, row);
    double best = INFINITY;
    for (const Signal *s : tickedAnalogue()) {
        const double v = data.value(s->column, row);
        // The strict comparison lets the first of two equally near curves win and passes over NaN
        // values. With no ticked analogue signal y stays as given and the cursor is unsnapped.
        if (std::fabs(v - y) < best) {
            best = std::fabs(v - y);
            c.y = v;
            c.column = s->column;
        }
    }
    return c;
}

// `which` counts from 1: 1 and 2 are the main cursors, which may snap, 3 and 4 the digital ones,
// which do not.
void DataAnalyzer::moveCursor(int which, double x, double y) {
    if (which < 1 || which > 4 || !std::isfinite(x) || !std::isfinite(y))
        return;
    Cursor c{x, y, -1};
    if (which <= 2 && snap && drawable())
        c = snapped(x, y);
    cursors[static_cast<size_t>(which - 1)] = c;
    Put_Variable_Value_at_Cursor();
    if (which <= 2)
        countdown = kMoveRefreshTicks;
}

void DataAnalyzer::placeCursorValueText() {
    if (!loaded)
        return;
    // A digital cursor stands for its main twin (3 for 1, 4 for 2), since this text goes into the
    // main graph.
    const int main = lastMoved > 2 ? lastMoved - 2 : lastMoved;
    const Cursor &c = cursors[static_cast<size_t>(main - 1)];
    PlotText t;
    t.graph = GraphId::Main;
    t.x = c.x;
    t.y = c.y;
    t.text = fixedText(c.y, cursorDecimals(c)) + " @ " + fixedText(c.x, 2) + " Sec";
    t.colour = kWhite;
    comments.push_back(t);
    changed(change::Texts);
}

void DataAnalyzer::writecomment() {
    static const char *prompts[4] = {
        "Enter your comment which will be printed at Green cursor (Recently moved..)",
        "Enter your comment which will be printed at Yellow cursor (Recently moved..)",
        "Enter your comment which will be printed at Green cursor (Recently moved in Digital "
        "Graph..)",
        "Enter your comment which will be printed at Yellow cursor (Recently moved in Digital "
        "Graph..)"};
    // Keeps the index into the prompts and cursors valid whatever lastMoved holds.
    const int which = std::clamp(lastMoved, 1, 4);
    std::string text;
    if (s_.dialogs.genericMessagePopup("Comment", prompts[which - 1], "Ok", "Cancel", "", &text,
                                       kMaxCommentLength) != 1)
        return;
    // The limit is enforced here too, in bytes, whatever length the dialog lets through.
    if (text.size() > static_cast<size_t>(kMaxCommentLength))
        text.resize(kMaxCommentLength);
    const Cursor &c = cursors[static_cast<size_t>(which - 1)];
    PlotText t;
    t.graph = which <= 2 ? GraphId::Main : GraphId::Digital;
    t.x = c.x;
    t.y = c.y;
    t.text = text;
    t.colour = kWhite;
    comments.push_back(t);
    changed(change::Texts);
}

void DataAnalyzer::deleteplottext() {
    if (comments.empty())
        return;
    // Typed comments and cursor value texts share one list, so this removes the latest of either
    // kind.
    comments.pop_back();
    changed(change::Texts);
}

void DataAnalyzer::doscalemeasure(bool on) {
    overlayOn = on;
    Scale_measure();
    changed(change::Texts | change::Settings);
}

void DataAnalyzer::snaptogrid(bool on) {
    snap = on;
    changed(change::Settings);
}

void DataAnalyzer::setTick(int signal, bool ticked) {
    if (signal < 0 || signal >= static_cast<int>(signalList.size()))
        return;
    signalList[static_cast<size_t>(signal)].ticked = ticked;
    Inline_gavarchecklist();
}

// Every tick change passes through here, which upholds the rule that at least one analogue signal
// is ticked. That is settled before plotting, because the value span and the labels follow from
// the ticks.
void DataAnalyzer::Inline_gavarchecklist() {
    busy = true;
    changed(change::Busy);
    if (!signalList.empty() && tickedAnalogue().empty()) {
        signalList.front().ticked = true;
        s_.messages.CMessagePopup("Select",
                                  "Atleast one non-binary value should be selected !\n\nTime "
                                  "value is auto selected to keep data consistency.",
                                  1);
    }
    // Unless autoScaleTime is on, a zoomed time axis survives a change of ticks.
    Plot_Graph(autoScaleTime, autoScaleValue);
    Put_Lables();
    busy = false;
    changed(change::Busy | change::Signals);
}

void DataAnalyzer::tickgaitems() {
    for (auto &s : signalList)
        s.ticked = true;
    Inline_gavarchecklist();
}

void DataAnalyzer::untickgaitems() {
    for (size_t k = 0; k < signalList.size(); ++k)
        signalList[k].ticked = k == 0;
    Inline_gavarchecklist();
}

void DataAnalyzer::gasettingchange() {
    // Both axes are kept; a change of looks must not lose the user's view.
    Plot_Graph(false, false);
    Put_Lables();
    changed(change::Settings | change::Curves);
}

void DataAnalyzer::setPlotStyle(int style) {
    plotStyle = std::clamp(style, 0, 2);
    gasettingchange();
}

void DataAnalyzer::setAutoScale(bool time, bool value) {
    autoScaleTime = time;
    autoScaleValue = value;
    changed(change::Settings);
}

void DataAnalyzer::setGraphRatio(int ratio) {
    graphRatio = std::clamp(ratio, kMinRatio, kNoDigitalRatio);
    changed(change::Settings);
}

std::string DataAnalyzer::colourPath() const {
    return (std::filesystem::path(s_.workDir) / kColourFile).string();
}

// Call this before loading a file, as it puts the generic labels back over the signal names. If
// the saved state cannot be recalled, the current colours remain; a single missing or malformed
// entry leaves just its own colour alone.
void DataAnalyzer::Init_Graph_Colors() {
    plat::PanelState state;
    if (plat::recallPanelState(colourPath(), state) == 0) {
        for (int k = 0; k < kColourCount; ++k) {
            // The keys count from 1, matching gacolorok: "Colour1" is colours[0].
            auto it = state.find("Colour" + std::to_string(k + 1));
            uint32_t rgb = 0;
            if (it != state.end() && parseColour(it->second, rgb))
                colours[static_cast<size_t>(k)] = rgb;
        }
        if (auto it = state.find("Grid"); it != state.end())
            showGrid = it->second != "0";
        if (auto it = state.find("Legend"); it != state.end())
            showLegend = it->second != "0";
    }
    for (int k = 0; k < kColourCount; ++k)
        colourLabels[static_cast<size_t>(k)] = "Signal " + std::to_string(k + 1);
    changed(change::Settings);
}

// The colours are in effect already through gacolorchange; this merely stores them. If saving
// fails the user is told, the panel still closes and the colours hold for the session.
void DataAnalyzer::gacolorok() {
    plat::PanelState state;
    for (int k = 0; k < kColourCount; ++k)
        state["Colour" + std::to_string(k + 1)] = colourText(colours[static_cast<size_t>(k)]);
    state["Grid"] = showGrid ? "1" : "0";
    state["Legend"] = showLegend ? "1" : "0";
    if (plat::savePanelState(colourPath(), state) != 0)
        s_.messages.CMessagePopup("Error", "Cannot save the colours to " + colourPath(), 1);
    s_.panels.hide(kamsa::panel::AnalyzerColours);
}

void DataAnalyzer::gacolorchange(int k, uint32_t rgb) {
    if (k < 0 || k >= kColourCount)
        return;
    colours[static_cast<size_t>(k)] = rgb & 0xFFFFFF;
    gasettingchange();
}

void DataAnalyzer::setDisplaySettings(bool grid, bool legend) {
    showGrid = grid;
    showLegend = legend;
    gasettingchange();
}

void DataAnalyzer::printtype(int mode) {
    printMode = mode == 0 ? 0 : 1;
    s_.messages.CMessagePopup("Print",
                              printMode == 0 ? "You have selected to print only the Main graph"
                                             : "You have selected to print entire window",
                              1);
    changed(change::Settings);
}

void DataAnalyzer::aboutmeasurement() {
    if (!loaded)
        return;
    std::tm tm{};
    const std::time_t t = data.modified;
#ifdef _WIN32
    // The two platforms take the arguments in opposite order; both fill the caller's own struct.
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char date[32], time[32], text[400];
    // tm_mon counts from 0 and tm_year from 1900, so 0 and 124 print as 01 and 2024.
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::snprintf(text, sizeof text,
                  "Number of X grid:%d\n\nMeasured Ratser:%0.2f Sec\n\nTotal Variables:%d\n\n"
                  "Measured on:%s\n\nMeasured at:%s",
                  data.rows, raster(), static_cast<int>(signalList.size()), date, time);
    s_.messages.CMessagePopup("Measure Data Info", text, 1);
}

void DataAnalyzer::Triggered_Timer_Task() {
    // Acts on the last tick of the count: set to 3, it falls to 2, then 1, and the third call
    // refreshes and leaves 0, which is idle. A further move of a main cursor restarts the count,
    // so the refresh waits until the dragging pauses.
    if (countdown == 1) {
        Put_Variable_Value_at_Cursor();
        Find_Delta();
    }
    if (countdown > 0)
        --countdown;
}

} // namespace kamsa::ana
