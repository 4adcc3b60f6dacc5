// The data analyzer window: the file row (path, browse, reload, full view, read labels,
// about), the two graphs with their cursors, the buttons under them (zoom, pan, comments,
// measuring, snap, value axis, plot style, graph ratio, print), and at the right the signal
// list with the values at both cursors and their difference in one table, so the three value
// lists always scroll with the signals, and the file's description below it.
#pragma once

#include "analyzer_graphs.h"
#include "kamsa/analyzer/analyzer.h"
#include "platform/dialogs.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace ui {

class AnalyzerWindow : public QWidget {
    Q_OBJECT
public:
    AnalyzerWindow(kamsa::ana::DataAnalyzer &a, plat::Dialogs &dialogs, QWidget *parent = nullptr);

    // Shows what `what` (kamsa::ana::change flags) names.
    void refresh(unsigned what);
    // Prints by the print-mode switch: the main graph alone (0) or the whole window (1).
    void printOn(QPrinter &printer);
    // Writes the print to a PDF file. 0, or -1 when the file cannot be written.
    int printToPdf(const QString &path);

    AnalyzerGraphs *graphs() const { return graphs_; }
    QTableWidget *valueTable() const { return table_; }
    QLabel *deltaLabel() const { return delta_; }
    QLabel *levelLabel() const { return level_; }
    QLineEdit *pathBox() const { return path_; }
    QPlainTextEdit *descriptionBox() const { return description_; }
    QPushButton *button(const QString &objectName) const;

signals:
    void colourPanelRequested();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildTable();
    void showValues();
    void showSettings();
    void printgraph();
    void printPdf();

    kamsa::ana::DataAnalyzer &a_;
    plat::Dialogs &dialogs_;
    AnalyzerGraphs *graphs_ = nullptr;
    QLineEdit *path_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    QTableWidget *table_ = nullptr;
    QLabel *delta_ = nullptr;
    QLabel *level_ = nullptr;
    QLabel *busy_ = nullptr;
    QCheckBox *autoTime_ = nullptr;
    QCheckBox *autoValue_ = nullptr;
    QCheckBox *snap_ = nullptr;
    QPushButton *measure_ = nullptr;
    QDoubleSpinBox *yMin_ = nullptr;
    QDoubleSpinBox *yMax_ = nullptr;
    QComboBox *style_ = nullptr;
    QSpinBox *ratio_ = nullptr;
    QComboBox *printMode_ = nullptr;
    bool updating_ = false;
};

// The colour panel: one colour button per table column, the grid and legend switches, OK.
class AnalyzerColourPanel : public QWidget {
    Q_OBJECT
public:
    explicit AnalyzerColourPanel(kamsa::ana::DataAnalyzer &a, QWidget *parent = nullptr);
    void refresh();
    QPushButton *colourButton(int k) const;

private:
    kamsa::ana::DataAnalyzer &a_;
    std::vector<QPushButton *> buttons_;
    QCheckBox *grid_ = nullptr;
    QCheckBox *legend_ = nullptr;
};

} // namespace ui
