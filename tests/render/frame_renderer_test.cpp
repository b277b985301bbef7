// Whole frames through the renderer, probed pixel by pixel. Positions in the
// probes are y-up output pixels, as the layout gives them.

#include "model/frame_layout.h"
#include "render/frame_renderer.h"
#include "render/privacy_covers.h"
#include "support/test_support.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quorbel;

namespace {

struct Rgb {
    int r, g, b, a;
};

Rgb probe(const QImage& img, double x, double y)
{
    const int px = int(std::floor(x)), py = img.height() - 1 - int(std::floor(y));
    const QRgb p = img.pixel(px, py);
    return {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
}

bool near(Rgb a, Rgb b, int tol = 3)
{
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol
        && std::abs(a.a - b.a) <= tol;
}

std::string str(Rgb c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + ")";
}

// A screen picture: mid grey with a 9 × 5 grid of coloured tiles and a thin
// black line every 80 pixels, so zooms and crops show.
QImage screenPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(200, 200, 205));
    QPainter p(&img);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 5; ++j)
            p.fillRect(QRectF(w * (i + 0.2) / 9, h * (j + 0.2) / 5, w * 0.6 / 9, h * 0.6 / 5),
                       QColor::fromHsv((i * 40 + j * 13) % 360, 160, 230));
    p.setPen(QPen(Qt::black, 2));
    for (int x = 0; x < w; x += 80)
        p.drawLine(x, 0, x, h);
    p.setFont(QFont("DejaVu Sans", h / 30));
    p.drawText(QRectF(0, 0, w, h / 6.0), Qt::AlignCenter, "Quorbel screen picture");
    return img;
}

QImage cameraPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(230, 150, 90));
    QPainter p(&img);
    p.fillRect(img.rect(), g);
    p.setBrush(QColor(250, 220, 190));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), h / 4.0, h / 3.0);
    return img;
}

QImage blankFrame(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::magenta);
    return img;
}

EditSettings plainSettings()
{
    EditSettings s;
    s.background.kind = BackgroundKind::solid;
    s.background.solid = RGBA {0.2, 0.4, 0.6, 1};
    s.cursor.style = CursorStyle::hidden;
    return s;
}

void save(const QImage& img, const std::string& name)
{
    img.save(QString::fromStdString((test::artifactDir("render") / (name + ".png")).string()));
}

struct Fixture {
    QImage screen = screenPicture(1280, 800);
    QImage camera = cameraPicture(640, 480);
    VideoFrameView screenView = VideoFrameView::fromImage(screen);
    VideoFrameView cameraView = VideoFrameView::fromImage(camera);
};

} // namespace

TEST(FrameRenderer, ScreenCardSitsOnItsLayoutWithShadowBelow)
{
    Fixture f;
    FrameRenderer r;
    EditSettings s = plainSettings();
    s.shadow = 1;
    QImage out = blankFrame(1280, 720);
    ASSERT_TRUE(r.render(&f.screenView, nullptr, false, 1.0, 1 / 30.0, nullptr, s, out));
    save(out, "card_solid_shadow");

    const FrameLayout lay = FrameLayout::base(s, CameraLayout::hidden, {1280, 720}, {1280, 800});
    ASSERT_TRUE(lay.screenRect);
    const RectD c = *lay.screenRect;
    const Rgb bg {51, 102, 153, 255};
    // Inside the card, near its middle, a pixel of the screen picture; just
    // outside its left edge the background.
    const double k = c.w / 1280;
    EXPECT_TRUE(near(probe(out, c.x + 20 * k, c.maxY() - 20 * k), Rgb {200, 200, 205, 255}, 3))
        << str(probe(out, c.x + 20 * k, c.maxY() - 20 * k));
    EXPECT_FALSE(near(probe(out, c.x + 3, c.midY()), bg, 10));
    EXPECT_TRUE(near(probe(out, c.x - 40, c.maxY() + 40), bg, 2)) << str(probe(out, c.x - 40, c.maxY() + 40));
    // The corner pixel lies outside the rounded corner: background (with shadow).
    const Rgb corner = probe(out, c.x + 0.5, c.maxY() - 0.5);
    EXPECT_LT(std::abs(corner.b - bg.b), 30) << str(corner);
    // The shadow is offset downwards: the band just under the card is darker than
    // the band just over it.
    const Rgb under = probe(out, c.midX(), c.y - 8);
    const Rgb over = probe(out, c.midX(), c.maxY() + 8);
    EXPECT_LT(under.b, over.b - 10) << str(under) << " vs " << str(over);
    EXPECT_LT(over.b, bg.b) << "the shadow reaches above the card too";
}

TEST(FrameRenderer, NoScreenFrameShowsBackgroundWithoutShadow)
{
    FrameRenderer r;
    EditSettings s = plainSettings();
    QImage out = blankFrame(640, 360);
    ASSERT_TRUE(r.render(nullptr, nullptr, false, 0, 1 / 30.0, nullptr, s, out));
    for (auto [x, y] : {std::pair {1, 1}, {320, 180}, {638, 358}, {320, 20}})
        EXPECT_TRUE(near(probe(out, x, y), Rgb {51, 102, 153, 255}, 1)) << x << "," << y;
}

TEST(FrameRenderer, CameraBubbleCornerLayoutWithBorder)
{
    Fixture f;
    FrameRenderer r;
    EditSettings s = plainSettings();
    s.camera.layout = CameraLayout::bottomRight;
    s.camera.shape = CameraShape::circle;
    s.camera.mirror = false;
    QImage out = blankFrame(1280, 720);
    ASSERT_TRUE(r.render(&f.screenView, &f.cameraView, true, 0.5, 1 / 30.0, nullptr, s, out));
    save(out, "camera_bottom_right_circle");
    const FrameLayout lay = FrameLayout::base(s, CameraLayout::bottomRight, {1280, 720}, {1280, 800}, 0.5);
    ASSERT_TRUE(lay.cameraRect);
    const RectD cam = *lay.cameraRect;
    // Centre of the bubble shows the face ellipse of the camera picture.
    EXPECT_TRUE(near(probe(out, cam.midX(), cam.midY()), Rgb {250, 220, 190, 255}, 6)) << str(probe(out, cam.midX(), cam.midY()));
    // The border: white at 0.92 over the rim, d = max(2, 0.006·720) = 4.32 px wide.
    const Rgb rim = probe(out, cam.maxX() + 2, cam.midY());
    EXPECT_GT(rim.r, 225) << str(rim);
    EXPECT_GT(rim.b, 225) << str(rim);
    // The bounding box's corner is outside the circle: no camera there.
    const Rgb outside = probe(out, cam.maxX() - 3, cam.maxY() - 3);
    EXPECT_FALSE(near(outside, probe(out, cam.midX(), cam.midY()), 30));
}

TEST(FrameRenderer, MissingCameraFrameKeepsSplitLayoutButDrawsNoBubble)
{
    Fixture f;
    FrameRenderer r;
    EditSettings s = plainSettings();
    s.camera.layout = CameraLayout::sideBySide;
    QImage out = blankFrame(1280, 720);
    ASSERT_TRUE(r.render(&f.screenView, nullptr, true, 0.5, 1 / 30.0, nullptr, s, out));
    const FrameLayout lay = FrameLayout::base(s, CameraLayout::sideBySide, {1280, 720}, {1280, 800}, 0.5);
    ASSERT_TRUE(lay.screenRect && lay.cameraRect);
    EXPECT_LT(lay.screenRect->maxX(), 0.68 * 1280 + 1);
    // Where the camera would be, only the background.
    EXPECT_TRUE(near(probe(out, lay.cameraRect->midX(), lay.cameraRect->midY()), Rgb {51, 102, 153, 255}, 2));
}

TEST(FrameRenderer, Nv12InputIsReadWithItsMatrixAndRange)
{
    // 64 × 64 of one colour: BT.709 video range Y 63, U 102, V 240 is about (255, 0, 0)… use
    // two well-known points instead: limited white and limited black.
    struct Case {
        YuvRange range;
        std::uint8_t y, u, v;
        Rgb expect;
    };
    const std::vector<Case> cases = {
        {YuvRange::video, 235, 128, 128, {255, 255, 255, 255}},
        {YuvRange::video, 16, 128, 128, {0, 0, 0, 255}},
        {YuvRange::full, 128, 128, 128, {128, 128, 128, 255}},
        // BT.709 video-range pure red: Y 63, Cb 102, Cr 240.
        {YuvRange::video, 63, 102, 240, {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> yPlane(64 * 64, c.y), uv(64 * 32);
        for (std::size_t i = 0; i < uv.size(); i += 2) {
            uv[i] = c.u;
            uv[i + 1] = c.v;
        }
        VideoFrameView v;
        v.layout = PixelLayout::nv12;
        v.width = v.height = 64;
        v.planes[0] = yPlane.data();
        v.planes[1] = uv.data();
        v.strides[0] = v.strides[1] = 64;
        v.range = c.range;
        QImage out(64, 64, QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(convertToBgra(v, Canvas::wrap(out)));
        EXPECT_TRUE(near(probe(out, 10, 10), c.expect, 2)) << str(probe(out, 10, 10));
    }
}

TEST(FrameRenderer, RefusesUnusableDestinationAndLeavesItAlone)
{
    FrameRenderer r;
    EditSettings s = plainSettings();
    QImage wrongFormat(64, 64, QImage::Format_RGB888);
    wrongFormat.fill(Qt::red);
    EXPECT_FALSE(r.render(nullptr, nullptr, false, 0, 1 / 30.0, nullptr, s, wrongFormat));
    EXPECT_EQ(wrongFormat.pixel(5, 5), QColor(Qt::red).rgb());
    QImage none;
    EXPECT_FALSE(r.render(nullptr, nullptr, false, 0, 1 / 30.0, nullptr, s, none));
    Canvas huge {reinterpret_cast<uchar*>(wrongFormat.bits()), 100000, 100000, 400000, 0, 0};
    EXPECT_FALSE(r.render(nullptr, nullptr, false, 0, 1 / 30.0, nullptr, s, huge));
}

TEST(FrameRenderer, BlurBoxInForceHidesDetailOnTheCard)
{
    // A fine checkerboard under a blur box: on the card the box's area loses
    // its contrast, the rest keeps it.
    QImage screen(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x)
            screen.setPixel(x, y, ((x / 4 + y / 4) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const VideoFrameView view = VideoFrameView::fromImage(screen);
    EditSettings s = plainSettings();
    s.padding = 0;
    s.cornerRadius = 0;
    BlurRegion b;
    b.start = 0;
    b.end = 10;
    b.x = 0.5;
    b.y = 0;
    b.w = 0.5;
    b.h = 1;
    b.strength = 1;
    s.blurs = {b};
    FrameRenderer r;
    QImage out = blankFrame(640, 360);
    ASSERT_TRUE(r.render(&view, nullptr, false, 5, 1 / 30.0, nullptr, s, out));
    save(out, "blur_box");
    auto contrast = [&](int x0) {
        int lo = 255, hi = 0;
        for (int y = 150; y < 210; ++y)
            for (int x = x0; x < x0 + 60; ++x) {
                lo = std::min(lo, qGreen(out.pixel(x, y)));
                hi = std::max(hi, qGreen(out.pixel(x, y)));
            }
        return hi - lo;
    };
    EXPECT_GT(contrast(100), 200);
    EXPECT_LT(contrast(450), 40);
}

TEST(FrameRenderer, PointerIsDrawnAtItsPositionOnTheCard)
{
    Fixture f;
    RecordingMeta meta;
    meta.cursorHidden = true;
    for (int i = 0; i <= 40; ++i)
        meta.cursor.push_back(CursorSample {i * 0.05, 0.5, 0.5});
    const PointerData pointer(meta);
    ASSERT_TRUE(pointer.drawsCursor);
    EditSettings s = plainSettings();
    s.cursor.style = CursorStyle::arrow;
    s.cursor.size = 3;
    FrameRenderer r;
    QImage out = blankFrame(1280, 720);
    ASSERT_TRUE(r.render(&f.screenView, nullptr, false, 1.0, 1 / 30.0, &pointer, s, out));
    save(out, "pointer_arrow");
    const RectD c = *FrameLayout::base(s, CameraLayout::hidden, {1280, 720}, {1280, 800}).screenRect;
    // The tip lands on the card's centre; the arrow's dark body lies below and
    // to the right of it.
    const double k = c.w / 1280;
    const Rgb body = probe(out, c.midX() + 0.15 * 0.028 * 800 * 3 * k, c.midY() - 0.45 * 0.028 * 800 * 3 * k);
    EXPECT_LT(body.r + body.g + body.b, 60) << str(body);
    const Rgb left = probe(out, c.midX() - 10, c.midY() - 10);
    EXPECT_GT(left.r + left.g + left.b, 300) << str(left);
}

TEST(FrameRenderer, RepresentativeFrames)
{
    Fixture f;
    struct Case {
        std::string name;
        std::function<void(EditSettings&)> edit;
        QSize size = QSize(1280, 720);
        double time = 1.0;
        double frameDuration = 1 / 30.0;
    };
    auto zoom = [](EditSettings& s) {
        ZoomSegment z;
        z.start = 0.8;
        z.end = 3;
        z.scale = 2;
        z.centerX = 0.3;
        z.centerY = 0.4;
        z.followCursor = false;
        s.zooms = {z};
    };
    const std::vector<Case> cases = {
        {"layout_bottom_left_roundedrect", [](EditSettings& s) { s.camera.layout = CameraLayout::bottomLeft; s.camera.shape = CameraShape::roundedRect; }},
        {"layout_top_right_squircle", [](EditSettings& s) { s.camera.layout = CameraLayout::topRight; s.camera.shape = CameraShape::squircle; }},
        {"layout_top_left", [](EditSettings& s) { s.camera.layout = CameraLayout::topLeft; }},
        {"layout_side_by_side", [](EditSettings& s) { s.camera.layout = CameraLayout::sideBySide; }},
        {"layout_camera_only", [](EditSettings& s) { s.camera.layout = CameraLayout::cameraOnly; }},
        {"layout_hidden", [](EditSettings& s) { s.camera.layout = CameraLayout::hidden; }},
        {"layout_vertical", [](EditSettings& s) { s.aspect = OutputAspect::vertical; }, QSize(405, 720)},
        {"background_gradient_ocean", [](EditSettings& s) { s.background = {}; s.background.gradientID = "ocean"; }},
        {"background_gradient_default", [](EditSettings& s) { s.background = {}; }},
        {"background_missing_picture", [](EditSettings& s) { s.background.kind = BackgroundKind::image; s.background.imagePath = "/nonexistent/x.png"; }},
        {"zoom_at_rest", [&](EditSettings& s) { zoom(s); }, QSize(1280, 720), 2.0},
        {"zoom_moving_export_blur", [&](EditSettings& s) { zoom(s); s.motionBlur = 1; }, QSize(1280, 720), 1.1, 1 / 60.0},
        {"lens_open", [&](EditSettings& s) { zoom(s); s.zoomStyle = ZoomStyle::lens; }, QSize(1280, 720), 2.0},
        {"lens_opening_blur", [&](EditSettings& s) { zoom(s); s.zoomStyle = ZoomStyle::lens; s.motionBlur = 1; }, QSize(1280, 720), 1.0, 1 / 60.0},
    };
    for (const Case& c : cases) {
        FrameRenderer r;
        EditSettings s = plainSettings();
        s.background = {};
        c.edit(s);
        QImage out = blankFrame(c.size.width(), c.size.height());
        ASSERT_TRUE(r.render(&f.screenView, &f.cameraView, true, c.time, c.frameDuration, nullptr, s, out)) << c.name;
        save(out, c.name);
        // Never any of the magenta the frame was filled with.
        EXPECT_NE(out.pixel(0, 0), QColor(Qt::magenta).rgb()) << c.name;
    }
}

TEST(FrameRenderer, PictureBackgroundFromFile)
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath("bg.png");
    ASSERT_TRUE(cameraPicture(1000, 1000).save(path));
    EditSettings s = plainSettings();
    s.background.kind = BackgroundKind::image;
    s.background.imagePath = path.toStdString();
    s.background.blur = 0.3;
    FrameRenderer r;
    QImage out = blankFrame(1280, 720);
    ASSERT_TRUE(r.render(&f.screenView, &f.cameraView, true, 1, 1 / 30.0, nullptr, s, out));
    save(out, "background_picture_blurred");
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
}

namespace {

// A picture's planes in 4:2:0 YUV (BT.709, video range), interleaved (NV12) or
// planar: the way decoders hand frames over.
struct Yuv420 {
    std::vector<std::uint8_t> y, u, v, uv;
    VideoFrameView view;
    Yuv420(const QImage& img, PixelLayout layout)
    {
        const int w = img.width(), h = img.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
        y.resize(std::size_t(w) * h);
        u.resize(std::size_t(cw) * ch);
        v.resize(u.size());
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const QRgb p = img.pixel(x, r);
                y[std::size_t(r) * w + x] = std::uint8_t(std::lround(16 + 219 * (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255));
            }
        for (int r = 0; r < ch; ++r)
            for (int x = 0; x < cw; ++x) {
                // The top-left pixel of each pair: sharp coloured edges then reach
                // colours outside the range, as real frames do.
                const QRgb p = img.pixel(2 * x, 2 * r);
                const double Y = 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p);
                u[std::size_t(r) * cw + x] = std::uint8_t(std::lround(128 + 224 * (qBlue(p) - Y) / 1.8556 / 255));
                v[std::size_t(r) * cw + x] = std::uint8_t(std::lround(128 + 224 * (qRed(p) - Y) / 1.5748 / 255));
            }
        view.layout = layout;
        view.width = w;
        view.height = h;
        view.planes[0] = y.data();
        view.strides[0] = w;
        if (layout == PixelLayout::nv12) {
            uv.resize(std::size_t(cw) * 2 * ch);
            for (std::size_t i = 0; i < u.size(); ++i) {
                uv[2 * i] = u[i];
                uv[2 * i + 1] = v[i];
            }
            view.planes[1] = uv.data();
            view.strides[1] = cw * 2;
        } else {
            view.planes[1] = u.data();
            view.planes[2] = v.data();
            view.strides[1] = view.strides[2] = cw;
        }
    }
};

} // namespace

TEST(FrameRenderer, WindowsOfAFrameConvertAsTheWholeFrame)
{
    // A window may start on either column of a chroma pair and end anywhere:
    // its pixels are the whole frame's, whichever way each was converted.
    const QImage rgb = screenPicture(642, 402);
    for (PixelLayout layout : {PixelLayout::nv12, PixelLayout::yuv420p}) {
        const Yuv420 frame(rgb, layout);
        QImage whole(rgb.size(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(convertToBgra(frame.view, Canvas::wrap(whole)));
        for (const int x0 : {1, 3, 16, 17})
            for (const int w : {1, 9, 33, 200}) {
                QImage window(w, 7, QImage::Format_ARGB32_Premultiplied);
                ASSERT_TRUE(convertToBgra(frame.view, Canvas::wrap(window, x0, 5)));
                for (int r = 0; r < window.height(); ++r)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(window.pixel(x, r), whole.pixel(x0 + x, 402 - 5 - 7 + r))
                            << "window at column " << x0 << ", width " << w << ", pixel " << x << "," << r;
            }
    }
}

TEST(FrameRenderer, DecodedFramesLookAsTheirConvertedPictures)
{
    // The renderer reads 4:2:0 frames straight from their planes, converting
    // only what lands on the card; the frame must be the one drawn from the
    // same frame converted whole beforehand, on every path: plain, reduced,
    // zoomed still and moving, with the pointer, clicks and covers changed in
    // the picture, and under the lens.
    const QImage screenRgb = screenPicture(642, 402); // odd halves: chroma pairs cut at the edges
    const QImage cameraRgb = cameraPicture(320, 240);
    RecordingMeta meta;
    meta.cursorHidden = true;
    for (int i = 0; i <= 40; ++i)
        meta.cursor.push_back(CursorSample {i * 0.05, 0.3 + 0.01 * i, 0.45});
    meta.clicks.push_back(ClickEvent {0.9, 0.5, 0.45});
    const PointerData pointer(meta);
    auto zoom = [](EditSettings& s) {
        ZoomSegment z;
        z.start = 0.8;
        z.end = 3;
        z.scale = 2;
        z.centerX = 0.3;
        z.centerY = 0.4;
        z.followCursor = false;
        s.zooms = {z};
    };
    auto covers = [](EditSettings& s) {
        s.privacy.hideFaces = true;
        for (int i = 0; i < 4; ++i) {
            PrivacyCover c;
            c.id = c.key = "face:" + std::to_string(i);
            c.kind = SensitiveKind::face;
            c.start = 0;
            c.end = 10;
            c.frames = {0.0f, 0.1f + 0.2f * float(i), 0.3f + 0.1f * float(i % 2), 0.12f, 0.2f};
            s.privacy.faceCovers.push_back(c);
        }
        BlurRegion b;
        b.end = 10;
        b.x = 0.45;
        b.y = 0.05;
        b.w = 0.3;
        b.h = 0.2;
        s.blurs = {b};
    };
    struct Case {
        std::string name;
        std::function<void(EditSettings&)> edit;
        QSize size = QSize(640, 360);
        double time = 1.0;
        bool withPointer = true;
        // The reference hides the converted picture whole first and then draws
        // it with the covers off: the covers are made on the picture's pixels.
        bool hiddenFirst = false;
    };
    const std::vector<Case> cases = {
        {"plain", [](EditSettings&) {}},
        {"plain_no_pointer", [](EditSettings&) {}, QSize(640, 360), 1.0, false},
        {"reduced", [](EditSettings&) {}, QSize(200, 112)},
        {"reduced_covers", covers, QSize(200, 112)},
        {"covers", covers},
        {"covers_hidden_first", covers, QSize(640, 360), 1.0, false, true},
        {"reduced_covers_hidden_first", covers, QSize(200, 112), 1.0, false, true},
        {"zoom_covers_hidden_first", [&](EditSettings& s) { zoom(s); covers(s); }, QSize(640, 360), 2.0, false, true},
        {"zoom_at_rest", zoom, QSize(640, 360), 2.0},
        {"zoom_moving_covers", [&](EditSettings& s) { zoom(s); covers(s); s.motionBlur = 1; }, QSize(640, 360), 1.1},
        {"lens", [&](EditSettings& s) { zoom(s); s.zoomStyle = ZoomStyle::lens; s.motionBlur = 1; }, QSize(640, 360), 1.0},
        {"mirrored_squircle_camera", [](EditSettings& s) { s.camera.mirror = true; s.camera.shape = CameraShape::squircle; }},
    };
    for (PixelLayout layout : {PixelLayout::nv12, PixelLayout::yuv420p}) {
        const Yuv420 screen(screenRgb, layout), camera(cameraRgb, layout);
        // The same frames converted whole, as the reference.
        QImage screenBgra(screenRgb.size(), QImage::Format_ARGB32_Premultiplied);
        QImage cameraBgra(cameraRgb.size(), QImage::Format_ARGB32_Premultiplied);
        ASSERT_TRUE(convertToBgra(screen.view, Canvas::wrap(screenBgra)));
        ASSERT_TRUE(convertToBgra(camera.view, Canvas::wrap(cameraBgra)));
        const VideoFrameView screenRef = VideoFrameView::fromImage(screenBgra);
        const VideoFrameView cameraRef = VideoFrameView::fromImage(cameraBgra);
        for (const Case& c : cases) {
            EditSettings s = plainSettings();
            s.background = {};
            s.cursor.style = CursorStyle::arrow;
            s.cursor.size = 2;
            c.edit(s);
            const PointerData* p = c.withPointer ? &pointer : nullptr;
            FrameRenderer r;
            QImage fromPlanes = blankFrame(c.size.width(), c.size.height());
            QImage fromCopy = blankFrame(c.size.width(), c.size.height());
            ASSERT_TRUE(r.render(&screen.view, &camera.view, true, c.time, 1 / 60.0, p, s, fromPlanes)) << c.name;
            QImage hidden;
            VideoFrameView ref = screenRef;
            EditSettings refSettings = s;
            if (c.hiddenFirst) {
                hidden = hideRegions(screenBgra, c.time, s);
                ASSERT_NE(hidden.constBits(), screenBgra.constBits()) << c.name;
                ref = VideoFrameView::fromImage(hidden);
                refSettings.blurs.clear();
                refSettings.privacy.faceCovers.clear();
            }
            ASSERT_TRUE(r.render(&ref, &cameraRef, true, c.time, 1 / 60.0, p, refSettings, fromCopy)) << c.name;
            int worst = 0;
            for (int y = 0; y < fromCopy.height(); ++y)
                for (int x = 0; x < fromCopy.width(); ++x) {
                    const QRgb a = fromPlanes.pixel(x, y), b = fromCopy.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                }
            EXPECT_LE(worst, 1) << c.name << (layout == PixelLayout::nv12 ? " nv12" : " yuv420p");
            if (layout == PixelLayout::yuv420p)
                save(fromPlanes, "planes_" + c.name);
        }
    }
}
