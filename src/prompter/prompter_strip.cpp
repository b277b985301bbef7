#include "prompter/prompter_strip.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "prompter/teleprompter.h"
#include "recording/floating_panel.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <cmath>

namespace quorbel {

namespace {

constexpr double kRadius = 16;
constexpr double kSpacing = 2;
constexpr double kInset = 8;
const QString kPlaceholder = QStringLiteral("Your script shows here. Click Edit to paste it.");

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}

QFont pillFont()
{
    return Theme::font(11, QFont::DemiBold);
}

// A symbol drawn centred in `box` at `size` points.
void drawSymbol(QPainter& p, const QString& name, const QRectF& box, double size, const QColor& color)
{
    const QPixmap pixmap = symbolPixmap(name, size, color, p.device()->devicePixelRatioF());
    const QSizeF logical = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    p.drawPixmap(QRectF(box.center() - QPointF(logical.width() / 2, logical.height() / 2), logical), pixmap,
                 QRectF(pixmap.rect()));
}

} // namespace

PrompterStrip::PrompterStrip(Teleprompter& prompter, QWidget* parent) : QWidget(parent), prompter_(prompter)
{
    setObjectName(QStringLiteral("prompterStripView"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    for (QVariantAnimation* fade : {&rowFade_, &bubbleFade_})
        fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(&rowFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        rowOpacity_ = v.toDouble();
        update();
    });
    connect(&bubbleFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        bubbleOpacity_ = v.toDouble();
        update();
    });
    connect(&bubbleFade_, &QVariantAnimation::finished, this, [this] {
        if (!hint_)
            shownHint_.reset();
    });
    connect(&prompter_, &Teleprompter::stateChanged, this, &PrompterStrip::refresh);
    refresh();
}

QRectF PrompterStrip::textArea() const
{
    return QRectF(0, 0, width(), height() - kRowHeight);
}

void PrompterStrip::refresh()
{
    prompter_.setContentHeight(prompter_.currentLayout().contentHeight());
    const double row = hovering_ || !prompter_.isScrolling() ? 1 : 0.25;
    fadeTo(rowFade_, rowOpacity_, row, 200);
    update();
}

void PrompterStrip::fadeTo(QVariantAnimation& animation, double& value, double to, int milliseconds)
{
    if (animation.state() == QAbstractAnimation::Running ? animation.endValue().toDouble() == to : value == to)
        return;
    animation.stop();
    animation.setDuration(milliseconds);
    animation.setStartValue(value);
    animation.setEndValue(to);
    animation.start();
}

void PrompterStrip::setHover(bool hovering)
{
    if (hovering_ == hovering)
        return;
    hovering_ = hovering;
    refresh();
}

void PrompterStrip::setHint(const std::optional<QString>& id)
{
    if (hint_ == id)
        return;
    hint_ = id;
    if (id)
        shownHint_ = id;
    fadeTo(bubbleFade_, bubbleOpacity_, id ? 1 : 0, 120);
    update();
}

std::optional<QString> PrompterStrip::hintText() const
{
    return hint_ ? textOfHint(*hint_) : std::nullopt;
}

std::optional<QString> PrompterStrip::textOfHint(const QString& id) const
{
    const Teleprompter& t = prompter_;
    if (id == QLatin1String("play"))
        return t.isPlaying() ? QStringLiteral("Pause: stop the text where it is")
                             : QStringLiteral("Play: start scrolling the text. It only moves when you press Play");
    if (id == QLatin1String("rewind"))
        return QStringLiteral("Back to the start of the script");
    if (id == QLatin1String("voice")) {
        if (t.followVoice() && t.voiceProblem())
            return *t.voiceProblem();
        if (t.followVoice())
            return QStringLiteral("Follow my voice is on: the text moves to the line you're reading. Click to scroll "
                                  "at a set speed");
        return QStringLiteral("Follow my voice is off: the text scrolls at a set speed. Click to have it follow what "
                              "you say");
    }
    if (id == QLatin1String("slower"))
        return QStringLiteral("Scroll slower");
    if (id == QLatin1String("faster"))
        return QStringLiteral("Scroll faster");
    if (id == QLatin1String("smaller"))
        return QStringLiteral("Smaller text");
    if (id == QLatin1String("larger"))
        return QStringLiteral("Larger text");
    if (id == QLatin1String("edit"))
        return t.isEditing() ? QStringLiteral("Close the script editor")
                             : QStringLiteral("Edit the script, or open a text file");
    if (id == QLatin1String("camera"))
        return QStringLiteral("Move the strip back under the camera");
    if (id == QLatin1String("close"))
        return QStringLiteral("Turn the teleprompter off");
    return std::nullopt;
}

std::vector<PrompterStrip::Item> PrompterStrip::items() const
{
    using Kind = Item::Kind;
    Teleprompter& t = prompter_;
    const QFontMetricsF metrics(pillFont());
    const double rowTop = height() - kRowHeight;
    auto box = [&](double x, double w, double h) { return QRectF(x, rowTop + (kRowHeight - h) / 2, w, h); };
    auto button = [&](const QString& symbol, const QString& hint, std::function<void()> action) {
        return Item {Kind::button, symbol, hint, QRectF(0, 0, 26, 24), std::move(action)};
    };
    auto divider = [] { return Item {Kind::divider, {}, {}, QRectF(0, 0, 9, 14), {}}; };

    std::vector<Item> left;
    const QString play = t.isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play");
    left.push_back({Kind::playPill, {}, QStringLiteral("play"), QRectF(0, 0, 9 + 9 + 4 + metrics.horizontalAdvance(play) + 9, 20),
                    [&t] { t.togglePlay(); }});
    left.push_back(button(QStringLiteral("backward.end.fill"), QStringLiteral("rewind"), [&t] { t.rewind(); }));
    left.push_back(divider());
    left.push_back({Kind::voicePill, {}, QStringLiteral("voice"),
                    QRectF(0, 0, 8 + 10 + 5 + metrics.horizontalAdvance(QStringLiteral("Follow my voice")) + 8, 20),
                    [&t] { t.setFollowVoice(!t.followVoice()); }});
    if (!t.followsVoiceNow()) {
        left.push_back(button(QStringLiteral("tortoise.fill"), QStringLiteral("slower"),
                              [&t] { t.setSpeed(std::max(t.speed() - 1, 1)); }));
        left.push_back({Kind::speedLabel, {}, {}, QRectF(0, 0, 58, 24), {}});
        left.push_back(button(QStringLiteral("hare.fill"), QStringLiteral("faster"),
                              [&t] { t.setSpeed(std::min(t.speed() + 1, 10)); }));
    }
    if (t.voiceProblem() && t.followVoice())
        left.push_back({Kind::warning, QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("voice"),
                        QRectF(0, 0, 18, 24), {}});
    left.push_back(divider());
    left.push_back(button(QStringLiteral("textformat.size.smaller"), QStringLiteral("smaller"),
                          [&t] { t.setFontSize(std::max(t.fontSize() - 2, 16.0)); }));
    left.push_back(button(QStringLiteral("textformat.size.larger"), QStringLiteral("larger"),
                          [&t] { t.setFontSize(std::min(t.fontSize() + 2, 48.0)); }));
    std::vector<Item> right {
        button(QStringLiteral("square.and.pencil"), QStringLiteral("edit"),
               [&t] { t.isEditing() ? t.closeEditor() : t.openEditor(); }),
        button(QStringLiteral("camera.viewfinder"), QStringLiteral("camera"), [&t] { t.resetPosition(); }),
        button(QStringLiteral("xmark"), QStringLiteral("close"),
               [&t] {
                   t.setOn(false);
                   t.hide();
               }),
    };

    double x = kInset;
    for (Item& item : left) {
        item.rect = box(x, item.rect.width(), item.rect.height());
        x += item.rect.width() + kSpacing;
    }
    double rightWidth = -kSpacing;
    for (const Item& item : right)
        rightWidth += item.rect.width() + kSpacing;
    x = width() - kInset - rightWidth;
    for (Item& item : right) {
        item.rect = box(x, item.rect.width(), item.rect.height());
        x += item.rect.width() + kSpacing;
    }
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

std::optional<PrompterStrip::Item> PrompterStrip::itemAt(const QPointF& point) const
{
    for (Item& item : items())
        if (item.rect.contains(point) && (!item.hintID.isEmpty() || item.action))
            return std::move(item);
    return std::nullopt;
}

void PrompterStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a compositor nothing shows through the card: what lies under
    // it is the strip's own last picture, which the translucent card would
    // leave showing. The panel is cut to the card; its edge blends into black.
    const auto* panel = qobject_cast<const FloatingPanel*>(window());
    if (!panel || !panel->isTranslucent())
        p.fillRect(rect(), Qt::black);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    p.fillPath(card, QColor::fromRgbF(0, 0, 0, 0.82f));
    p.save();
    p.setClipPath(card);
    paintText(p);
    paintBubble(p);
    paintRow(p);
    p.restore();
    p.setPen(QPen(white(0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

void PrompterStrip::paintText(QPainter& p)
{
    const QRectF area = textArea();
    const qreal ratio = devicePixelRatioF();
    QImage layer((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter t(&layer);
        t.setRenderHint(QPainter::Antialiasing);
        t.setRenderHint(QPainter::TextAntialiasing);
        const double textWidth = area.width() - 40;
        if (prompter_.script().isEmpty()) {
            t.setFont(PrompterLayout::font(prompter_.fontSize()));
            t.setPen(white(0.4));
            t.drawText(QRectF(20, 12 - prompter_.offset(), textWidth, area.height() * 4),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, kPlaceholder);
        } else {
            const PrompterLayout& layout = prompter_.currentLayout();
            t.translate(20, 12 - prompter_.offset());
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, Qt::white);
            context.clip = QRectF(0, prompter_.offset() - 12, textWidth, area.height());
            layout.document().documentLayout()->draw(&t, context);
        }
        // Fully there down to 55 % of the height, then fading to 15 % at the bottom.
        t.resetTransform();
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(0, 0, 0, area.height());
        fade.setColorAt(0, Qt::black);
        fade.setColorAt(0.55, Qt::black);
        fade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.15f));
        t.fillRect(QRectF(QPointF(0, 0), area.size()), fade);
    }
    p.drawImage(area.topLeft(), layer);
}

void PrompterStrip::paintBubble(QPainter& p)
{
    if (!shownHint_ || bubbleOpacity_ <= 0)
        return;
    // A hint fading out keeps its text.
    const std::optional<QString> text = textOfHint(*shownHint_);
    if (!text)
        return;
    const QRectF area = textArea();
    const QFont font = Theme::font(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double maxText = area.width() - 32 - 20;
    QRectF bounds = metrics.boundingRect(QRectF(0, 0, maxText, 1000), Qt::AlignHCenter | Qt::TextWordWrap, *text);
    bounds.setHeight(std::min(bounds.height(), 2 * metrics.lineSpacing()));
    const QSizeF size(std::ceil(bounds.width()) + 20, std::ceil(bounds.height()) + 10);
    const QRectF bubble(area.center().x() - size.width() / 2, area.bottom() - 6 - size.height(), size.width(),
                        size.height());
    p.save();
    p.setOpacity(bubbleOpacity_);
    QPainterPath capsule;
    const double r = std::min(bubble.height(), bubble.width()) / 2;
    capsule.addRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.fillPath(capsule, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
    p.setPen(QPen(white(0.15), 1));
    p.drawPath(capsule);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(bubble.adjusted(10, 5, -10, -5), Qt::AlignCenter | Qt::TextWordWrap, *text);
    p.restore();
}

void PrompterStrip::paintRow(QPainter& p)
{
    using Kind = Item::Kind;
    p.save();
    p.setOpacity(rowOpacity_);
    p.fillRect(QRectF(0, height() - kRowHeight, width(), kRowHeight), white(0.05));
    const Teleprompter& t = prompter_;
    for (const Item& item : items()) {
        const bool hinted = hint_ && !item.hintID.isEmpty() && *hint_ == item.hintID;
        switch (item.kind) {
        case Kind::playPill:
        case Kind::voicePill: {
            const bool play = item.kind == Kind::playPill;
            const bool on = play ? t.isPlaying() : t.followVoice();
            QColor fill, content;
            if (play) {
                fill = on ? white(0.15) : QColor(Qt::white);
                content = on ? QColor(Qt::white) : QColor(Qt::black);
            } else {
                fill = on ? Theme::yellow : white(0.1);
                content = on ? QColor(Qt::black) : white(0.75);
            }
            QPainterPath capsule;
            capsule.addRoundedRect(item.rect, item.rect.height() / 2, item.rect.height() / 2);
            p.fillPath(capsule, fill);
            const double pad = play ? 9 : 8;
            const double icon = play ? 9 : 10;
            const double gap = play ? 4 : 5;
            const QString symbol = play ? (on ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"))
                                        : (t.isListening() ? QStringLiteral("waveform") : QStringLiteral("waveform.slash"));
            const QRectF iconBox(item.rect.left() + pad, item.rect.top(), icon, item.rect.height());
            drawSymbol(p, symbol, iconBox, icon, content);
            p.setFont(pillFont());
            p.setPen(content);
            const QString label = play ? (on ? QStringLiteral("Pause") : QStringLiteral("Play")) : QStringLiteral("Follow my voice");
            p.drawText(QRectF(iconBox.right() + gap, item.rect.top(), item.rect.right() - iconBox.right() - gap,
                              item.rect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, label);
            break;
        }
        case Kind::button: {
            if (hinted) {
                QPainterPath back;
                back.addRoundedRect(item.rect, 6, 6);
                p.fillPath(back, white(0.12));
            }
            drawSymbol(p, item.symbol, item.rect, 11, white(hinted ? 1 : 0.8));
            break;
        }
        case Kind::speedLabel:
            p.setFont(pillFont());
            p.setPen(white(0.75));
            p.drawText(item.rect, Qt::AlignCenter, QStringLiteral("Speed %1").arg(t.speed()));
            break;
        case Kind::warning:
            drawSymbol(p, item.symbol, item.rect, 10, Theme::yellow);
            break;
        case Kind::divider:
            p.fillRect(QRectF(item.rect.center().x() - 0.5, item.rect.top(), 1, item.rect.height()), white(0.2));
            break;
        }
    }
    p.restore();
}

void PrompterStrip::enterEvent(QEnterEvent* event)
{
    setHover(true);
    QWidget::enterEvent(event);
}

void PrompterStrip::leaveEvent(QEvent* event)
{
    setHover(false);
    setHint(std::nullopt);
    QWidget::leaveEvent(event);
}

void PrompterStrip::mouseMoveEvent(QMouseEvent* event)
{
    setHover(rect().contains(event->position().toPoint()));
    if (drag_.isDragging()) {
        drag_.move(window(), event->globalPosition());
        return;
    }
    const auto item = itemAt(event->position());
    setHint(item && !item->hintID.isEmpty() ? std::optional<QString>(item->hintID) : std::nullopt);
}

void PrompterStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto item = itemAt(event->position()); item && item->action) {
        pressed_ = item->hintID;
        return;
    }
    drag_.press(window(), event->globalPosition());
}

void PrompterStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (drag_.release())
        return;
    const auto pressed = std::exchange(pressed_, std::nullopt);
    const auto item = itemAt(event->position());
    // The action may delete this strip (the close button): it runs last.
    if (pressed && item && item->action && item->hintID == *pressed)
        item->action();
}

void PrompterStrip::wheelEvent(QWheelEvent* event)
{
    if (!textArea().contains(event->position()))
        return;
    // Trackpads give points; a wheel's notch moves 8 of them.
    const double dy = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 120.0 * 8;
    if (dy != 0)
        prompter_.nudge(-dy);
    event->accept();
}

} // namespace quorbel
