#include "app/ui/button_styles.h"

#include "app/ui/key_cap.h"
#include "app/ui/theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quorbel {

namespace {

constexpr qreal chipRadius = 8;
constexpr int keyGap = 7;

} // namespace

StyledButton::StyledButton(const QString& text, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style))
{
    setText(text);
    setFont(metrics().font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
    if (std::holds_alternative<SidebarButtonStyle>(style_))
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StyledButton::setIconSpacing(int spacing)
{
    iconSpacing_ = spacing;
    updateGeometry();
    update();
}

void StyledButton::setKeyCap(const QString& key)
{
    keyCap_ = key;
    updateGeometry();
    update();
}

void StyledButton::setStyle(ButtonStyle style)
{
    style_ = std::move(style);
    setFont(metrics().font);
    updateGeometry();
    update();
}

StyledButton::Metrics StyledButton::metrics() const
{
    return std::visit(
        [](const auto& s) -> Metrics {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, PillButtonStyle>)
                return {Theme::font(13, QFont::DemiBold), 14, 7};
            else if constexpr (std::is_same_v<S, ChipButtonStyle>)
                return {Theme::font(12, QFont::Medium), 10, 6};
            else if constexpr (std::is_same_v<S, PlainButtonStyle>)
                return {Theme::font(s.fontSize, s.weight), 0, 0};
            else
                return {Theme::font(12, QFont::Medium), 0, 8};
        },
        style_);
}

QSize StyledButton::labelSize() const
{
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text());
    int h = fm.height();
    if (!icon().isNull()) {
        w += iconSize().width() + (text().isEmpty() ? 0 : iconSpacing_);
        h = std::max(h, iconSize().height());
    }
    if (!keyCap_.isEmpty()) {
        const QSize cap = KeyCap::sizeFor(keyCap_);
        w += cap.width() + (text().isEmpty() ? 0 : keyGap);
        h = std::max(h, cap.height());
    }
    return {w, h};
}

QSize StyledButton::sizeHint() const
{
    const Metrics m = metrics();
    const QSize label = labelSize();
    return {label.width() + 2 * m.padX, label.height() + 2 * m.padY};
}

QSize StyledButton::minimumSizeHint() const
{
    if (std::holds_alternative<SidebarButtonStyle>(style_))
        return {0, sizeHint().height()};
    return sizeHint();
}

QPainterPath StyledButton::shape() const
{
    QPainterPath path;
    const QRectF r = QRectF(rect());
    if (std::holds_alternative<PillButtonStyle>(style_)) {
        const qreal radius = r.height() / 2;
        path.addRoundedRect(r, radius, radius);
    } else {
        path.addRoundedRect(r, chipRadius, chipRadius);
    }
    return path;
}

bool StyledButton::hitButton(const QPoint& pos) const { return shape().contains(QPointF(pos) + QPointF(0.5, 0.5)); }

void StyledButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A button that cannot be pressed now says so by fading.
    if (!isEnabled())
        p.setOpacity(0.4);
    const QPainterPath background = shape();
    QColor labelColor = Theme::text;
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, PillButtonStyle>) {
                QColor fill = s.fill;
                if (isDown())
                    fill.setAlphaF(fill.alphaF() * 0.75f);
                p.fillPath(background, fill);
                labelColor = s.foreground;
            } else if constexpr (std::is_same_v<S, ChipButtonStyle>) {
                p.fillPath(background, isDown() ? Theme::raised : Theme::panel);
                QPainterPath outline;
                outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), chipRadius - 0.5, chipRadius - 0.5);
                p.strokePath(outline, QPen(Theme::stroke, 1));
            } else if constexpr (std::is_same_v<S, PlainButtonStyle>) {
                labelColor = s.foreground;
                if (isDown())
                    p.setOpacity(0.6);
            } else {
                p.fillPath(background, Theme::raised);
            }
        },
        style_);

    // The label row, centred.
    const QSize label = labelSize();
    qreal x = (width() - label.width()) / 2.0;
    const qreal midY = height() / 2.0;
    if (!icon().isNull()) {
        const QSize is = iconSize();
        icon().paint(&p, QRect(qRound(x), qRound(midY - is.height() / 2.0), is.width(), is.height()));
        x += is.width() + (text().isEmpty() ? 0 : iconSpacing_);
    }
    if (!text().isEmpty()) {
        p.setFont(font());
        p.setPen(labelColor);
        const QFontMetricsF fm(font());
        const qreal baseline = midY - (fm.ascent() + fm.descent()) / 2 + fm.ascent();
        p.drawText(QPointF(x, baseline), text());
        x += fm.horizontalAdvance(text()) + (keyCap_.isEmpty() ? 0 : keyGap);
    }
    if (!keyCap_.isEmpty()) {
        const QSize cap = KeyCap::sizeFor(keyCap_);
        KeyCap::paint(p, QRectF(x, midY - cap.height() / 2.0, cap.width(), cap.height()), keyCap_, labelColor);
    }
}

} // namespace quorbel
