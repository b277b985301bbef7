#pragma once
// The choice tiles of the panels (camera layouts, cursor styles, layout
// sections): a symbol and a label on a rounded rectangle of radius 7, black
// on yellow for the current choice and text on raised for the others, laid in
// a grid of equal columns 6 apart both ways.

#include <QAbstractButton>

#include <vector>

namespace quorbel {

class ChoiceTile : public QAbstractButton {
    Q_OBJECT
public:
    // `row`: the symbol before the label, 11 pt medium, padded 8 × 7; else
    // the symbol (14 pt) above the label (10 pt medium), padded 8 vertically.
    // `shrinks`: a row label may shrink to 0.8 of its size to fit.
    enum class Look { row, column };
    ChoiceTile(const QString& symbol, const QString& label, Look look, bool shrinks = false, QWidget* parent = nullptr);

    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    Look look_;
    bool shrinks_;
    bool chosen_ = false;
};

// The tiles in a grid of `columns` equal columns, `spacing` apart both ways.
QWidget* tileGrid(int columns, const std::vector<QWidget*>& tiles, int spacing = 6);

} // namespace quorbel
