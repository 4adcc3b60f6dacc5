/*
 * Routes stepping through the stepper when one is set, else keeps the plain spin box behaviour.
 */
#include "found_id_spin_box.h"

namespace ui {

void FoundIdSpinBox::stepBy(int steps) {
    if (!stepper_) {
        QSpinBox::stepBy(steps);
        return;
    }
    const int next = stepper_(value(), steps);
    if (next != value())
        setValue(next);
}

QAbstractSpinBox::StepEnabled FoundIdSpinBox::stepEnabled() const {
    if (!stepper_)
        return QSpinBox::stepEnabled();
    StepEnabled e = StepNone;
    // An unchanged ID means no further place that way, so that arrow is disabled.
    if (stepper_(value(), 1) != value())
        e |= StepUpEnabled;
    if (stepper_(value(), -1) != value())
        e |= StepDownEnabled;
    return e;
}

} // namespace ui
