// Windows the consoles share: the connection panel with the port search, the help panel
// beside the console, and the trace window that shows what the console prints.
#pragma once

#include "burnix/consoles/console_common.h"

#include <QWidget>

#include <functional>
#include <string>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class ConsoleConnectPanel;
} // namespace Ui

namespace ui {

class Led;

// The left part of a console's header: port, connect button, search progress, transmit and
// receive lamps, date and time. Further controls go to its row().
class ConsoleHeader : public QWidget {
    Q_OBJECT
public:
    ConsoleHeader(std::function<void()> connectClicked, QWidget *parent = nullptr);
    QHBoxLayout *row() { return row_; }
    QPushButton *connectButton() { return connect_; }
    void refresh(const bz::con::ConsoleView &view, int port);

private:
    QHBoxLayout *row_;
    QPushButton *connect_;
    QLabel *port_, *date_, *time_;
    QProgressBar *progress_;
    Led *txLed_, *rxLed_;
};

class ConsoleConnectPanel : public QWidget {
    Q_OBJECT
public:
    ConsoleConnectPanel(const bz::con::ConsoleView &view, std::function<void()> cancel,
                        QWidget *parent = nullptr);
    ~ConsoleConnectPanel() override;
    void refresh();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    const bz::con::ConsoleView &view_;
    std::function<void()> cancel_;
    Ui::ConsoleConnectPanel *ui_;
};

class ConsoleHelpPanel : public QWidget {
    Q_OBJECT
public:
    ConsoleHelpPanel(const bz::con::ConsoleView &view, std::function<void()> close,
                     QWidget *parent = nullptr);
    void refresh();
    // Beside the console: same top, 7 pixels to its right (kept on the screen).
    void alignTo(const QWidget &console);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    const bz::con::ConsoleView &view_;
    std::function<void()> close_;
    QLabel *title_;
    QPlainTextEdit *text_;
    std::string shownTag_;
};

// The console's printed output: complete lines in a scrolling text, the line being written
// (the monitor's idle time) below it. As a window of its own or inside a console window.
class TracePanel : public QWidget {
    Q_OBJECT
public:
    explicit TracePanel(const bz::con::TraceOutput &trace, QWidget *parent = nullptr);
    // Takes the lines printed since the last refresh.
    void refresh();

private:
    const bz::con::TraceOutput &trace_;
    QPlainTextEdit *text_;
    QLabel *current_;
    size_t shownLines_ = 0;
};

// The trace panel as a window of its own.
class TraceWindow : public QWidget {
    Q_OBJECT
public:
    TraceWindow(const bz::con::TraceOutput &trace, const QString &title);
    void refresh();
    // Shown in the lower right corner of the screen of `near`, where it hides the least.
    void showNear(const QWidget &near);

private:
    TracePanel *panel_;
};

} // namespace ui
