// The display console's windows: the console (display test, backlight, sensor and heater,
// device values, the RS-485 monitor with its trace) and the connection panel. They render
// DisplayConsole's records and pass edits and clicks on.
#pragma once

#include "burnix/consoles/display_console.h"
#include "console_window.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace ui {

class Led;

class DisplayConsoleWindow : public ConsoleWindow {
    Q_OBJECT
public:
    explicit DisplayConsoleWindow(bz::con::DisplayConsole &console, QWidget *parent = nullptr);
    ~DisplayConsoleWindow() override;

private:
    QPushButton *button(QWidget *parent, const char *name, const QString &text,
                        std::function<void()> f) {
        return operationButton(parent, name, text, std::move(f));
    }
    void refreshContents() override;

    bz::con::DisplayConsole &c_;

    ConsoleHeader *header_ = nullptr;
    QLabel *status_ = nullptr;
    // display test
    QPushButton *testButton_ = nullptr;
    QComboBox *pattern_ = nullptr;
    QCheckBox *option_ = nullptr;
    Led *optionLed_ = nullptr;
    QLabel *preview1_ = nullptr, *preview2_ = nullptr;
    // backlight
    QCheckBox *backlightSwitch_ = nullptr;
    QSpinBox *backlight_ = nullptr;
    QLabel *backlightMode_ = nullptr;
    // sensor, heater
    QLabel *sensor_ = nullptr;
    QCheckBox *heater_ = nullptr;
    // device values
    std::array<QSpinBox *, bz::con::kDisplayValues> values_{};
    QPushButton *writeButton_ = nullptr;
    // monitor
    QCheckBox *monitor_ = nullptr;
    TracePanel *trace_ = nullptr;
};

} // namespace ui
