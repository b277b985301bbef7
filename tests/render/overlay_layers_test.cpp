// Text overlays, the caption and the shortcut badge placed on a frame.

#include "render/overlay_layers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <mutex>

namespace quorbel {
namespace {

TEST(OverlayLayers, TypewriterShowsLetterByLetter)
{
    TextOverlay t;
    t.text = "ABCDEFGHIJ"; // 10 characters over 2 s: complete after 0.8 s
    t.start = 3;
    t.end = 5;
    t.entrance = TextAnimation::typewriter;
    struct Case {
        double time;
        int visible;
    };
    for (const Case& c : {Case {3.0, 1}, Case {3.01, 1}, Case {3.4, 5}, Case {3.79, 10}, Case {3.8, 10},
                          Case {4.9, 10}, Case {5.0, 10}})
        EXPECT_EQ(typewriterCharacters(t, c.time), c.visible) << c.time;

    t.text = "e\xcc\x81" "e\xcc\x81"; // two letters with combining accents
    t.end = 3.2;                        // shortest typing time 0.3 s
    EXPECT_EQ(typewriterCharacters(t, 3.15), 1);
    EXPECT_EQ(typewriterCharacters(t, 3.2), 2);
    t.start = std::nan("");
    EXPECT_EQ(typewriterCharacters(t, 3.2), 2); // not a number: no int from NaN, whole text
    t.entrance = TextAnimation::rise;
    EXPECT_EQ(typewriterCharacters(t, 3.2), std::nullopt);
}

TEST(OverlayLayers, SpokenWord)
{
    Caption c;
    c.text = "one two three";
    c.words = {{"one", 1.0, 1.3}, {"two", 1.4, 1.7}, {"three", 1.8, 2.2}};
    struct Case {
        double time;
        std::optional<int> word;
    };
    for (const Case& k : {Case {0.9, std::nullopt}, Case {0.95, 0}, Case {1.36, 1}, Case {2.5, 2}})
        EXPECT_EQ(spokenWord(c, k.time), k.word) << k.time;
    c.text = "one two  three"; // edited: the words no longer spell it
    EXPECT_EQ(spokenWord(c, 1.5), std::nullopt);
}

struct Frame {
    QImage image;
    Canvas canvas;
    explicit Frame(int w = 640, int h = 360)
        : image(w, h, QImage::Format_ARGB32_Premultiplied)
    {
        image.fill(Qt::white);
        canvas = Canvas::wrap(image);
    }
};

// Rows (top first) whose middle column holds a pixel matching `pred`.
template <typename Pred>
std::pair<int, int> rowsAt(const QImage& img, int x, Pred pred)
{
    int top = img.height(), bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* p = img.constScanLine(y) + 4 * x;
        if (pred(p[2], p[1], p[0])) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {top, bottom};
}

Caption caption(const std::string& text, double start, double end)
{
    Caption c;
    c.text = text;
    c.start = start;
    c.end = end;
    return c;
}

TEST(OverlayLayers, OnlyTheFirstOfOverlappingCaptionsIsDrawn)
{
    EditSettings s;
    s.captionStyle.style = TextStyle::colorPill;
    s.captionStyle.accent = {1, 0, 0, 1};
    s.captions = {caption("Hi", 1, 3), caption("A much longer caption over it", 2, 4)};
    std::mutex lock;
    TextImageCache cache(lock);
    Frame f;
    drawCaption(f.canvas, 2.5, s, cache);
    // The red box is as wide as the first caption's image.
    const QImage first = cache.captionImage(s.captions[0], s.captionStyle, 360.0 / 1080, 0.84 * 640).value();
    int red = 0;
    for (int x = 0; x < 640; ++x) {
        bool any = false;
        for (int y = 0; y < 360 && !any; ++y) {
            const uchar* p = f.image.constScanLine(y) + 4 * x;
            any = p[2] > 200 && p[1] < 60;
        }
        red += any ? 1 : 0;
    }
    EXPECT_NEAR(red, first.width(), 3);
    EXPECT_EQ(captionAt(s.captions, 3.5), &s.captions[1]);
}

TEST(OverlayLayers, KeyBadgeSitsAboveALowCaption)
{
    RecordingMeta meta;
    meta.keys = {{1.0, "\u2318K"}};
    const PointerData pointer(meta);
    EditSettings s;
    s.captionStyle.style = TextStyle::colorPill;
    s.captionStyle.accent = {1, 0, 0, 1};
    s.captions = {caption("Caption under the badge", 0, 5)};
    std::mutex lock;
    TextImageCache cache(lock);
    const double m = 360;
    auto isBadge = [](int r, int g, int b) { return r < 90 && g < 90 && b < 90; }; // dark box over white
    auto isCaption = [](int r, int g, int) { return r > 200 && g < 60; };

    struct Case {
        double y;
        bool lifted;
    };
    for (const Case& c : {Case {0.9, true}, Case {0.5, false}}) {
        s.captionStyle.y = c.y;
        Frame f;
        drawCaption(f.canvas, 1.5, s, cache);
        drawKeyBadge(f.canvas, 1.5, s, &pointer, cache);
        f.image.save(QString::fromStdString(
            (test::artifactDir("overlays") / ("frame-badge-caption-" + std::to_string(int(c.y * 10)) + ".png")).string()));
        const auto [badgeTop, badgeBottom] = rowsAt(f.image, 320, isBadge);
        const auto [captionTop, captionBottom] = rowsAt(f.image, 300, isCaption);
        ASSERT_GE(badgeBottom, 0);
        ASSERT_GE(captionBottom, 0);
        if (c.lifted) { // the badge's lower edge 0.03 × m above the caption's upper edge
            EXPECT_NEAR(captionTop - (badgeBottom + 1), 0.03 * m, 1.5);
        } else { // 0.1 × m above the bottom of the frame
            EXPECT_NEAR(360 - (badgeBottom + 1), 0.1 * m, 1.5);
        }
    }

    // Keys hidden: no badge.
    s.showKeys = false;
    Frame f;
    drawKeyBadge(f.canvas, 1.5, s, &pointer, cache);
    EXPECT_EQ(rowsAt(f.image, 320, isBadge).second, -1);
}

TEST(OverlayLayers, TextOverlayPlacedAndFaded)
{
    EditSettings s;
    TextOverlay t;
    t.text = "Title";
    t.start = 1;
    t.end = 3;
    t.x = 0.25;
    t.y = 0.25;
    t.entrance = TextAnimation::fade;
    s.texts = {t};
    std::mutex lock;
    TextImageCache cache(lock);
    auto darkest = [&](double time) {
        Frame f;
        drawTextOverlays(f.canvas, time, s, cache);
        int low = 255;
        QRect box;
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) {
                const int r = f.image.constScanLine(y)[4 * x + 2];
                low = std::min(low, r);
                if (r < 200)
                    box = box.united(QRect(x, y, 1, 1));
            }
        return std::pair {low, box};
    };
    // Fully in: the pill (black at 0.62) darkens white to about 97, centred on (160, 90).
    const auto [full, box] = darkest(2);
    EXPECT_NEAR(full, 97, 3);
    EXPECT_NEAR(box.center().x(), 160, 1.5);
    EXPECT_NEAR(box.center().y(), 90, 1.5);
    // Half way through the fade-in (f = 0.5, e = 0.5): half as dark.
    EXPECT_NEAR(darkest(1.125).first, 255 - (255 - 97) / 2, 4);
    EXPECT_EQ(darkest(0.99).first, 255);
}

} // namespace
} // namespace quorbel
