// The KURO console's windows: the console with its four pages (configuration, diagnostics,
// measurement, production), the connection panel, the help panel and the trace window. They
// render KuroConsole's page records and pass edits and clicks on.
#pragma once

#include "burnix/consoles/kuro_console.h"
#include "console_window.h"

#include <QWidget>

#include <array>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace ui {

class Led;

// The main window of the KURO console. It holds no settings of its own: the members are widgets,
// and what they show is copied from the console on each refresh. The widget pointers stay null
// until the constructor has run the build methods.
class KuroConsoleWindow : public InverterConsoleWindow {
    Q_OBJECT
public:
    // The console is kept by reference and must outlive the window, because the button and field
    // handlers call it.
    explicit KuroConsoleWindow(bz::con::KuroConsole &console, QWidget *parent = nullptr);
    ~KuroConsoleWindow() override;

private:
    QWidget *buildHeader();
    QWidget *buildConfigurationPage();
    QWidget *buildDiagnosticsPage();
    QWidget *buildMeasurementPage();
    QWidget *buildProductionPage();
    QPushButton *button(QWidget *parent, const char *name, const QString &text,
                        std::function<void()> f) {
        return operationButton(parent, name, text, std::move(f));
    }
    // Fills the header, the status line and all four pages.
    void refreshPages() override;
    void refreshConfiguration();
    void refreshDiagnostics();
    void refreshMeasurement();
    void refreshProduction();

    // The same object the base class is given, under its full type.
    bz::con::KuroConsole &c_;

    // header
    ConsoleHeader *header_ = nullptr;
    QLabel *status_ = nullptr;
    // configuration
    std::array<std::array<QCheckBox *, bz::con::kPatternBits + bz::con::kNumberBits>,
               bz::con::kKuroRows>
        cells_{};
    // The label and number of each matrix row are kept because refreshConfiguration highlights
    // both when the row is marked.
    std::array<QLabel *, bz::con::kKuroRows> rowLabels_{};
    std::array<QLabel *, bz::con::kKuroRows> rowNumbers_{};
    std::array<QSpinBox *, bz::con::kNumericPairs> numeric_{};
    QDoubleSpinBox *d1_ = nullptr, *d2_ = nullptr;
    QLabel *formLabel_ = nullptr;
    std::array<QCheckBox *, bz::con::kInverterTypes> types_{};
    // diagnostics
    std::array<QLineEdit *, bz::con::kEventsShown> events_{};
    QLabel *eventsState_ = nullptr;
    // Six bytes followed by four words, so index 6 is the first word.
    std::array<QLineEdit *, 10> further_{};
    // measurement
    QPushButton *broadcastButton_ = nullptr;
    QLabel *broadcastState_ = nullptr;
    std::array<QLineEdit *, bz::con::kKuroValues> values_{};
    // production
    QSpinBox *firmware_ = nullptr, *serial_ = nullptr, *day_ = nullptr, *month_ = nullptr,
             *year_ = nullptr, *valueA_ = nullptr, *valueB_ = nullptr;
    QSpinBox *hour_ = nullptr, *minute_ = nullptr, *clockDay_ = nullptr, *clockMonth_ = nullptr,
             *clockYear_ = nullptr;
    QCheckBox *summer_ = nullptr;
    Led *liveLed_ = nullptr;
    // nightOff_ and nightOn_ are passed to the console as a pair, variant_ by itself.
    QSpinBox *nightOff_ = nullptr, *nightOn_ = nullptr, *variant_ = nullptr;
};

} // namespace ui
