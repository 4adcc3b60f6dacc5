/*
 * Interpolates within the first segment whose upper x exceeds the input, after handling the ends
 * and exact hits.
 */
#include "curve.h"

namespace cmn {

double CURVE_IPOL_DOUBLE(double x, const double *xTable, const double *yTable, int n) {
    if (n <= 0)
        return 0.0;
    if (xTable[0] > x)
        return yTable[0];
    if (!(x <= xTable[n - 1])) // also catches NaN
        return yTable[n - 1];
    for (int i = 0; i < n; ++i)
        if (xTable[i] == x)
            return yTable[i];
    // For points (0,10) and (4,30), x = 2 gives 10 + 2 * 20 / 4 = 20.
    for (int i = 1; i < n; ++i)
        if (x < xTable[i])
            return yTable[i - 1] + ((x - xTable[i - 1]) * (yTable[i] - yTable[i - 1])) /
                                       (xTable[i] - xTable[i - 1]);
    return 0.0;
}

} // namespace cmn
