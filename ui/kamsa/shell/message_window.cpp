#include "message_window.h"

#include "ui_message_window.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace ui {

MessageWindowPanel::MessageWindowPanel(cmn::MessageWindow &model, QWidget *parent)
    : QWidget(parent, Qt::Window), model_(model), ui_(new Ui::MessageWindow) {
    ui_->setupUi(this);
    setObjectName("messageWindow");
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { model_.PopupClose(); });
}

MessageWindowPanel::~MessageWindowPanel() {
    delete ui_;
}

namespace {
// Read and write errors come with priority 3; hints, the About box and an aborted search
// below it.
constexpr int kErrorPriority = 3;
} // namespace

void MessageWindowPanel::refresh() {
    if (!model_.visible()) {
        hide();
        return;
    }
    setWindowTitle(QString::fromStdString(model_.title()));
    const bool error = model_.priority() >= kErrorPriority;
    ui_->iconLabel->setPixmap(
        style()
            ->standardIcon(error ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation)
            .pixmap(32, 32));
    ui_->iconLabel->setProperty("warning", error);
    // The text keeps its own line breaks: the window takes the size of the text.
    ui_->messageText->setText(QString::fromStdString(model_.text()));
    setMinimumSize(0, 0);
    resize(1, 1);
    adjustSize();
    if (QWidget *owner = parentWidget(); owner && !isVisible()) {
        // Over the middle of the main window, inside the screen.
        QRect r = frameGeometry();
        r.moveCenter(owner->frameGeometry().center());
        if (QScreen *s = owner->screen()) {
            const QRect a = s->availableGeometry();
            r.moveLeft(std::clamp(r.left(), a.left(), std::max(a.left(), a.right() - r.width())));
            r.moveTop(std::clamp(r.top(), a.top(), std::max(a.top(), a.bottom() - r.height())));
        }
        move(r.topLeft());
    }
    show();
    raise();
}

bool MessageWindowPanel::showsWarningIcon() const {
    return ui_->iconLabel->property("warning").toBool();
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
