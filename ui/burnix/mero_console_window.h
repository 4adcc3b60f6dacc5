// The windows of the MERO and ZILO consoles: the console with its four pages, the
// connection panel, the parameter panel and the help panel. They render MeroConsole's page
// records and pass edits and clicks on; nothing here talks to the device.
#pragma once

#include "burnix/consoles/mero_console.h"
#include "console_window.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSpinBox;

namespace Ui {
// The generated form class, which shares its name with the window in namespace ui. It is only
// declared here, so code that creates or deletes it belongs in the .cpp file.
class MeroConsoleWindow;
} // namespace Ui

namespace ui {

class Led;

// A window over the console's parameter record. It keeps no values of its own, and its visibility
// also comes from the record through refresh().
class ParameterWindow : public QWidget {
    Q_OBJECT
public:
    explicit ParameterWindow(bz::con::MeroConsole &console, QWidget *parent = nullptr);
    void refresh();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    struct Field {
        QLabel *name = nullptr;
        QDoubleSpinBox *value = nullptr;
        QLabel *range = nullptr;
    };
    bz::con::MeroConsole &c_;
    // Filled once in the constructor; the position is the parameter index used in calls to the
    // console.
    std::vector<Field> fields_;
    QCheckBox *bdewConfirm_, *vdeConfirm_;
    QLineEdit *releaseCode_, *writeCode_;
    QWidget *writeButton_;
    QLabel *state_;
    // True while refresh() writes to the widgets, so that their change handlers do not report the
    // console's own values as edits.
    bool refreshing_ = false;
};

class MeroConsoleWindow : public InverterConsoleWindow {
    Q_OBJECT
public:
    explicit MeroConsoleWindow(bz::con::MeroConsole &console, QWidget *parent = nullptr);
    ~MeroConsoleWindow() override;

    // The reference is valid only as long as this window, which owns the panel.
    ParameterWindow &parameterWindow() { return *parameters_; }

private:
    struct ValueField {
        QLineEdit *value = nullptr;
        Led *lamp = nullptr;
    };
    void buildGrids();
    void wire();
    void refreshPages() override;
    void refreshProtection();
    void refreshDiagnostics();
    void refreshMeasurement();
    void refreshProduction();
    void buildDisplayTestPage();
    void refreshDisplayTest();

    // Not owned; the console must outlive both windows, whose handlers call it directly.
    bz::con::MeroConsole &c_;
    Ui::MeroConsoleWindow *ui_;
    // Created without a Qt parent, so this pointer alone is responsible for deleting it.
    std::unique_ptr<ParameterWindow> parameters_;
    // This array and the ones below hold plain pointers to widgets owned by their Qt parents.
    // buildGrids() must fill them before the first refresh.
    std::array<ValueField, bz::con::kMeasurementValues> values_{};
    std::array<QLineEdit *, bz::con::kErrorCounterCount> counters_{};
    std::array<QLineEdit *, bz::con::kErrorDetailCount> details_{};
    std::array<std::array<QLineEdit *, bz::con::kDatedRecordSize>, bz::con::kDatedRecords> dated_{};
    std::array<std::array<QLineEdit *, bz::con::kHistoryRecordSize>, bz::con::kHistoryRecords>
        history_{};
    QLineEdit *summary_ = nullptr;
    // Index 0 stands for measurement value 19, index 7 for value 26.
    std::array<QLineEdit *, 8> productionValues_{};
    QWidget *displayTestPage_ = nullptr;
    QAbstractButton *displayTestButton_ = nullptr;
    QComboBox *patternField_ = nullptr;
    QLabel *preview1_ = nullptr, *preview2_ = nullptr, *displayStatus_ = nullptr;
};

} // namespace ui
