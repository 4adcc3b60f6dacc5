#pragma once

namespace cmn {

// Piecewise-linear interpolation over an ascending table of n points, clamped to the end
// values outside it (never extrapolated).
double CURVE_IPOL_DOUBLE(double x, const double *xTable, const double *yTable, int n);

} // namespace cmn
