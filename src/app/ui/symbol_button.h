#pragma once
// A plain button whose label is one symbol in one colour: no background, no
// pressed plate; the symbol dims a little while pressed.

#include <QAbstractButton>
#include <QColor>

namespace quorbel {

class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    // `symbolSize`: the symbol's square; the button adds `padding` around it.
    SymbolButton(const QString& symbol, qreal symbolSize, const QColor& color, QWidget* parent = nullptr,
                 int padding = 4);
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    qreal symbolSize_;
    QColor color_;
    int padding_;
};

} // namespace quorbel
