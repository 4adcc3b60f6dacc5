// A device-ID field whose arrow keys and wheel step between the IDs the search found
// (1 -> 3 when 2 did not answer) instead of through every number.
#pragma once

#include <QSpinBox>

#include <functional>

namespace ui {

class FoundIdSpinBox : public QSpinBox {
    Q_OBJECT
public:
    // Gives the ID `steps` found places from the current one.
    using Stepper = std::function<int(int current, int steps)>;

    explicit FoundIdSpinBox(QWidget *parent = nullptr) : QSpinBox(parent) {}
    void setStepper(Stepper stepper) { stepper_ = std::move(stepper); }
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    Stepper stepper_;
};

} // namespace ui
