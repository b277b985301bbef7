// The reel overlay painted into pictures: where the phone canvas lands in
// the area it is given, what each platform draws at its fixed places, and
// the overlay over a vertical take in the editor window.

#include "window_test_support.h"

#include "editor/window/player_view.h"
#include "editor/window/preview_card.h"
#include "editor/window/reel_overlay.h"

#include "app/ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>

using namespace quorbel;
using namespace quorbel::test;

namespace {

// The overlay of `platform` painted over `background` in an image of `size`.
QImage painted(ReelPlatform platform, QSize size, QColor background, qreal dpr = 1)
{
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(background);
    QPainter p(&image);
    ReelOverlay::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), platform);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The smallest rectangle holding every pixel that is not fully clear.
QRect covered(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

int brightIn(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) > 160;
    return count;
}

// Whether `glyph`, drawn in white in `font` at `scale` as the overlay draws
// its text, shows anywhere in `area`: at some place the picture is bright
// along the glyph's strokes and dark away from them, give or take a pixel
// for where the strokes fall.
bool showsGlyph(const QImage& image, const QRect& area, const QFont& font, qreal scale, const QString& glyph)
{
    QImage drawn(96, 96, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    drawn.setDotsPerMeterX(2835); // 72 dots per inch, as the overlay's canvas
    drawn.setDotsPerMeterY(2835);
    QPainter p(&drawn);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(4, 4 + QFontMetricsF(font, &drawn).ascent()), glyph);
    p.end();
    const auto stroke = [&drawn](int x, int y) { return drawn.valid(x, y) && qAlpha(drawn.pixel(x, y)) > 128; };
    const auto near = [](int x, int y, const auto& test) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (test(x + dx, y + dy))
                    return true;
        return false;
    };
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (stroke(x, y))
                ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty())
        return false;
    for (int top = area.top(); top + ink.height() <= area.bottom() + 1; ++top)
        for (int left = area.left(); left + ink.width() <= area.right() + 1; ++left) {
            const auto bright = [&](int x, int y) {
                const QPoint at(left + x - ink.left(), top + y - ink.top());
                return image.valid(at) && qGray(image.pixel(at)) > 190;
            };
            int on = 0, onFound = 0, off = 0, offFound = 0;
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                for (int x = ink.left(); x <= ink.right(); ++x) {
                    if (stroke(x, y)) {
                        ++on;
                        onFound += near(x, y, bright);
                    } else if (!near(x, y, stroke)) {
                        ++off;
                        offFound += !bright(x, y);
                    }
                }
            if (onFound >= on * 0.9 && offFound >= off * 0.9)
                return true;
        }
    return false;
}

const ReelPlatform kWithFurniture[] = {ReelPlatform::instagram, ReelPlatform::tiktok, ReelPlatform::youtube};

} // namespace

TEST(ReelOverlay, TheCanvasFillsTheAreasShorterSideAndIsCentred)
{
    struct Case {
        QSize area;
        QRectF canvas;
    };
    for (const Case& c : {Case {{800, 400}, {287.4, 0, 225.1, 400}}, Case {{400, 900}, {0, 94.6, 400, 710.8}},
                          Case {{390, 693}, {0, 0, 390, 693}}}) {
        const QRectF r = ReelOverlay::canvasRect(QRectF(QPointF(0, 0), QSizeF(c.area)));
        EXPECT_NEAR(r.x(), c.canvas.x(), 0.05) << c.area.width();
        EXPECT_NEAR(r.y(), c.canvas.y(), 0.05) << c.area.width();
        EXPECT_NEAR(r.width(), c.canvas.width(), 0.05) << c.area.width();
        EXPECT_NEAR(r.height(), c.canvas.height(), 0.05) << c.area.width();
        // Nothing is painted outside the canvas, and its gradients reach every
        // edge; a pixel the edge only grazes may stay clear.
        const QRect box = covered(painted(ReelPlatform::youtube, c.area, Qt::transparent));
        EXPECT_NEAR(box.left(), c.canvas.left(), 1) << c.area.width();
        EXPECT_NEAR(box.top(), c.canvas.top(), 1) << c.area.width();
        EXPECT_NEAR(box.right() + 1, c.canvas.right(), 1) << c.area.width();
        EXPECT_NEAR(box.bottom() + 1, c.canvas.bottom(), 1) << c.area.width();
    }
}

TEST(ReelOverlay, OffDrawsOnlyTheGradientsAndTheStatusBar)
{
    const QImage off = painted(ReelPlatform::off, {390, 693}, QColor(128, 128, 128));
    // Below the status bar every row is one colour: the gradients, or the picture.
    for (int y = 44; y < 693; ++y)
        for (int x = 0; x < 390; ++x)
            ASSERT_EQ(off.pixel(x, y), off.pixel(195, y)) << x << ", " << y;
    EXPECT_EQ(off.pixel(195, 300), qRgb(128, 128, 128)) << "between the gradients";
    EXPECT_LT(qGray(off.pixel(195, 60)), 120) << "the top gradient";
    EXPECT_LT(qGray(off.pixel(195, 690)), 70) << "the bottom gradient";
    EXPECT_GT(brightIn(off, QRect(28, 10, 40, 24)), 30) << "9:41";
    EXPECT_GT(brightIn(off, QRect(300, 10, 62, 24)), 30) << "the status symbols";
    // A platform's furniture breaks that.
    const QImage tiktok = painted(ReelPlatform::tiktok, {390, 693}, QColor(128, 128, 128));
    EXPECT_GT(brightIn(tiktok, QRect(328, 232, 52, 300)), 300) << "the rail";
}

TEST(ReelOverlay, EveryPlatformHasTheBlackTabBar)
{
    for (ReelPlatform platform : kWithFurniture) {
        const QImage image = painted(platform, {390, 693}, Qt::white);
        // Under the items, and between them at the top, all black.
        for (int y = 672; y < 693; ++y)
            for (int x = 0; x < 390; ++x)
                ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << int(platform) << ": " << x << ", " << y;
        EXPECT_EQ(image.pixel(2, 616), qRgb(0, 0, 0)) << int(platform);
        EXPECT_GT(brightIn(image, QRect(0, 615, 390, 57)), 200) << int(platform) << ": the items";
        EXPECT_GT(qGray(image.pixel(195, 420)), 200) << int(platform) << ": above it the picture";
    }
}

TEST(ReelOverlay, YouTubesProgressIsRedForItsFirst120Points)
{
    const QColor red(0xFF, 0x3B, 0x30);
    for (const qreal dpr : {1.0, 2.0}) {
        const QImage image = painted(ReelPlatform::youtube, {390, 693}, QColor(128, 128, 128), dpr);
        for (int y = 613 * dpr; y < 615 * dpr; ++y) {
            for (int x = 0; x < 120 * dpr; ++x)
                ASSERT_EQ(image.pixelColor(x, y), red) << dpr << ": " << x << ", " << y;
            EXPECT_NE(image.pixelColor(int(121 * dpr), y), red) << dpr;
            EXPECT_GT(qGray(image.pixel(int(200 * dpr), y)), qGray(image.pixel(int(200 * dpr), int(611 * dpr))))
                << "the rest of the bar is lighter than the picture";
        }
        EXPECT_NE(image.pixelColor(60 * dpr, 612 * dpr), red) << dpr;
        EXPECT_EQ(image.pixel(60 * dpr, 615 * dpr), qRgb(0, 0, 0)) << dpr;
    }
}

TEST(ReelOverlay, ALongCaptionIsCutToOneLineAt290)
{
    // The caption lines of TikTok and YouTube are longer than 290 points.
    struct Case {
        ReelPlatform platform;
        QRect band; // the rows of the caption and of the lines above and below it
    };
    for (const Case& c : {Case {ReelPlatform::tiktok, QRect(14, 519, 300, 90)},
                          Case {ReelPlatform::youtube, QRect(14, 523, 300, 88)}}) {
        const QImage image = painted(c.platform, {390, 693}, Qt::black);
        // Up to the caption's right edge there is text, past it none until the rail.
        EXPECT_GT(brightIn(image, QRect(264, c.band.top(), 40, c.band.height())), 20) << int(c.platform);
        EXPECT_EQ(brightIn(image, QRect(306, c.band.top(), 20, c.band.height())), 0) << int(c.platform);
        // One line: nothing runs on under it above the tab bar.
        int lastRow = 0;
        for (int y = c.band.top(); y < 613; ++y)
            if (brightIn(image, QRect(14, y, 290, 1)))
                lastRow = y;
        EXPECT_LT(lastRow, c.band.bottom()) << int(c.platform);
    }
}

TEST(ReelOverlay, TheReelsCaptionShowsNoMissingGlyphBox)
{
    // The Instagram caption's first line holds "✨"; its box, were no font to
    // have it, is the box of any character no font has, in the caption's font.
    constexpr qreal scale = 2;
    const QImage image = painted(ReelPlatform::instagram, {390, 693}, QColor(128, 128, 128), scale);
    image.save(QString::fromStdString((screenshotDir("reel") / "instagram.png").string()));
    QFont caption = Theme::font(14);
    caption.setPointSizeF(14);
    const QRect captionRows = QRect(QPoint(14, 545) * scale, QSize(290, 45) * scale);
    EXPECT_FALSE(showsGlyph(image, captionRows, caption, scale, QString::fromUcs4(U"\U0010FFFD")));
    // The search itself finds a letter of the caption.
    EXPECT_TRUE(showsGlyph(image, captionRows, caption, scale, QStringLiteral("S")));
}

TEST(ReelOverlay, ShowsOverAVerticalTakeInTheEditorWindow)
{
    SolidTake take("Take 1", 2);
    Window w(take.recording());
    w.set([](EditSettings& s) { s.aspect = OutputAspect::vertical; });
    PreviewCard* card = w.view->previewCard();
    QWidget* player = card->playerView();

    w.m().setReelOverlay(ReelPlatform::off);
    EXPECT_EQ(card->reelOverlay(), nullptr);
    QTest::qWait(300);
    w.view->grab().toImage().save(QString::fromStdString((screenshotDir("reel") / "editor-off.png").string()));

    w.m().setReelOverlay(ReelPlatform::tiktok);
    auto* overlay = qobject_cast<ReelOverlay*>(card->reelOverlay());
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->platform(), ReelPlatform::tiktok);
    EXPECT_EQ(overlay->geometry(), player->geometry());
    QTest::qWait(300);
    const QImage shot = w.view->grab().toImage();
    shot.save(QString::fromStdString((screenshotDir("reel") / "editor-tiktok.png").string()));
    // The tab bar's bottom rows, black, at the foot of the canvas in the picture.
    const QRect area = rectIn(w.view.get(), player);
    const QRectF canvas = ReelOverlay::canvasRect(QRectF(area));
    const QPoint foot(int(canvas.left() + 4), int(canvas.bottom() - 4));
    EXPECT_EQ(QColor(shot.pixel(foot)), QColor(Qt::black));
    EXPECT_NE(QColor(shot.pixel(QPoint(int(canvas.center().x()), int(canvas.top() + canvas.height() / 2)))),
              QColor(Qt::black));
}
