#include "model/frame_layout.h"
#include "model/layout_timeline.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorbel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

EditSettings look(double padding, double corner, CameraShape shape, double size)
{
    EditSettings s;
    s.padding = padding;
    s.cornerRadius = corner;
    s.camera.shape = shape;
    s.camera.size = size;
    return s;
}

void expectRect(const std::optional<RectD>& got, const RectD& want, const std::string& what)
{
    ASSERT_TRUE(got) << what;
    EXPECT_NEAR(got->x, want.x, 1e-9) << what;
    EXPECT_NEAR(got->y, want.y, 1e-9) << what;
    EXPECT_NEAR(got->w, want.w, 1e-9) << what;
    EXPECT_NEAR(got->h, want.h, 1e-9) << what;
}

const SizeD hd {1920, 1080};
const SizeD portrait {1080, 1920};

} // namespace

TEST(FrameLayout, CornerBubbleByHand)
{
    const auto f = FrameLayout::base(look(0.05, 0.02, CameraShape::circle, 0.25), CameraLayout::bottomRight, hd, hd);
    expectRect(f.cameraRect, {1606.8, 43.2, 270, 270}, "circle");
    EXPECT_NEAR(f.cameraRadius, 135, 1e-9);
    EXPECT_NEAR(f.screenRadius, 21.6, 1e-9);
    expectRect(f.screenRect, {96, 54, 1728, 972}, "screen");

    const auto r = FrameLayout::base(look(0.05, 0.02, CameraShape::roundedRect, 0.25), CameraLayout::bottomRight, hd, hd);
    expectRect(r.cameraRect, {1516.8, 43.2, 360, 270}, "roundedRect");
    EXPECT_NEAR(r.cameraRadius, 37.8, 1e-9);

    const auto q = FrameLayout::base(look(0.05, 0.02, CameraShape::squircle, 0.25), CameraLayout::topLeft, hd, hd);
    expectRect(q.cameraRect, {43.2, 1080 - 43.2 - 270, 270, 270}, "squircle top left");
    EXPECT_NEAR(q.cameraRadius, 81, 1e-9);
}

TEST(FrameLayout, OversizedBubbleIsCappedByTheFrame)
{
    struct Case {
        SizeD out;
        CameraShape shape;
        double h;
    };
    const std::vector<Case> cases {
        {hd, CameraShape::circle, 993.6},             // frame height less two margins
        {hd, CameraShape::roundedRect, 993.6},        // (1920 − 86.4) / (4/3) = 1375.2 is larger
        {portrait, CameraShape::circle, 993.6},       // width less two margins
        {portrait, CameraShape::roundedRect, 745.2},  // ... divided by the aspect
    };
    for (const Case& c : cases) {
        const auto f = FrameLayout::base(look(0.05, 0.02, c.shape, 5), CameraLayout::bottomLeft, c.out, hd);
        ASSERT_TRUE(f.cameraRect);
        EXPECT_NEAR(f.cameraRect->h, c.h, 1e-9);
        EXPECT_NEAR(f.cameraRect->x, 43.2, 1e-9);
        EXPECT_LE(f.cameraRect->maxX(), c.out.w - 43.2 + 1e-9);
    }
}

TEST(FrameLayout, SideBySideByHand)
{
    for (double corner : {0.0, 0.01, 0.02, 0.05}) {
        const auto f = FrameLayout::base(look(0, corner, CameraShape::circle, 0.25), CameraLayout::sideBySide, hd, hd);
        expectRect(f.cameraRect, {1305.6, 159.2, 571.2, 761.6}, "camera");
        expectRect(f.screenRect, {0, 172.8, 1305.6, 734.4}, "screen in the left 68 %");
        EXPECT_NEAR(f.cameraRadius, std::max(21.6, corner * 1080), 1e-9) << corner;
    }
    // Portrait: screen on top, camera below, centred.
    const auto p = FrameLayout::base(look(0.07, 0.02, CameraShape::circle, 0.25), CameraLayout::sideBySide, portrait, hd);
    expectRect(p.cameraRect, {78.4, 75.6, 923.2, 692.4}, "portrait camera");
    ASSERT_TRUE(p.screenRect);
    EXPECT_GE(p.screenRect->y, 0.4 * 1920 + 75.6 - 1e-9);
}

TEST(FrameLayout, CameraOnlyAndHidden)
{
    const auto big = FrameLayout::base(look(0.07, 0.03, CameraShape::circle, 0.25), CameraLayout::cameraOnly, hd, hd);
    EXPECT_FALSE(big.screenRect);
    expectRect(big.cameraRect, {75.6, 75.6, 1768.8, 928.8}, "padding inset");
    EXPECT_NEAR(big.cameraRadius, 32.4, 1e-9);
    const auto small = FrameLayout::base(look(0.01, 0.03, CameraShape::circle, 0.25), CameraLayout::cameraOnly, hd, hd);
    expectRect(small.cameraRect, {43.2, 43.2, 1833.6, 993.6}, "4 % inset");

    const auto hidden = FrameLayout::base(look(0.07, 0.03, CameraShape::circle, 0.25), CameraLayout::hidden, hd, {1000, 1000});
    EXPECT_FALSE(hidden.cameraRect);
    EXPECT_EQ(hidden.cameraRadius, 0);
    expectRect(hidden.screenRect, {960 - 464.4, 75.6, 928.8, 928.8}, "square picture fitted");
}

TEST(FrameLayout, DegenerateBoxesHaveNoScreen)
{
    struct Case {
        const char* name;
        double padding;
        SizeD screen;
    };
    const std::vector<Case> cases {
        {"padding eats the box", 0.5, hd},
        {"box 8.64 px high", 0.496, hd},
        {"screen of zero size", 0.05, {0, 0}},
        {"screen of zero height", 0.05, {1920, 0}},
        {"negative screen", 0.05, {-1920, -1080}},
        {"NaN padding", kNaN, hd},
    };
    for (const Case& c : cases) {
        const auto f = FrameLayout::base(look(c.padding, 0.02, CameraShape::circle, 0.25), CameraLayout::bottomRight, hd, c.screen);
        EXPECT_FALSE(f.screenRect) << c.name;
        EXPECT_TRUE(f.cameraRect) << c.name;
    }
    const auto nanSize = FrameLayout::base(look(0.05, 0.02, CameraShape::circle, kNaN), CameraLayout::topRight, hd, hd);
    EXPECT_FALSE(nanSize.cameraRect);
    EXPECT_TRUE(nanSize.screenRect);
    const auto nanCorner = FrameLayout::base(look(0.05, kNaN, CameraShape::circle, 0.25), CameraLayout::sideBySide, hd, hd);
    EXPECT_EQ(nanCorner.screenRadius, 0);
    EXPECT_TRUE(std::isfinite(nanCorner.cameraRadius));
}

TEST(FrameLayout, SmartVerticalBand)
{
    EditSettings s = look(0.07, 0.02, CameraShape::circle, 0.26);
    s.aspect = OutputAspect::vertical;
    // Hidden camera: the window spans the box's width between 12 % and 87 %.
    const auto hidden = FrameLayout::base(s, CameraLayout::hidden, portrait, hd);
    expectRect(hidden.screenRect, {75.6, 230.4, 928.8, 1440}, "hidden");
    // A corner bubble moves to the top of the band and lowers it.
    const auto corner = FrameLayout::base(s, CameraLayout::bottomRight, portrait, hd);
    expectRect(corner.cameraRect, {756, 1389.6, 280.8, 280.8}, "bubble at the band's top");
    expectRect(corner.screenRect, {75.6, 230.4, 928.8, 1083.6}, "band under the bubble");
    // The band is lowered by the stored size even while a spotlight grows the bubble.
    s.cameraMoments = {CameraMoment {QUuid::createUuid(), 0, 10}};
    s.spotlightSize = 0.5;
    const auto spot = FrameLayout::base(s, CameraLayout::bottomLeft, portrait, hd, 5.0);
    expectRect(spot.cameraRect, {43.2, 1130.4, 540, 540}, "grown bubble");
    expectRect(spot.screenRect, {75.6, 230.4, 928.8, 1083.6}, "same band");
    s.cameraMoments.clear();
    // Side by side: the band is the screen box.
    const auto split = FrameLayout::base(s, CameraLayout::sideBySide, portrait, hd);
    expectRect(split.screenRect, {75.6, 843.6, 928.8, 1000.8}, "split");
    // A bubble too big leaves a band too short: ordinary fit, bubble stays moved.
    s.camera.size = 1.0;
    const auto tall = FrameLayout::base(s, CameraLayout::bottomRight, portrait, hd);
    expectRect(tall.cameraRect, {43.2, 676.8, 993.6, 993.6}, "moved bubble");
    expectRect(tall.screenRect, {75.6, 75.6 + (1768.8 - 522.45) / 2, 928.8, 522.45}, "ordinary fit");
}

TEST(FrameLayout, SmartVerticalOnlyWhenItApplies)
{
    EditSettings s = look(0.07, 0.02, CameraShape::circle, 0.26);
    s.aspect = OutputAspect::vertical;
    const auto fitted = [](const FrameLayout& f, SizeD screen) {
        return f.screenRect && std::abs(f.screenRect->w / f.screenRect->h - screen.w / screen.h) < 1e-9;
    };
    // A 4:5 source with a bubble is not cropped.
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::bottomRight, portrait, {1080, 1350}), {1080, 1350}));
    // Square or landscape output, the lens style, or the switch off: ordinary fit.
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::hidden, {1080, 1080}, hd), hd));
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::hidden, hd, hd), hd));
    s.zoomStyle = ZoomStyle::lens;
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::hidden, portrait, hd), hd));
    s.zoomStyle = ZoomStyle::camera;
    s.smartVertical = false;
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::hidden, portrait, hd), hd));
    s.smartVertical = true;
    s.aspect = OutputAspect::square;
    EXPECT_TRUE(fitted(FrameLayout::base(s, CameraLayout::hidden, portrait, hd), hd));
}

TEST(FrameLayout, InvariantsForEveryLayoutAndAspect)
{
    const std::vector<SizeD> outs {{1920, 1080}, {1440, 1080}, {1080, 1080}, {1080, 1920}};
    const std::vector<OutputAspect> aspects {OutputAspect::wide, OutputAspect::classic, OutputAspect::square,
                                             OutputAspect::vertical};
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (CameraLayout layout : allCases<CameraLayout>())
            for (CameraShape shape : allCases<CameraShape>())
                for (bool smart : {false, true})
                    for (std::optional<double> time : {std::optional<double>(), std::optional<double>(3.0)}) {
                        const SizeD out = outs[i];
                        const SizeD screen {2560, 1600};
                        EditSettings s = look(0.06, 0.03, shape, 0.3);
                        s.aspect = aspects[i];
                        s.smartVertical = smart;
                        s.cameraMoments = {CameraMoment {QUuid::createUuid(), 2, 6}};
                        const auto f = FrameLayout::base(s, layout, out, screen, time);
                        const std::string what = std::string(rawValue(layout)) + " " + std::string(rawValue(shape))
                            + " " + std::to_string(out.w) + "x" + std::to_string(out.h) + (smart ? " smart" : "");
                        const double m = std::min(out.w, out.h);
                        EXPECT_NEAR(f.screenRadius, 0.03 * m, 1e-9) << what;
                        EXPECT_EQ(f.screenRect.has_value(), layout != CameraLayout::cameraOnly) << what;
                        EXPECT_EQ(f.cameraRect.has_value(), layout != CameraLayout::hidden) << what;
                        for (const auto& r : {f.screenRect, f.cameraRect}) {
                            if (!r)
                                continue;
                            EXPECT_GT(r->w, 0) << what;
                            EXPECT_GT(r->h, 0) << what;
                            EXPECT_GE(r->x, -1e-9) << what;
                            EXPECT_GE(r->y, -1e-9) << what;
                            EXPECT_LE(r->maxX(), out.w + 1e-9) << what;
                            EXPECT_LE(r->maxY(), out.h + 1e-9) << what;
                        }
                        const bool band = smart && aspects[i] == OutputAspect::vertical && layout != CameraLayout::cameraOnly;
                        if (f.screenRect && !band) {
                            // The whole picture, aspect kept, inside the padded area.
                            EXPECT_NEAR(f.screenRect->w / f.screenRect->h, 1.6, 1e-9) << what;
                            EXPECT_GE(f.screenRect->x, 0.06 * m - 1e-9) << what;
                            EXPECT_GE(f.screenRect->y, 0.06 * m - 1e-9) << what;
                        }
                        if (band && f.screenRect) {
                            EXPECT_NEAR(f.screenRect->w, out.w - 2 * 0.06 * m, 1e-9) << what;
                        }
                        if (layout == CameraLayout::sideBySide) {
                            ASSERT_TRUE(f.screenRect && f.cameraRect);
                            if (out.w >= out.h) {
                                EXPECT_GE(f.cameraRect->x, f.screenRect->maxX() - 1e-9) << what;
                            } else {
                                EXPECT_LE(f.cameraRect->maxY(), f.screenRect->y + 1e-9) << what;
                            }
                            EXPECT_NEAR(f.cameraRadius, std::max(0.03 * m, 0.02 * m), 1e-9) << what;
                        }
                        if (layout <= CameraLayout::topLeft) {
                            const double aspect = shape == CameraShape::roundedRect ? 4.0 / 3.0 : 1.0;
                            EXPECT_NEAR(f.cameraRect->w / f.cameraRect->h, aspect, 1e-9) << what;
                            const bool left = layout == CameraLayout::bottomLeft || layout == CameraLayout::topLeft;
                            EXPECT_NEAR(left ? f.cameraRect->x : out.w - f.cameraRect->maxX(), 0.04 * m, 1e-9) << what;
                            const double size = time ? cameraSize(s, *time) : 0.3;
                            EXPECT_NEAR(f.cameraRect->h, size * m, 1e-9) << what;
                        }
                    }
}
