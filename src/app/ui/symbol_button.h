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
    // How opaque the symbol is drawn while the button is disabled (1 unless set).
    void setDisabledOpacity(qreal opacity);
    qreal disabledOpacity() const { return disabledOpacity_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    qreal symbolSize_;
    QColor color_;
    int padding_;
    qreal disabledOpacity_ = 1;
};

} // namespace quorbel
