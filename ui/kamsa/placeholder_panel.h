// A panel whose contents come with a later subsystem: a window with its caption only.
#pragma once

#include <QWidget>

namespace ui {

class PlaceholderPanel : public QWidget {
    Q_OBJECT
public:
    PlaceholderPanel(int resource, const QString &caption, QWidget *parent = nullptr);
    int resource() const { return resource_; }

private:
    int resource_;
};

} // namespace ui
