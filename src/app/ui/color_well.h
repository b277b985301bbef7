#pragma once
// A small swatch of a colour, standing in for the platform's colour well. A
// click opens the colour chooser; the colour chosen there, like one given to
// pick(), is shown and reported. Showing a colour from outside reports
// nothing. A well made without opacity keeps every colour opaque.

#include <QColor>
#include <QWidget>

namespace quorbel {

class ColorWell : public QWidget {
    Q_OBJECT
public:
    explicit ColorWell(bool allowsAlpha, QWidget* parent = nullptr);

    bool allowsAlpha() const { return allowsAlpha_; }
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);
    // The person's choice: shows it (opaque unless the well allows opacity)
    // and reports it.
    void pick(const QColor& color);

    QSize sizeHint() const override;

signals:
    void picked(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openChooser();

    bool allowsAlpha_;
    QColor color_ = Qt::white;
};

} // namespace quorbel
