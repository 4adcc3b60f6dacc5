// The calibrator's editing windows: the parameter window and one window per curve or map.
// Each renders one window of the calibrator's registry and forwards the user's commits, right
// clicks and shortcuts to it; the host keeps one widget per registered window.
#pragma once

#include "kamsa/calibrator/calibrator.h"

#include <QWidget>

#include <map>
#include <vector>

class QDoubleSpinBox;
class QLabel;

namespace ui {

class CalibEditWindow : public QWidget {
    Q_OBJECT
public:
    CalibEditWindow(kamsa::cal::Calibrator &cal, kamsa::cal::CalibWindow &window,
                    QWidget *parent = nullptr);
    // Shows the core's values, styles and enabled states.
    void refresh();
    kamsa::cal::CalibWindow &window() { return window_; }
    const std::vector<QDoubleSpinBox *> &fields() const { return fields_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    QDoubleSpinBox *addField(QWidget *canvas, size_t index, int x, int y);
    QLabel *addText(QWidget *canvas, const QString &text, int x, int y, int w);
    void commit(size_t index);

    kamsa::cal::Calibrator &cal_;
    kamsa::cal::CalibWindow &window_;
    std::vector<QDoubleSpinBox *> fields_;
    bool updating_ = false;
};

// Keeps one widget per window of the registry: creates them, shows and hides them as the
// core says, and drops them all when a load discards the windows.
class CalibWindowHost : public QObject {
    Q_OBJECT
public:
    CalibWindowHost(kamsa::cal::Calibrator &cal, QWidget *anchor);
    void sync();
    void discardAll();
    CalibEditWindow *widgetFor(const kamsa::cal::CalibWindow *w) const;

private:
    CalibEditWindow *ensure(kamsa::cal::CalibWindow &w);
    kamsa::cal::Calibrator &cal_;
    QWidget *anchor_;
    std::map<const kamsa::cal::CalibWindow *, CalibEditWindow *> widgets_;
    // What the parameter widget was built from (the window is rebuilt on every transfer).
    std::vector<std::string> parameterLabels_;
};

} // namespace ui
