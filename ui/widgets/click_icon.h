// An icon button that tells a left click, a double click and a right click apart. A single
// left click is reported only once the double-click interval has passed without a second
// click, so that a double click does not also act as a left click.
#pragma once

#include <QTimer>
#include <QToolButton>

namespace ui {

class ClickIcon : public QToolButton {
    Q_OBJECT
public:
    explicit ClickIcon(QWidget *parent = nullptr);
    // With false, a left click is reported at once (icons without a double-click action).
    void setDoubleClickAware(bool on) { doubleClickAware_ = on; }

signals:
    void leftClicked();
    void doubleClicked();
    void rightClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QTimer single_;
    bool doubleClickAware_ = false;
    bool swallowRelease_ = false;
};

} // namespace ui
