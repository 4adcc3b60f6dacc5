/*
 * Builds a separate window with only its caption in it, centred and greyed out, and puts the
 * resource number into the object name: 12 gives "panel12".
 */
#include "placeholder_panel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace ui {

PlaceholderPanel::PlaceholderPanel(int resource, const QString &caption, QWidget *parent)
    : QWidget(parent, Qt::Window), resource_(resource) {
    setObjectName(QString("panel%1").arg(resource));
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    layout->addWidget(label);
    resize(420, 200);
}

} // namespace ui
