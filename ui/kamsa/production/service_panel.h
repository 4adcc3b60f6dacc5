// The service panel's window: the twenty error counters with read and clear.
#pragma once

#include "kamsa/production/service_panel.h"

#include <QWidget>

#include <array>

namespace Ui {
class ServicePanel;
}

class QLabel;
class QSpinBox;

namespace ui {

class ServicePanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit ServicePanelWidget(kamsa::ServicePanel &panel, QWidget *parent = nullptr);
    ~ServicePanelWidget() override;

    void refresh();
    // k runs from 0 to kErrorCounterCount - 1; the index is not checked.
    QSpinBox *counterField(int k) const { return fields_[static_cast<size_t>(k)]; }
    QLabel *counterLabel(int k) const { return labels_[static_cast<size_t>(k)]; }

signals:
    void closed();

private:
    // Only referred to: the panel has to outlive the window.
    kamsa::ServicePanel &panel_;
    // Owned by the window and deleted in its destructor.
    Ui::ServicePanel *ui_;
    // Looked up once in the constructor; a counter's label and field share the same index.
    std::array<QLabel *, kamsa::prod::kErrorCounterCount> labels_{};
    std::array<QSpinBox *, kamsa::prod::kErrorCounterCount> fields_{};
};

} // namespace ui
