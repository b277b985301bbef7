#pragma once
// The two small text styles of the panels: an explanatory hint line that wraps
// as far as it needs, and an upper-case section caption. Both show their text
// as plain text.

#include <QLabel>

namespace quorbel {

class HintText : public QLabel {
    Q_OBJECT
public:
    explicit HintText(const QString& text, QWidget* parent = nullptr);
};

class SmallHeading : public QLabel {
    Q_OBJECT
public:
    explicit SmallHeading(const QString& text, QWidget* parent = nullptr);
};

// A label showing `text` as typed, in `font` and `color`.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

// A full-width line 1 point high in the stroke colour, between sections.
QWidget* hairline(QWidget* parent = nullptr);

// A tooltip that shows `text` as typed: Qt shows a tooltip that looks like
// markup as rich text, so text from outside is escaped into rich text.
QString plainToolTip(const QString& text);

} // namespace quorbel
