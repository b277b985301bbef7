// The real executable's start-up: which check a command line and environment
// select, what it prints and how the process ends. No display is set, so a
// requested check must choose the headless platform by itself.
#include "platform/av/media_test_support.h"
#include "selfcheck/run_quorbel.h"
#include "support/movie_damage.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace quorbel::test {
namespace {

// Names and kinds of what a folder holds (links as links).
std::vector<std::string> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string() + (e.is_symlink() ? " (link)" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

struct EntryCase {
    const char* what;
    QStringList arguments;
    std::map<std::string, std::string> environment;
    std::string output; // the whole standard output
    int status;
};

TEST(HarnessEntry, SelectsReportsAndEnds)
{
    QTemporaryDir dir;
    const std::string missingTake = dir.path().toStdString() + "/t";
    const std::string output = dir.path().toStdString() + "/o";
    // A folder without records: an empty take, with the two made-up typing plans.
    const std::string emptyZoomCheck =
        "old: 0 zooms, 0 s zoomed in\nnew: 0 zooms, 0 s zoomed in\n"
        "old zooms, old follow: view moves 0.000 screen-widths per second; pointer out of view 0.0% of the time\n"
        "new zooms, old follow: view moves 0.000 screen-widths per second; pointer out of view 0.0% of the time\n"
        "new zooms, new follow: view moves 0.000 screen-widths per second; pointer out of view 0.0% of the time\n"
        "largest step of the view: 0.0000 of the screen per 1/20 s\nlargest step with the old follow: 0.0000\n"
        "typing test: 1 zooms, 6 s zoomed in\n     9.4\u2013  15.4  1.80\u00D7  at 0.30, 0.60\n"
        "typing only: 1 zooms, 4 s zoomed in\n    11.4\u2013  15.4  1.80\u00D7  at 0.70, 0.20\n";
    const std::vector<EntryCase> cases = {
        // Without a display the hot key cannot be taken.
        {"key test",
         {},
         {{"QUORBEL_KEYTEST", "1"}},
         "key a -> (not saved)\nkey shift+a -> (not saved)\nkey space -> (not saved)\nkey cmd+s -> \u2318S\n"
         "key cmd+shift+s -> \u21e7\u2318S\nkey esc -> Esc\nkey left -> \u2190\nkey ctrl+space -> \u2303Space\n"
         "key opt+cmd+i -> \u2325\u2318I\nkey Ctrl+Shift+2 hot key registered: false\n",
         0},
        {"key test not 1 falls through",
         {},
         {{"QUORBEL_KEYTEST", ""}, {"QUORBEL_ZOOMCHECK", missingTake}},
         emptyZoomCheck,
         0},
        // The empty value is the current folder, which holds no take.
        {"empty variable selects",
         {},
         {{"QUORBEL_AUDIOCHECK", ""}},
         "audiocheck failed: Couldn't open \"capture.mov\". The file is missing.\n",
         1},
        {"earlier row wins",
         {},
         {{"QUORBEL_ZOOMCHECK", "/a"}, {"QUORBEL_SPOTCHECK", missingTake}},
         "spotcheck: 0 spotlights:  | zooms: \n",
         0},
        {"camtest as last argument",
         {"--camtest"},
         {{"QUORBEL_DENOISE", "/a.m4a:/b.m4a"}},
         "denoise failed: Couldn't open \"a.m4a\". The file is missing.\n",
         1},
        {"shape check with letters",
         {},
         {{"QUORBEL_SHAPECHECK", missingTake + ":" + output + ":abc"}},
         "shapecheck failed: Couldn't open \"screen.mov\". The file is missing.\n",
         1},
        {"too few parts",
         {},
         {{"QUORBEL_SHAPECHECK", "/t:/o"}},
         "shapecheck: usage: QUORBEL_SHAPECHECK=<take folder>:<output folder>:<time in seconds>\n",
         2},
        {"denoise without output",
         {},
         {{"QUORBEL_DENOISE", "/in.m4a"}},
         "denoise: usage: QUORBEL_DENOISE=<input file>:<output file>\n",
         2},
        // The variable wins over "--bench": the reel check runs, and finds no take.
        {"variable before bench",
         {"--bench", "/b"},
         {{"QUORBEL_REELCHECK", missingTake + ":" + output}},
         "reelcheck failed: Couldn't open \"screen.mov\". The file is missing.\n",
         1},
    };
    for (const auto& c : cases) {
        const auto result = runQuorbel(c.arguments, c.environment, 30000);
        ASSERT_TRUE(result.finished) << c.what;
        EXPECT_EQ(result.out, c.output) << c.what << "\n" << result.err;
        EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.err;
    }
}

TEST(HarnessEntry, WithoutARequestTheApplicationStarts)
{
    // "--bench" as the last argument asks for nothing either.
    for (const QStringList& arguments : {QStringList {}, QStringList {"--bench"}, QStringList {"--camtest"}}) {
        const auto result = runQuorbel(arguments, {{"QT_QPA_PLATFORM", "offscreen"}}, 2000);
        EXPECT_FALSE(result.finished) << arguments.join(' ').toStdString() << " ended: " << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST(HarnessEntry, BenchNeverWritesOverAnotherTake)
{
    // A take folder whose screen movie is missing: the benchmark must not put
    // a synthetic take into it.
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    {
        std::ofstream meta(folder / "meta.json");
        meta << R"({"captureOffset":0})";
    }
    const auto result = runQuorbel({"--bench", dir.path()}, {}, 60000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 1) << result.err;
    ASSERT_EQ(result.lines().size(), 1u) << result.out;
    EXPECT_TRUE(result.out.starts_with("bench failed: ")) << result.out;
    EXPECT_FALSE(std::filesystem::exists(folder / "screen.mov"));
    EXPECT_FALSE(std::filesystem::exists(folder / "capture.mov"));
    std::ifstream meta(folder / "meta.json");
    std::string text((std::istreambuf_iterator<char>(meta)), {});
    EXPECT_EQ(text, R"({"captureOffset":0})");
}

TEST(HarnessEntry, BenchOnAFileReportsAFailure)
{
    QTemporaryDir dir;
    const auto file = std::filesystem::path(dir.path().toStdString()) / "plain-file";
    std::ofstream(file) << "not a folder";
    const auto result = runQuorbel({"--bench", QString::fromStdString(file.string())}, {}, 60000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(result.out.starts_with("bench failed: ")) << result.out;
}

// A "screen.mov" that is a link to nothing or to itself is still somebody's
// take: the benchmark reports it and leaves it, never making a synthetic take
// over it; and a take whose movie covers no time fails the export mode
// instead of writing an empty file.
TEST(HarnessEntry, BenchOnADamagedTakeFailsAndChangesNothing)
{
    struct Case {
        const char* what;
        QStringList extra;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"dangling link", {},
         [](const std::filesystem::path& f) { std::filesystem::create_symlink(f / "gone.mov", f / "screen.mov"); },
         "The file is missing."},
        {"link to itself", {},
         [](const std::filesystem::path& f) { std::filesystem::create_symlink("screen.mov", f / "screen.mov"); },
         "damaged"},
        {"movie without time", {"--export"},
         [](const std::filesystem::path& f) {
             ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=60:d=1", "-c:v", "libx264", "-preset", "ultrafast",
                     "-bf", "0", "-pix_fmt", "yuv420p", q(f / "plain.mov")});
             ASSERT_TRUE(writeZeroDurationCopy(f / "plain.mov", f / "screen.mov"));
             std::filesystem::remove(f / "plain.mov");
         },
         "Export is not available for this take."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const std::filesystem::path folder = dir.path().toStdString();
        c.make(folder);
        const auto before = entriesOf(folder);
        const auto result = runQuorbel(QStringList {"--bench", dir.path()} + c.extra, {}, 120000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.status, 1) << result.out << result.err;
        EXPECT_TRUE(result.out.starts_with("bench failed: ")) << result.out;
        EXPECT_NE(result.out.find(c.reason), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("MB  codec"), std::string::npos) << result.out;
        EXPECT_EQ(entriesOf(folder), before);
    }
}

} // namespace
} // namespace quorbel::test
