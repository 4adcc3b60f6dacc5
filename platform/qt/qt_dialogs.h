// Message boxes and file dialogs on Qt Widgets.
#pragma once

#include "../dialogs.h"
#include "../system.h"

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

private:
    QWidget *parent_;
};

class QtSystem : public System {
public:
    int launchExecutable(const std::string &program,
                         const std::vector<std::string> &arguments) override;
    int openInEditor(const std::string &path) override;
};

} // namespace plat
