/*
 * Turns the text of a dataset into item rows and answers questions about them: repeated labels,
 * function names, lock levels. Files and text in memory go through one reader, which takes one
 * record at a time: a Label line opens it, tag lines fill and count its columns, and the end line
 * compares that count with the one its kind requires. The first error stops the reading and leaves
 * the rows so far and a message in the result. It counts as loaded only when at least one line was
 * read and no error was found.
 */
#include "dataset.h"

#include "line_rules.h"

#include <cmath>
#include <cstdio>

namespace kamsa::cal {

// Series numbers run from 1 to 3; any other value falls through to the third column, here and in
// data.
const std::string &Calib_Item::source(int series) const {
    return series == 1 ? source1 : series == 2 ? source2 : source3;
}
std::string &Calib_Item::data(int series) {
    return series == 1 ? data1 : series == 2 ? data2 : data3;
}
const std::string &Calib_Item::data(int series) const {
    return series == 1 ? data1 : series == 2 ? data2 : data3;
}

// PARA has Label, type, LongName, Secure, function, source1 and data1, which makes 7; CURVE adds
// source2 and data2, MAP also source3 and data3. The end line is not counted.
int tagCountOfKind(int kind) {
    switch (kind) {
    case PARA:
        return 7;
    case CURVE:
        return 9;
    case MAP:
        return 11;
    case SPACE:
        return 2;
    default:
        return -1; // a record without a kind never closes validly
    }
}

int kindOfTypeText(std::string_view text) {
    if (hasTag(text, "PARA"))
        return PARA;
    if (hasTag(text, "CURVE"))
        return CURVE;
    if (hasTag(text, "MAP"))
        return MAP;
    if (hasTag(text, "SPACE"))
        return SPACE;
    return KindNone;
}

namespace {

// A line as an error message shows it: long lines are cut so the box stays readable.
std::string shownLine(const std::string &line) {
    constexpr size_t kShown = 300;
    return line.size() > kShown ? line.substr(0, kShown) + "..." : line;
}

// format must hold exactly one %d; longer results are cut to 255 characters.
std::string numbered(const char *format, int line) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, line);
    return buf;
}

// Runs when the type line is read, so it overwrites columns filled before that line. functionNames
// recognises SPACE rows by the blanks set here.
void fillUnused(Calib_Item &row, int kind) {
    if (kind == SPACE) {
        for (std::string *c : {&row.LongName, &row.Secure, &row.function, &row.source1,
                               &row.source2, &row.source3, &row.data1, &row.data2, &row.data3})
            *c = kSpaceColumn;
    } else if (kind == PARA) {
        row.source2 = row.source3 = row.data2 = row.data3 = kUnusedColumn;
    } else if (kind == CURVE) {
        row.source3 = row.data3 = kUnusedColumn;
    }
}

template <typename Lines> DatasetLoadResult readOver(Lines &lines) {
    DatasetLoadResult r;
    r.fileOpened = true;
    // 0 means no record is open; otherwise the number of tag lines counted in the open one. A
    // complete PARA goes from 1 at its Label to 7, and its end line sets it back to 0.
    int counter = 0;
    int kind = KindNone;
    bool anyLine = false;
    int recordLine = 0; // where the open record's <Label>= stands
    std::string line;

    auto fail = [&](const char *title, std::string text) {
        r.errorTitle = title;
        r.errorText = std::move(text);
        r.errorLine = lines.lineNumber();
    };
    // A record that a new <Label>= or the end of the file finds open: its values would be
    // missing or 0 in every later write.
    auto unclosed = [&](const char *where) {
        // items.back() exists here because both calls are made only while counter is not 0, which
        // takes an earlier Label line.
        fail("DataSet file Error", "Error while loading Dataset!\nThe record " +
                                       r.items.back().Label +
                                       numbered(" (line %d) is not closed", recordLine) + where +
                                       ": its <end> line or some of its tags are missing.");
    };
    auto additional = [&] {
        fail("Error", numbered("Additional definition in the data set file in line number:%d\n\n",
                               lines.lineNumber()) +
                          shownLine(line));
    };

    while (lines.next(line)) {
        anyLine = true;
        // Tested before blank lines and text between records are skipped, so an overlong line is
        // an error wherever it stands.
        if (lines.overlong()) {
            fail("Error", numbered("Error reading the data set file in line number:%d\n\n",
                                   lines.lineNumber()) +
                              "The line is longer than 10000 characters.");
            return r;
        }
        if (line.empty())
            continue;
        if (hasTag(line, "<Label>=")) {
            if (counter != 0) {
                unclosed(numbered(" before line %d", lines.lineNumber()).c_str());
                return r;
            }
            recordLine = lines.lineNumber();
            Calib_Item row;
            row.Label = cutText(tagValue(line, "<Label>="), kMaxNameLength);
            r.items.push_back(std::move(row));
            counter = 1;
            kind = KindNone; // each record names its own kind
            continue;
        }
        // Between records everything but a Label line is ignored, a stray end line included.
        if (counter == 0)
            continue;
        Calib_Item &row = r.items.back();
        if (hasTag(line, "<type>=")) {
            row.type = tagValue(line, "<type>=");
            kind = kindOfTypeText(row.type);
            if (kind == KindNone) {
                fail("Error", numbered("Error reading the data set file in line number:%d\n\n",
                                       lines.lineNumber()) +
                                  shownLine(line));
                return r;
            }
            row.kind = kind;
            fillUnused(row, kind);
            ++counter;
        } else if (hasTag(line, "<LongName>=")) {
            row.LongName = tagValue(line, "<LongName>=");
            ++counter;
        } else if (hasTag(line, "<end>")) {
            // A CURVE without its data2 line arrives with 8 instead of 9 and is refused. A record
            // without a type line has -1 to match, which counter cannot reach.
            if (counter != tagCountOfKind(kind)) {
                fail("DataSet file Error",
                     numbered("Error while loading Dataset!\nError while validating the <end> "
                              "tag.\n\nError before linenr:%d\n\n",
                              lines.lineNumber()));
                return r;
            }
            counter = 0;
        } else if (hasTag(line, "<source1>=")) {
            row.source1 = cutText(tagValue(line, "<source1>="), kMaxNameLength);
            ++counter;
        } else if (hasTag(line, "<source2>=")) {
            row.source2 = cutText(tagValue(line, "<source2>="), kMaxNameLength);
            ++counter;
            // Refused at once when the kind is already known. A SPACE record with this line is
            // caught at its end line, where it has at least 3 tags instead of 2.
            if (kind == PARA) {
                additional();
                return r;
            }
        } else if (hasTag(line, "<source3>=")) {
            row.source3 = cutText(tagValue(line, "<source3>="), kMaxNameLength);
            ++counter;
            if (kind == PARA || kind == CURVE) {
                additional();
                return r;
            }
        } else if (hasTag(line, "<data1>=")) {
            row.data1 = tagValue(line, "<data1>=");
            ++counter;
        } else if (hasTag(line, "<data2>=")) {
            row.data2 = tagValue(line, "<data2>=");
            ++counter;
            if (kind == PARA) {
                additional();
                return r;
            }
        } else if (hasTag(line, "<data3>=")) {
            row.data3 = tagValue(line, "<data3>=");
            ++counter;
            if (kind == PARA || kind == CURVE) {
                additional();
                return r;
            }
        } else if (hasTag(line, "<Secure>=")) {
            row.Secure = tagValue(line, "<Secure>=");
            ++counter;
        } else if (hasTag(line, "<function>=")) {
            row.function = tagValue(line, "<function>=");
            ++counter;
        }
    }
    if (counter != 0) {
        unclosed(" where the file ends");
        return r;
    }
    // Input without a single line leaves loaded false with no error text.
    r.loaded = anyLine;
    return r;
}

} // namespace

DatasetLoadResult readDatasetFile(const std::string &path) {
    LineReader lines(path);
    // fileOpened stays false here, which tells this case from an error in the content.
    if (!lines.ok())
        return {};
    return readOver(lines);
}

DatasetLoadResult readDatasetText(std::string_view text) {
    TextLines lines(text);
    return readOver(lines);
}

int firstRepeatedLabel(const std::vector<Calib_Item> &items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const int k = items[i].kind;
        if (k != PARA && k != CURVE && k != MAP)
            continue;
        // j starts at 0 so that an earlier SPACE row counts too: SPACE "A" at row 0 and PARA "A"
        // at row 1 give 1.
        for (size_t j = 0; j < items.size(); ++j)
            if (j != i && items[j].Label == items[i].Label)
                return static_cast<int>(i);
    }
    return -1;
}

std::string repeatedLabelText(const std::string &label) {
    return label + ": This Label is repeated and this would cause error while calibration";
}

std::vector<std::string> functionNames(const std::vector<Calib_Item> &items) {
    std::vector<std::string> names;
    for (const auto &it : items) {
        if (it.function == kSpaceColumn)
            continue;
        bool seen = false;
        for (const auto &n : names)
            seen = seen || n == it.function;
        if (!seen)
            names.push_back(it.function);
    }
    return names;
}

bool editableLevel(const std::string &secure) {
    const double level = parseNumberList(secure).at(0);
    if (level < 0)
        return true;
    // Compared exactly, so 2.5 is refused just as 5 is.
    return level == 0 || level == 1 || level == 2 || level == 3 || level == 4;
}

std::vector<double> dataNumbers(const std::string &text) {
    return parseNumberList(text).values;
}

} // namespace kamsa::cal
