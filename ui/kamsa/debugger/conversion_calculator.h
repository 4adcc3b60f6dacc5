// The unit-conversion calculator: physical and raw limits, the resolution between them with
// its freeze switch, and the lines for a variable file.
#pragma once

#include "kamsa/debugger/debugger.h"

#include <QWidget>

namespace Ui {
class ConversionCalculator;
}

namespace ui {

class ConversionCalculatorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ConversionCalculatorPanel(kamsa::dbg::Debugger &dbg, QWidget *parent = nullptr);
    ~ConversionCalculatorPanel() override;
    void refresh();
    Ui::ConversionCalculator *form() { return ui_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void take();
    kamsa::dbg::Debugger &dbg_;
    Ui::ConversionCalculator *ui_;
    bool refreshing_ = false;
};

} // namespace ui
