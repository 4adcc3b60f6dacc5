/*
 * Mirrors the message window's model: refresh() shows or hides this window from the model's state,
 * while both ways of closing it only call PopupClose() on the model and hide nothing here.
 */
#include "message_window.h"

#include "ui_message_window.h"

#include <QCloseEvent>

namespace ui {

// Qt::Window keeps this a window of its own although it has a parent.
MessageWindowPanel::MessageWindowPanel(cmn::MessageWindow &model, QWidget *parent)
    : QWidget(parent, Qt::Window), model_(model), ui_(new Ui::MessageWindow) {
    ui_->setupUi(this);
    setObjectName("messageWindow");
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { model_.PopupClose(); });
}

MessageWindowPanel::~MessageWindowPanel() {
    delete ui_;
}

void MessageWindowPanel::refresh() {
    if (model_.visible()) {
        setWindowTitle(QString::fromStdString(model_.title()));
        ui_->messageText->setText(QString::fromStdString(model_.text()));
        // The size follows the new text before the window appears.
        adjustSize();
        show();
        raise();
    } else {
        hide();
    }
}

QString MessageWindowPanel::shownText() const {
    return ui_->messageText->text();
}

void MessageWindowPanel::closeEvent(QCloseEvent *e) {
    // The title-bar close acts like the close button.
    e->ignore();
    model_.PopupClose();
}

} // namespace ui
