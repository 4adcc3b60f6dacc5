// Whether a measurement holds the debugger's tables. From the moment a measurement starts
// loading its cells into the device until the last off frame of its stop has gone out, the
// cells of the stream are decoded with the sizes of the debugger list: nothing may rebuild the
// symbol table or the debugger list meanwhile. The measurement owns these flags; the debugger
// only reads them.
#pragma once

namespace kamsa::dbg {

struct MeasurementGate {
    bool loading = false;        // the start sequence loads cells (it lets events run)
    bool requested = false;      // the measurement-requested flag
    int broadcastOffCounter = 0; // off frames still to send after a stop

    bool busy() const { return loading || requested || broadcastOffCounter > 0; }
};

} // namespace kamsa::dbg
