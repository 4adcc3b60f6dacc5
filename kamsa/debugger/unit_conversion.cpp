/*
 * Reads the definitions that map a raw variable to a physical value, and adds a physical row to
 * the symbol table for each one whose source is found there. A row's conversion number leads back
 * to its definition through ConversionSet::find. The calculator at the end is independent of the
 * table: it keeps a decimal range, a physical range and the resolution between them consistent,
 * and writes the outcome to output after each change.
 */
#include "unit_conversion.h"

#include "common/curve.h"
#include "symbol_search.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kamsa::dbg {

namespace {

// strtod of the value; empty gives 0. A value that is no finite number gives 0 as well: it
// would turn every converted value into "nan".
double number(const std::string &text) {
    const double v = std::strtod(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

int toInt(double v) {
    // Only NaN differs from itself. NaN and values outside int must be caught before the cast,
    // which is undefined for them.
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v); // cut towards zero
}

} // namespace

double ConversionDefinition::convert(double raw) const {
    const double x[2] = {x1val, x2val};
    const double y[2] = {y1val, y2val};
    return cmn::CURVE_IPOL_DOUBLE(raw, x, y, 2);
}

int ConversionDefinition::decimals() const {
    // A huge decpoint saturates instead of overflowing, and formatValue then uses its five-decimal
    // format.
    return toInt(decpoint);
}

const ConversionDefinition *ConversionSet::find(int k) const {
    // Numbers count from 1, so k = 1 is definitions[0]. The 0 of a map row gives null.
    if (k < 1 || static_cast<size_t>(k) > definitions.size())
        return nullptr;
    return &definitions[static_cast<size_t>(k - 1)];
}

SymbolRow physicalRow(const ConversionDefinition &d, int k, const SymbolRow &source) {
    SymbolRow row;
    row.name = colourPrefix(kPhysicalRowColour) + d.target + " (" + d.source + ")";
    // Address and size are those of the source, so the physical row refers to the same memory;
    // only name, bit, label and conversion number differ.
    row.address = source.address;
    row.size = source.size;
    row.sizeText = source.sizeText;
    row.bit = kBitNone;
    row.typeLabel = "Phys";
    row.conversion = k;
    return row;
}

ConversionReadResult readConversionText(std::string_view text, SymbolTable &table,
                                        ConversionSet &set) {
    ConversionReadResult r;
    r.fileRead = true;
    set.clear();
    // Physical rows of an earlier reading point to definitions that no longer exist.
    std::erase_if(table, [](const SymbolRow &row) { return row.physical(); });
    // Taken after the old physical rows are gone. It stays fixed while new rows are inserted on
    // top, which lets the loop below find where the map rows begin.
    const size_t mapRows = table.size();

    ConversionDefinition d;
    // Counts the tags of the current definition: 1 for the start tag, 8 for the keys and 1 for the
    // end tag make 10. With one key line absent it reaches only 9 and the definition is refused.
    int counter = 0;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        // Counted before empty lines are skipped, so a reported number is the line's place in the
        // file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (const size_t nul = line.find('\0'); nul != std::string_view::npos)
            line = line.substr(0, nul);
        line = line.substr(0, std::min<size_t>(line.size(), 1000));
        if (line.empty())
            continue;

        if (line.find("<start>") != std::string_view::npos) {
            counter = 1;
            d = ConversionDefinition{};
        }
        auto key = [&](std::string_view k, auto &&apply) {
            // A key must stand at the very start of the line; with a blank before it, it is
            // neither stored nor counted. Returning true ends the || chain below, so a line sets
            // one key at most.
            if (line.substr(0, k.size()) != k)
                return false;
            ++counter;
            apply(std::string(line.substr(k.size())));
            return true;
        };
        key("source=", [&](std::string v) { d.source = std::move(v); }) ||
            key("target=", [&](std::string v) { d.target = std::move(v); }) ||
            key("x1val=", [&](const std::string &v) { d.x1val = number(v); }) ||
            key("x2val=", [&](const std::string &v) { d.x2val = number(v); }) ||
            key("y1val=", [&](const std::string &v) { d.y1val = number(v); }) ||
            key("y2val=", [&](const std::string &v) { d.y2val = number(v); }) ||
            key("unit=", [&](const std::string &v) { d.unit = v.substr(0, kMaxUnitLength); }) ||
            key("decpoint=", [&](const std::string &v) { d.decpoint = number(v); });

        if (line.find("<end>") == std::string_view::npos)
            continue;
        ++counter;
        // The set holds only definitions whose source was found, so unmatched ones do not use up
        // the limit. Those already loaded, and their rows, stay when reading ends here.
        if (set.size() >= static_cast<size_t>(kMaxConversions)) {
            r.messageTitle = "Too Many";
            r.messageText =
                "Too Many physical variables defined in umrechnung.txt!...Not all are loaded";
            r.log.push_back(
                "Too Many physical variables defined in umrechnung.txt!..Not all are loaded");
            return r;
        }
        // Reading stops at the first incomplete definition, while earlier ones stay loaded. The
        // number reported is that of the line with the end tag.
        if (counter < 10) {
            r.messageTitle = "Error in umrechnung file";
            r.messageText =
                "Error while processing the tag before line nr:" + std::to_string(lineNumber);
            r.messageLine = lineNumber;
            r.log.push_back(r.messageText);
            return r;
        }
        r.log.push_back(d.source + " <--> " + d.target);
        counter = 0;
        // Only the rows read from the map file are sources; they follow the physical rows.
        const size_t firstMapRow = table.size() - mapRows;
        for (size_t i = firstMapRow; i < table.size(); ++i) {
            if (!containsNoCase(table[i].name, d.source))
                continue;
            // Stored only on a match, and before the row is made, so that the set's size is the
            // new definition's number k.
            set.definitions.push_back(d);
            const int k = static_cast<int>(set.size());
            // The new row is built before the insert moves the others. Inserting at the front puts
            // later definitions above earlier ones. The break that follows limits a definition to
            // the first matching map row.
            table.insert(table.begin(), physicalRow(d, k, table[i]));
            break;
        }
    }
    return r;
}

std::string conversionHelpText() {
    std::string t;
    t += "\nThis feature allows you to display a variable value in phsyical format";
    t += "\nCopy the following (between the lines) and paste it into a file 'umrechnung.txt' "
         "and put it into the folder where .mp is stored";
    const char *rule = "\n__________________________________________";
    t += rule;
    // The sample carries all eight keys because the reader counts key lines, not values: "unit="
    // with nothing behind it still counts, a line left out does not.
    t += "\n\n<start>\nsource='Enter your source variable here'\ntarget='Enter the new variable "
         "name'\nx1val=0\nx2val=255\ny1val=0.0\ny2val=2.55\nunit=sec\ndecpoint=2\n<end>\n";
    t += rule;
    t += "\n\n<start>:This is the start tag and should be entered at the start of definition";
    t += "\n\nsource:Variable from your project which you want to map to target";
    t += "\n\nTarget:Variable you create which takes the source variable as input with physical "
         "range";
    t += "\n\nx1val:This is the minimum possible value of Source variable.Leaving empty will be "
         "taken as 0";
    t += "\n\nx2val:This is the maximum possible value of Source variable.Leaving empty will be "
         "taken as 0";
    t += "\n\ny1val:This is the minimum possible value of Target variable.Leaving empty will be "
         "taken as 0";
    t += "\n\ny2val:This is the maximum possible value of Target variable.Leaving empty will be "
         "taken as 0";
    t += "\n\nunit:Enter the unit.It can be single character or a string. You can leave empty "
         "also. This will appear in debugger main window";
    t += "\n\ndecpoint:Fractional display format. If you enter 3,the result will apear as x.xxx "
         "You can also enter 0";
    t += "\n\n<end>:This is the end tag and should be entered at the end of definition";
    return t;
}

std::string formatValue(double value, int decimals) {
    static const char *formats[] = {"%0.0f", "%0.1f", "%0.2f", "%0.3f", "%0.4f"};
    // Decimals outside 0 to 4, negative ones included, get five places.
    const char *f = decimals >= 0 && decimals <= 4 ? formats[decimals] : "%0.5f";
    // Large enough for any double: the largest has 309 digits before the point.
    char buf[512];
    std::snprintf(buf, sizeof buf, f, value);
    return buf;
}

std::string formatValueWithUnit(double value, int decimals, const std::string &unit) {
    return formatValue(value, decimals) + " " + unit;
}

// ---------------------------------------------------------------------------------------
// Calculator

void ConversionCalculator::notComputable() {
    // Replaces only the text; the range fields keep what was entered.
    output = kNotComputable;
}

void ConversionCalculator::phychange() {
    if (!freeze) {
        if (decmax == decmin)
            return notComputable();
        // Free resolution: it follows from both ranges, so 0 to 2.55 over 0 to 255 gives 0.01. The
        // cast makes the subtraction run in double, where the int ends cannot overflow.
        resolution = (phymax - phymin) / (static_cast<double>(decmax) - decmin);
        return put_umr();
    }
    // The fixed resolution is a divisor below, so zero, infinity and NaN are turned away before a
    // field changes.
    if (resolution == 0 || !std::isfinite(resolution))
        return notComputable();
    // The decimal ends are cut towards zero, then the physical ends are recomputed to lie on a
    // whole step. With resolution 0.5, a phymax of 2.7 gives 5.4, cut to 5, and becomes 2.5.
    decmin = toInt(phymin / resolution);
    decmax = toInt(phymax / resolution);
    phymin = decmin * resolution;
    phymax = decmax * resolution;
    put_umr();
}

void ConversionCalculator::decchange() {
    if (!freeze) {
        if (decmax == decmin)
            return notComputable();
        resolution = (phymax - phymin) / (static_cast<double>(decmax) - decmin);
        return put_umr();
    }
    // With the resolution fixed the decimal ends are kept as entered and the physical ends follow.
    // Nothing is divided, so equal decimal ends are allowed here.
    phymin = decmin * resolution;
    phymax = decmax * resolution;
    put_umr();
}

void ConversionCalculator::reschange() {
    // The decimal range stays and the physical range is stretched to the new resolution, whether
    // or not freeze is set.
    phymin = decmin * resolution;
    phymax = decmax * resolution;
    physicalStep = resolution;
    put_umr();
}

void ConversionCalculator::freez(bool on) {
    freeze = on;
    resolutionDimmed = on;
    // While frozen, phychange cuts to whole steps, and 1.5 resolutions outlast that cut: at
    // resolution 0.5, raising 2.5 by 0.75 gives 3.25, which becomes 6 steps, or 3.0.
    physicalStep = on ? 1.5 * resolution : 1.0;
    put_umr();
}

void ConversionCalculator::put_umr() {
    char buf[1024];
    output.clear();
    std::snprintf(buf, sizeof buf, "<decmin>=%d\n<decmax>=%d\n", decmin, decmax);
    output += buf;
    // Two of the largest doubles with seven decimals take under 700 characters, so the buffer
    // holds any pair.
    std::snprintf(buf, sizeof buf, "<phymin>=%0.7f\n<phymax>=%0.7f\n", phymin, phymax);
    output += buf;
    output += "  \nCopy to your umr file!";
}

} // namespace kamsa::dbg
