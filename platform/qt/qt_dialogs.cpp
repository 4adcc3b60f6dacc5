/*
 * Shows the programs' dialogs with Qt and starts other programs and editors. The popups build a
 * dialog and pass it to run(), which blocks until it closes and lists it in `open_` meanwhile.
 * endAll() rejects the listed dialogs and sets `ending_`, after which run() refuses new ones, so
 * code that asks one question after another can unwind while the program ends. Callers must
 * therefore tell a user's answer from a dialog closed that way.
 */
#include "qt_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace plat {

namespace {
QString q(const std::string &s) {
    return QString::fromStdString(s);
}
} // namespace

// False means the program is ending and the dialog was not accepted. A dialog the user closed with
// Esc still gives true, so a caller that cares must look at the dialog's own result. One accepted
// just before the end keeps its answer.
bool QtDialogs::run(QDialog &dlg) {
    if (ending_)
        return false;
    open_.push_back(&dlg);
    const int result = dlg.exec();
    // `dlg` lives in the caller's frame, so its pointer must leave the list before run() returns.
    open_.erase(std::remove(open_.begin(), open_.end(), &dlg), open_.end());
    return !ending_ || result == QDialog::Accepted;
}

void QtDialogs::endAll() {
    ending_ = true;
    // Each closes as Esc closes it; its exec() returns when its caller's loop gets control.
    for (QDialog *dlg : std::vector<QDialog *>(open_))
        dlg->reject();
}

namespace {
// The text is plain and keeps its own line breaks; the box takes its size.
std::unique_ptr<QMessageBox> messageBox(QMessageBox::Icon icon, const std::string &title,
                                        const std::string &text, QWidget *parent) {
    auto box = std::make_unique<QMessageBox>(icon, q(title), q(text), QMessageBox::Ok, parent);
    box->setObjectName("messagePopup");
    box->setTextFormat(Qt::PlainText);
    return box;
}
} // namespace

void QtDialogs::messagePopup(const std::string &title, const std::string &text) {
    // The box is a temporary that lives to the end of this statement, and so through the whole
    // run().
    run(*messageBox(QMessageBox::Information, title, text, parent_));
}

void QtDialogs::warningPopup(const std::string &title, const std::string &text) {
    run(*messageBox(QMessageBox::Warning, title, text, parent_));
}

// Returns the number of the button pressed, counted from 1 by position: with an empty second
// label, the third button still gives 3. Closing the dialog without a button gives 0. When the
// program ends, the last labelled button is the answer: "OK", "Cancel", "" gives 2.
int QtDialogs::genericMessagePopup(const std::string &title, const std::string &text,
                                   const std::string &button1, const std::string &button2,
                                   const std::string &button3, std::string *entry,
                                   int maxEntryLength) {
    QDialog dlg(parent_);
    dlg.setObjectName("genericMessagePopup");
    dlg.setWindowTitle(q(title));
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(q(text), &dlg);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    QLineEdit *edit = nullptr;
    if (entry) {
        edit = new QLineEdit(q(*entry), &dlg);
        // A limit of zero or less would leave a field that takes no text, so at least one
        // character is allowed.
        edit->setMaxLength(std::max(1, maxEntryLength));
        layout->addWidget(edit);
    }
    auto *buttons = new QDialogButtonBox(&dlg);
    int answer = 0; // closed without a button: none of them
    const std::string labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) {
        if (labels[i].empty())
            continue;
        QPushButton *b = buttons->addButton(q(labels[i]), QDialogButtonBox::ActionRole);
        if (i == 0)
            b->setDefault(true);
        // `answer` and `dlg` are captured by reference, which holds because both outlive the
        // buttons; `i` is copied, since the loop changes it.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&answer, &dlg, i] {
            answer = i + 1;
            dlg.accept();
        });
    }
    layout->addWidget(buttons);
    if (!run(dlg)) {
        // Closed because the program ends: the last button, which the questions make the
        // cautious one ("Cancel", "Nein"); the entry keeps what it held.
        for (int i = 2; i >= 0; --i)
            if (!labels[i].empty())
                return i + 1;
        return 0;
    }
    // Copied back for answer 0 too: closing with Esc does not undo what was typed.
    if (entry && edit)
        *entry = edit->text().toStdString();
    return answer;
}

int QtDialogs::fileSelectPopup(const FileSelectRequest &r, std::string &path) {
    QString start = q(r.defaultDirectory);
    // A default file with '*' is a pattern, not a name, so only the folder is used. Otherwise
    // "/data" and "a.txt" give the start "/data/a.txt".
    if (!r.defaultFile.empty() && r.defaultFile.find('*') == std::string::npos)
        start = start.isEmpty() ? q(r.defaultFile) : start + "/" + q(r.defaultFile);
    QString filter;
#ifdef _WIN32
    if (!r.filter.empty())
        filter = q(r.filter) + " (" + q(r.filter) + ")";
#else
    if (r.executables)
        filter = "Programs (*)";
    else if (!r.filter.empty())
        filter = q(r.filter) + " (" + q(r.filter) + ")";
#endif
    // "*.cfg" without a restriction becomes "*.cfg (*.cfg);;All files (*)"; an empty filter stays
    // empty.
    if (!r.restrictExtension && !filter.isEmpty())
        filter += ";;All files (*)";
    QFileDialog dlg(parent_, q(r.title), start, filter);
    dlg.setObjectName("fileSelectPopup");
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!r.allowMakeDirectory)
        dlg.setOption(QFileDialog::ReadOnly, !r.save);
    // run() is also true after Cancel, so the dialog's own result is asked as well; `path` is then
    // left as it was.
    if (!run(dlg) || dlg.result() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return 0;
    QString chosen = dlg.selectedFiles().first();
    path = chosen.toStdString();
    // 1 for a file that exists, 2 for a new name, which only the save mode's AnyFile lets through.
    return QFileInfo::exists(chosen) ? 1 : 2;
}

int QtSystem::launchExecutable(const std::string &program,
                               const std::vector<std::string> &arguments) {
    QStringList args;
    for (const auto &a : arguments)
        args << q(a);
    QString dir = QFileInfo(q(program)).absolutePath();
    // The working directory stays ours: the programs exchange files in it.
    Q_UNUSED(dir);
    // The program runs on by itself, also after this one ends; 0 says that it started, not how it
    // fared.
    return QProcess::startDetached(q(program), args) ? 0 : -1;
}

int QtSystem::openInEditor(const std::string &path) {
    // The desktop picks the program by the file's type; 0 means the request was taken.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(q(path))) ? 0 : -1;
}

} // namespace plat
