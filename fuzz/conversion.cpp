// The unit-conversion file (umrechnung.txt): the input up to its first zero byte is a
// symbol file that gives the table, the rest the conversion file.
#include "fuzz/support/fuzz_input.h"
#include "kamsa/debugger/map_grammars.h"
#include "kamsa/debugger/unit_conversion.h"

#include <cmath>

using namespace kamsa::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    SymbolTable table = parseCcsSym(in.until('\0')).rows;
    const size_t mapRows = table.size();
    const std::string_view text = in.rest();
    ConversionSet set;
    const ConversionReadResult r = readConversionText(text, table, set);
    FUZZ_CHECK(set.size() <= static_cast<size_t>(kMaxConversions));
    FUZZ_CHECK(table.size() >= mapRows && table.size() <= mapRows + set.size());
    for (const SymbolRow &row : table) {
        if (!row.physical())
            continue;
        const ConversionDefinition *d = set.find(row.conversion);
        FUZZ_CHECK(d != nullptr);
        FUZZ_CHECK(d->unit.size() <= kMaxUnitLength);
        for (double raw : {-1e300, -1.0, 0.0, 1.0, 65535.0, 1e300}) {
            const double v = d->convert(raw);
            (void)formatValueWithUnit(v, d->decimals(), d->unit);
        }
    }
    (void)r;
    return 0;
}
