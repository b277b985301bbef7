// The renderer's image makers and caches: background, smooth rectangles, card
// shadows, pointer images, click frames, the lens and the motion-blur counts.

#include "render/backdrop.h"
#include "render/click_effects.h"
#include "render/frame_renderer.h"
#include "render/lens.h"
#include "render/motion_blur.h"
#include "support/test_support.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quorbel;

namespace {

// Pixel at y-up (x, y) of an image: r, g, b, a.
std::array<int, 4> at(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, img.height() - 1 - y);
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

int byte(double v) { return int(std::lround(v * 255)); }

} // namespace

TEST(Background, KindsAndFallbacks)
{
    // Gradient ends: the top-left corner is `from`, the bottom-right `to`.
    for (const char* id : {"ocean", "mint", "no-such-preset", ""}) {
        BackgroundSettings b;
        b.gradientID = id;
        const QImage img = makeBackground(b, QSize(1920, 1080));
        const GradientPreset& p = GradientPreset::find(id);
        const auto tl = at(img, 0, 1079), br = at(img, 1919, 0);
        EXPECT_NEAR(tl[0], byte(p.from.r), 1) << id;
        EXPECT_NEAR(tl[2], byte(p.from.b), 1) << id;
        EXPECT_NEAR(br[0], byte(p.to.r), 1) << id;
        EXPECT_NEAR(br[1], byte(p.to.g), 1) << id;
    }
    // An unknown id draws the sunset gradient.
    BackgroundSettings unknown;
    unknown.gradientID = "Sunset";
    BackgroundSettings sunset;
    EXPECT_EQ(makeBackground(unknown, QSize(64, 36)), makeBackground(sunset, QSize(64, 36)));

    // A missing picture: the flat (0.12, 0.12, 0.14) whatever the blur.
    BackgroundSettings missing;
    missing.kind = BackgroundKind::image;
    missing.imagePath = "/no/such/picture.png";
    missing.blur = 0.8;
    const QImage flat = makeBackground(missing, QSize(320, 180));
    for (auto [x, y] : {std::pair {0, 0}, {160, 90}, {319, 179}})
        EXPECT_EQ(at(flat, x, y), (std::array<int, 4> {31, 31, 36, 255}));
}

TEST(Background, PictureCoversFrameAndShowsItsMiddleBand)
{
    // 1000 × 1000 on 1920 × 1080: scale 1.92, the middle 1000 × 562.5 band shows,
    // so the picture's row 218.75 (from the top) is the frame's top edge. A colour
    // change at picture row 230 lands (230 − 218.75) × 1.92 = 21.6 rows down.
    QTemporaryDir dir;
    QImage pic(1000, 1000, QImage::Format_RGB32);
    pic.fill(Qt::green);
    QPainter(&pic).fillRect(0, 0, 1000, 230, Qt::red);
    const QString path = dir.filePath("p.png");
    ASSERT_TRUE(pic.save(path));
    BackgroundSettings b;
    b.kind = BackgroundKind::image;
    b.imagePath = path.toStdString();
    const QImage img = makeBackground(b, QSize(1920, 1080));
    EXPECT_GT(qRed(img.pixel(960, 20)), 240);
    EXPECT_GT(qGreen(img.pixel(960, 23)), 240);
    // Blurred (sigma 16.2 at blur 0.5), the corners stay opaque.
    b.blur = 0.5;
    const QImage blurred = makeBackground(b, QSize(1920, 1080));
    for (auto [x, y] : {std::pair {0, 0}, {1919, 1079}, {0, 1079}})
        EXPECT_EQ(qAlpha(blurred.pixel(x, y)), 255);
    EXPECT_GT(qRed(blurred.pixel(960, 0)), 200);
    EXPECT_LT(qRed(blurred.pixel(960, 60)), 60);
}

TEST(SmoothRect, ShapeSizesAndCache)
{
    FrameRenderer r;
    EXPECT_TRUE(r.smoothRect(RectD {5, 5, 0, 10}, 2, RGBA {}).isEmpty());
    const PlacedImage tiny = r.smoothRect(RectD {5, 5, 0.4, 10}, 0, RGBA {});
    ASSERT_FALSE(tiny.isEmpty());
    EXPECT_EQ(tiny.image.width(), 1);
    EXPECT_TRUE(r.smoothRect(RectD {0, 0, NAN, 10}, 2, RGBA {}).isEmpty());
    EXPECT_TRUE(r.smoothRect(RectD {0, 0, 1e9, 10}, 2, RGBA {}).isEmpty());

    FrameRenderer c;
    const RGBA white {1, 1, 1, 1};
    const PlacedImage a = c.smoothRect(RectD {10.5, 20, 200, 100}, 30, white);
    const PlacedImage b = c.smoothRect(RectD {300, 7.25, 200, 100}, 30, white);
    EXPECT_EQ(c.cacheCounts().smoothRect, 1u);
    EXPECT_EQ(a.image.cacheKey(), b.image.cacheKey()) << "one bitmap at both places";
    EXPECT_EQ(b.origin, QPointF(300, 7.25));
    // Corners transparent, middle and edge middles opaque.
    EXPECT_EQ(at(a.image, 0, 0)[3], 0);
    EXPECT_EQ(at(a.image, 199, 99)[3], 0);
    EXPECT_EQ(at(a.image, 100, 50)[3], 255);
    EXPECT_EQ(at(a.image, 1, 50)[3], 255);
    // Radii 2.13 and 2.2 both key to 9 quarter pixels.
    c.smoothRect(RectD {0, 0, 50, 50}, 2.13, white);
    c.smoothRect(RectD {0, 0, 50, 50}, 2.2, white);
    EXPECT_EQ(c.cacheCounts().smoothRect, 2u);
    // The 66th distinct rectangle empties the dictionary first.
    for (int i = 3; i <= 65; ++i)
        c.smoothRect(RectD {0, 0, double(10 + i), 10}, 1, white);
    EXPECT_EQ(c.cacheCounts().smoothRect, 65u);
    c.smoothRect(RectD {0, 0, 500, 10}, 1, white);
    EXPECT_EQ(c.cacheCounts().smoothRect, 1u);
}

TEST(ContinuousCorners, PillAndPlainRectangle)
{
    const QRectF r(0, 0, 100, 40);
    const QPainterPath pill = continuousRoundedRect(r, 1000);
    EXPECT_NEAR(pill.boundingRect().width(), 100, 1e-6);
    EXPECT_FALSE(pill.contains(QPointF(1, 1)));
    EXPECT_TRUE(pill.contains(QPointF(50, 20)));
    EXPECT_TRUE(pill.contains(QPointF(2, 20))) << "a fully rounded end reaches the edge at mid height";
    const QPainterPath plain = continuousRoundedRect(r, 0);
    EXPECT_TRUE(plain.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, NAN, 1), 3).isEmpty());
}

TEST(CardShadow, OffsetWholePixelCropAndStrength)
{
    FrameRenderer r;
    const double m = 1080;
    const RectD card {400.3, 300.6, 300, 300};
    const PlacedImage sh = r.cardShadow(card, 40, false, 1.0, m);
    ASSERT_FALSE(sh.isEmpty());
    // The crop rectangle has whole-pixel edges and reaches 3 sigmas round the card.
    EXPECT_EQ(sh.origin.x(), std::floor(sh.origin.x()));
    EXPECT_EQ(sh.origin.y(), std::floor(sh.origin.y()));
    EXPECT_NEAR(sh.origin.x(), card.x - 3 * 0.022 * m, 1.0);
    EXPECT_NEAR(sh.origin.y(), card.y - 0.012 * m - 3 * 0.022 * m, 1.0);
    // Black, full strength 0.6 under the middle, centred 0.012·m below the card.
    const int cx = int(card.midX() - sh.origin.x());
    const int cy = int(card.midY() - 0.012 * m - sh.origin.y());
    const auto mid = at(sh.image, cx, cy);
    EXPECT_EQ(mid[0], 0);
    EXPECT_NEAR(mid[3], 153, 2);
    const int up = at(sh.image, cx, cy + 170)[3], down = at(sh.image, cx, cy - 170)[3];
    EXPECT_NEAR(up, down, 2) << "symmetric about the moved-down centre";
    // Same key: cached; squircle corners: a new shadow.
    EXPECT_EQ(r.cardShadow(card, 40, false, 1.0, m).image.cacheKey(), sh.image.cacheKey());
    EXPECT_NE(r.cardShadow(card, 40, true, 1.0, m).image.cacheKey(), sh.image.cacheKey());
}

TEST(BackgroundCache, AnyFieldChangeReplacesTheEntry)
{
    FrameRenderer r;
    BackgroundSettings b;
    b.kind = BackgroundKind::solid;
    const QImage a1 = r.background(b, QSize(64, 36));
    EXPECT_EQ(r.background(b, QSize(64, 36)).cacheKey(), a1.cacheKey());
    BackgroundSettings b2 = b;
    b2.solid.g = std::nextafter(b.solid.g, 1.0); // one bit of one component
    const QImage a2 = r.background(b2, QSize(64, 36));
    EXPECT_NE(a2.cacheKey(), a1.cacheKey());
    EXPECT_NE(r.background(b, QSize(64, 36)).cacheKey(), a1.cacheKey()) << "single entry: the old one is gone";
}

TEST(CursorImage, SizesAndHotspots)
{
    struct Case {
        CursorStyle style;
        double h;
        int w, hgt;
        QPointF hotspot;
    };
    const std::vector<Case> cases = {
        {CursorStyle::arrow, 30, 34, 45, {7.5, 37.5}},
        {CursorStyle::whiteArrow, 30, 34, 45, {7.5, 37.5}},
        {CursorStyle::dot, 30, 30, 30, {15, 15}},
        {CursorStyle::ring, 30, 57, 57, {28.5, 28.5}},
        {CursorStyle::arrow, 8, 13, 16, {4, 12}}, // margin 4, not 2
    };
    FrameRenderer r;
    for (const Case& c : cases) {
        const auto img = r.cursorImage(c.style, c.h, RGBA {1, 0, 0, 1});
        ASSERT_TRUE(img);
        EXPECT_EQ(img->image.width(), c.w) << int(c.style);
        EXPECT_EQ(img->image.height(), c.hgt) << int(c.style);
        EXPECT_EQ(img->hotspot, c.hotspot) << int(c.style);
    }
    // The arrow's tip is its hotspot: dark body just inside it, white outline.
    const auto arrow = r.cursorImage(CursorStyle::arrow, 30, RGBA {});
    const auto body = at(arrow->image, 10, 28);
    EXPECT_LT(body[0], 40);
    EXPECT_EQ(body[3], 255);
    for (double h : {0.0, 30.0, 300.0})
        EXPECT_FALSE(r.cursorImage(CursorStyle::hidden, h, RGBA {}));
    EXPECT_FALSE(r.cursorImage(CursorStyle::arrow, NAN, RGBA {}));
    EXPECT_FALSE(r.cursorImage(CursorStyle::arrow, INFINITY, RGBA {}));
    EXPECT_FALSE(r.cursorImage(CursorStyle::arrow, 1e12, RGBA {}));
}

TEST(CursorImage, CacheSharesIntegerHeightsAndEmptiesPast32)
{
    FrameRenderer r;
    const auto a = r.cursorImage(CursorStyle::dot, 30.2, RGBA {});
    const auto b = r.cursorImage(CursorStyle::dot, 30.7, RGBA {});
    EXPECT_EQ(a->image.cacheKey(), b->image.cacheKey());
    r.cursorImage(CursorStyle::dot, 30.2, RGBA {0, 0, 0, 0.5}); // accent alone differs: new entry
    EXPECT_EQ(r.cacheCounts().cursor, 2u);
    for (int h = 1; r.cacheCounts().cursor < 33; ++h)
        r.cursorImage(CursorStyle::ring, 40 + h, RGBA {});
    EXPECT_EQ(r.cacheCounts().cursor, 33u);
    r.cursorImage(CursorStyle::arrow, 99, RGBA {});
    EXPECT_EQ(r.cacheCounts().cursor, 1u);
}

TEST(ClickEffects, StepsAndFrames)
{
    struct StepCase {
        double elapsed;
        int step;
    };
    for (const StepCase& c : std::vector<StepCase> {{0, 0}, {0.3, 24}, {0.6, 48}, {0.00625, 1}, {0.9, 48}, {-1, 0}, {NAN, 0}})
        EXPECT_EQ(clickStep(c.elapsed), c.step) << c.elapsed;
    EXPECT_TRUE(clickActive(1.6, 1.0));
    EXPECT_FALSE(clickActive(1.61, 1.0));

    const double R = 30;
    const auto first = makeClickFrame(ClickStyle::ripple, 0, R, RGBA {0.97, 0.8, 0.3, 0});
    ASSERT_TRUE(first);
    const int N = int(std::ceil(2.6 * R + 8));
    EXPECT_EQ(first->width(), N);
    // Step 0: ring at 0.35 R fully opaque (the colour's alpha 0 is not used),
    // the inside filled at 0.18.
    const int c = N / 2;
    EXPECT_GT(at(*first, int(c + 0.35 * R), c)[3], 230);
    EXPECT_NEAR(at(*first, c, c)[3], 46, 2);
    // Step 48: opacity 0, nothing shows.
    const auto last = makeClickFrame(ClickStyle::ripple, 48, R, RGBA {1, 1, 1, 1});
    ASSERT_TRUE(last);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            ASSERT_EQ(qAlpha(last->pixel(x, y)), 0);
    // Disc style at step 24: radius R (0.55 + 0.35 × 0.875), alpha 0.4 × 0.5^1.6.
    const auto disc = makeClickFrame(ClickStyle::circle, 24, R, RGBA {1, 1, 1, 1});
    EXPECT_NEAR(at(*disc, c, c)[3], byte(0.4 * std::pow(0.5, 1.6)), 1);
    EXPECT_EQ(at(*disc, int(c + 0.9 * R) + 2, c)[3], 0);
    EXPECT_FALSE(makeClickFrame(ClickStyle::circle, 0, -2, RGBA {})) << "N < 5";
    EXPECT_FALSE(makeClickFrame(ClickStyle::none, 0, R, RGBA {}));
    EXPECT_FALSE(makeClickFrame(ClickStyle::ripple, 0, INFINITY, RGBA {}));

    FrameRenderer r;
    for (int i = 0; i < 257; ++i)
        r.clickImage(ClickStyle::ripple, i % 49, 10 + i / 49, RGBA {});
    EXPECT_EQ(r.cacheCounts().click, 257u);
    r.clickImage(ClickStyle::circle, 0, 10, RGBA {});
    EXPECT_EQ(r.cacheCounts().click, 1u);
}

TEST(MotionBlur, SampleCounts)
{
    struct Case {
        double d, frame;
        int n;
    };
    for (const Case& c : std::vector<Case> {{30, 1 / 60.0, 11}, {30, 1 / 30.0, 8}, {2, 1 / 60.0, 3}, {1, 1 / 60.0, 1},
                                           {0, 1 / 30.0, 1}, {1000, 1 / 60.0, 16}, {NAN, 1 / 60.0, 1}, {INFINITY, 1 / 60.0, 16}})
        EXPECT_EQ(screenSampleCount(c.d, c.frame), c.n) << c.d << " " << c.frame;
    for (const Case& c : std::vector<Case> {{1.5, 1 / 60.0, 1}, {1.6, 1 / 60.0, 3}, {40, 1 / 60.0, 11}, {40, 1 / 30.0, 6},
                                           {400, 1 / 60.0, 12}, {NAN, 1 / 60.0, 1}})
        EXPECT_EQ(lensSampleCount(c.d, c.frame), c.n) << c.d << " " << c.frame;

    EXPECT_FALSE(shutterAt(1, 1 / 60.0, 0).open());
    const Shutter s = shutterAt(1, 1 / 60.0, 0.5);
    EXPECT_DOUBLE_EQ(s.t0, 1 - 1 / 240.0);
    EXPECT_DOUBLE_EQ(s.sampleTime(0, 2), s.t0 + s.s * 0.25);
    EXPECT_FALSE(shutterAt(1, 1 / 60.0, NAN).open());

    // A crop at rest moves nothing; a crop moved sideways by 30 output pixels
    // (screen pixels times rect.w / c.w) moves 30.
    const SizeD screen {1920, 1080};
    const RectD rect {0, 0, 960, 540}, c0 {0, 0, 960, 540}, c1 {30, 0, 960, 540};
    EXPECT_EQ(cropMovement(screen, rect, c0, c0), 0);
    EXPECT_NEAR(cropMovement(screen, rect, c0, c1), 30, 1e-9);
    EXPECT_EQ(cropMovement(screen, rect, c0, RectD {0, 0, 0, 0}), 0) << "not a number: no blur";
}

TEST(Lens, StateAndKernel)
{
    const RectD rect {100, 50, 800, 450};
    EXPECT_FALSE(lensStateAt(ZoomState {2, 0.5, 0.5, 0.005}, rect, 1080, 0.2));
    const auto st = lensStateAt(ZoomState {2, 0.25, 0.2, 1}, rect, 1080, 0.2);
    ASSERT_TRUE(st);
    EXPECT_DOUBLE_EQ(st->center.x(), 300);
    EXPECT_DOUBLE_EQ(st->center.y(), 50 + 0.8 * 450);
    EXPECT_DOUBLE_EQ(st->radius, 216);
    EXPECT_GT(lensOpenEase(0.8), 1) << "overshoots while opening";
    EXPECT_EQ(lensSampleCount(lensMovement(*st, *st), 1 / 60.0), 1);

    EXPECT_NEAR(LensKernel::phi(0), 0.5, 1e-12);
    EXPECT_NEAR(LensKernel::phi(100), 1, 1e-9);
    EXPECT_NEAR(LensKernel::phi(-100), 0, 1e-9);
    const LensKernel& k = LensKernel::shared();
    for (double z : {-3.3, -0.7, 0.1, 1.9})
        EXPECT_NEAR(k.phiFast(float(z)), LensKernel::phi(z), 1e-4);

    // The extent is clipped to the picture.
    const QRect picture(0, 0, 400, 300);
    const QRect e = lensExtent(LensState {QPointF(390, 150), 50, 2}, picture, 300);
    EXPECT_EQ(e.right(), 399);
    EXPECT_TRUE(lensExtent(LensState {QPointF(900, 150), 50, 2}, picture, 300).isEmpty());
}

TEST(Lens, MagnificationOneLeavesThePictureAndTwoMagnifies)
{
    // A picture whose blue channel is x / 2 and green y / 2 (y-up), opaque.
    QImage pic(400, 400, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < 400; ++r)
        for (int x = 0; x < 400; ++x)
            pic.setPixel(x, r, qRgb(90, (399 - r) / 2, x / 2));
    const Canvas src = Canvas::wrapConst(pic);
    const QRect picture(0, 0, 400, 400);
    auto layer = [&](double mag) {
        const LensState st {QPointF(200, 200), 120, mag};
        const QRect area = lensExtent(st, picture, 400);
        std::vector<float> acc(std::size_t(area.width() * area.height() * 4), 0.0f);
        accumulateLensLayer(src, picture, st, 400, 1.0f, acc.data(), area);
        QImage out = pic.copy();
        compositeFloatOver(Canvas::wrap(out), acc.data(), area);
        return out;
    };
    const QImage one = layer(1);
    // Inside the glass, short of the rim's soft band (radius − rimSoft = 110.4),
    // every pixel is the picture's own.
    int changed = 0;
    for (int y = 100; y < 300; ++y)
        for (int x = 100; x < 300; ++x)
            if (std::hypot(x + 0.5 - 200, y + 0.5 - 200) < 108 && one.pixel(x, y) != pic.pixel(x, y))
                ++changed;
    EXPECT_EQ(changed, 0);
    // At the rim it brightens; outside, the shadow darkens below the lens.
    EXPECT_GT(qRed(one.pixel(200, 200 - 118)), 90);
    EXPECT_LT(qRed(pic.pixel(200, 399 - (200 - 125))), 91);
    EXPECT_LT(qRed(one.pixel(200, 399 - (200 - 125))), 88);

    // mag 2: a pixel 40 px right of the centre shows the picture 20 px right
    // (plus the small r⁴ term: k = (40/120)^4 = 0.0123).
    const QImage two = layer(2);
    const int x = 240, row = 399 - 200;
    const double expectX = 200 + 40.5 * (1 + 0.0127) / 2 - 0.5;
    EXPECT_NEAR(qBlue(two.pixel(x, row)), expectX / 2, 1.0);
}

TEST(Lens, LayerFollowsTheKernelFormulasPixelByPixel)
{
    // The per-pixel loop against the formulas written out plainly in double
    // precision, for two overlapping states summed at half weight, over a
    // picture with see-through parts (where the shadow shows under the glass)
    // and a lens that runs off the picture's edge.
    QImage pic(300, 240, QImage::Format_ARGB32_Premultiplied);
    for (int r = 0; r < 240; ++r)
        for (int x = 0; x < 300; ++x) {
            const int a = x < 150 ? 255 : 128 + (r % 64);
            pic.setPixel(x, r, qPremultiply(qRgba((x * 7) % 256, (r * 5) % 256, (x + r) % 256, a)));
        }
    const Canvas src = Canvas::wrapConst(pic);
    const QRect picture(0, 0, 300, 240);
    const double m = 240;
    const std::vector<LensState> states = {{QPointF(140, 120), 70, 2.5}, {QPointF(260, 110), 60, 1.7}};

    auto read = [&](double px, double py) { // bilinear, transparent outside, 0…1
        std::array<double, 4> s {0, 0, 0, 0};
        const double u = px - 0.5, v = py - 0.5, fu = std::floor(u), fv = std::floor(v);
        for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
                const int i = int(fu) + di, j = int(fv) + dj;
                if (i < 0 || j < 0 || i >= 300 || j >= 240)
                    continue;
                const double w = (di ? u - fu : 1 - (u - fu)) * (dj ? v - fv : 1 - (v - fv));
                const QRgb p = reinterpret_cast<const QRgb*>(pic.constScanLine(239 - j))[i]; // premultiplied
                s[0] += qBlue(p) * w / 255;
                s[1] += qGreen(p) * w / 255;
                s[2] += qRed(p) * w / 255;
                s[3] += qAlpha(p) * w / 255;
            }
        return s;
    };
    auto kernel = [&](const LensState& st, double px, double py) {
        const double dx = px - st.center.x(), dy = py - st.center.y(), dist = std::hypot(dx, dy);
        const double R = st.radius, mag = st.mag;
        const double k = (mag - 1) * std::pow(std::min(dist / R, 1.0), 4);
        auto at = [&](double f) { return read(st.center.x() + dx * f / mag, st.center.y() + dy * f / mag); };
        const auto red = at(1 + 1.06 * k), green = at(1 + k), blue = at(1 + 0.94 * k);
        const double mask = std::clamp((R - dist) / 1.5, 0.0, 1.0);
        std::array<double, 4> body {blue[0] * mask, green[1] * mask, red[2] * mask,
                                    std::max({red[3], green[3], blue[3]}) * mask};
        const double rimSoft = std::max(0.08 * R, 6.0);
        const double rimA = 0.45 * std::clamp((dist - (R - rimSoft)) / rimSoft, 0.0, 1.0) * mask;
        const double sigma = 0.02 * m;
        const double ds = std::hypot(px - st.center.x(), py - (st.center.y() - 0.012 * m));
        const double shadowA = 0.35 * LensKernel::phi((R - ds) / sigma) * (1 - std::exp(-R * R / (2 * sigma * sigma)));
        std::array<double, 4> out;
        for (int c = 0; c < 3; ++c)
            out[std::size_t(c)] = rimA + body[std::size_t(c)] * (1 - rimA);
        out[3] = rimA + (body[3] + shadowA * (1 - body[3])) * (1 - rimA);
        return out;
    };

    QRect area;
    for (const LensState& st : states)
        area = area.united(lensExtent(st, picture, m));
    std::vector<float> acc(std::size_t(area.width()) * std::size_t(area.height()) * 4, 0.0f);
    accumulateLensLayers(src, picture, states, m, 0.5f, acc.data(), area);
    double worst = 0;
    for (int Y = area.y(); Y <= area.bottom(); Y += 3)
        for (int X = area.x(); X <= area.right(); X += 3) {
            std::array<double, 4> expect {0, 0, 0, 0};
            for (const LensState& st : states) {
                if (!lensExtent(st, picture, m).contains(X, Y))
                    continue;
                const auto o = kernel(st, X + 0.5, Y + 0.5);
                for (int c = 0; c < 4; ++c)
                    expect[std::size_t(c)] += 0.5 * o[std::size_t(c)];
            }
            const float* got = acc.data() + (std::size_t(area.bottom() - Y) * std::size_t(area.width()) + std::size_t(X - area.x())) * 4;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(double(got[c]) - expect[std::size_t(c)]));
        }
    // Within a step of 8-bit colour: the loop's bilinear weights are 1/256 steps.
    EXPECT_LT(worst, 1.0 / 255);
}
