// The message window: shows what the core's message window holds.
#pragma once

#include "common/messages.h"

#include <QWidget>

namespace Ui {
class MessageWindow;
}

namespace ui {

class MessageWindowPanel : public QWidget {
    Q_OBJECT
public:
    MessageWindowPanel(cmn::MessageWindow &model, QWidget *parent = nullptr);
    ~MessageWindowPanel() override;
    // Shows or hides the panel to match the model.
    void refresh();
    QString shownText() const;
    // Errors (priority 3) carry the warning icon, everything else the information icon.
    bool showsWarningIcon() const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    cmn::MessageWindow &model_;
    Ui::MessageWindow *ui_;
};

} // namespace ui
