// The production panel's window: renders kamsa::ProductionPanel and forwards the user's
// edits and clicks to it.
#pragma once

#include "kamsa/production/production_panel.h"

#include <QWidget>

#include <array>

namespace Ui {
class ProductionPanel;
}

class QComboBox;
class QScrollArea;

namespace ui {

class Led;

class ProductionPanelWidget : public QWidget {
    Q_OBJECT
public:
    explicit ProductionPanelWidget(kamsa::ProductionPanel &panel, QWidget *parent = nullptr);
    ~ProductionPanelWidget() override;

    // Redraws every control from the panel state.
    void refresh();
    Ui::ProductionPanel *form() { return ui_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The close button (the panel is hidden).
    void closed();

private:
    void connectControls();
    kamsa::ProductionPanel &panel_;
    Ui::ProductionPanel *ui_;
    QWidget *content_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    std::array<Led *, 16> statusLeds_{};
    uint32_t shownActivityColour_ = 0xFFFFFFFFu; // none shown yet
};

// Fills a selector with the entries (value as item data) unless it holds them already.
void setSelectorEntries(QComboBox *box, const std::vector<kamsa::prod::SelectorEntry> &entries);
// Selects the entry with `value`; no entry is selected when the value has none.
void setSelectorValue(QComboBox *box, int value);
int selectorValue(const QComboBox *box);

} // namespace ui
