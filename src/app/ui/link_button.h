#pragma once
// An underlined text button in a colour of its choosing.

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace quorbel {

class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& title, const QColor& color, std::function<void()> action, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

} // namespace quorbel
