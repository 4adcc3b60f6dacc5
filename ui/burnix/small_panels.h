// Burnix's small panels: the start panel, the confirmation panel, the plug-in splash and the
// message window. Each shows what the shell holds and passes its buttons on.
#pragma once

#include "common/messages.h"

#include <QWidget>

#include <functional>

namespace Ui {
class StartPanel;
class ConfirmPanel;
class SplashPanel;
class BurnixMessageWindow;
} // namespace Ui

namespace ui {

class StartPanel : public QWidget {
    Q_OBJECT
public:
    explicit StartPanel(QWidget *parent = nullptr);
    ~StartPanel() override;
    void show(const std::string &version, bool versionVisible, bool buttonsEnabled);
    std::function<void()> onControlBoard, onDisplayBoard, onQuit, onMero, onZilo, onKuro,
        onDisplayConsole;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    Ui::StartPanel *ui_;
};

class ConfirmPanel : public QWidget {
    Q_OBJECT
public:
    explicit ConfirmPanel(QWidget *parent = nullptr);
    ~ConfirmPanel() override;
    std::function<void()> onAgree, onDisagree;

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    Ui::ConfirmPanel *ui_;
};

class SplashPanel : public QWidget {
    Q_OBJECT
public:
    explicit SplashPanel(QWidget *parent = nullptr);
    ~SplashPanel() override;
    void setText(const std::string &text);

private:
    Ui::SplashPanel *ui_;
};

class BurnixMessagePanel : public QWidget {
    Q_OBJECT
public:
    explicit BurnixMessagePanel(cmn::BurnixMessageWindow &model, QWidget *parent = nullptr);
    ~BurnixMessagePanel() override;
    void refresh();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    cmn::BurnixMessageWindow &model_;
    Ui::BurnixMessageWindow *ui_;
};

} // namespace ui
