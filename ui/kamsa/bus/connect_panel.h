// The connect panel: the search log, the devices found, the port fields and the buttons of
// the connection manager.
#pragma once

#include "kamsa/bus/connection.h"

#include <QWidget>

namespace Ui {
class ConnectPanel;
}

namespace ui {

class LogListModel;

class ConnectPanel : public QWidget {
    Q_OBJECT
public:
    ConnectPanel(kamsa::ConnectionManager &manager, kamsa::BusLink &link,
                 QWidget *parent = nullptr);
    ~ConnectPanel() override;
    // Redraws every control from the manager's state.
    void refresh();
    Ui::ConnectPanel *form() { return ui_; }
    QString foundIdsText() const;
    QString logText() const;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    kamsa::ConnectionManager &manager_;
    kamsa::BusLink &link_;
    Ui::ConnectPanel *ui_;
    LogListModel *logModel_ = nullptr;
    bool refreshing_ = false;
};

} // namespace ui
