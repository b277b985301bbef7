// Text overlay, caption and key badge bitmaps, checked on their pixels.

#include "render/caption_image.h"
#include "render/fonts.h"
#include "render/key_badge_image.h"
#include "render/text_image_cache.h"
#include "render/text_overlay_image.h"
#include "support/test_support.h"

#include <QFontInfo>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <mutex>

namespace quorbel {
namespace {

struct Px {
    int b, g, r, a;
};

Px pixel(const QImage& img, int x, int y)
{
    const uchar* p = img.constScanLine(y) + 4 * x;
    return Px {p[0], p[1], p[2], p[3]};
}

// Straight (not premultiplied) colour of a pixel.
Px straight(Px p)
{
    if (p.a == 0)
        return p;
    auto un = [&](int c) { return std::min(255, int(std::lround(c * 255.0 / p.a))); };
    return Px {un(p.b), un(p.g), un(p.r), p.a};
}

int countPixels(const QImage& img, const std::function<bool(Px, int, int)>& pred, QRect area = {})
{
    if (area.isNull())
        area = img.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += pred(pixel(img, x, y), x, y) ? 1 : 0;
    return n;
}

bool near(Px p, int r, int g, int b, int tol = 14)
{
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

TextOverlay overlay(const std::string& text, TextStyle style, RGBA color = {1, 1, 1, 1})
{
    TextOverlay t;
    t.text = text;
    t.style = style;
    t.color = color;
    t.fontSize = 64;
    return t;
}

QImage textImage(const TextOverlay& t, double scale = 1, std::optional<int> visible = std::nullopt)
{
    std::optional<QImage> img = makeTextImage(t, scale, visible);
    EXPECT_TRUE(img.has_value()) << t.text;
    return img.value_or(QImage());
}

void save(const QImage& img, const std::string& name)
{
    ASSERT_FALSE(img.isNull());
    const auto path = test::artifactDir("overlays") / name;
    ASSERT_TRUE(img.save(QString::fromStdString(path.string())));
}

// A text's picture laid on a mid-grey card, so transparent styles can be seen.
QImage onCard(const QImage& img)
{
    QImage card(img.width() + 40, img.height() + 40, QImage::Format_ARGB32_Premultiplied);
    card.fill(QColor(90, 110, 130));
    QPainter p(&card);
    p.drawImage(20, 20, img);
    return card;
}

TEST(Fonts, NamesMapToInstalledFaces)
{
    struct Case {
        std::string name;
        bool italic;
        QString family;
        bool italicFace;
    };
    const Case cases[] = {
        {"System", false, "DejaVu Sans", false},
        {"Rounded", false, "DejaVu Sans", false},
        {"Serif", true, "DejaVu Serif", true},
        {"Mono", true, "DejaVu Sans Mono", true},
        {"No Such Family 42", false, "DejaVu Sans", false},
    };
    for (const Case& c : cases) {
        const QFontInfo info(makeFont(c.name, true, c.italic, 30));
        EXPECT_EQ(info.family(), c.family) << c.name;
        EXPECT_EQ(info.italic(), c.italicFace) << c.name;
        EXPECT_GE(info.weight(), int(QFont::Bold)) << c.name;
    }
}

TEST(Fonts, GraphemesCountLettersWithTheirAccents)
{
    const QString text = QString::fromUtf8("e\xcc\x81t\xc3\xa9 \xf0\x9f\x91\x8d!"); // e + combining acute, t, é, space, 👍, !
    EXPECT_EQ(graphemeCount(text), 6);
    EXPECT_EQ(graphemePrefix(text, 1), QString::fromUtf8("e\xcc\x81"));
    EXPECT_EQ(graphemePrefix(text, 99), text);
    EXPECT_EQ(graphemePrefix(text, 0), QString());
}

TEST(TextOverlayImage, TextColourFollowsTheStyle)
{
    struct Case {
        TextStyle style;
        RGBA color;
        int r, g, b; // the glyphs' straight colour
        bool whiteAllowed;
    };
    const Case cases[] = {
        {TextStyle::lightPill, {1, 1, 1, 1}, 20, 20, 26, false},       // white turns dark on the light pill
        {TextStyle::lightPill, {0.95, 0.95, 0.85, 1}, 242, 242, 217, false}, // blue not above 0.9: kept
        {TextStyle::darkPill, {1, 1, 1, 1}, 255, 255, 255, true},
        {TextStyle::colorPill, {1, 1, 1, 1}, 255, 255, 255, true},
        {TextStyle::outline, {1, 1, 1, 1}, 255, 255, 255, true},
        {TextStyle::highlight, {1, 1, 1, 1}, 255, 255, 255, true},
        {TextStyle::plain, {1, 1, 1, 1}, 255, 255, 255, true},
    };
    for (const Case& c : cases) {
        const QImage img = textImage(overlay("HIH", c.style, c.color));
        const int glyphs = countPixels(img, [&](Px p, int, int) { return p.a == 255 && near(p, c.r, c.g, c.b, 6); });
        EXPECT_GT(glyphs, 200) << int(c.style);
        if (!c.whiteAllowed) {
            EXPECT_EQ(countPixels(img, [](Px p, int, int) { return p.a == 255 && near(p, 255, 255, 255, 3); }), 0)
                << int(c.style);
        }
    }
}

TEST(TextOverlayImage, BoxSizeFollowsTheLines)
{
    const TextOverlay base = overlay("Top", TextStyle::darkPill);
    const QImage empty = textImage(overlay("", TextStyle::darkPill));
    const QImage space = textImage(overlay(" ", TextStyle::darkPill));
    const QImage letter = textImage(overlay("M", TextStyle::darkPill));
    // An empty text is a one-space box, not no image.
    EXPECT_EQ(empty.size(), space.size());
    EXPECT_LT(empty.width(), letter.width());
    EXPECT_EQ(empty.height(), letter.height());

    // An empty line between two keeps its height: three lines.
    const QImage three = textImage(overlay("Top\n\nBottom", TextStyle::darkPill));
    const QImage threeFull = textImage(overlay("a\nb\nc", TextStyle::darkPill));
    const QImage two = textImage(overlay("a\nb", TextStyle::darkPill));
    EXPECT_EQ(three.height(), threeFull.height());
    EXPECT_NEAR(three.height() - two.height(), two.height() - letter.height(), 1);

    // Two scales of one overlay: sizes scale with it.
    const QImage half = textImage(base, 0.5);
    const QImage full = textImage(base, 1);
    EXPECT_NEAR(half.width() * 2, full.width(), 3);
}

TEST(TextOverlayImage, TypewriterDrawsThePrefixWhereTheFinishedTextStands)
{
    const TextOverlay t = overlay("HELLO", TextStyle::darkPill);
    const QImage full = textImage(t);
    const QImage three = textImage(t, 1, 3);
    const QImage none = textImage(t, 1, 0);
    ASSERT_EQ(three.size(), full.size());
    ASSERT_EQ(none.size(), full.size());

    // Glyph pixels are the bright ones; the pill is black at alpha 0.62.
    auto glyphColumns = [](const QImage& img) {
        int lo = img.width(), hi = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (pixel(img, x, y).r > 128) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return std::pair {lo, hi};
    };
    const auto [fullLo, fullHi] = glyphColumns(full);
    const auto [threeLo, threeHi] = glyphColumns(three);
    EXPECT_EQ(threeLo, fullLo);
    EXPECT_LT(threeHi, fullHi - 64); // two letters of a 64 px font are missing at the right
    // The letters shown are exactly those of the finished text.
    int differing = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x <= threeHi; ++x)
            differing += std::abs(pixel(full, x, y).r - pixel(three, x, y).r) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // Zero characters: the finished box, no glyph.
    EXPECT_EQ(glyphColumns(none).second, -1);
}

TEST(TextOverlayImage, HighlightBarsStandBehindEveryLineWhileTyping)
{
    TextOverlay t = overlay("AB\nCD", TextStyle::highlight);
    t.accent = {1, 0, 0, 1};
    const QImage typing = textImage(t, 1, 1);
    const QRect lower(0, typing.height() / 2 + 4, typing.width(), typing.height() / 2 - 4);
    const int bar = countPixels(typing, [](Px p, int, int) { return near(straight(p), 255, 0, 0, 3) && p.a > 200; }, lower);
    const int glyph = countPixels(typing, [](Px p, int, int) { return p.g > 200; }, lower);
    EXPECT_GT(bar, 1000);
    EXPECT_EQ(glyph, 0); // "CD" is not typed yet
}

TEST(TextOverlayImage, UndrawableSizesGiveNoImage)
{
    for (double size : {0.0, -5.0, std::nan(""), 1e9}) {
        TextOverlay t = overlay("x", TextStyle::plain);
        t.fontSize = size;
        EXPECT_FALSE(makeTextImage(t, 1).has_value()) << size;
    }
    EXPECT_FALSE(makeTextImage(overlay("x", TextStyle::plain), std::numeric_limits<double>::infinity()).has_value());
}

TEST(TextOverlayImage, EveryStyleArtifact)
{
    const std::pair<TextStyle, const char*> styles[] = {
        {TextStyle::darkPill, "darkPill"}, {TextStyle::lightPill, "lightPill"}, {TextStyle::colorPill, "colorPill"},
        {TextStyle::outline, "outline"},   {TextStyle::highlight, "highlight"}, {TextStyle::plain, "plain"},
    };
    for (const auto& [style, name] : styles) {
        TextOverlay t = overlay("Quorbel titles\nsecond line, longer", style);
        t.italic = style == TextStyle::outline;
        save(onCard(textImage(t)), std::string("text-") + name + ".png");
    }
    TextOverlay typing = overlay("Typed text", TextStyle::highlight);
    save(onCard(textImage(typing, 1, 4)), "text-typewriter-4.png");
}

Caption caption(const std::string& text)
{
    Caption c;
    c.text = text;
    return c;
}

TEST(CaptionImage, WordsSplitAtAnyWhiteSpace)
{
    struct Case {
        std::string text;
        std::vector<QString> words;
    };
    const Case cases[] = {
        {"one  two\nthree", {"one", "two", "three"}},
        {"\t lead and trail \n", {"lead", "and", "trail"}},
        {" \n\t ", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captionWords(QString::fromStdString(c.text)), c.words) << c.text;
    EXPECT_FALSE(makeCaptionImage(caption(" \n "), CaptionSettings {}, 1, 1000).has_value());
}

TEST(CaptionImage, GreedyLineBreaking)
{
    struct Case {
        std::vector<double> widths;
        double space;
        double available;
        std::vector<std::vector<int>> lines;
    };
    const Case cases[] = {
        {{10, 10, 10}, 2, 22, {{0, 1}, {2}}},          // 10 + 2 + 10 fits exactly
        {{10, 10, 10}, 2, 21.9, {{0}, {1}, {2}}},
        {{50, 5, 5}, 1, 20, {{0}, {1, 2}}},           // a word wider than the room stands alone
        {{5, 50, 5}, 1, 20, {{0}, {1}, {2}}},
        {{}, 1, 20, {{}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakCaptionLines(c.widths, c.space, c.available), c.lines);
}

TEST(CaptionImage, HighlightedWordTakesTheHighlightColour)
{
    CaptionSettings style;
    style.highlightColor = {0, 1, 0, 1};
    const Caption c = caption("one two three");
    auto greenColumns = [](const QImage& img) {
        int lo = img.width(), n = 0;
        countPixels(img, [&](Px p, int x, int) {
            if (p.g > 200 && p.r < 60 && p.b < 60) {
                lo = std::min(lo, x);
                ++n;
            }
            return false;
        });
        return std::pair {lo, n};
    };
    const QImage last = makeCaptionImage(c, style, 1, 2000, 2).value();
    const auto [lo, n] = greenColumns(last);
    EXPECT_GT(n, 100);
    EXPECT_GT(lo, last.width() / 2); // only "three", the last word
    EXPECT_EQ(greenColumns(makeCaptionImage(c, style, 1, 2000, 7).value()).second, 0);
    EXPECT_EQ(greenColumns(makeCaptionImage(c, style, 1, 2000, -1).value()).second, 0);
    EXPECT_EQ(greenColumns(makeCaptionImage(c, style, 1, 2000).value()).second, 0);
    save(onCard(last), "caption-highlight.png");

    // On the light pill white text turns dark, a white highlight stays white.
    CaptionSettings light = style;
    light.style = TextStyle::lightPill;
    light.highlightColor = {1, 1, 1, 1};
    const QImage lit = makeCaptionImage(c, light, 1, 2000, 0).value();
    EXPECT_GT(countPixels(lit, [](Px p, int, int) { return p.a == 255 && near(p, 255, 255, 255, 3); }), 50);
    EXPECT_GT(countPixels(lit, [](Px p, int, int) { return p.a == 255 && near(p, 20, 20, 26, 6); }), 200);
    save(onCard(lit), "caption-lightPill.png");
}

TEST(CaptionImage, NarrowWidthStillBreaksAtFourFontSizes)
{
    CaptionSettings style; // 46 pt, darkPill: h = 0.55 s
    const double s = 46;
    const Caption c = caption("a b c d e f g h i j k l");
    const QImage narrow = makeCaptionImage(c, style, 1, 1).value();
    const QImage one = makeCaptionImage(caption("a"), style, 1, 1).value();
    EXPECT_LE(narrow.width(), std::ceil(2 * 0.55 * s + 4 * s));
    EXPECT_GT(narrow.width(), std::ceil(2 * 0.55 * s + 3 * s)); // filled to nearly 4 s
    EXPECT_GE(narrow.height(), 2 * one.height() - 2 * int(0.3 * s) - 2);
}

TEST(CaptionImage, DarkPillDiffersFromTheTextOverlays)
{
    CaptionSettings style;
    style.fontSize = 64;
    const QImage cap = makeCaptionImage(caption("Wide caption"), style, 1, 4000).value();
    const QImage text = textImage(overlay("Wide caption", TextStyle::darkPill));
    // Alpha of the pill where no glyph is: 0.66 against 0.62.
    EXPECT_NEAR(pixel(cap, cap.width() / 2, 2).a, 168, 1);
    EXPECT_NEAR(pixel(text, text.width() / 2, 2).a, 158, 1);
    // Line pitch 1.2 against 1.18 of the same font (vertical margins 0.3 s and 0.35 s).
    const double capPitch = cap.height() - 2 * 0.3 * 64;
    const double textPitch = text.height() - 2 * 0.35 * 64;
    EXPECT_NEAR(capPitch / textPitch, 1.2 / 1.18, 0.02);
}

TEST(KeyBadgeImage, HeightIsTheSameForEveryLabel)
{
    const QImage shortcut = makeKeyImage("\u2318C", 1).value();
    const QImage longer = makeKeyImage("\u2303\u2325\u21e7\u2318Delete \u00d73", 1).value();
    const QImage empty = makeKeyImage("", 1).value();
    EXPECT_EQ(shortcut.height(), longer.height());
    EXPECT_EQ(shortcut.height(), empty.height());
    EXPECT_GT(longer.width(), shortcut.width());
    EXPECT_EQ(empty.width(), int(std::ceil(2 * 0.62 * 46)));
    // The rim: a light line 2 px wide, 1 px in from the edge, over the dark box.
    const int mid = empty.width() / 2;
    EXPECT_GT(pixel(empty, mid, 1).r, pixel(empty, mid, 6).r + 20);
    EXPECT_NEAR(pixel(empty, mid, 6).a, 209, 1); // 0.82
    save(onCard(longer), "key-badge.png");
    save(onCard(makeKeyImage("\u2318C", 0.25).value()), "key-badge-quarter.png");
}

TEST(TextImageCache, KeysAndLimits)
{
    std::mutex lock;
    TextImageCache cache(lock);
    const TextOverlay t = overlay("Cached", TextStyle::darkPill);
    ASSERT_TRUE(cache.textImage(t, 1));
    ASSERT_TRUE(cache.textImage(t, 1));
    ASSERT_TRUE(cache.textImage(t, 0.5));
    EXPECT_EQ(cache.size(), 2u); // one per scale
    ASSERT_TRUE(cache.textImage(t, 1, 2));
    ASSERT_TRUE(cache.textImage(t, 1, 6)); // all six letters: the finished text's entry
    EXPECT_EQ(cache.size(), 3u);

    const Caption c = caption("three short words");
    ASSERT_TRUE(cache.captionImage(c, CaptionSettings {}, 1, 1000, 0));
    ASSERT_TRUE(cache.captionImage(c, CaptionSettings {}, 1, 1000, 1));
    ASSERT_TRUE(cache.captionImage(c, CaptionSettings {}, 1, 1000));
    EXPECT_EQ(cache.size(), 6u);

    // An image that cannot be made is not stored.
    TextOverlay bad = t;
    bad.fontSize = -1;
    EXPECT_FALSE(cache.textImage(bad, 1));
    EXPECT_EQ(cache.size(), 6u);

    // Key badges alone never shrink the dictionary...
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(cache.keyImage("K" + std::to_string(i), 0.2));
    EXPECT_EQ(cache.size(), 136u);
    ASSERT_TRUE(cache.keyImage("K0", 0.2)); // a hit
    EXPECT_EQ(cache.size(), 136u);
    // ...the next text insert over the limit empties it first.
    ASSERT_TRUE(cache.textImage(overlay("new", TextStyle::plain), 1));
    EXPECT_EQ(cache.size(), 1u);
}

} // namespace
} // namespace quorbel
