/*
 * Turns raw mouse and key events into three click signals. For a double-click-aware icon, Qt
 * delivers press, release, double click, release: the first release starts the timer, the double
 * click stops it, and swallowRelease_ discards the last release. Otherwise each left release
 * inside the icon reports at once.
 */
#include "click_icon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ui {

ClickIcon::ClickIcon(QWidget *parent) : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize({32, 32});
    single_.setSingleShot(true);
    connect(&single_, &QTimer::timeout, this, &ClickIcon::leftClicked);
}

void ClickIcon::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::RightButton) {
        emit rightClicked();
        e->accept();
        return;
    }
    QToolButton::mousePressEvent(e);
}

void ClickIcon::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const bool inside = rect().contains(e->position().toPoint());
    QToolButton::mouseReleaseEvent(e);
    if (swallowRelease_) {
        swallowRelease_ = false;
        return;
    }
    // Dragging off the icon before letting go cancels the click.
    if (!inside)
        return;
    if (doubleClickAware_)
        single_.start(QApplication::doubleClickInterval());
    else
        emit leftClicked();
}

void ClickIcon::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    if (!doubleClickAware_) {
        // The base class treats this as another press, so two quick clicks report leftClicked
        // twice.
        QToolButton::mouseDoubleClickEvent(e);
        return;
    }
    single_.stop();
    swallowRelease_ = true;
    e->accept();
    emit doubleClicked();
}

void ClickIcon::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Keys skip the double-click wait.
        emit leftClicked();
        e->accept();
        return;
    }
    QToolButton::keyPressEvent(e);
}

} // namespace ui
