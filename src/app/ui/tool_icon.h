#pragma once
// The 36 × 32 icon button of the recording toolbar: a symbol, black on the
// accent plate when selected, otherwise white (fainter when dimmed). Selection
// wins over dimming. The whole rectangle takes clicks; the help text is its
// tooltip.

#include <QAbstractButton>
#include <functional>

namespace quorbel {

class ToolIcon : public QAbstractButton {
    Q_OBJECT
public:
    ToolIcon(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setDimmed(bool dimmed);
    bool isDimmed() const { return dimmed_; }
    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);

    QSize sizeHint() const override { return {36, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    bool selected_ = false;
    bool dimmed_ = false;
};

} // namespace quorbel
