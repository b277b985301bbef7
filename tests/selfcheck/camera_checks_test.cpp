// The harness's checks of the automatic camera and zoom planners and of the
// camera layouts, run on the real executable over takes made at test time.

#include "model/recording_meta.h"
#include "model/transcript.h"
#include "platform/av/media_test_support.h"
#include "support/still_pointer.h"
#include "selfcheck/run_quorbel.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 20 * 60 * 1000;

struct Dir {
    QTemporaryDir dir;
    fs::path path(const std::string& name = {}) const
    {
        return name.empty() ? fs::path(dir.path().toStdString()) : fs::path(dir.path().toStdString()) / name;
    }
};

// A test-pattern movie of `seconds` at `fps`, `size` as "WxH".
void patternMovie(const fs::path& file, const char* size, int fps, double seconds, const char* source = "testsrc2")
{
    fs::create_directories(file.parent_path());
    ffmpeg({"-f", "lavfi", "-i", QString("%1=s=%2:r=%3").arg(source).arg(size).arg(fps), "-t", QString::number(seconds),
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", q(file)});
}

QImage png(const fs::path& file)
{
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_ARGB32);
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

} // namespace

TEST(PlannerChecks, SpotlightAndZoomChecksPrintTheirPlans)
{
    Dir take;
    stillPointer(12, {4, 6}).write(take.path());
    const auto spot = runQuorbel({}, {{"QUORBEL_SPOTCHECK", take.path().string()}}, 60000);
    ASSERT_TRUE(spot.finished);
    EXPECT_EQ(spot.status, 0) << spot.err;
    EXPECT_EQ(spot.out, "spotcheck: 2 spotlights: 0.00\u20133.70, 6.40\u201312.00 | zooms: \n");

    const auto zoom = runQuorbel({}, {{"QUORBEL_ZOOMCHECK", take.path().string()}}, 60000);
    ASSERT_TRUE(zoom.finished);
    EXPECT_EQ(zoom.status, 0) << zoom.err;
    const auto lines = zoom.lines();
    ASSERT_EQ(lines.size(), 13u) << zoom.out;
    // Clicks 2 s apart make one old zoom, 3.5 s to 8.5 s; the planner two.
    EXPECT_EQ(lines[0], "old: 1 zooms, 5 s zoomed in");
    EXPECT_EQ(lines[1], "     3.5\u2013   8.5  1.80\u00D7  at 0.50, 0.50");
    EXPECT_EQ(lines[2], "new: 1 zooms, 9 s zoomed in") << "the pointer resting in view holds the zoom";
    EXPECT_EQ(lines[3], "     3.4\u2013  12.0  1.80\u00D7  at 0.50, 0.50");
    EXPECT_EQ(lines[4], "old zooms, old follow: view moves 0.000 screen-widths per second; pointer out of view 0.0% "
                        "of the time");
    EXPECT_TRUE(lines[5].starts_with("new zooms, old follow: view moves 0.000")) << lines[5];
    EXPECT_TRUE(lines[6].starts_with("new zooms, new follow: view moves 0.000")) << lines[6];
    EXPECT_EQ(lines[7], "largest step of the view: 0.0000 of the screen per 1/20 s");
    EXPECT_EQ(lines[8], "largest step with the old follow: 0.0000");
    const std::vector<std::string> typing(lines.end() - 4, lines.end());
    EXPECT_EQ(joinedLines(typing), "typing test: 1 zooms, 6 s zoomed in\n"
                                   "     9.4\u2013  15.4  1.80\u00D7  at 0.30, 0.60\n"
                                   "typing only: 1 zooms, 4 s zoomed in\n"
                                   "    11.4\u2013  15.4  1.80\u00D7  at 0.70, 0.20\n");
}

TEST(PlannerChecks, SpotlightAndSectionProbes)
{
    Dir bench;
    patternMovie(bench.path("screen.mov"), "320x200", 30, 5);
    patternMovie(bench.path("capture.mov"), "160x90", 30, 5, "mandelbrot");
    const auto spot = runQuorbel({"--bench", q(bench.path()), "--spotlight", q(bench.path("out/spot"))}, {},
                                 kTimeoutMs);
    ASSERT_TRUE(spot.finished);
    ASSERT_EQ(spot.status, 0) << spot.out << spot.err;
    const auto lines = spot.lines();
    ASSERT_EQ(lines.size(), 8u) << spot.out;
    EXPECT_TRUE(lines[0].starts_with("t=0.00 bubble size ")) << lines[0];
    EXPECT_EQ(lines[6], "auto spotlights: 0.00\u20134.20");
    EXPECT_EQ(lines[7], "with transcript: 1.55\u20133.75");
    for (const char* name : {"spot-0.0.png", "spot-0.05.png", "spot-1.5.png", "spot-2.6.png", "spot-3.2.png",
                             "spot-4.0.png"})
        EXPECT_EQ(png(bench.path("out/spot") / name).size(), QSize(1920, 1080)) << name;
    // The bubble grows in a spotlight: the pictures at 1.5 s (zoomed, no
    // spotlight) and 3.2 s (inside one) differ.
    EXPECT_NE(png(bench.path("out/spot/spot-1.5.png")), png(bench.path("out/spot/spot-3.2.png")));

    const auto sections = runQuorbel({"--bench", q(bench.path()), "--sections", q(bench.path("out/sections"))}, {},
                                     kTimeoutMs);
    ASSERT_TRUE(sections.finished);
    ASSERT_EQ(sections.status, 0) << sections.out << sections.err;
    const auto sectionLines = sections.lines();
    ASSERT_EQ(sectionLines.size(), 16u) << sections.out;
    EXPECT_EQ(sectionLines[3], "bottomRight t=2.00 both 0.00");
    EXPECT_EQ(sectionLines[7], "bottomRight t=4.60 both 0.00");
    EXPECT_EQ(sectionLines[11], "sideBySide t=2.00 both 0.00");
    EXPECT_TRUE(sectionLines[1].starts_with("bottomRight t=1.00 cameraOnly ")) << sectionLines[1];
    const fs::path out = bench.path("out/sections");
    for (const char* t : {"0.0", "1.0", "3.3"})
        EXPECT_EQ(png(out / ("bottomRight-" + std::string(t) + ".png")), png(out / ("sideBySide-" + std::string(t) + ".png")))
            << "a section overrides the layout at " << t;
    EXPECT_NE(png(out / "bottomRight-2.0.png"), png(out / "sideBySide-2.0.png"));
}

TEST(LayoutChecks, LayoutCheckPlansRendersAndFailsCleanly)
{
    Dir take;
    // A screen that changes all the time, talked to for 20 s, typing at 15 s.
    ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=320x180:r=10,geq=lum='random(1)*255':cb=128:cr=128", "-t", "20", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", q(take.path("screen.mov"))});
    patternMovie(take.path("capture.mov"), "160x90", 10, 20);
    RecordingMeta meta = stillPointer(20, {});
    meta.typing = {15, 15.5, 16};
    meta.write(take.path());
    Transcript talk;
    talk.words = {{0, "talk", 0, 20}};
    talk.write(take.path());
    const fs::path out = take.path("frames");
    const auto run = runQuorbel({}, {{"QUORBEL_LAYOUTCHECK", take.path().string() + ":" + out.string()}}, kTimeoutMs);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 10u) << run.out;
    EXPECT_EQ(lines[0], "layoutcheck: made up -> Camera only 0.0-5.0, Side by side 5.0-9.8, Screen only 17.0-21.5, "
                        "Camera only 21.5-30.0");
    EXPECT_TRUE(lines[1].starts_with("layoutcheck: voice ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("layoutcheck: screen activity 80 samples in ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with(", proxy no")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("layoutcheck: change p50 ")) << lines[3];
    const std::vector<std::string> plan(lines.begin() + 4, lines.end());
    EXPECT_EQ(joinedLines(plan), "layoutcheck:    0.0-  14.0  14.0 s  Side by side\n"
                                 "layoutcheck:   14.0-  17.0   3.0 s  Screen only\n"
                                 "layoutcheck:   17.0-  20.0   3.0 s  Side by side\n"
                                 "layoutcheck: 3 shots in 20 s (one every 6.7 s), shortest 3.0 s\n"
                                 "layoutcheck: share Screen only 15%, Side by side 85%\n"
                                 "layoutcheck: wrote 6 frames\n");
    for (const char* name : {"0-Sidebyside.png", "1-Screenonly.png", "2-Sidebyside.png", "move-a.png", "move-b.png",
                             "move-c.png"})
        EXPECT_EQ(png(out / name).size(), QSize(640, 360)) << name;
    // Side by side shows the camera beside the screen; the screen alone does not.
    EXPECT_NE(png(out / "0-Sidebyside.png"), png(out / "1-Screenonly.png"));

    // Frames that cannot be written end the check with its failure line.
    std::ofstream(take.path("blocked")) << "a file where the folder should be";
    const auto blocked =
        runQuorbel({}, {{"QUORBEL_LAYOUTCHECK", take.path().string() + ":" + take.path("blocked").string()}},
                   kTimeoutMs);
    ASSERT_TRUE(blocked.finished);
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.lines().back(), "layoutcheck failed: Couldn't write \"0-Sidebyside.png\".") << blocked.out;
}

TEST(LayoutChecks, ShapesVerticalCardsAndVerticalClips)
{
    Dir take;
    patternMovie(take.path("screen.mov"), "320x180", 5, 152);
    patternMovie(take.path("capture.mov"), "160x90", 5, 152, "mandelbrot");
    // A pointer that glides across the screen and back over the whole take.
    RecordingMeta meta;
    for (int i = 0; i <= 152 * 60; ++i) {
        const double t = i / 60.0;
        meta.cursor.push_back({t, 0.5 + 0.4 * std::sin(t / 10), 0.5 + 0.3 * std::cos(t / 14)});
    }
    meta.write(take.path());

    const fs::path shapes = take.path("shapes");
    const auto shape = runQuorbel({}, {{"QUORBEL_SHAPECHECK", take.path().string() + ":" + shapes.string() + ":3"}},
                                  kTimeoutMs);
    ASSERT_TRUE(shape.finished);
    ASSERT_EQ(shape.status, 0) << shape.out << shape.err;
    const char* names[] = {"shape-circle.png",      "shape-circle-border.png",      "shape-roundedRect.png",
                           "shape-roundedRect-border.png", "shape-squircle.png", "shape-squircle-border.png"};
    std::string expected;
    for (const char* n : names)
        expected += std::string("shapecheck: wrote ") + n + "\n";
    EXPECT_EQ(shape.out, expected);
    for (size_t a = 0; a < std::size(names); ++a)
        for (size_t b = a + 1; b < std::size(names); ++b)
            EXPECT_NE(png(shapes / names[a]), png(shapes / names[b])) << names[a] << " " << names[b];

    const fs::path cards = take.path("cards");
    const auto vertical = runQuorbel({}, {{"QUORBEL_VERTICALCHECK", take.path().string() + ":" + cards.string()}},
                                     kTimeoutMs);
    ASSERT_TRUE(vertical.finished);
    ASSERT_EQ(vertical.status, 0) << vertical.out << vertical.err;
    const auto lines = vertical.lines();
    ASSERT_EQ(lines.size(), 8u) << vertical.out;
    EXPECT_EQ(lines[0], "verticalcheck: wrote vertical-on-20.png");
    EXPECT_EQ(lines[5], "verticalcheck: wrote vertical-off-75.png");
    EXPECT_TRUE(lines[6].starts_with("verticalcheck: card (")) << lines[6];
    EXPECT_TRUE(lines[7].starts_with("verticalcheck: pan per frame avg ")) << lines[7];
    EXPECT_EQ(vertical.out.find("jump"), std::string::npos) << vertical.out;
    for (const char* n : {"vertical-on-20.png", "vertical-on-45.png", "vertical-on-75.png", "vertical-on-110.png",
                          "vertical-on-150.png", "vertical-off-75.png"})
        EXPECT_EQ(png(cards / n).size(), QSize(1080, 1920)) << n;

    const fs::path clips = take.path("clips");
    const auto clip = runQuorbel(
        {}, {{"QUORBEL_VERTICALCLIP", take.path().string() + ":" + clips.string() + ":150:10"}}, kTimeoutMs);
    ASSERT_TRUE(clip.finished);
    ASSERT_EQ(clip.status, 0) << clip.out << clip.err;
    EXPECT_EQ(clip.out, "verticalclip: wrote vertical-on.mp4\nverticalclip: wrote vertical-off.mp4\n");
    for (const char* n : {"vertical-on.mp4", "vertical-off.mp4"}) {
        const auto probe = ffprobe(clips / n);
        ASSERT_TRUE(probe.is_object()) << n;
        const auto& video = probe["streams"][0];
        EXPECT_EQ(video["width"], 1080) << n;
        EXPECT_EQ(video["height"], 1920) << n;
        EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 2.0, 0.1) << "clipped at the end";
    }
}

} // namespace quorbel::test
