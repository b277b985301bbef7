// Playback through the editor: seeks in the two timelines, the seek chase,
// play and pause at the end, the picture after an edit, the current word,
// the preview geometry and the focus-path cache. Pictures are the real
// preview frames: the take's frames carry their index as bit blocks, and the
// screen card fills the frame's width.

#include "editor_test_support.h"

#include "model/focus_path.h"
#include "platform/av/held_drawing.h"
#include "model/json_support.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"
#include "render/frame_renderer.h"

#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <mutex>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A document whose screen card fills the frame's width with nothing drawn over it.
EditSettings plain()
{
    EditSettings s;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadow = 0;
    s.motionBlur = 0;
    s.cursor.style = CursorStyle::hidden;
    return s;
}

struct Tapped {
    int64_t ticks;
    int index;
    QRgb corner;
};

struct PlaybackTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;
    std::mutex lock;
    std::vector<Tapped> tapped;

    explicit PlaybackTake(const EditSettings& settings, double seconds = 3, bool camera = false)
    {
        writeIndexScreen(take, seconds);
        if (camera)
            ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=160x90:r=30:d=%1").arg(seconds), "-f", "lavfi", "-i",
                    QString("sine=f=300:d=%1").arg(seconds), "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                    "aac", "-shortest", q(take.file("capture.mov"))});
        writeEditSettings(take.folder(), settings);
        model = std::make_unique<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        model->player().setMuted(true);
        model->player().setFrameTap([this](const av::ShownFrame& s) {
            const auto& f = *s.frame;
            const uint8_t* p = f.plane(0) + 4 * 4 + 4 * f.stride(0);
            std::lock_guard l(lock);
            tapped.push_back(Tapped {s.outputTicks, readIndex(f), qRgb(p[2], p[1], p[0])});
        });
        // The first picture is on screen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->player().latestFrame().frame != nullptr; }, 30000));
    }
    ~PlaybackTake() { model->teardown(); }
    EditorModel& m() { return *model; }
    std::vector<Tapped> frames()
    {
        std::lock_guard l(lock);
        return tapped;
    }
    int shownIndex() { return readIndex(*m().player().latestFrame().frame); }
};

// The preview-sized picture at output `ticks` as the exports draw it: the
// composition reader and a renderer of its own (the export's own picture when
// not `preview`).
av::VideoFramePtr renderedForExport(const EditorModel& m, const EditSettings& settings, int64_t ticks,
                                    bool preview = true)
{
    const BaseComposition base = *EditorModelTestAccess::base(m);
    VideoCompositionReader reader(*base.composition,
                                  CompositionBuilder::videoComposition(base, settings, std::make_shared<FrameRenderer>(),
                                                                       preview),
                                  {ticks});
    reader.start();
    return reader.next();
}

// The mean difference of two BGRA pictures of one size within `area` (all of them when empty).
double meanDifference(const av::VideoFrame& a, const av::VideoFrame& b, QRect area)
{
    if (area.isEmpty())
        area = QRect(0, 0, a.width(), a.height());
    area &= QRect(0, 0, std::min(a.width(), b.width()), std::min(a.height(), b.height()));
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(a.plane(0)[y * a.stride(0) + 4 * x + c] - b.plane(0)[y * b.stride(0) + 4 * x + c]);
    return sum / std::max(1, 3 * area.width() * area.height());
}

// The smallest rectangle holding every pixel where the two pictures differ by more than 8.
QRect differingArea(const av::VideoFrame& a, const av::VideoFrame& b)
{
    QRect area;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.plane(0)[y * a.stride(0) + 4 * x + c] - b.plane(0)[y * b.stride(0) + 4 * x + c]) > 8) {
                    area |= QRect(x, y, 1, 1);
                    break;
                }
    return area;
}

} // namespace

TEST(EditorPlayback, SeeksLandOnKeptTimeAndShowItsFrame)
{
    EditSettings s = plain();
    s.trimStart = 0.2;
    s.trimEnd = 2.8;
    s.cuts = {CutRange {QUuid::createUuid(), 1.0, 1.5}};
    PlaybackTake t(s);
    struct Case {
        double seek;
        double playhead;
        int frame; // the source frame on screen
    };
    const Case cases[] = {
        {0.5, 0.5, 15},   // kept
        {1.2, 1.5, 45},   // in the cut: the next kept span's start
        {2.9, 2.8, 83},   // in the end trim: the end of the last span (its last frame)
        {0.1, 0.2, 6},    // before the start trim: the first span's start
        {5.0, 2.8, 83},   // past the take: limited to its duration first
        {-1.0, 0.2, 6},
        {NAN, 0.2, 6},    // not a number counts as 0
        {1.0, 1.0, 45},   // the end of a span is kept; its output time shows the next span
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seek);
        t.m().seek(c.seek);
        EXPECT_DOUBLE_EQ(t.m().clock().time(), c.playhead);
        EXPECT_TRUE(QTest::qWaitFor([&] { return t.shownIndex() == c.frame; }, 10000)) << t.shownIndex();
    }
}

TEST(EditorPlayback, SeeksRequestedDuringASeekMakeOneMore)
{
    PlaybackTake t(plain());
    QTest::qWait(300);
    const size_t before = t.frames().size();
    t.m().seek(0.3);
    for (int i = 1; i <= 10; ++i)
        t.m().seek(0.3 + 0.1 * i); // all while the first runs
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.shownIndex() == 39; }, 10000));
    QTest::qWait(500);
    const auto frames = t.frames();
    ASSERT_EQ(frames.size() - before, 2u) << "the first seek and the newest target only";
    EXPECT_EQ(frames[before].index, 9);
    EXPECT_EQ(frames.back().index, 39);
}

// Play or Pause while a seek's picture is still being drawn: the editor seeks
// on afterwards, its playhead and the player's picture together.
TEST(EditorPlayback, ASeekInterruptedByPlayOrPauseLeavesTheEditorSeeking)
{
    PlaybackTake t(plain());
    auto held = std::make_shared<HeldDrawing>(t.m().player().currentItem()->videoComposition());
    t.m().player().currentItem()->setVideoComposition(held);
    QTest::qWait(200); // the new look's redraw of the picture on screen
    struct Case {
        bool playing; // Pause interrupts the seek; otherwise Play does
        double then;  // where the next seek goes
        int frame;    // and the frame it shows
    };
    for (const Case c : {Case {false, 0.5, 15}, Case {true, 1.0, 30}}) {
        SCOPED_TRACE(c.playing ? "pause interrupts" : "play interrupts");
        if (c.playing)
            t.m().togglePlay();
        held->holdAt(900); // 1.5 s
        t.m().seek(1.5);
        ASSERT_TRUE(held->waitHeld(30)) << "the seek's picture is drawn";
        t.m().togglePlay();
        held->release();
        if (t.m().isPlaying())
            t.m().togglePlay();
        t.m().seek(c.then);
        EXPECT_DOUBLE_EQ(t.m().clock().time(), c.then);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return t.shownIndex() == c.frame && t.m().player().currentTime() == c.then; }, 30000))
            << "the player stayed at " << t.m().player().currentTime() << " s, frame " << t.shownIndex();
    }
}

TEST(EditorPlayback, PlayNearTheEndStartsOverFromTheFirstKeptTime)
{
    EditSettings s = plain();
    s.trimStart = 0.5;
    PlaybackTake t(s);
    const double end = t.m().outputDuration();
    struct Case {
        double beforeEnd;
        bool startsOver;
    };
    for (const Case c : {Case {0.04, true}, Case {0.06, false}}) {
        SCOPED_TRACE(c.beforeEnd);
        const double source = t.m().timeMap().source(end - c.beforeEnd);
        t.m().seek(source);
        t.m().togglePlay();
        EXPECT_TRUE(t.m().isPlaying());
        EXPECT_DOUBLE_EQ(t.m().clock().time(), c.startsOver ? 0.5 : source);
        t.m().togglePlay();
        EXPECT_FALSE(t.m().isPlaying());
        QTest::qWait(100);
    }
    // A composition of 0.06 s still lasts 0.1 s for the editor.
    s.trimStart = 1.0;
    s.trimEnd = 1.06;
    t.m().setSettings(s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.m().outputDuration() == 0.1; }, 5000)) << t.m().outputDuration();
}

TEST(EditorPlayback, AnEditWhilePausedShowsInTheNextFrame)
{
    PlaybackTake t(plain());
    t.m().seek(1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.shownIndex() == 30; }, 10000));
    QTest::qWait(200);
    const size_t before = t.frames().size();
    EditSettings s = t.m().settings();
    s.background.kind = BackgroundKind::solid;
    s.background.solid = RGBA {1, 0, 0, 1};
    t.m().setSettings(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.frames().size() > before; }, 10000));
    const Tapped next = t.frames()[before];
    EXPECT_EQ(next.corner, qRgb(255, 0, 0)) << "the new background";
    EXPECT_EQ(next.index, 30) << "the same frame of the take";
}

TEST(EditorPlayback, ATextAddedWhilePausedShowsAsTheExportDrawsIt)
{
    // A take whose seeks take a while to decode (one key frame), so the
    // picture asked for is still being drawn when the edit's new look comes.
    TakeFolder take;
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-c:v", "libx264", "-preset", "ultrafast", "-g",
            "300", "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    writeEditSettings(take.folder(), plain());
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    m.player().setMuted(true);
    m.seek(6.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.player().latestFrame().outputTicks == 3600; }, 20000));
    QTest::qWait(300);
    const av::VideoFramePtr before = m.player().latestFrame().frame;
    const EditSettings without = m.settings();
    // An edit a moment before: the text's new look then waits for its turn
    // of the refresh. The text is added at the playhead, which moves into it.
    EditSettings shadow = m.settings();
    shadow.shadow = 0.01;
    m.setSettings(shadow);
    QTest::qWait(5);
    m.addText();
    ASSERT_EQ(m.settings().texts.size(), 1u);
    const double at = m.clock().time();
    const int64_t ticks = av::ticksOrZero(at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.player().latestFrame().outputTicks == ticks; }, 20000));
    const av::VideoFramePtr withText = renderedForExport(m, m.settings(), ticks);
    ASSERT_TRUE(withText);
    const QRect title = differingArea(*withText, *renderedForExport(m, shadow, ticks));
    ASSERT_FALSE(title.isEmpty()) << "the export draws the title";
    // Within a refresh of the edit (waited for here without a deadline that a
    // loaded machine could miss), at the same time.
    const auto onScreen = [&] { return m.player().latestFrame().frame; };
    EXPECT_TRUE(QTest::qWaitFor([&] { return meanDifference(*onScreen(), *withText, QRect()) <= 2.0; }, 5000))
        << "the frame on screen differs from the export's by " << meanDifference(*onScreen(), *withText, QRect())
        << " levels";
    EXPECT_EQ(m.player().latestFrame().outputTicks, ticks);
    EXPECT_GT(meanDifference(*onScreen(), *before, title), 20.0) << "the title's box changed";
    EXPECT_LT(meanDifference(*renderedForExport(m, without, 3600), *before, QRect()), 2.0) << "the same drawing before";
    m.teardown();
}

TEST(EditorPlayback, ABlurBoxAddedWhilePausedBlursThePictureShown)
{
    // A playhead between two ticks shows the picture of the tick before it;
    // the box made there starts no later than that picture.
    TakeFolder take;
    // A fine checkerboard, which a blur makes grey.
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=640x360:r=30:d=3", "-vf",
            "format=yuv420p,geq=lum='255*mod(floor(X/4)+floor(Y/4),2)':cb=128:cr=128", "-c:v", "libx264", "-preset",
            "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    writeEditSettings(take.folder(), plain());
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    m.player().setMuted(true);
    m.seek(1.0004);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.player().latestFrame().outputTicks == 600; }, 20000));
    QTest::qWait(100); // the seek's completion is handled
    const av::VideoFramePtr before = m.player().latestFrame().frame;
    m.addBlur();
    const auto onScreen = [&] { return m.player().latestFrame().frame; };
    const QRect box(int(0.35 * before->width()), int(0.4 * before->height()), int(0.3 * before->width()),
                    int(0.12 * before->height()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return meanDifference(*onScreen(), *before, box) > 40; }, 5000))
        << "the box's place changed by " << meanDifference(*onScreen(), *before, box) << " levels";
    EXPECT_EQ(m.player().latestFrame().outputTicks, 600);
    const av::VideoFramePtr blurred = renderedForExport(m, m.settings(), 600);
    ASSERT_TRUE(blurred);
    EXPECT_LE(meanDifference(*onScreen(), *blurred, QRect()), 2.0) << "the picture on screen is the export's";
    m.teardown();
}

TEST(EditorPlayback, PlayingAcrossACutShowsNoFrameOfIt)
{
    EditSettings s = plain();
    s.cuts = {CutRange {QUuid::createUuid(), 1.0, 2.0}};
    PlaybackTake t(s);
    t.m().seek(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.shownIndex() == 15; }, 10000));
    const size_t before = t.frames().size();
    t.m().togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.m().isPlaying(); }, 30000)) << "stops at the end";
    const auto all = t.frames();
    const std::vector<Tapped> played(all.begin() + static_cast<long>(before), all.end());
    ASSERT_GE(played.size(), 3u); // late frames are dropped on a busy machine
    int previous = 15;
    const TimeMap map = t.m().timeMap();
    for (const auto& f : played) {
        EXPECT_GT(f.index, previous);
        EXPECT_FALSE(f.index >= 30 && f.index < 60) << "frame " << f.index << " lies in the cut";
        const double source = map.source(av::secondsFromTicks(f.ticks));
        EXPECT_EQ(f.index, static_cast<int>(std::floor(source * 30 + 1e-6))) << "at " << f.ticks;
        previous = f.index;
    }
    EXPECT_DOUBLE_EQ(t.m().player().currentTime(), t.m().outputDuration());
}

TEST(EditorPlayback, TheCurrentWordFollowsThePlayhead)
{
    TakeFolder take;
    writeIndexScreen(take, 2);
    Transcript transcript;
    transcript.words = {TranscriptWord {7, "one", 0.0, 0.4}, TranscriptWord {8, "two", 0.5, 0.9}};
    transcript.write(take.folder());
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    struct Case {
        double t;
        std::optional<int64_t> word;
    };
    for (const Case c : {Case {0.45, std::nullopt}, Case {0.5, 8}, Case {0.2, 7}, Case {1.5, std::nullopt}}) {
        model.seek(c.t);
        EXPECT_EQ(model.wordTracker().currentWord(), c.word) << c.t;
    }
    model.teardown();
}

TEST(EditorPlayback, PreviewGeometryMapsViewAndScreenPoints)
{
    PlaybackTake t(EditSettings {}, 2, true);
    ASSERT_TRUE(t.m().hasCamera());
    ASSERT_TRUE(t.m().hasMic());
    const auto mapping = EditorModelTestAccess::previewMapping(t.m(), QSizeF(960, 600));
    ASSERT_TRUE(mapping);
    EXPECT_DOUBLE_EQ(mapping->scale, 0.5);
    EXPECT_DOUBLE_EQ(mapping->offsetX, 0);
    EXPECT_DOUBLE_EQ(mapping->offsetY, 30);
    for (const PointD p : {PointD {0.25, 0.5}, PointD {0.9, 0.1}, PointD {0, 1}}) {
        const PointD back = mapping->toScreen(mapping->toView(p));
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    // The middle of the screen picture is the middle of the view, the card being centred.
    const PointD middle = mapping->toView(PointD {0.5, 0.5});
    EXPECT_NEAR(middle.x, 480, 1e-6);
    EXPECT_NEAR(middle.y, 300, 1e-6);

    EditSettings s = t.m().settings();
    s.camera.layout = CameraLayout::cameraOnly;
    t.m().setSettings(s);
    EXPECT_FALSE(EditorModelTestAccess::previewMapping(t.m(), QSizeF(960, 600)));
}

// The colours of a BGRA picture scaled to `size` by averaging areas, as a
// view showing it smaller would.
cv::Mat scaledColours(const av::VideoFrame& f, QSize size)
{
    const cv::Mat bgra(f.height(), f.width(), CV_8UC4, const_cast<uint8_t*>(f.plane(0)), std::size_t(f.stride(0)));
    cv::Mat bgr, scaled;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    if (bgr.cols == size.width() && bgr.rows == size.height())
        return bgr;
    cv::resize(bgr, scaled, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    return scaled;
}

TEST(EditorPlayback, APictureDrawnAtTheViewsSizeIsTheExportFrameScaledDown)
{
    // A detailed screen, a camera, a zoom moving in and then still, a text and
    // a caption over the default look (its background, shadow, motion blur
    // and camera bubble), in both zoom styles.
    TakeFolder take;
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=3", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=3", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", q(take.file("capture.mov"))});
    EditSettings look;
    ZoomSegment zoom;
    zoom.start = 0.4;
    zoom.end = 2.6;
    zoom.scale = 2.0;
    zoom.centerX = 0.3;
    zoom.centerY = 0.6;
    look.zooms = {zoom};
    TextOverlay text;
    text.start = 0;
    text.end = 3;
    look.texts = {text};
    Caption caption;
    caption.start = 0;
    caption.end = 3;
    caption.text = "A caption under the picture";
    look.captions = {caption};
    writeEditSettings(take.folder(), look);
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    m.player().setMuted(true);
    ASSERT_TRUE(m.hasCamera());

    for (const ZoomStyle style : {ZoomStyle::camera, ZoomStyle::lens}) {
        EditSettings s = m.settings();
        s.zoomStyle = style;
        m.setSettings(s);
        for (const QSize view : {QSize(1040, 534), QSize(640, 400), QSize(427, 240)}) {
            m.setPreviewViewSize(view);
            const auto [w, h] = CompositionBuilder::fittedRenderSize({1280, 720}, {view.width(), view.height()});
            const QSize size(w, h);
            EXPECT_EQ(m.previewPictureSize(), size);
            // The zoom moving in (the motion blur at work), and still.
            for (const double t : {0.6, 1.5}) {
                SCOPED_TRACE(testing::Message() << (style == ZoomStyle::lens ? "lens" : "camera") << " zoom, "
                                                << w << "x" << h << " at " << t << " s");
                const int64_t ticks = av::ticksOrZero(t);
                m.seek(t);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        const av::ShownFrame f = m.player().latestFrame();
                        return f.outputTicks == ticks && f.frame && f.frame->width() == w && f.frame->height() == h;
                    },
                    20000));
                const cv::Mat shown = scaledColours(*m.player().latestFrame().frame, size);
                const cv::Mat exported = scaledColours(*renderedForExport(m, m.settings(), ticks, false), size);
                // What the view showed before the preview knew its size: the
                // picture at 1280 × 720, scaled down as it is painted.
                const av::VideoFramePtr large = renderedForExport(m, m.settings(), ticks);
                QImage painted(size, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&painted);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(QPoint(), size), QImage(large->plane(0), large->width(), large->height(),
                                                                large->stride(0), QImage::Format_ARGB32_Premultiplied));
                painter.end();
                cv::Mat before;
                cv::cvtColor(cv::Mat(h, w, CV_8UC4, painted.bits(), std::size_t(painted.bytesPerLine())), before,
                             cv::COLOR_BGRA2BGR);
                const auto mean = [](const cv::Mat& a, const cv::Mat& b) {
                    return cv::norm(a, b, cv::NORM_L1) / double(a.total() * 3);
                };
                // Glyphs and the pattern's hard edges fall on other sub-pixels
                // at another size (24.7 to 28.4 dB here, 0.7 to 4.5 dB under
                // the painted picture's); a misplaced card or lens is far
                // below (under 7 dB).
                EXPECT_GE(cv::PSNR(shown, exported), 24.0);
                EXPECT_LE(mean(shown, exported), mean(before, exported) + 1.25)
                    << "levels on average; painted before: " << mean(before, exported);
            }
        }
    }
    m.teardown();
}

TEST(EditorPlayback, FocusPathsAreCachedPerZoomAndRamp)
{
    TakeFolder take;
    writeIndexScreen(take, 3);
    RecordingMeta meta;
    for (int i = 0; i <= 180; ++i)
        meta.cursor.push_back(CursorSample {i / 60.0, 0.2 + 0.003 * i, 0.5});
    meta.write(take.folder());
    ZoomSegment a, b;
    a.start = 0.5;
    a.end = 1.5;
    b.start = 1.8;
    b.end = 2.6;
    EditSettings s;
    s.zooms = {b, a}; // out of order: resolved by start
    writeEditSettings(take.folder(), s);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));

    const auto first = EditorModelTestAccess::resolvedZooms(model);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].id, a.id);
    ASSERT_TRUE(first[0].path.has_value()) << "a zoom that follows the pointer gets a path";
    EXPECT_EQ(EditorModelTestAccess::focusCacheIds(model).size(), 2);

    s.zooms = {b};
    model.setSettings(s);
    EditorModelTestAccess::resolvedZooms(model);
    EXPECT_EQ(EditorModelTestAccess::focusCacheIds(model), QList<QUuid> {b.id}) << "a deleted zoom leaves the cache";

    const auto before = EditorModelTestAccess::resolvedZooms(model);
    s.zoomRamp = 0.2;
    model.setSettings(s);
    const auto after = EditorModelTestAccess::resolvedZooms(model);
    const PointerData pointer(meta);
    EXPECT_EQ(after[0], withFocusPath(b, &pointer, 0.2));
    EXPECT_NE(after[0].path, before[0].path) << "a new ramp makes every path again";
    model.teardown();
}

