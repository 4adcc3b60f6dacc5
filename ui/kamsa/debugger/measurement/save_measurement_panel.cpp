/*
 * Lets the user name and comment a finished recording, with the Measurement's saveWindow as the
 * one place where both texts are kept. Typing copies each edit into saveWindow, and refresh()
 * copies saveWindow back into the widgets after it was changed elsewhere. The buttons pass the
 * decision on to the Measurement, and the panel does not hide itself. Both referenced objects must
 * outlive it.
 */
#include "save_measurement_panel.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ui {

SaveMeasurementPanel::SaveMeasurementPanel(kamsa::dbg::Measurement &m, kamsa::dbg::Debugger &dbg,
                                           QWidget *parent)
    : QWidget(parent, Qt::Window), m_(m), dbg_(dbg) {
    setObjectName("saveMeasurementPanel");
    setWindowTitle("Save Measurement");
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel("File name", this), 0, 0);
    name_ = new QLineEdit(this);
    name_->setObjectName("measureFileName");
    name_->setMinimumWidth(380);
    name_->setToolTip("A name without a folder is saved in the working folder");
    extension_ = new QLabel(this);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(extension_, 0, 2);
    grid->addWidget(new QLabel("Comment", this), 1, 0, Qt::AlignTop);
    comment_ = new QPlainTextEdit(this);
    comment_->setObjectName("measureComment");
    comment_->setToolTip("Written into the file's description block");
    grid->addWidget(comment_, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    old_ = new QPushButton("Old comment", this);
    old_->setToolTip("The comment of the last saved file");
    save_ = new QPushButton("Save", this);
    save_->setDefault(true);
    close_ = new QPushButton("Close", this);
    close_->setToolTip("Close without saving; the measurement stays in tempmeasfile.txt until "
                       "the next start");
    buttons->addWidget(old_);
    buttons->addStretch(1);
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    grid->addLayout(buttons, 2, 0, 1, 3);
    resize(560, 260);

    // textEdited fires for the user's typing but not for setText(), so refresh() can set the name
    // without a guard.
    connect(name_, &QLineEdit::textEdited, this,
            [this](const QString &t) { m_.saveWindow.name = t.toStdString(); });
    // textChanged also fires for setPlainText(), hence the refreshing_ flag: without it, refresh()
    // would write into saveWindow while reading from it.
    connect(comment_, &QPlainTextEdit::textChanged, this, [this] {
        if (!refreshing_)
            m_.saveWindow.comment = comment_->toPlainText().toStdString();
    });
    connect(save_, &QPushButton::clicked, this, [this] { m_.savemeasok(); });
    connect(old_, &QPushButton::clicked, this, [this] { m_.savemeasoldcomment(); });
    connect(close_, &QPushButton::clicked, this, [this] { m_.savemeasclose(); });
    refresh();
}

// A text is set only when it differs, because setting it again would move the cursor and drop the
// undo history under a user who is typing.
void SaveMeasurementPanel::refresh() {
    refreshing_ = true;
    const auto &w = m_.saveWindow;
    if (name_->text().toStdString() != w.name)
        name_->setText(QString::fromStdString(w.name));
    if (comment_->toPlainText().toStdString() != w.comment)
        comment_->setPlainText(QString::fromStdString(w.comment));
    // Read from the options on each call, so a new file type shows here at the next refresh().
    extension_->setText(kamsa::dbg::measureFileExtension(dbg_.options.fileType));
    refreshing_ = false;
}

// The window's own close button takes the same path as Close. Ignoring the event stops Qt from
// hiding the window, which leaves that to the handling of savemeasclose().
void SaveMeasurementPanel::closeEvent(QCloseEvent *e) {
    e->ignore();
    m_.savemeasclose();
}

} // namespace ui
