// A round indicator lamp.
#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

class Led : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(bool on READ isOn WRITE setOn)
public:
    explicit Led(QWidget *parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    // Lit lamps show their colour, dark ones a dimmed grey.
    bool isOn() const { return on_; }
    void setOn(bool on);
    void setOnColor(const QColor &c) { onColor_ = c; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor color_{Qt::darkGray};
    QColor onColor_{Qt::green};
    bool on_ = false;
};

} // namespace ui
