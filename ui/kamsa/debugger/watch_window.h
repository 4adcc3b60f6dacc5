// The watch window: one read-only numeric display per debugger entry (as many as the byte
// limit allows) with a small companion control beside it, placed by the layout rule in
// columns of five. Built in code from the debugger's layout; rebuilt when the layout changes.
#pragma once

#include "kamsa/debugger/debugger.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace ui {

class WatchWindow : public QWidget {
    Q_OBJECT
public:
    explicit WatchWindow(kamsa::dbg::Debugger &dbg, QWidget *parent = nullptr);

    // Rebuilds the cells when the debugger built the window anew, and shows or hides it.
    void rebuild();
    // Shows the entries' latest values.
    void showValues();
    int cellCount() const { return static_cast<int>(displays_.size()); }
    QLineEdit *display(int i) const { return displays_[static_cast<size_t>(i)]; }
    QLabel *label(int i) const { return labels_[static_cast<size_t>(i)]; }
    // The start/stop button (shown once a measurement can be started from here).
    QPushButton *startStop() const { return startStop_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void clearCells();
    kamsa::dbg::Debugger &dbg_;
    int builtGeneration_ = -1;
    QPushButton *startStop_;
    std::vector<QLabel *> labels_;
    std::vector<QLineEdit *> displays_;
    std::vector<QSlider *> companions_;
};

} // namespace ui
