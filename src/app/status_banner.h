#pragma once
// The recorder's message at the bottom of the main window: a warning sign,
// the text (wrapping onto as many lines as it needs, selectable, plain text)
// and a button that dismisses it.

#include <QWidget>

class QLabel;

namespace quorbel {

class SymbolButton;

class StatusBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 620;

    explicit StatusBanner(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* textLabel() const { return text_; }
    SymbolButton* dismissButton() const { return dismiss_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* text_;
    SymbolButton* dismiss_;
};

} // namespace quorbel
