// The save window of a measurement: the file name (the extension follows the file type of the
// measure options), the user's comment, and the buttons that save, bring back the last
// comment or close without saving (the recording stays in the temporary file).
#pragma once

#include "kamsa/debugger/measurement/measurement.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ui {

class SaveMeasurementPanel : public QWidget {
    Q_OBJECT
public:
    SaveMeasurementPanel(kamsa::dbg::Measurement &m, kamsa::dbg::Debugger &dbg,
                         QWidget *parent = nullptr);
    // Shows the save window's fields.
    void refresh();

    QLineEdit *nameBox() const { return name_; }
    QPlainTextEdit *commentBox() const { return comment_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *oldCommentButton() const { return old_; }
    QPushButton *closeButton() const { return close_; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    kamsa::dbg::Measurement &m_;
    kamsa::dbg::Debugger &dbg_;
    QLineEdit *name_;
    QLabel *extension_;
    QPlainTextEdit *comment_;
    QPushButton *save_, *old_, *close_;
    bool refreshing_ = false;
};

} // namespace ui
