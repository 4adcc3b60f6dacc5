// The measurement file both ways: what the recorder saves, the data analyzer's reader reads
// back, name for name and value for value.
#include "kamsa/analyzer/measurement_file.h"
#include "kamsa/debugger/measurement/recorder.h"
#include "kamsa/debugger/unit_conversion.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace kamsa;

namespace {

// Runs a table of recordings through the whole save and load path and compares the result with
// what went in. For each case the test builds a temporary recording from computed values, turns it
// into a measurement file with a description block, and reads that file with the analyzer's
// reader. The comparison gathers every mismatch into one text, so an empty text means a clean
// round trip. Recording and comparison both derive their values from the same two helpers, by
// signal index and frame number, so neither side stores a table of expected numbers.
struct Case {
    const char *rule;
    int separator; // of the measure options: 0 blank, 1 comma, 2 semicolon
    int fileType;  // 0 .txt, 1 .log, 2 .csv
    int rasterMs;
    // The position in this list is the signal index that picks the signal's values and decimals,
    // so reordering names changes the data as well.
    std::vector<std::string> names;
    std::string comment;
    // A fault of today's format that this case shows: it must not round-trip (when it does,
    // the fault is gone and the mark comes off).
    const char *knownFault = nullptr;
};

// Rows per recording, used both to write the frames and to check the count read back.
constexpr int kFrames = 4;

// The value of signal `s` in frame `k`, with the decimals the signal is recorded with.
double valueOf(int s, int k) {
    // Odd signals fall and even ones rise with the frame, and the offset of 1000 per signal keeps
    // columns apart, so a swapped column or row shows up. Signal 1 in frame 0 gives -12.345 + 1000
    // = 987.655.
    return (s % 2 ? -1 : 1) * (k + 1) * 12.345 + 1000.0 * s;
}
int decimalsOf(int s) {
    // Cycles through 0, 1 and 2 decimals, so neighbouring columns differ in format; with five
    // signals the list is 0, 1, 2, 0, 1.
    return s % 3;
}

// What differs between the case as recorded and the file as read back; empty when nothing.
std::string differences(const Case &c, const ana::MeasurementData &d) {
    std::ostringstream out;
    // Nothing else is compared after a failed read; the result code alone is the difference.
    if (d.result != ana::kReadOk)
        return "not read: result " + std::to_string(d.result);
    // The line feed after the comment is part of the search, so a comment cut short at its end is
    // noticed. An empty comment still requires its empty line.
    const std::string comment = "User comment:\n" + c.comment + "\n";
    if (d.description.find(comment) == std::string::npos)
        out << "comment lost: " << d.description << "\n";
    // Under the blank separator a blank inside a name is written as "_".
    std::vector<std::string> expected = {"Time"};
    for (const auto &n : c.names)
        expected.push_back(dbg::headingName(n, dbg::separatorChar(c.separator)));
    if (d.names.size() != expected.size())
        out << d.names.size() << " names read back, " << expected.size() << " written\n";
    // Stops at the shorter list, since a split name makes the two lengths differ; the length
    // mismatch has already been reported.
    for (size_t i = 0; i < d.names.size() && i < expected.size(); ++i)
        if (d.names[i].name != expected[i] || d.names[i].column != static_cast<int>(i))
            out << "name " << i << ": '" << d.names[i].name << "' in column " << d.names[i].column
                << ", written '" << expected[i] << "'\n";
    for (const auto &m : d.messages)
        out << "message: " << m.title << " " << m.text << "\n";
    if (d.rows != kFrames)
        out << d.rows << " rows read back\n";
    for (int k = 0; k < d.rows && k < kFrames; ++k) {
        // The expected number is parsed from the formatted text, not taken from the raw double, so
        // rounding on writing doesn't count as a difference and exact comparison is possible.
        // Frame 3 at 15 ms is 0.045 s.
        const double time = std::stod(dbg::timeColumnText(k * c.rasterMs / 1000.0, c.rasterMs));
        if (d.value(0, k) != time)
            out << "row " << k << ": time " << d.value(0, k) << ", written " << time << "\n";
        for (int s = 0; s < static_cast<int>(c.names.size()); ++s) {
            const double v = std::stod(dbg::formatValue(valueOf(s, k), decimalsOf(s)));
            // Column 0 holds the time, so signal s sits in column s + 1.
            if (d.value(s + 1, k) != v)
                out << "row " << k << " signal " << s << ": " << d.value(s + 1, k) << ", written "
                    << v << "\n";
        }
    }
    // Rasters that are no multiple of 10 ms need the third decimal: 255 gives 3, 2500 gives 2.
    if (d.decimals[0] != (c.rasterMs % 10 ? 3 : 2))
        out << "time read with " << d.decimals[0] << " decimals\n";
    return out.str();
}

} // namespace

TEST(MeasurementFileFormat, WhatTheRecorderSavesTheAnalyzerReadsBack) {
    using Names = std::vector<std::string>;
    const Names plain = {"_nvGain", "Udc", "_Mode"};
    // How the debugger names array elements and physical values.
    const Names withBlanks = {"_adc [3]", "Fill (LEVEL)", "_x", "DC voltage (Udc)",
                              "_nvrange2 [0]"};
    const Names blank = {"motor speed", "Udc"}, comma = {"Fill, tank 1", "Udc"};
    const Names commaInSemicolons = {"a,b", "Udc"}, semicolon = {"a;b", "Udc"};
    const Case cases[] = {
        {"comma", 1, 2, 100, plain, "bench run"},
        {"semicolon", 2, 0, 100, plain, "bench run"},
        {"blank", 0, 1, 100, plain, "bench run"},
        {"rasters below 10 ms keep three decimals in the time", 1, 2, 1, plain, ""},
        {"... at 9 ms too", 2, 2, 9, plain, ""},
        {"two decimals at multiples of 10 ms", 0, 2, 10, plain, ""},
        {"three at rasters between them", 1, 2, 15, plain, ""},
        {"... and at the 255 ms a slower raster is sent as", 0, 0, 255, withBlanks, ""},
        {"slow rasters", 1, 0, 2500, plain, ""},
        {"array elements and physical values under the blank separator", 0, 0, 100, withBlanks, ""},
        {"... and under the others", 2, 2, 100, withBlanks, ""},
        {"a comment holding every separator and line breaks", 1, 2, 100, plain,
         "motor 40 %, fan off; door open\nsecond line, too"},
        {"... under the blank separator", 0, 0, 100, plain, "a;b,c d\n\nend"},
        {"a name holding a blank", 0, 2, 100, blank, ""},
        {"a name holding the comma", 1, 2, 100, comma, "",
         "under the comma separator a comma in a name splits it in two"},
        {"a name holding a comma under the semicolon separator", 2, 2, 100, commaInSemicolons, "",
         "a comma anywhere in the heading makes the reader split heading and data at commas"},
        {"a name holding the semicolon", 2, 2, 100, semicolon, "",
         "under the semicolon separator a semicolon in a name splits it in two"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        testsupport::TempDir dir;
        const char sep = dbg::separatorChar(c.separator);
        dbg::TempRecording rec;
        // A failed ASSERT leaves the whole test, so the remaining cases don't run; the EXPECT
        // checks at the end let the loop go on.
        ASSERT_EQ(rec.open(dir.file(dbg::kTempRecording), dbg::headingLine(c.names, sep)), 0)
            << rec.error;
        std::string line;
        for (int k = 0; k < kFrames; ++k) {
            dbg::startDataLine(line, k * c.rasterMs / 1000.0, c.rasterMs);
            for (int s = 0; s < static_cast<int>(c.names.size()); ++s) {
                line += dbg::formatValue(valueOf(s, k), decimalsOf(s));
                // The separator follows the last value too, matching the heading, which also ends
                // with one.
                line += sep;
            }
            rec.writeLine(line);
        }
        // Written lines may still wait for a flush, so the recording is closed before
        // writeMeasureFile reads it back by its path.
        rec.close();

        dbg::MeasureDescription description;
        description.path = dir.file(std::string("run") + dbg::measureFileExtension(c.fileType));
        description.created = {2026, 3, 9, 14, 5, 7};
        description.setRate = c.rasterMs;
        description.comment = c.comment;
        std::string error;
        ASSERT_EQ(dbg::writeMeasureFile(description.path, description,
                                        dir.file(dbg::kTempRecording), error),
                  0)
            << error;

        const std::string diff = differences(c, ana::CsvFileRead(description.path));
        if (c.knownFault)
            EXPECT_NE(diff, "") << "no longer shows the known fault (" << c.knownFault
                                << "): take the mark off this case";
        else
            EXPECT_EQ(diff, "");
    }
}
