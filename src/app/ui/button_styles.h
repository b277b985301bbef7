#pragma once
// The three button looks every window shares: the capsule of primary actions,
// the small rounded chip of secondary ones and the full-width sidebar button.
// Each shows only whether it is pressed (no hover, disabled or focus look), and
// the whole drawn shape takes clicks, not only its text.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <variant>

namespace quorbel {

struct PillButtonStyle {
    QColor fill;       // the capsule; drawn at 0.75 opacity while pressed
    QColor foreground; // the label
};

struct ChipButtonStyle {};

struct SidebarButtonStyle {};

// No background: the label alone, dimmed while pressed.
struct PlainButtonStyle {
    QColor foreground;
    qreal fontSize = 13;
    QFont::Weight weight = QFont::Medium;
};

using ButtonStyle = std::variant<PillButtonStyle, ChipButtonStyle, SidebarButtonStyle, PlainButtonStyle>;

// A push button drawn in one of the styles. Its label is the text, after the
// icon when one is set (8 apart), followed by a key badge when one is set (7
// apart).
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    StyledButton(const QString& text, ButtonStyle style, QWidget* parent = nullptr);

    const ButtonStyle& buttonStyle() const { return style_; }
    // The gap between the icon and the text (8 unless set).
    void setIconSpacing(int spacing);
    // The key badge after the text (KeyCap); empty: none.
    void setKeyCap(const QString& key);
    const QString& keyCap() const { return keyCap_; }
    void setStyle(ButtonStyle style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The drawn background, in the button's own coordinates.
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    struct Metrics {
        QFont font;
        int padX = 0, padY = 0;
    };
    Metrics metrics() const;
    QSize labelSize() const;

    ButtonStyle style_;
    int iconSpacing_ = 8;
    QString keyCap_;
};

} // namespace quorbel
