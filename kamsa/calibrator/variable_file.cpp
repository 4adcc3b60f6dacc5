/*
 * Looks up one variable's record and judges whether its numbers can be used. Read_Variable_File
 * skips lines until the name matches, then fills the details and counts the tags it meets. At the
 * record's end finish turns that count into `found`, and usable decides `valid`. Callers need
 * both, since a complete record can still hold impossible ranges.
 */
#include "variable_file.h"

#include "line_rules.h"

#include <cmath>

namespace kamsa::cal {

// Compares and does not cast, because converting an infinite or huge double to int is undefined. A
// decpoint of 2 gives 2; 2.5 or -1 gives 7.
int Variable_Details::precision() const {
    for (int p = 0; p <= 7; ++p)
        if (decpoint == p)
            return p;
    return 7;
}

int Variable_Details::width() const {
    for (int w = 1; w <= 4; ++w)
        if (datatype == w)
            return w;
    return 0;
}

std::string Variable_Details::datatypeName() const {
    if (datatype == 1)
        return "Byte";
    if (datatype == 2)
        return "Word";
    if (datatype == 4)
        return "Long";
    return "undefined";
}

namespace {

// The width comes first since the span depends on it. For 2 bytes the span is 65536: an unsigned
// variable may reach 65535, a signed one -32768 to 32767. The strict decmin < decmax also keeps
// the divisor in resolution() from being 0.
bool usable(const Variable_Details &d) {
    const int w = d.width();
    if (w == 0)
        return false;
    if (!std::isfinite(d.decmin) || !std::isfinite(d.decmax) || !(d.decmin < d.decmax))
        return false;
    if (!std::isfinite(d.phymin) || !std::isfinite(d.phymax) || !(d.phymin < d.phymax))
        return false;
    const double span = std::ldexp(1.0, 8 * w); // 2^(8w)
    if (d.isUnsigned())
        return d.decmax <= span - 1;
    return d.decmin >= -span / 2 && d.decmax <= span / 2 - 1;
}

// 9 is the matching "<Variable>=" line plus the eight field tags. A record that lacks one tag
// stops at 8 and is reported as a read error, with `found` still false.
VariableLookup &finish(VariableLookup &r, int counter) {
    if (counter != 9) {
        r.errorTitle = "Error";
        r.errorText = r.details.name + ": Tag<> Error while reading";
        return r;
    }
    r.found = true;
    r.valid = usable(r.details);
    if (!r.valid) {
        r.errorTitle = "Error";
        r.errorText = r.details.name + ": the ranges in 'variable.umr' file cannot be used "
                                       "(Datatype 1 to 4 bytes, decmin below decmax within "
                                       "that width, phymin below phymax)";
    }
    return r;
}

} // namespace

VariableLookup Read_Variable_File(const std::string &path, const std::string &name) {
    VariableLookup r;
    LineReader lines(path);
    if (!lines.ok())
        return r; // fails silently
    Variable_Details &d = r.details;
    d.name = name;
    int counter = 0;
    std::string line;
    while (lines.next(line)) {
        if (line.empty())
            continue;
        // A counter of 0 means that the record has not been reached yet. The whole value must
        // equal the name, so "Speed" does not match "Speed2".
        if (counter == 0) {
            if (hasTag(line, "<Variable>=") && equalNoCase(tagValue(line, "<Variable>="), name))
                counter = 1;
            continue;
        }
        struct NumberTag {
            const char *tag;
            double *field;
        };
        // The table ties each tag to the field it fills; a further numeric tag would also raise
        // the count that finish expects.
        const NumberTag numbers[] = {{"<Datatype>=", &d.datatype}, {"<decmin>=", &d.decmin},
                                     {"<decmax>=", &d.decmax},     {"<phymin>=", &d.phymin},
                                     {"<phymax>=", &d.phymax},     {"<decpoint>=", &d.decpoint}};
        if (hasTag(line, "<Longname>=")) {
            d.longName = tagValue(line, "<Longname>=");
            ++counter;
        }
        for (const auto &n : numbers) {
            if (hasTag(line, n.tag)) {
                *n.field = leadingNumber(tagValue(line, n.tag));
                ++counter;
            }
        }
        if (hasTag(line, "<unit>=")) {
            d.unit = tagValue(line, "<unit>=");
            ++counter;
        }
        // The first record with the name decides: if it is incomplete, the search does not go on
        // to a later one.
        if (hasTag(line, "<end>"))
            return finish(r, counter);
    }
    // A record that runs to the end of the file is judged as if its <end> line followed.
    if (counter > 0)
        return finish(r, counter);
    // Reached only with a counter of 0, when no record carried the name.
    r.errorTitle = "Error";
    r.errorText = name + ": unable to get the variable details from 'variable.umr' "
                         "file.\n\nMay be the variable information is not enetered OR "
                         "syntax error in the 'variable.umr' file!";
    return r;
}

} // namespace kamsa::cal
