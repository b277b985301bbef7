// The reel check on the real executable: a take made here, its frame and the
// four platform pictures read back from disk.

#include "platform/av/media_test_support.h"
#include "selfcheck/run_quorbel.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kTimeoutMs = 5 * 60 * 1000;

struct ReelTake {
    QTemporaryDir dir;
    fs::path root() const { return fs::path(dir.path().toStdString()); }
    fs::path take() const { return root() / "take"; }
    fs::path out() const { return root() / "out"; }

    // A two-second screen movie of one colour, or no movie at all.
    explicit ReelTake(bool withMovie = true)
    {
        fs::create_directories(take());
        if (withMovie)
            ffmpeg({"-f", "lavfi", "-i", "color=c=0x2F6FD0:s=640x360:r=30:d=2", "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", q(take() / "screen.mov")});
    }
    std::string value(const std::string& time = {}) const
    {
        return take().string() + ":" + out().string() + (time.empty() ? "" : ":" + time);
    }
};

QImage png(const fs::path& file) { return QImage(QString::fromStdString(file.string())); }

int brightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) > 200;
    return count;
}

const char* const kPlatforms[] = {"off", "instagram", "tiktok", "youtube"};

} // namespace

TEST(ReelCheck, WritesTheBareFrameAndThreeOverlaysInOrder)
{
    ReelTake t;
    const auto run = runQuorbel({}, {{"QUORBEL_REELCHECK", t.value("1")}}, kTimeoutMs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "reelcheck: wrote reel-off.png\nreelcheck: wrote reel-instagram.png\n"
                       "reelcheck: wrote reel-tiktok.png\nreelcheck: wrote reel-youtube.png\n");
    std::map<std::string, QImage> pictures;
    for (const char* platform : kPlatforms) {
        const QImage image = png(t.out() / (std::string("reel-") + platform + ".png"));
        ASSERT_FALSE(image.isNull()) << platform;
        EXPECT_EQ(image.size(), QSize(780, 1386)) << platform;
        pictures[platform] = image.convertToFormat(QImage::Format_ARGB32);
    }
    const QImage& off = pictures["off"];
    // The middle of the picture carries no furniture: the same frame in all four.
    for (const char* platform : kPlatforms)
        for (const QPoint at : {QPoint(200, 400), QPoint(390, 700), QPoint(500, 800)})
            EXPECT_EQ(pictures[platform].pixel(at), off.pixel(at)) << platform;
    // "off" is the bare frame: no status bar, no tab bar.
    EXPECT_EQ(brightPixels(off, QRect(40, 20, 120, 50)), brightPixels(off, QRect(40, 300, 120, 50)));
    EXPECT_GT(qGray(off.pixel(20, 1370)), 40);
    for (const char* platform : {"instagram", "tiktok", "youtube"}) {
        const QImage& image = pictures[platform];
        EXPECT_GT(brightPixels(image, QRect(40, 20, 120, 50)), 100) << platform << ": the status bar's time";
        EXPECT_EQ(image.pixel(4, 1380), qRgb(0, 0, 0)) << platform << ": the tab bar";
    }
}

TEST(ReelCheck, WithoutAFrameNothingIsWritten)
{
    struct Case {
        const char* what;
        bool movie;
        std::string time;
    };
    for (const Case& c : {Case {"no screen.mov", false, "1"}, Case {"shorter than 75 s", true, ""},
                          Case {"a time that is not a number means 75 s", true, "soon"}}) {
        ReelTake t(c.movie);
        const auto run = runQuorbel({}, {{"QUORBEL_REELCHECK", t.value(c.time)}}, kTimeoutMs);
        ASSERT_TRUE(run.finished) << c.what;
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
        const auto lines = run.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << run.out;
        EXPECT_TRUE(lines[0].starts_with("reelcheck failed: ")) << c.what << ": " << lines[0];
        EXPECT_TRUE(fs::is_empty(t.out())) << c.what;
    }
}

TEST(ReelCheck, AFileThatCannotBeWrittenIsReportedAndTheRestAreWritten)
{
    ReelTake t;
    // A folder in the way of one picture.
    fs::create_directories(t.out() / "reel-tiktok.png");
    const auto run = runQuorbel({}, {{"QUORBEL_REELCHECK", t.value("1")}}, kTimeoutMs);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "reelcheck: wrote reel-off.png\nreelcheck: wrote reel-instagram.png\n"
                       "reelcheck failed: couldn't write reel-tiktok.png\nreelcheck: wrote reel-youtube.png\n");
    for (const char* platform : {"off", "instagram", "youtube"})
        EXPECT_EQ(png(t.out() / (std::string("reel-") + platform + ".png")).size(), QSize(780, 1386)) << platform;
}

} // namespace quorbel::test
