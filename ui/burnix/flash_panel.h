// The flash panel: renders FlashPanel and hands its buttons to the flash programmer.
#pragma once

#include "burnix/flash/flash_programmer.h"

#include <QWidget>

#include <functional>

namespace Ui {
class FlashPanel;
}

namespace ui {

class FlashPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit FlashPanelWidget(bz::FlashProgrammer &fp, QWidget *parent = nullptr);
    ~FlashPanelWidget() override;
    void refresh();

    // The close button and the window's own close.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void syncLog();
    bz::FlashProgrammer &fp_;
    Ui::FlashPanel *ui_;
    bool refreshing_ = false;
    int selectionSerial_ = -1;
    bz::RunOutcome shownOutcome_ = static_cast<bz::RunOutcome>(-1);
};

} // namespace ui
