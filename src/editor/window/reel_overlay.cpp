#include "editor/window/reel_overlay.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace quorbel {

namespace {

const QColor kWhite(255, 255, 255);
const QColor kSystemRed(0xFF, 0x3B, 0x30);

// A symbol drawn at a point size fills a square a little larger than the
// size, as a glyph's box is larger than its size.
constexpr qreal kSymbolBox = 1.15;

// The canvas is painted into an image whose resolution is 72 dots per inch,
// so that a font's point size is its size in canvas points.
constexpr int kDotsPerMeterAt72Dpi = 2835;

// Draws on the canvas in canvas points; `scale` is device pixels per point.
struct Canvas {
    QPainter& p;
    const QPaintDevice* device;
    qreal scale;

    QFont font(qreal size, QFont::Weight weight = QFont::Normal) const
    {
        QFont f = Theme::font(size, weight);
        f.setPointSizeF(size);
        return f;
    }
    QFontMetricsF metrics(const QFont& f) const { return QFontMetricsF(f, device); }
    qreal lineHeight(const QFont& f) const { return metrics(f).height(); }
    qreal width(const QFont& f, const QString& text) const { return metrics(f).horizontalAdvance(text); }

    // One line of text whose box's top-left is `at`, cut with an ellipsis
    // when it is wider than `limit`.
    void text(const QFont& f, QPointF at, const QString& line, const QColor& color = kWhite, qreal limit = -1) const
    {
        const QFontMetricsF m = metrics(f);
        const QString shown = limit >= 0 ? m.elidedText(line, Qt::ElideRight, limit) : line;
        p.setFont(f);
        p.setPen(color);
        p.drawText(QPointF(at.x(), at.y() + m.ascent()), shown);
    }

    // The symbol `name` at point size `size`, centred on `centre`.
    void symbol(const QString& name, qreal size, QPointF centre, const QColor& color = kWhite,
                qreal turn = 0) const
    {
        const qreal side = size * kSymbolBox;
        const QPixmap pm = symbolPixmap(name, side, color, scale);
        if (pm.isNull())
            return;
        p.save();
        p.translate(centre);
        p.rotate(turn);
        p.drawPixmap(QRectF(-side / 2, -side / 2, side, side), pm, QRectF(pm.rect()));
        p.restore();
    }
};

qreal symbolSide(qreal size) { return size * kSymbolBox; }

QLinearGradient avatarGradient(const QRectF& r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor::fromRgbF(0.47f, 0.72f, 1.0f));
    g.setColorAt(1, QColor::fromRgbF(0.0f, 0.31f, 0.8f));
    return g;
}

void avatar(const Canvas& c, QPointF centre, qreal d)
{
    const QRectF r(centre.x() - d / 2, centre.y() - d / 2, d, d);
    c.p.setBrush(avatarGradient(r));
    c.p.setPen(QPen(kWhite, 1.5));
    c.p.drawEllipse(r);
}

// A rounded rectangle with continuous corners, as the platforms draw them.
QPainterPath smoothRounded(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

constexpr qreal kAudioTile = 30;

void audioTile(const Canvas& c, QPointF topCentre)
{
    const QRectF r(topCentre.x() - kAudioTile / 2, topCentre.y(), kAudioTile, kAudioTile);
    c.p.setBrush(avatarGradient(r));
    c.p.setPen(QPen(kWhite, 1.5));
    c.p.drawPath(smoothRounded(r, 7));
}

// One item of a centred column: its height and how it draws from the middle
// of its top edge.
struct ColumnItem {
    qreal height;
    std::function<void(QPointF topCentre)> draw;
};

void column(QPointF topCentre, qreal spacing, const std::vector<ColumnItem>& items)
{
    qreal y = topCentre.y();
    for (const ColumnItem& item : items) {
        item.draw(QPointF(topCentre.x(), y));
        y += item.height + spacing;
    }
}

constexpr qreal kRailWidth = 52;

ColumnItem railButton(const Canvas& c, const QString& name, const QString& label, qreal size)
{
    const QFont f = c.font(11.5, QFont::DemiBold);
    const qreal side = symbolSide(size);
    const qreal height = side + (label.isEmpty() ? 0 : 3 + c.lineHeight(f));
    return {height, [&c, f, name, label, size, side](QPointF top) {
                c.symbol(name, size, QPointF(top.x(), top.y() + side / 2), kWhite, 0);
                if (!label.isEmpty()) {
                    const qreal w = std::min(c.width(f, label), kRailWidth);
                    c.text(f, QPointF(top.x() - w / 2, top.y() + side + 3), label, kWhite, kRailWidth);
                }
            }};
}

ColumnItem audioTileItem(const Canvas& c)
{
    return {kAudioTile, [&c](QPointF top) { audioTile(c, top); }};
}

// A caption line: text, or a symbol set as text followed by text.
struct CaptionLine {
    QFont font;
    QString text;
    QString symbol;
};

// Lines of a caption from `topLeft`, 6 apart, each one line cut at the
// caption's width.
qreal caption(const Canvas& c, QPointF topLeft, const std::vector<CaptionLine>& lines)
{
    qreal y = topLeft.y();
    for (size_t i = 0; i < lines.size(); ++i) {
        const CaptionLine& line = lines[i];
        const qreal h = c.lineHeight(line.font);
        qreal x = topLeft.x();
        if (!line.symbol.isEmpty()) {
            const qreal size = line.font.pointSizeF();
            const QFontMetricsF m = c.metrics(line.font);
            // Sits on the text's line like a glyph: centred on the lower-case height.
            c.symbol(line.symbol, size / kSymbolBox, QPointF(x + size / 2, y + m.ascent() - m.xHeight() / 2));
            x += size;
        }
        c.text(line.font, QPointF(x, y), line.text, kWhite, ReelOverlay::captionWidth - (x - topLeft.x()));
        y += h + (i + 1 < lines.size() ? 6 : 0);
    }
    return y - topLeft.y();
}

struct TabItem {
    QString symbol;
    QString label;
};

void tabBar(const Canvas& c, const std::vector<TabItem>& items)
{
    const QRectF bar(0, 615, ReelOverlay::canvasWidth, 78);
    c.p.fillRect(bar, Qt::black);
    const QFont f = c.font(10, QFont::Medium);
    auto height = [&](const TabItem& item) {
        return item.label.isEmpty() ? symbolSide(26) : symbolSide(21) + 3 + c.lineHeight(f);
    };
    qreal row = 0;
    for (const TabItem& item : items)
        row = std::max(row, height(item));
    const qreal share = bar.width() / items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const TabItem& item = items[i];
        const qreal cx = share * (i + 0.5);
        const qreal top = bar.top() + 8 + (row - height(item)) / 2;
        if (item.label.isEmpty()) {
            c.symbol(item.symbol, 26, QPointF(cx, top + symbolSide(26) / 2));
            continue;
        }
        c.symbol(item.symbol, 21, QPointF(cx, top + symbolSide(21) / 2));
        const qreal w = c.width(f, item.label);
        c.text(f, QPointF(cx - w / 2, top + symbolSide(21) + 3), item.label);
    }
}

void statusBar(const Canvas& c)
{
    const qreal cy = 22;
    const QFont f = c.font(15, QFont::DemiBold);
    c.text(f, QPointF(28, cy - c.lineHeight(f) / 2), QStringLiteral("9:41"));
    const qreal side = symbolSide(13);
    qreal right = ReelOverlay::canvasWidth - 28;
    for (const char* name : {"battery.100", "wifi", "cellularbars"}) {
        c.symbol(QString::fromLatin1(name), 13, QPointF(right - side / 2, cy));
        right -= side + 5;
    }
}

void tiktok(const Canvas& c)
{
    // Top bar: the live button, the two feeds (the chosen one underlined) and search.
    {
        const qreal top = 50;
        const QFont following = c.font(16, QFont::DemiBold);
        const QFont forYou = c.font(16, QFont::Bold);
        const qreal tvSide = symbolSide(18), searchSide = symbolSide(19);
        const qreal forYouHeight = 6 + c.lineHeight(forYou) + 4 + 2.5;
        const qreal forYouWidth = std::max(c.width(forYou, QStringLiteral("For You")), 28.0);
        const qreal followingWidth = c.width(following, QStringLiteral("Following"));
        const qreal row = std::max({tvSide, searchSide, c.lineHeight(following), forYouHeight});
        const qreal cy = top + row / 2;
        const qreal fixed = tvSide + followingWidth + forYouWidth + searchSide + 5 * 18;
        const qreal spacer = std::max(0.0, (ReelOverlay::canvasWidth - 36 - fixed) / 2);
        qreal x = 18;
        c.symbol(QStringLiteral("tv"), 18, QPointF(x + tvSide / 2, cy));
        x += tvSide + 18 + spacer + 18;
        QColor dimmed = kWhite;
        dimmed.setAlphaF(0.7f);
        c.text(following, QPointF(x, cy - c.lineHeight(following) / 2), QStringLiteral("Following"), dimmed);
        x += followingWidth + 18;
        const qreal colTop = cy - forYouHeight / 2 + 6;
        const qreal textWidth = c.width(forYou, QStringLiteral("For You"));
        c.text(forYou, QPointF(x + (forYouWidth - textWidth) / 2, colTop), QStringLiteral("For You"));
        const QRectF capsule(x + (forYouWidth - 28) / 2, colTop + c.lineHeight(forYou) + 4, 28, 2.5);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(kWhite);
        c.p.drawRoundedRect(capsule, 1.25, 1.25);
        x += forYouWidth + 18 + spacer + 18;
        c.symbol(QStringLiteral("magnifyingglass"), 19, QPointF(x + searchSide / 2, cy));
    }

    // The rail: the account with its follow badge, the counts, and the sound.
    std::vector<ColumnItem> rail;
    rail.push_back({46 + 6, [&c](QPointF top) {
                        avatar(c, QPointF(top.x(), top.y() + 23), 46);
                        const qreal side = symbolSide(18);
                        const QPointF centre(top.x(), top.y() + 46 - side / 2 + 9);
                        // Two colours: the plus shows the white beneath the red disc.
                        c.p.setPen(Qt::NoPen);
                        c.p.setBrush(kWhite);
                        c.p.drawEllipse(centre, side * 0.3, side * 0.3);
                        c.symbol(QStringLiteral("plus.circle.fill"), 18, centre, kSystemRed);
                    }});
    rail.push_back(railButton(c, QStringLiteral("heart.fill"), QStringLiteral("24.1K"), 27));
    rail.push_back(railButton(c, QStringLiteral("ellipsis.bubble.fill"), QStringLiteral("1,286"), 27));
    rail.push_back(railButton(c, QStringLiteral("bookmark.fill"), QStringLiteral("3,210"), 27));
    rail.push_back(railButton(c, QStringLiteral("arrowshape.turn.up.right.fill"), QStringLiteral("Share"), 27));
    rail.push_back({40, [&c](QPointF top) {
                        c.p.setPen(Qt::NoPen);
                        c.p.setBrush(QColor::fromRgbF(1, 1, 1, 0.15f));
                        c.p.drawEllipse(QRectF(top.x() - 20, top.y(), 40, 40));
                        avatar(c, QPointF(top.x(), top.y() + 20), 22);
                    }});
    column(QPointF(328 + kRailWidth / 2, 232), 15, rail);

    caption(c, QPointF(14, 519),
            {{c.font(16, QFont::Bold), QStringLiteral("@quorbel"), {}},
             {c.font(14.5), QStringLiteral("How we ship a feature in 60 seconds #linux #productivity"), {}},
             {c.font(13.5), QStringLiteral("  original sound - quorbel"), QStringLiteral("music.note")}});

    tabBar(c, {{QStringLiteral("house.fill"), QStringLiteral("Home")},
               {QStringLiteral("person.2"), QStringLiteral("Friends")},
               {QStringLiteral("plus.rectangle.fill"), {}},
               {QStringLiteral("tray"), QStringLiteral("Inbox")},
               {QStringLiteral("person"), QStringLiteral("Profile")}});
}

// The account row under the picture: avatar, name and a button of the
// platform's own look, centred on one line 8 apart. Returns its height.
qreal accountRow(const Canvas& c, QPointF topLeft, const QString& name, const QString& button, bool filled)
{
    const QFont nameFont = c.font(14.5, QFont::DemiBold);
    const QFont buttonFont = c.font(13, QFont::DemiBold);
    const qreal padX = filled ? 12 : 10, padY = filled ? 6 : 4;
    const QSizeF buttonSize(c.width(buttonFont, button) + 2 * padX, c.lineHeight(buttonFont) + 2 * padY);
    const qreal row = std::max({30.0, c.lineHeight(nameFont), buttonSize.height()});
    const qreal cy = topLeft.y() + row / 2;
    qreal x = topLeft.x();
    avatar(c, QPointF(x + 15, cy), 30);
    x += 30 + 8;
    c.text(nameFont, QPointF(x, cy - c.lineHeight(nameFont) / 2), name);
    x += c.width(nameFont, name) + 8;
    const QRectF box(QPointF(x, cy - buttonSize.height() / 2), buttonSize);
    if (filled) {
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(kWhite);
        c.p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    } else {
        QColor outline = kWhite;
        outline.setAlphaF(0.8f);
        c.p.setPen(QPen(outline, 1));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawPath(smoothRounded(box, 7));
    }
    c.text(buttonFont, QPointF(x + padX, box.top() + padY), button, filled ? QColor(Qt::black) : kWhite);
    return row;
}

void instagram(const Canvas& c)
{
    {
        const QFont title = c.font(22, QFont::Bold);
        const qreal chevronSide = symbolSide(13), cameraSide = symbolSide(22);
        const qreal row = std::max({c.lineHeight(title), chevronSide, cameraSide});
        const qreal cy = 50 + row / 2;
        c.text(title, QPointF(16, cy - c.lineHeight(title) / 2), QStringLiteral("Reels"));
        const qreal afterTitle = 16 + c.width(title, QStringLiteral("Reels")) + 4;
        c.symbol(QStringLiteral("chevron.down"), 13, QPointF(afterTitle + chevronSide / 2, cy));
        c.symbol(QStringLiteral("camera"), 22, QPointF(ReelOverlay::canvasWidth - 16 - cameraSide / 2, cy));
    }

    column(QPointF(330 + kRailWidth / 2, 312), 20,
           {railButton(c, QStringLiteral("heart"), QStringLiteral("18.4K"), 26),
            railButton(c, QStringLiteral("bubble.right"), QStringLiteral("432"), 25),
            railButton(c, QStringLiteral("paperplane"), QStringLiteral("Share"), 24),
            railButton(c, QStringLiteral("ellipsis"), {}, 20), audioTileItem(c)});

    const qreal row = accountRow(c, QPointF(14, 511), QStringLiteral("quorbel"), QStringLiteral("Follow"), false);
    caption(c, QPointF(14, 511 + row + 8),
            {{c.font(14), QStringLiteral("Screen recordings that look produced ✨ …more"), {}},
             {c.font(13), QStringLiteral("  quorbel · Original audio"), QStringLiteral("music.note")}});

    tabBar(c, {{QStringLiteral("house"), {}},
               {QStringLiteral("magnifyingglass"), {}},
               {QStringLiteral("plus.app"), {}},
               {QStringLiteral("play.rectangle.fill"), {}},
               {QStringLiteral("person.crop.circle"), {}}});
}

void youtube(const Canvas& c)
{
    {
        const qreal side = symbolSide(20);
        const qreal cy = 52 + side / 2;
        const qreal right = ReelOverlay::canvasWidth - 18;
        c.symbol(QStringLiteral("ellipsis"), 20, QPointF(right - side / 2, cy), kWhite, 90);
        c.symbol(QStringLiteral("magnifyingglass"), 20, QPointF(right - side - 22 - side / 2, cy));
    }

    column(QPointF(330 + kRailWidth / 2, 222), 14,
           {railButton(c, QStringLiteral("hand.thumbsup.fill"), QStringLiteral("25K"), 27),
            railButton(c, QStringLiteral("hand.thumbsdown.fill"), QStringLiteral("Dislike"), 27),
            railButton(c, QStringLiteral("text.bubble.fill"), QStringLiteral("1,862"), 27),
            railButton(c, QStringLiteral("arrowshape.turn.up.right.fill"), QStringLiteral("Share"), 27),
            railButton(c, QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Remix"), 27),
            audioTileItem(c)});

    const qreal row = accountRow(c, QPointF(14, 523), QStringLiteral("@quorbel"), QStringLiteral("Subscribe"), true);
    caption(c, QPointF(14, 523 + row + 9),
            {{c.font(14), QStringLiteral("Beautiful screen recordings, in minutes. Made on Linux"), {}}});

    c.p.fillRect(QRectF(0, 613, ReelOverlay::canvasWidth, 2), QColor::fromRgbF(1, 1, 1, 0.3f));
    c.p.fillRect(QRectF(0, 613, 120, 2), kSystemRed);

    tabBar(c, {{QStringLiteral("house"), QStringLiteral("Home")},
               {QStringLiteral("bolt.horizontal"), QStringLiteral("Shorts")},
               {QStringLiteral("plus.circle"), {}},
               {QStringLiteral("rectangle.stack"), QStringLiteral("Subscriptions")},
               {QStringLiteral("person.crop.circle"), QStringLiteral("You")}});
}

void gradients(QPainter& p)
{
    QLinearGradient top(0, 0, 0, 110);
    top.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.35f));
    top.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, ReelOverlay::canvasWidth, 110), top);
    QLinearGradient bottom(0, 433, 0, 693);
    bottom.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    bottom.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.55f));
    p.fillRect(QRectF(0, 433, ReelOverlay::canvasWidth, 260), bottom);
}

// One pass of a box blur of radius `r` over the alpha bytes, along rows
// (`step` 1) or columns.
void boxBlur(std::vector<uint8_t>& a, int w, int h, int r, bool rows)
{
    const int lines = rows ? h : w, length = rows ? w : h;
    const int stride = rows ? 1 : w, lineStep = rows ? w : 1;
    std::vector<uint8_t> line(length);
    const int span = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* base = a.data() + l * lineStep;
        for (int i = 0; i < length; ++i)
            line[i] = base[i * stride];
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            base[i * stride] = static_cast<uint8_t>(sum / span);
            const int out = i - r, in = i + r + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

// Lays the furniture's shadow under it: black at 0.35 of its blurred
// coverage, one point lower.
void castShadow(QImage& layer, qreal scale)
{
    const int w = layer.width(), h = layer.height();
    std::vector<uint8_t> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = uint8_t(qAlpha(row[x]));
    }
    const int r = std::max(1, static_cast<int>(std::lround(scale)));
    for (int pass = 0; pass < 2; ++pass) {
        boxBlur(alpha, w, h, r, true);
        boxBlur(alpha, w, h, r, false);
    }
    const int dy = std::max(1, static_cast<int>(std::lround(scale)));
    for (int y = h - 1; y >= dy; --y) {
        QRgb* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        const uint8_t* shade = alpha.data() + size_t(y - dy) * w;
        for (int x = 0; x < w; ++x) {
            const int s = shade[x] * 35 / 100;
            if (!s)
                continue;
            // Premultiplied: the shadow (black) shows only where the furniture leaves room.
            const QRgb c = row[x];
            const int keep = 255 - qAlpha(c);
            row[x] = qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) + s * keep / 255);
        }
    }
}

} // namespace

ReelOverlay::ReelOverlay(ReelPlatform platform, QWidget* parent) : QWidget(parent), platform_(platform)
{
    setObjectName(QStringLiteral("reelOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

QRectF ReelOverlay::canvasRect(const QRectF& area)
{
    const qreal s = std::min(area.width() / canvasWidth, area.height() / canvasHeight);
    const QSizeF size(canvasWidth * s, canvasHeight * s);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ReelOverlay::paint(QPainter& painter, const QRectF& area, ReelPlatform platform)
{
    const QRectF canvas = canvasRect(area);
    if (canvas.isEmpty())
        return;
    // Painted in device pixels: the shadow is a picture of the furniture.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QTransform world = painter.worldTransform();
    const QRectF device = world.mapRect(canvas);
    const QRect pixels(QPoint(std::floor(device.left() * dpr), std::floor(device.top() * dpr)),
                       QPoint(std::ceil(device.right() * dpr) - 1, std::ceil(device.bottom() * dpr) - 1));
    const qreal scale = device.width() * dpr / canvasWidth;

    QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    layer.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    layer.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    {
        QPainter p(&layer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        p.translate(device.left() * dpr - pixels.left(), device.top() * dpr - pixels.top());
        p.scale(scale, scale);
        p.setClipRect(QRectF(0, 0, canvasWidth, canvasHeight));
        const Canvas c {p, &layer, scale};
        statusBar(c);
        switch (platform) {
        case ReelPlatform::off:
            break;
        case ReelPlatform::instagram:
            instagram(c);
            break;
        case ReelPlatform::tiktok:
            tiktok(c);
            break;
        case ReelPlatform::youtube:
            youtube(c);
            break;
        }
        p.end();
        castShadow(layer, scale);
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(canvas, Qt::IntersectClip);
    painter.translate(canvas.topLeft());
    painter.scale(canvas.width() / canvasWidth, canvas.height() / canvasHeight);
    gradients(painter);
    painter.restore();

    painter.save();
    painter.resetTransform();
    layer.setDevicePixelRatio(dpr);
    painter.drawImage(QPointF(pixels.left() / dpr, pixels.top() / dpr), layer);
    painter.restore();
}

void ReelOverlay::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    const QSize wanted = size() * dpr;
    if (cache_.isNull() || cache_.size() != wanted || cache_.devicePixelRatio() != dpr) {
        cache_ = QPixmap(wanted);
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Qt::transparent);
        QPainter p(&cache_);
        paint(p, QRectF(rect()), platform_);
    }
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
}

} // namespace quorbel
