/*
 * Shows the error counters of a kamsa::ServicePanel and passes the read and clear clicks to it.
 * The window holds no counter state of its own: refresh() copies labels, counters and status out
 * of the panel, so whoever changes the panel has to call it afterwards.
 */
#include "service_panel.h"

#include "ui_service_panel.h"

namespace ui {

ServicePanelWidget::ServicePanelWidget(kamsa::ServicePanel &panel, QWidget *parent)
    : QWidget(parent, Qt::Window), panel_(panel), ui_(new Ui::ServicePanel) {
    ui_->setupUi(this);
    setWindowTitle(QString::fromLatin1(kamsa::kServicePanelTitle));
    for (size_t k = 0; k < fields_.size(); ++k) {
        // The form's widget names count from 1 and the arrays from 0: index 0 takes counterLabel1
        // and counter1.
        labels_[k] = findChild<QLabel *>(QStringLiteral("counterLabel%1").arg(k + 1));
        fields_[k] = findChild<QSpinBox *>(QStringLiteral("counter%1").arg(k + 1));
        // -1 stands for "not read": the field is empty, never a zero that reads as no fault.
        fields_[k]->setMinimum(-1);
        fields_[k]->setSpecialValueText(QStringLiteral(" "));
    }
    connect(ui_->readButton, &QPushButton::clicked, this, [this] { panel_.Readerrorcounter(); });
    connect(ui_->clearButton, &QPushButton::clicked, this, [this] { panel_.Clearerrorcounter(); });
    connect(ui_->closeButton, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    refresh();
}

ServicePanelWidget::~ServicePanelWidget() {
    delete ui_;
}

void ServicePanelWidget::refresh() {
    for (size_t k = 0; k < fields_.size(); ++k) {
        // An empty label leaves the text the label widget already has.
        if (!panel_.labels[k].empty())
            labels_[k]->setText(QString::fromStdString(panel_.labels[k]));
        // Without valid counters all fields go to the minimum, where a spin box shows its special
        // text.
        fields_[k]->setValue(panel_.countersValid ? panel_.counters[k] : -1);
    }
    ui_->statusText->setText(QString::fromStdString(panel_.statusText));
    ui_->statusText->setStyleSheet(panel_.statusIsError ? QStringLiteral("color: #c62828;")
                                                        : QString());
}

} // namespace ui
