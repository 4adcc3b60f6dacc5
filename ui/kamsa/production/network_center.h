// The network center's window: the data logger's controls and the 32 device slots (eight in a
// row), each a coloured label and the device's latest values. It renders
// kamsa::NetworkCenter and forwards the user's clicks to it.
#pragma once

#include "kamsa/production/network_center.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace ui {

class NetworkCenterWidget : public QWidget {
    Q_OBJECT
public:
    explicit NetworkCenterWidget(kamsa::NetworkCenter &center, QWidget *parent = nullptr);

    // Redraws every control from the network center's state.
    void refresh();
    // Moves the window up or left as far as needed to show it whole on its screen.
    void keepOnScreen();

    QLabel *slotLabel(int slot) const { return labels_[static_cast<size_t>(slot)]; }
    QLabel *slotValues(int slot) const { return values_[static_cast<size_t>(slot)]; }
    QCheckBox *loggerSwitch() const { return loggerSwitch_; }
    QDoubleSpinBox *intervalField() const { return interval_; }
    QLabel *statusText() const { return status_; }
    QLabel *fileNameText() const { return fileName_; }
    QPushButton *openFileButton() const { return openFile_; }
    QPushButton *deleteFileButton() const { return deleteFile_; }
    QPushButton *closeButton() const { return close_; }
    QCheckBox *mqttSwitch() const { return mqttSwitch_; }
    QLabel *mqttStateText() const { return mqttState_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    kamsa::NetworkCenter &center_;
    std::array<QLabel *, kamsa::kNetworkSlots> labels_{};
    std::array<QLabel *, kamsa::kNetworkSlots> values_{};
    std::array<uint32_t, kamsa::kNetworkSlots> shownColours_{};
    QCheckBox *loggerSwitch_ = nullptr;
    QDoubleSpinBox *interval_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *fileName_ = nullptr;
    QPushButton *openFile_ = nullptr;
    QPushButton *deleteFile_ = nullptr;
    QPushButton *close_ = nullptr;
    QCheckBox *mqttSwitch_ = nullptr;
    QLabel *mqttState_ = nullptr;
    QString mqttText_; // the whole text of mqttState_, shown cut to its width
    void showMqttText();
};

} // namespace ui
