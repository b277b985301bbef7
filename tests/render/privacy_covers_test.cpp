// Blur boxes and privacy covers hiding parts of a screen picture, on real pixels.

#include "render/privacy_covers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>

namespace quorbel {
namespace {

QImage checker(int w, int h, int cell)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = ((x / cell + y / cell) % 2) ? 0xffffffffu : 0xff000000u;
    }
    return img;
}

QImage noise(int w, int h)
{
    std::mt19937 gen(7);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = 0xff000000u | (gen() & 0xffffffu);
    }
    return img;
}

QImage halves(int w, int h) // black left, white right
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = x < w / 2 ? 0xff000000u : 0xffffffffu;
    }
    return img;
}

quint32 at(const QImage& img, int x, int y)
{
    return reinterpret_cast<const quint32*>(img.constScanLine(y))[x];
}

constexpr quint32 solidCover = 0xff0a0a0du; // (0.04, 0.04, 0.05) opaque, as ARGB

// Bounding rectangle (rows top first) of the pixels that differ.
QRect changed(const QImage& a, const QImage& b)
{
    QRect r;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (at(a, x, y) != at(b, x, y))
                r = r.united(QRect(x, y, 1, 1));
    return r;
}

double variance(const QImage& img, const QRect& area)
{
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = at(img, x, y) & 0xff;
            sum += v;
            sum2 += v * v;
            ++n;
        }
    const double mean = sum / n;
    return sum2 / n - mean * mean;
}

BlurRegion box(double x, double y, double w, double h, BlurStyle style, double strength = 0.5, double start = 0,
               double end = 10)
{
    BlurRegion b;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    b.style = style;
    b.strength = strength;
    b.start = start;
    b.end = end;
    return b;
}

PrivacyCover cover(SensitiveKind kind, std::vector<std::array<float, 5>> samples, double start = 0,
                   double end = 100, std::string key = "email:someone@example.com")
{
    PrivacyCover c;
    c.id = key;
    c.kind = kind;
    c.key = std::move(key);
    c.label = "item";
    c.start = start;
    c.end = end;
    for (const auto& s : samples)
        c.frames.insert(c.frames.end(), s.begin(), s.end());
    return c;
}

void save(const QImage& img, const std::string& name)
{
    const auto path = test::artifactDir("overlays") / name;
    ASSERT_TRUE(img.save(QString::fromStdString(path.string())));
}

TEST(PrivacyCovers, RectangleAtATime)
{
    struct Case {
        const char* what;
        std::vector<std::array<float, 5>> samples;
        double t;
        std::optional<double> x;
    };
    const Case cases[] = {
        {"moved back along its motion", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}, {10.5f, 0.3f, 0.1f, 0.1f, 0.1f}}, 9.8, 0.16},
        {"next detection too far: stays", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}, {11.0f, 0.3f, 0.1f, 0.1f, 0.1f}}, 9.8, 0.2},
        {"moved on after the last", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}, {10.5f, 0.3f, 0.1f, 0.1f, 0.1f}}, 10.7, 0.34},
        {"interpolated", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}, {10.5f, 0.3f, 0.1f, 0.1f, 0.1f}}, 10.25, 0.25},
        {"bisected among three",
         {{1.0f, 0.0f, 0.1f, 0.1f, 0.1f}, {2.0f, 0.5f, 0.1f, 0.1f, 0.1f}, {3.0f, 0.7f, 0.1f, 0.1f, 0.1f}},
         2.5,
         0.6},
        {"one sample", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}}, 12, 0.2},
        {"equal times do not divide by zero", {{10.0f, 0.2f, 0.1f, 0.1f, 0.1f}, {10.0f, 0.4f, 0.1f, 0.1f, 0.1f}}, 9, 0.2},
        {"no samples", {}, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<CoverSample> r = coverRectAt(cover(SensitiveKind::email, c.samples), c.t);
        ASSERT_EQ(r.has_value(), c.x.has_value()) << c.what;
        if (r) {
            EXPECT_NEAR(r->x, *c.x, 1e-6) << c.what;
            EXPECT_NEAR(r->w, 0.1, 1e-6) << c.what; // the size never changes by motion
        }
    }
}

// Geometry and what is in force, with solid covers so the changed area is exact.
// Picture 256 × 128: fractions of it are exact in single precision.
TEST(PrivacyCovers, WhatIsDrawnWhere)
{
    const double W = 256, H = 128;
    const auto px = [&](double x, double y, double w, double h) {
        return std::array<float, 5> {0.f, float(x / W), float(y / H), float(w / W), float(h / H)};
    };
    PrivacySettings none;
    PrivacySettings text = none;
    text.hideSensitive = true;
    text.style = BlurStyle::solid;
    text.covers = {cover(SensitiveKind::email, {px(100, 50, 3, 10)})};
    PrivacySettings face = none;
    face.hideFaces = true;
    face.style = BlurStyle::solid;
    face.faceCovers = {cover(SensitiveKind::face, {px(100, 50, 3, 10)})};
    PrivacySettings off = text;
    off.hideSensitive = false;
    off.faceCovers = face.faceCovers;
    PrivacySettings ignored = text;
    ignored.ignored = {"email:someone@example.com"};
    PrivacySettings empty = text;
    empty.covers[0].frames.clear();
    PrivacySettings late = text;
    late.covers[0].start = 6;

    struct Case {
        const char* what;
        std::vector<BlurRegion> blurs;
        PrivacySettings privacy;
        double t;
        QRect expected; // rows top first; null: nothing changes
    };
    const std::vector<Case> cases = {
        {"box ending at the frame time", {box(0.25, 0.25, 0.25, 0.5, BlurStyle::solid, 0.5, 1, 5)}, none, 5,
         QRect(64, 32, 64, 64)},
        {"box not yet started", {box(0.25, 0.25, 0.25, 0.5, BlurStyle::solid, 0.5, 6, 8)}, none, 5, QRect()},
        {"box 1 px wide after rounding", {box(160 / W, 0.25, 0.9 / W, 0.5, BlurStyle::solid)}, none, 5, QRect()},
        {"box 2 px wide after rounding", {box(160.25 / W, 0.25, 1.5 / W, 0.5, BlurStyle::solid)}, none, 5,
         QRect(160, 32, 2, 64)},
        {"box partly outside", {box(0.9, -0.5, 0.5, 1.0, BlurStyle::solid)}, none, 5, QRect(230, 0, 26, 64)},
        {"text cover grows to 9 × 16", {}, text, 5, QRect(97, 47, 9, 16)},
        {"face cover of 3 × 10 skipped", {}, face, 5, QRect()},
        {"both switches off: only the box", {box(0, 0, 0.25, 0.25, BlurStyle::solid)}, off, 5, QRect(0, 0, 64, 32)},
        {"ignored key", {}, ignored, 5, QRect()},
        {"cover without samples", {}, empty, 5, QRect()},
        {"cover not yet started", {}, late, 5, QRect()},
    };
    const QImage input = noise(int(W), int(H));
    for (const Case& c : cases) {
        const QImage out = hideRegions(input, c.t, c.blurs, c.privacy);
        ASSERT_EQ(out.size(), input.size()) << c.what;
        EXPECT_EQ(changed(input, out), c.expected) << c.what;
        if (!c.expected.isNull()) {
            EXPECT_EQ(at(out, c.expected.center().x(), c.expected.center().y()), solidCover) << c.what;
        }
    }
}

TEST(PrivacyCovers, NothingInForceReturnsTheInputUncopied)
{
    const QImage input = noise(64, 48);
    const QImage out = hideRegions(input, 1, {box(0, 0, 1, 1, BlurStyle::blur, 0.5, 2, 3)}, PrivacySettings {});
    EXPECT_EQ(out.constBits(), input.constBits());
}

// The three styles over a high-contrast pattern: inside each box the pattern's
// detail is gone, outside not one pixel changed.
TEST(PrivacyCovers, StylesHideThePatternAndNothingElse)
{
    const QImage input = checker(320, 240, 2);
    const std::vector<BlurRegion> boxes = {
        box(0.05, 0.1, 0.25, 0.4, BlurStyle::blur, 1.0),
        box(0.375, 0.1, 0.25, 0.4, BlurStyle::pixelate, 1.0),
        box(0.7, 0.1, 0.25, 0.4, BlurStyle::solid, 1.0),
    };
    const QImage out = hideRegions(input, 1, boxes, PrivacySettings {});
    save(input, "privacy-input.png");
    save(out, "privacy-styles.png");

    const double patternVariance = variance(input, QRect(16, 24, 80, 96));
    QRect all;
    for (const BlurRegion& b : boxes) {
        const QRect r(int(std::floor(b.x * 320)), int(std::floor(b.y * 240)), int(std::ceil(b.w * 320)),
                      int(std::ceil(b.h * 240)));
        all = all.united(r);
        EXPECT_LT(variance(out, r), patternVariance * 0.01) << int(b.style);
    }
    EXPECT_EQ(at(out, 260, 60), solidCover);
    // Outside the three boxes: untouched.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = (x >= 16 && x < 96) || (x >= 120 && x < 200) || (x >= 224 && x < 304);
            if (!(inside && y >= 24 && y < 120)) {
                ASSERT_EQ(at(out, x, y), at(input, x, y)) << x << "," << y;
            }
        }
}

// Only the pixels inside a region feed its effect: a box over a black area right
// against a white one stays black, and the other way round.
TEST(PrivacyCovers, EffectsReadOnlyTheirOwnRegion)
{
    const QImage input = halves(320, 240);
    for (BlurStyle style : {BlurStyle::blur, BlurStyle::pixelate}) {
        PrivacySettings faces;
        faces.hideFaces = true;
        faces.style = style;
        faces.strength = 1;
        faces.faceCovers = {cover(SensitiveKind::face, {{0.f, 0.5f, 0.6f, 0.3f, 0.3f}})};
        const std::vector<BlurRegion> boxes = {box(0.3, 0.1, 0.2, 0.4, style, 1.0), box(0.5, 0.1, 0.2, 0.4, style, 1.0)};
        const QImage out = hideRegions(input, 1, boxes, faces);
        for (int y = 24; y < 120; ++y) {
            for (int x = 96; x < 160; ++x)
                ASSERT_EQ(at(out, x, y), 0xff000000u) << int(style) << " " << x << "," << y;
            for (int x = 160; x < 224; ++x)
                ASSERT_EQ(at(out, x, y), 0xffffffffu) << int(style) << " " << x << "," << y;
        }
        // The face cover starts at the boundary too: all white inside.
        for (int y = 144; y < 216; ++y)
            for (int x = 160; x < 256; ++x)
                ASSERT_EQ(at(out, x, y), 0xffffffffu) << int(style) << " " << x << "," << y;
    }
}

// Pixel blocks start at the region's lower-left corner (the picture's y runs up)
// and are never smaller than 6 pixels.
TEST(PrivacyCovers, PixelBlocksAreAnchoredAtTheLowerLeftCorner)
{
    const QImage input = noise(64, 50);
    const QImage out = hideRegions(input, 1, {box(0, 0, 1, 1, BlurStyle::pixelate, 0)}, PrivacySettings {});
    for (int x = 0; x < 64; ++x) {
        EXPECT_EQ(at(out, x, 49), at(out, (x / 6) * 6, 44)) << x;
        if (x % 6 == 0 && x > 0) {
            EXPECT_NE(at(out, x, 49), at(out, x - 1, 49)) << x;
        }
    }
    EXPECT_NE(at(out, 0, 43), at(out, 0, 44)); // a block boundary 6 rows up from the bottom
    EXPECT_EQ(at(out, 0, 0), at(out, 0, 1));   // the partial block at the top: 2 rows
    EXPECT_NE(at(out, 0, 1), at(out, 0, 2));
}

TEST(PrivacyCovers, FacesGetASoftOval)
{
    QImage input(256, 256, QImage::Format_ARGB32_Premultiplied);
    input.fill(Qt::white);
    PrivacySettings p;
    p.hideFaces = true;
    p.style = BlurStyle::solid;
    p.faceCovers = {cover(SensitiveKind::face, {{0.f, 0.25f, 0.25f, 0.5f, 0.5f}})};
    const QImage out = hideRegions(input, 1, {}, p);
    EXPECT_EQ(at(out, 128, 128), solidCover);          // centre
    EXPECT_EQ(at(out, 128 + 50, 128), solidCover);     // inside 0.45 of the width
    EXPECT_EQ(at(out, 66, 66), 0xffffffffu);           // corner of the face rectangle: outside the oval
    const quint32 edge = at(out, 128 + 60, 128);       // 0.47: on the fade
    EXPECT_NE(edge, solidCover);
    EXPECT_NE(edge, 0xffffffffu);
    EXPECT_EQ(changed(input, out), QRect(64, 64, 128, 128)); // nothing outside the face rectangle
}

TEST(PrivacyCovers, AnEffectThatCannotBeMadeIsPaintedSolid)
{
    const QImage input = checker(128, 96, 2);
    PrivacySettings p;
    p.hideSensitive = true;
    p.hideFaces = true;
    p.style = BlurStyle::blur;
    p.strength = std::nan("");
    p.covers = {cover(SensitiveKind::email, {{0.f, 0.1f, 0.5f, 0.2f, 0.1f}})};
    p.faceCovers = {cover(SensitiveKind::face, {{0.f, 0.5f, 0.1f, 0.4f, 0.4f}}, 0, 100, "face:1")};
    testing::internal::CaptureStderr();
    const QImage out = hideRegions(input, 1, {box(0.75, 0.75, 0.2, 0.2, BlurStyle::blur, std::nan(""))}, p);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Quorbel] Privacy: "), std::string::npos);
    EXPECT_EQ(at(out, 105, 81), solidCover); // the box
    EXPECT_EQ(at(out, 25, 52), solidCover);  // the text cover
    EXPECT_EQ(at(out, 89, 29), solidCover);  // the face's centre
    save(out, "privacy-fallback.png");
}

TEST(PrivacyCovers, FaceStylesArtifact)
{
    const QImage portrait = test::fixtureImage("face-portrait.png");
    ASSERT_FALSE(portrait.isNull()) << test::fixturePath("face-portrait.png");
    const QImage input = portrait.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (BlurStyle style : {BlurStyle::blur, BlurStyle::pixelate, BlurStyle::solid}) {
        PrivacySettings p;
        p.hideFaces = true;
        p.style = style;
        p.faceCovers = {cover(SensitiveKind::face, {{0.f, 0.32f, 0.1f, 0.28f, 0.36f}})};
        const QImage out = hideRegions(input, 1, {}, p);
        EXPECT_NE(changed(input, out), QRect());
        save(out, std::string("privacy-face-") + std::string(rawValue(style)) + ".png");
    }
}

} // namespace
} // namespace quorbel

namespace quorbel {

TEST(PrivacyCovers, AWindowOfThePictureIsHiddenAsTheWholePictureIs)
{
    // Overlapping boxes and covers of every kind, each style: the window that
    // holds them gives the same pixels as hiding the whole picture; a window
    // that cuts regions hides each over the part it holds and leaves the rest
    // of the picture as it was.
    const QImage pic = noise(320, 200);
    for (BlurStyle style : {BlurStyle::blur, BlurStyle::pixelate, BlurStyle::solid}) {
        EditSettings s;
        s.blurs = {box(0.1, 0.2, 0.3, 0.3, style), box(0.25, 0.3, 0.2, 0.2, style)};
        s.privacy.style = style;
        s.privacy.hideSensitive = true;
        s.privacy.hideFaces = true;
        s.privacy.covers = {cover(SensitiveKind::email, {{0, 0.5f, 0.6f, 0.2f, 0.05f}})};
        s.privacy.faceCovers = {cover(SensitiveKind::face, {{0, 0.55f, 0.1f, 0.15f, 0.25f}}, 0, 100, "face:1")};
        const QImage whole = hideRegions(pic, 1, s);
        ASSERT_FALSE(whole.isNull());
        QRect all; // in the image's own terms, rows from the top
        for (const ImageRect& r : hiddenRegions(pic.size(), 1, s))
            all = all.united(r.toQImageRect());
        ASSERT_EQ(hiddenRegions(pic.size(), 1, s).size(), 4u);
        const QRect area = all.adjusted(-3, -2, 5, 4).intersected(pic.rect());
        QImage window = pic.copy(area);
        cv::Mat m(window.height(), window.width(), CV_8UC4, window.bits(), std::size_t(window.bytesPerLine()));
        ASSERT_TRUE(hideRegionsInWindow(m, ImageRect::fromQImageRect(area), pic.size(), 1, s));
        EXPECT_EQ(window, whole.copy(area)) << int(style);

        const QRect part = area.adjusted(0, 0, -20, 0); // cuts the text cover and the face
        QImage cut = pic.copy(part);
        cv::Mat c(cut.height(), cut.width(), CV_8UC4, cut.bits(), std::size_t(cut.bytesPerLine()));
        ASSERT_TRUE(hideRegionsInWindow(c, ImageRect::fromQImageRect(part), pic.size(), 1, s));
        std::vector<QRect> regions; // in the window's pixels: the boxes, the text cover, the face
        for (const ImageRect& r : hiddenRegions(pic.size(), 1, s))
            regions.push_back(r.toQImageRect().intersected(part).translated(-part.topLeft()));
        for (int y = 0; y < cut.height(); ++y)
            for (int x = 0; x < cut.width(); ++x)
                if (std::none_of(regions.begin(), regions.end(), [&](const QRect& r) { return r.contains(x, y); }))
                    ASSERT_EQ(at(cut, x, y), at(pic, part.x() + x, part.y() + y)) << int(style);
        const QImage input = pic.copy(part);
        const QRect text = regions[2];
        ASSERT_LT(text.width(), hiddenRegions(pic.size(), 1, s)[2].width) << "the window cuts the text cover";
        EXPECT_LT(variance(cut, text), 0.1 * variance(input, text)) << int(style);
        const QRect faceMiddle = QRect(regions[3].center(), QSize(1, 1)).adjusted(-3, -3, 3, 3);
        EXPECT_LT(variance(cut, faceMiddle), 0.1 * variance(input, faceMiddle)) << int(style);
    }
}

} // namespace quorbel
