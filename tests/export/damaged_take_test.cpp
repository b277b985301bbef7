// Damaged and hostile take files: whatever stands in a take's place as
// "screen.mov", loading answers with a sentence within moments, reads no other
// file, and an export with nothing to write never touches the destination.
#include "platform/av/media_test_support.h"

#include "export/gif_export.h"
#include "export/mp4_export.h"
#include "media/proxy.h"
#include "media/source_media.h"
#include "pipeline/composition_builder.h"
#include "support/movie_damage.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <atomic>
#include <fstream>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDamaged = "This file is damaged or not a recording Quorbel can read.";

// A real movie the damaged ones make ready for: playlists name it.
const fs::path& goodMovie()
{
    static QTemporaryDir dir;
    static const fs::path path = [] {
        const fs::path p = fs::path(dir.path().toStdString()) / "good.mov";
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=60:d=2", "-c:v", "libx264", "-preset", "ultrafast", "-bf",
                "0", "-pix_fmt", "yuv420p", q(p)});
        return p;
    }();
    return path;
}

void writeFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

struct DamagedCase {
    std::string what;
    std::function<void(const fs::path& folder)> make; // makes folder/"screen.mov"
    std::string sentence;                             // in the message of loading and of the proxy
};

std::vector<DamagedCase> damagedCases()
{
    std::vector<DamagedCase> cases = {
        {"a PNG",
         [](const fs::path& f) {
             ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64", "-frames:v", "1", "-f", "image2", "-c:v", "png",
                     q(f / "screen.mov")});
         },
         kDamaged},
        {"an HLS list naming another file",
         [](const fs::path& f) {
             writeFile(f / "screen.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nother.mov\n#EXT-X-ENDLIST\n");
         },
         kDamaged},
        {"an ffconcat list naming another file",
         [](const fs::path& f) { writeFile(f / "screen.mov", "ffconcat version 1.0\nfile other.mov\n"); }, kDamaged},
        {"a truncated movie",
         [](const fs::path& f) {
             const std::string b = readBytes(goodMovie());
             writeFile(f / "screen.mov", b.substr(0, b.size() / 2)); // its index is at the end
         },
         kDamaged},
    };
    for (const HostileEntry kind : kHostileEntries)
        cases.push_back({hostileEntryName(kind), [kind](const fs::path& f) { makeHostileEntry(f / "screen.mov", kind); },
                         kind == HostileEntry::dangling ? "The file is missing." : kDamaged});
    return cases;
}

// Runs in a child process: loads the take and makes its proxy, and tells
// whether anything opened "other.mov" meanwhile.
std::string loadAndReport(const fs::path& folder)
{
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, (folder / "other.mov").c_str(), IN_OPEN | IN_ACCESS) < 0)
        return "no watch";
    std::string out;
    for (const bool proxy : {false, true}) {
        try {
            if (proxy)
                Proxy::make(Recording{folder});
            else
                SourceMedia::load(Recording{folder}, RecordingMeta{}, false, false);
            out += "no error\n";
        } catch (const QuorbelError& e) {
            out += e.message() + "\n";
        }
    }
    char events[4096];
    if (::read(watch, events, sizeof events) > 0)
        out += "opened other.mov\n";
    ::close(watch);
    return out;
}

EditSettings exportSettings()
{
    EditSettings settings;
    settings.exportHeight = 360;
    return settings;
}

BaseComposition composeTake(const fs::path& folder)
{
    const SourceMedia media = SourceMedia::load(Recording{folder}, RecordingMeta{}, false, false);
    return CompositionBuilder::build(media, keptSpans(exportSettings(), media.duration));
}

// What an export to `dest` (GIF by its extension, else MP4) says when it fails;
// empty when it succeeds.
std::string exportMessage(const BaseComposition& base, const fs::path& dest, const ExportProgress& progress = {})
{
    try {
        if (dest.extension() == ".gif")
            CompositionBuilder::exportGIF(base, exportSettings(), dest, progress);
        else
            CompositionBuilder::exportMP4(base, exportSettings(), dest, std::nullopt, progress);
    } catch (const QuorbelError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(DamagedTake, EveryScreenFileGivesItsSentenceAndOpensNothingElse)
{
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const fs::path folder(dir.path().toStdString());
        fs::copy_file(goodMovie(), folder / "other.mov");
        c.make(folder);
        const ChildRun run = runWithWatchdog([&] { return loadAndReport(folder); }, std::chrono::seconds(60));
        ASSERT_TRUE(run.finished) << "hung or died: " << run.output;
        EXPECT_EQ(run.output.find("opened other.mov"), std::string::npos) << run.output;
        // Loading and the proxy both refuse, naming the file.
        const std::string expected = "Couldn't open \"screen.mov\". " + c.sentence + "\n";
        EXPECT_EQ(run.output, expected + expected);
        EXPECT_FALSE(fs::exists(folder / "proxy.mov"));
        EXPECT_EQ(pendingFiles(folder), 0);
    }
}

// A screen movie whose durations are all zero loads (its pictures are there)
// but covers no time: both exports refuse it before making any file, and the
// user's file of that name stays byte for byte.
TEST(DamagedTake, NothingToWriteLeavesTheDestination)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    ASSERT_TRUE(writeZeroDurationCopy(goodMovie(), folder / "screen.mov"));
    const BaseComposition base = composeTake(folder);

    QTemporaryDir out;
    const fs::path outFolder(out.path().toStdString());
    const std::string precious = "the user's own film, not to be lost";
    for (const char* name : {"keep.mp4", "keep.gif"}) {
        SCOPED_TRACE(name);
        const fs::path dest = outFolder / name;
        writeFile(dest, precious);
        EXPECT_EQ(exportMessage(base, dest), "Export is not available for this take.");
        EXPECT_EQ(readBytes(dest), precious);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(outFolder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"keep.gif", "keep.mp4"}));
}

// A destination that is a folder can never be replaced: both exports say so
// before drawing a single frame, naming what the user chose, never the hidden
// temporary file; and the proxy, refused the same way, leaves no temporary file.
TEST(DamagedTake, AFolderAsDestinationFailsFirst)
{
    QTemporaryDir dir;
    const fs::path folder(dir.path().toStdString());
    fs::copy_file(goodMovie(), folder / "screen.mov");
    const BaseComposition base = composeTake(folder);

    QTemporaryDir out;
    const fs::path outFolder(out.path().toStdString());
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"film.mp4", "Couldn't create \"film.mp4\": Is a directory."},
        {"film.gif", "Couldn't create the GIF file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(outFolder / c.name / "inside");
        std::atomic<int> progressCalls {0};
        const ExportProgress progress = [&](double) { ++progressCalls; };
        EXPECT_EQ(exportMessage(base, outFolder / c.name, progress), c.message);
        EXPECT_EQ(progressCalls.load(), 0) << "frames were made first";
        EXPECT_TRUE(fs::is_directory(outFolder / c.name / "inside"));
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outFolder))
        ++entries;
    EXPECT_EQ(entries, 2u);

    fs::create_directories(folder / "proxy.mov" / "inside");
    std::string proxyMessage;
    try {
        Proxy::make(Recording{folder});
    } catch (const QuorbelError& e) {
        proxyMessage = e.message();
    }
    EXPECT_EQ(proxyMessage, "Couldn't write the preview copy.");
    EXPECT_EQ(pendingFiles(folder), 0);
    EXPECT_TRUE(fs::is_directory(folder / "proxy.mov" / "inside"));
}
