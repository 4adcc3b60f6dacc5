/*
 * Forwards button clicks and window closing from four small panels to callbacks or, for the
 * message window, to its model. Where a panel handles closing, it refuses the event and runs the
 * same action as one of its buttons, so the owner decides when the window disappears. The
 * generated form objects are created in the constructors and deleted in the destructors.
 */
#include "small_panels.h"

#include "ui_burnix_message_window.h"
#include "ui_confirm_panel.h"
#include "ui_splash_panel.h"
#include "ui_start_panel.h"

#include <QCloseEvent>

namespace ui {

namespace {
// Calling an empty std::function throws, so an unassigned callback is simply skipped. The handlers
// read the callback at click time, which lets the owner assign it after construction.
void call(const std::function<void()> &f) {
    if (f)
        f();
}
} // namespace

StartPanel::StartPanel(QWidget *parent) : QWidget(parent), ui_(new Ui::StartPanel) {
    ui_->setupUi(this);
    connect(ui_->controlBoardButton, &QPushButton::clicked, this, [this] { call(onControlBoard); });
    connect(ui_->displayBoardButton, &QPushButton::clicked, this, [this] { call(onDisplayBoard); });
    connect(ui_->quitButton, &QPushButton::clicked, this, [this] { call(onQuit); });
    connect(ui_->meroButton, &QPushButton::clicked, this, [this] { call(onMero); });
    connect(ui_->ziloButton, &QPushButton::clicked, this, [this] { call(onZilo); });
    connect(ui_->kuroButton, &QPushButton::clicked, this, [this] { call(onKuro); });
    connect(ui_->displayConsoleButton, &QPushButton::clicked, this,
            [this] { call(onDisplayConsole); });
}

StartPanel::~StartPanel() {
    delete ui_;
}

// Only updates the contents and does not make the window visible. It hides QWidget::show() by
// name, so that one has to be called through the base class.
void StartPanel::show(const std::string &version, bool versionVisible, bool buttonsEnabled) {
    ui_->versionLabel->setText(QString::fromStdString(version));
    ui_->versionLabel->setVisible(versionVisible);
    ui_->controlBoardButton->setEnabled(buttonsEnabled);
    ui_->displayBoardButton->setEnabled(buttonsEnabled);
    ui_->quitButton->setEnabled(buttonsEnabled);
    ui_->meroButton->setEnabled(buttonsEnabled);
    ui_->ziloButton->setEnabled(buttonsEnabled);
    ui_->kuroButton->setEnabled(buttonsEnabled);
    ui_->displayConsoleButton->setEnabled(buttonsEnabled);
}

void StartPanel::closeEvent(QCloseEvent *e) {
    e->ignore(); // the window's close is the quit button
    call(onQuit);
}

ConfirmPanel::ConfirmPanel(QWidget *parent) : QWidget(parent), ui_(new Ui::ConfirmPanel) {
    ui_->setupUi(this);
    connect(ui_->agreeButton, &QPushButton::clicked, this, [this] { call(onAgree); });
    connect(ui_->disagreeButton, &QPushButton::clicked, this, [this] { call(onDisagree); });
}

ConfirmPanel::~ConfirmPanel() {
    delete ui_;
}

void ConfirmPanel::closeEvent(QCloseEvent *e) {
    e->ignore(); // closing the window declines
    call(onDisagree);
}

SplashPanel::SplashPanel(QWidget *parent) : QWidget(parent), ui_(new Ui::SplashPanel) {
    ui_->setupUi(this);
    // Done before the panel is first shown, because changing window flags hides a visible widget.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
}

SplashPanel::~SplashPanel() {
    delete ui_;
}

void SplashPanel::setText(const std::string &text) {
    ui_->pluginLabel->setText(QString::fromStdString(text));
}

// Keeps a reference to the model, which must outlive the panel.
BurnixMessagePanel::BurnixMessagePanel(cmn::BurnixMessageWindow &model, QWidget *parent)
    : QWidget(parent), model_(model), ui_(new Ui::BurnixMessageWindow) {
    ui_->setupUi(this);
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] { model_.PopupClose(); });
}

BurnixMessagePanel::~BurnixMessagePanel() {
    delete ui_;
}

void BurnixMessagePanel::refresh() {
    setWindowTitle(QString::fromStdString(model_.title()));
    // The text keeps its own line breaks; the window takes its size.
    ui_->messageText->setText(QString::fromStdString(model_.text()));
    // Fits the size only when the window is about to appear, after the new text is set. While it
    // stays open, a refresh leaves its size alone.
    if (model_.visible() && !isVisible())
        adjustSize();
    setVisible(model_.visible());
    if (model_.visible())
        raise();
}

// The window stays until refresh() finds the model no longer visible.
void BurnixMessagePanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    model_.PopupClose();
}

} // namespace ui
