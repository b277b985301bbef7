// Screen activity measured on screen movies made at test time, its queries,
// and its file.

#include "media/screen_activity.h"

#include "platform/av/media_test_support.h"

#include <QTemporaryDir>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

struct Take {
    QTemporaryDir dir;
    fs::path folder() const { return dir.path().toStdString(); }
    // "screen.mov" from a lavfi source.
    void screen(const QString& source)
    {
        ffmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                q(folder() / "screen.mov")});
    }
    std::optional<ScreenActivity> measure()
    {
        return ScreenActivity::detect(SourceMedia::load(Recording {folder()}, RecordingMeta {}, false, false), 0.25);
    }
};

} // namespace

TEST(ScreenActivity, MeasuresHowMuchThePictureChanges)
{
    {
        Take still;
        still.screen("color=c=gray:s=160x90:r=20:d=3");
        const auto a = still.measure();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->step, 0.25);
        EXPECT_EQ(a->changes, std::vector<double>(12, 0.0)) << "a still screen changes nowhere";
    }
    {
        // Black for 1 s, then white: the cut lies between the samples at 0.75 and 1.0 s.
        Take cut;
        cut.screen("color=c=black:s=160x90:r=20:d=1[a];color=c=white:s=160x90:r=20:d=1[b];"
                   "[a][b]concat=n=2:v=1[out0]");
        const auto a = cut.measure();
        ASSERT_TRUE(a);
        ASSERT_EQ(a->changes.size(), 8u);
        for (size_t i = 0; i < a->changes.size(); ++i)
            EXPECT_NEAR(a->changes[i], i == 4 ? 1.0 : 0.0, 0.01) << i;
        EXPECT_NEAR(a->maxChange(1.0, 1.0), 1.0, 0.01);
    }
    {
        Take shortest;
        shortest.screen("color=c=gray:s=160x90:r=20:d=0.45");
        EXPECT_FALSE(shortest.measure()) << "shorter than two steps";
        Take two;
        two.screen("color=c=gray:s=160x90:r=20:d=0.5");
        const auto a = two.measure();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->changes.size(), 2u);
    }
    {
        Take none; // a folder without a screen movie cannot be loaded; media without a track measure nothing
        EXPECT_FALSE(ScreenActivity::detect(SourceMedia {}, 0.25));
    }
}

TEST(ScreenActivity, LargestChangeInAWindow)
{
    const ScreenActivity a {0.25, {0, 0.1, 0.3, 0.2, 0.05, 0.4}};
    struct Case {
        double from, to, expected;
    };
    const Case cases[] = {
        {1.0, 1.0, 0.05},   // sample 4
        {0.25, 0.75, 0.3},  // samples 1 … 3
        {-3, 0.3, 0.1},     // a negative start counts from sample 0
        {0.5, 100, 0.4},    // an end past the last sample
        {1.6, 9, 0},        // begins after the last sample
        {0.9, 0.3, 0},      // backwards
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(a.maxChange(c.from, c.to), c.expected) << c.from << " … " << c.to;
    EXPECT_EQ(ScreenActivity {}.maxChange(0, 10), 0);
}

TEST(ScreenActivity, TheFileNeedsBothKeysAndAUsableStep)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    const ScreenActivity a {0.25, {0, 0.5, 0.125}};
    a.write(folder);
    EXPECT_EQ(ScreenActivity::read(folder), a);
    const auto written = nlohmann::json::parse(readBytes(folder / "activity.json"));
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary left";

    const char* undecodable[] = {
        R"({"step":0.25})",
        R"({"changes":[0,0.5]})",
        R"({"step":0,"changes":[0,0.5]})",
        R"({"step":-0.25,"changes":[0,0.5]})",
        R"({"step":"0.25","changes":[0,0.5]})",
        R"({"step":0.25,"changes":[0,"x"]})",
        R"({"step":0.25,"changes":[0,1e999]})",
        R"([0.25])",
        "not json",
    };
    for (const char* text : undecodable) {
        EXPECT_FALSE(decodeScreenActivity(text)) << text;
        writeFileAtomically(folder / "activity.json", text);
        EXPECT_FALSE(ScreenActivity::read(folder)) << text;
    }
    EXPECT_EQ(decodeScreenActivity(R"({"changes":[0,1],"step":0.5,"extra":true})"),
              (ScreenActivity {0.5, {0, 1}}));
    fs::remove(folder / "activity.json");
    EXPECT_FALSE(ScreenActivity::read(folder));
}
