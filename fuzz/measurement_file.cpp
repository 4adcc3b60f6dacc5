// Measurement files as the data analyzer reads them: from a file and from its bytes, the same
// table; the table within its limits; cursor rows within the table.
#include "kamsa/analyzer/measurement_file.h"
#include "fuzz/support/fuzz_input.h"
#include "kamsa/analyzer/view_math.h"

#include <cmath>

using namespace kamsa::ana;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const MeasurementData d = parseMeasurementText(text);
    const MeasurementData f = CsvFileRead(fuzz::writeFile(text, "measure.csv"));
    // Vector equality compares doubles with ==, so a NaN in any column would already fail here,
    // even with both reads giving the same table.
    FUZZ_CHECK(f.result == d.result && f.rows == d.rows && f.columns == d.columns &&
               f.description == d.description && f.decimals == d.decimals);
    FUZZ_CHECK(d.result == kReadOk || d.result == kReadNoTime);
    if (!d.loaded())
        return 0;
    FUZZ_CHECK(d.rows >= 0 && d.rows <= kMaxRows);
    FUZZ_CHECK(d.columnCount() >= 1 && d.columnCount() <= kMaxColumns);
    // Equal column lengths let one row index serve every column; no column may be shorter than
    // d.rows.
    for (const auto &c : d.columns) {
        FUZZ_CHECK(c.size() == static_cast<size_t>(d.rows));
        for (double v : c)
            FUZZ_CHECK(std::isfinite(v));
    }
    // Starting at -1 lets column 0 pass, and the strict comparison demands rising columns without
    // repeats: 0, 2, 5 passes, 2, 2 fails.
    int previous = -1;
    for (const auto &n : d.names) {
        FUZZ_CHECK(!n.name.empty() && n.column > previous && n.column < kMaxColumns);
        previous = n.column;
    }
    for (int dec : d.decimals)
        FUZZ_CHECK(dec >= 0 && dec <= kMaxDecimals);
    // Times far outside the table must still give a row in it; -1 is accepted only when there are
    // no rows.
    for (double t : {-1e300, -1.0, 0.0, 0.123, 1e9, 1e300}) {
        const int row = rowAtTime(d, t);
        FUZZ_CHECK(d.rows == 0 ? row == -1 : (row >= 0 && row < d.rows));
    }
    if (d.rows > 0) {
        const Range span = timeSpan(d);
        std::vector<double> xs, ys;
        // Thinning may drop points but not add any, and x and y must stay paired.
        thinPoints(d.columns[0], d.columns.back(), d.timeSorted, span, 7, false, xs, ys);
        FUZZ_CHECK(xs.size() == ys.size() && xs.size() <= static_cast<size_t>(d.rows));
    }
    return 0;
}
