// Message boxes and file dialogs on Qt Widgets.
#pragma once

#include "../dialogs.h"
#include "../system.h"

#include <vector>

class QDialog;
class QWidget;

namespace plat {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    void messagePopup(const std::string &title, const std::string &text) override;
    void warningPopup(const std::string &title, const std::string &text) override;
    int genericMessagePopup(const std::string &title, const std::string &text,
                            const std::string &button1, const std::string &button2,
                            const std::string &button3, std::string *entry = nullptr,
                            int maxEntryLength = 255) override;
    int fileSelectPopup(const FileSelectRequest &request, std::string &path) override;

    // The program is ending (a stop signal): every open box or file dialog closes with its
    // cautious answer (OK, the last button, Cancel), and from now on any new one gets that
    // answer at once without being shown, so that nothing waits for a user who is gone.
    void endAll();
    bool ending() const { return ending_; }

private:
    // Runs `dlg` unless the program is ending; false when it was not run or was closed by
    // endAll().
    bool run(QDialog &dlg);

    QWidget *parent_;
    bool ending_ = false;
    std::vector<QDialog *> open_;
};

class QtSystem : public System {
public:
    int launchExecutable(const std::string &program,
                         const std::vector<std::string> &arguments) override;
    int openInEditor(const std::string &path) override;
};

} // namespace plat
