/*
 * Feeds edits of the conversion form into the debugger's calculator and shows its results. An edit
 * runs in a fixed order: take() stores the numeric fields, the calculator method for that kind of
 * edit runs, and calculatorChanged() reports it. refresh() goes the other way, with refreshing_
 * set so that its own setValue() calls do not start another calculation.
 */
#include "conversion_calculator.h"

#include "ui_conversion_calculator.h"

#include <QCloseEvent>

namespace ui {

ConversionCalculatorPanel::ConversionCalculatorPanel(kamsa::dbg::Debugger &dbg, QWidget *parent)
    : QWidget(parent, Qt::Window), dbg_(dbg), ui_(new Ui::ConversionCalculator) {
    ui_->setupUi(this);
    setObjectName("conversionCalculator");
    auto &c = dbg_.calculator;
    // Builds a slot around one calculator method. The inner lambda copies change, because it
    // outlives this constructor; c refers to the debugger's own calculator, not to a local object.
    auto after = [this](auto change) {
        return [this, change] {
            if (refreshing_)
                return;
            take();
            change();
            dbg_.calculatorChanged();
        };
    };
    connect(ui_->phymin, &QDoubleSpinBox::valueChanged, this, after([&c] { c.phychange(); }));
    connect(ui_->phymax, &QDoubleSpinBox::valueChanged, this, after([&c] { c.phychange(); }));
    connect(ui_->decmin, &QSpinBox::valueChanged, this, after([&c] { c.decchange(); }));
    connect(ui_->decmax, &QSpinBox::valueChanged, this, after([&c] { c.decchange(); }));
    connect(ui_->resolution, &QDoubleSpinBox::valueChanged, this, after([&c] { c.reschange(); }));
    connect(ui_->freeze, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_)
            return;
        take();
        dbg_.calculator.freez(on);
        dbg_.calculatorChanged();
    });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { dbg_.closeum(); });
    refresh();
}

ConversionCalculatorPanel::~ConversionCalculatorPanel() {
    delete ui_;
}

// Takes all five numbers whichever field was edited, so the calculation sees what the form shows.
// The freeze switch is passed separately, through freez().
void ConversionCalculatorPanel::take() {
    auto &c = dbg_.calculator;
    c.phymin = ui_->phymin->value();
    c.phymax = ui_->phymax->value();
    c.decmin = ui_->decmin->value();
    c.decmax = ui_->decmax->value();
    c.resolution = ui_->resolution->value();
}

void ConversionCalculatorPanel::refresh() {
    refreshing_ = true;
    const auto &c = dbg_.calculator;
    ui_->phymin->setValue(c.phymin);
    ui_->phymax->setValue(c.phymax);
    ui_->decmin->setValue(c.decmin);
    ui_->decmax->setValue(c.decmax);
    ui_->resolution->setValue(c.resolution);
    ui_->resolution->setEnabled(!c.resolutionDimmed);
    ui_->freeze->setChecked(c.freeze);
    // A step of zero or less would leave the arrow buttons without a usable increment, so 1.0
    // stands in.
    const double step = c.physicalStep > 0 ? c.physicalStep : 1.0;
    ui_->phymin->setSingleStep(step);
    ui_->phymax->setSingleStep(step);
    ui_->output->setPlainText(QString::fromStdString(c.output));
    refreshing_ = false;
}

void ConversionCalculatorPanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    dbg_.closeum();
}

} // namespace ui
