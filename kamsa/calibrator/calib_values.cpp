/*
 * Converts between the physical values shown in the calibration fields and the raw integers on the
 * board, and copies edited fields back into the item table. makeField builds a field whose range
 * comes from the variable's description, set keeps later values inside it, and text gives the form
 * that the two copy functions store. physicalToRaw and rawBits lead towards the board, rawFromBits
 * and rawToPhysical back from it.
 */
#include "calib_values.h"

#include "common/curve.h"
#include "line_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kamsa::cal {

namespace {
constexpr double kNudge = 0.000000001;
} // namespace

int64_t physicalToRaw(double physical, const Variable_Details &d) {
    const double phy[2] = {d.phymin, d.phymax};
    const double dec[2] = {d.decmin, d.decmax};
    double r = cmn::CURVE_IPOL_DOUBLE(physical, phy, dec, 2);
    r = r >= 0 ? std::trunc(r + kNudge) : std::trunc(r - kNudge);
    // Only a description whose raw range fits 32 bits reaches here; the clamp keeps the
    // conversion defined for any other.
    r = std::clamp(r, -2147483648.0, 4294967295.0);
    return static_cast<int64_t>(r);
}

double rawToPhysical(int64_t raw, const Variable_Details &d) {
    const double phy[2] = {d.phymin, d.phymax};
    const double dec[2] = {d.decmin, d.decmax};
    return cmn::CURVE_IPOL_DOUBLE(static_cast<double>(raw), dec, phy, 2);
}

uint32_t rawBits(int64_t raw) {
    return static_cast<uint32_t>(raw);
}

int64_t rawFromBits(uint32_t bits, int width, bool isUnsigned) {
    if (width < 1 || width > 4)
        width = 4;
    // Moves the value's top bit to bit 31, so that the shift back copies the sign: for width 2,
    // 0xFFFE becomes 0xFFFE0000 and then -2, while an unsigned variable gives 65534.
    const int shift = 32 - 8 * width;
    // Width 4 takes the bits whole because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t low = width == 4 ? bits : bits & ((1u << (8 * width)) - 1u);
    if (isUnsigned)
        return low;
    // Sign-extend from the variable's width.
    return static_cast<int32_t>(low << shift) >> shift;
}

bool ValueField::set(double v) {
    if (std::isnan(v))
        return false;
    // std::clamp needs an upper bound not below the lower one; with max below min, the value
    // becomes min.
    const double limited = std::clamp(v, min, std::max(min, max));
    value = limited;
    return limited != v;
}

std::string ValueField::text() const {
    // The display rounds half away from zero to the digits shown.
    const double scale = std::pow(10.0, precision);
    // A very large value times the scale can overflow to infinity; the unrounded value is
    // formatted then.
    const double rounded = std::round(value * scale) / scale;
    return Format_sprintf(std::isfinite(rounded) ? rounded : value, precision);
}

std::string elementLabel(const std::string &variable, int index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "[%03d]", index);
    return variable + buf;
}

ValueField makeField(const std::string &label, const Variable_Details &d, double v, int series) {
    ValueField f;
    f.label = label;
    f.series = series;
    f.min = d.phymin;
    f.max = d.phymax;
    f.increment = d.resolution();
    f.precision = d.precision();
    // set leaves the value alone when v is not a number, so the field then starts at phymin.
    f.value = d.phymin;
    f.set(v);
    return f;
}

int CalibWindow::seriesCount(int series) const {
    int n = 0;
    for (const auto &f : fields)
        n += f.series == series ? 1 : 0;
    return n;
}

int copyWindowToTable(std::vector<Calib_Item> &items, const CalibWindow &window) {
    for (size_t r = 0; r < items.size(); ++r) {
        Calib_Item &row = items[r];
        if (row.Label != window.title)
            continue;
        std::string series[4];
        for (const auto &f : window.fields)
            if (f.series >= 1 && f.series <= 3)
                series[f.series] += f.text() + ",";
        row.data1 = series[1];
        row.data2 = series[2];
        if (row.kind == MAP)
            row.data3 = series[3];
        return static_cast<int>(r);
    }
    return -1;
}

int copyParameterToTable(std::vector<Calib_Item> &items, const ValueField &field) {
    for (size_t r = 0; r < items.size(); ++r) {
        if (items[r].source1 == field.label) {
            items[r].data1 = field.text();
            return static_cast<int>(r);
        }
    }
    return -1;
}

} // namespace kamsa::cal
