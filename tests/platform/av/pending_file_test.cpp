// Files written whole, and the pump that feeds a writer's input.

#include "platform/av/media_test_support.h"

#include "platform/av/media_writer.h"
#include "platform/av/pending_file.h"
#include "platform/av/writer_pump.h"

#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

std::mutex syncLock;
std::vector<std::string>* syncedPaths = nullptr; // while set, every fsync of this program is noted here

struct RecordSyncs {
    std::vector<std::string> paths;
    RecordSyncs()
    {
        std::lock_guard l(syncLock);
        syncedPaths = &paths;
    }
    ~RecordSyncs()
    {
        std::lock_guard l(syncLock);
        syncedPaths = nullptr;
    }
};

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

} // namespace

// This program's fsync: notes what the descriptor names, then syncs it.
extern "C" int fsync(int fd)
{
    {
        std::lock_guard l(syncLock);
        if (syncedPaths) {
            char target[PATH_MAX];
            const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
            syncedPaths->push_back(n > 0 ? std::string(target, std::size_t(n)) : "?");
        }
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

// A power cut just after the rename must not leave an empty file under the
// final name: the contents are synced before the rename, the folder after it.
TEST(PendingFile, CommitSyncsTheContentsBeforeTheRenameAndTheFolderAfter)
{
    QTemporaryDir dir;
    const fs::path folder = fs::canonical(dir.path().toStdString());
    const fs::path dest = folder / "out.mp4";
    writeText(dest, "an earlier file");
    av::PendingFile file(dest);
    writeText(file.path(), "the new contents");
    const fs::path temp = file.path();
    RecordSyncs syncs;
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(syncs.paths, (std::vector<std::string> {temp.string(), folder.string()}));
    EXPECT_EQ(readBytes(dest), "the new contents");
    EXPECT_FALSE(fs::exists(temp));
}

TEST(PendingFile, NamesStaleFilesAndFailures)
{
    QTemporaryDir dir;
    const fs::path folder = fs::canonical(dir.path().toStdString());
    const fs::path dest = folder / "clip.gif";
    writeText(dest, "kept");
    {
        // Unique hidden names beside the destination; dropped uncommitted, they go.
        av::PendingFile a(dest), b(dest);
        EXPECT_NE(a.path(), b.path());
        EXPECT_EQ(a.path().parent_path(), folder);
        EXPECT_EQ(a.path().filename().string().rfind(".clip.gif.", 0), 0u) << a.path();
        EXPECT_EQ(a.path().extension(), ".part");
        EXPECT_TRUE(fs::exists(a.path()));
    }
    EXPECT_EQ(readBytes(dest), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A rename that cannot happen (a folder appeared under the destination's
    // name meanwhile): false with the reason, the temporary file gone, the
    // destination as it was.
    {
        av::PendingFile f(folder / "busy");
        fs::create_directories(folder / "busy" / "inside");
        std::error_code why;
        EXPECT_FALSE(f.commit(&why));
        EXPECT_TRUE(why);
        EXPECT_FALSE(fs::exists(f.path()));
    }
    EXPECT_TRUE(fs::is_directory(folder / "busy" / "inside"));
    EXPECT_THROW(av::PendingFile(folder / "missing" / "x.mp4"), std::system_error);
    // A folder already there is refused before anything is made, also through
    // a link.
    fs::create_directory_symlink(folder / "busy", folder / "busy-link");
    const auto entries = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    EXPECT_THROW(av::PendingFile(folder / "busy"), std::system_error);
    EXPECT_THROW(av::PendingFile(folder / "busy-link"), std::system_error);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), entries);
}

// Temporary files of our own naming that a killed export left behind go at the
// next export into that folder once they are over a day old; anything else
// stays: younger ones, other names, links and folders.
TEST(PendingFile, StaleTemporaryFilesOfOurNamingGo)
{
    QTemporaryDir dir;
    const fs::path folder = fs::canonical(dir.path().toStdString());
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(25);
    struct Entry {
        const char* name;
        bool stale;   // last changed over a day ago
        bool removed; // what the next pending file does with it
    };
    const Entry entries[] = {
        {".out.mp4.0123456789abcdef.part", true, true},
        {".other clip.gif.fedcba9876543210.part", true, true},
        {".out.mp4.0123456789abcdef.part.keep", true, false},
        {".out.mp4.0123456789ABCDEF.part", true, false}, // not our hex
        {".out.mp4.0123456789abcde.part", true, false},  // 15 digits
        {"out.mp4.0123456789abcdef.part", true, false},  // not hidden
        {".out.mp4.1111111111111111.part", false, false}, // may be an export running now
        {"holiday.mp4", true, false},
    };
    for (const Entry& e : entries) {
        writeText(folder / e.name, "x");
        if (e.stale)
            fs::last_write_time(folder / e.name, old);
    }
    // A link and a folder of that naming are never ours to remove.
    fs::create_symlink(folder / "holiday.mp4", folder / ".lnk.mp4.2222222222222222.part");
    fs::create_directory(folder / ".dir.mp4.3333333333333333.part");
    fs::last_write_time(folder / ".dir.mp4.3333333333333333.part", old);
    {
        av::PendingFile f(folder / "next.mp4");
        for (const Entry& e : entries)
            EXPECT_EQ(fs::exists(folder / e.name), !e.removed) << e.name;
        EXPECT_TRUE(fs::is_symlink(folder / ".lnk.mp4.2222222222222222.part"));
        EXPECT_TRUE(fs::is_directory(folder / ".dir.mp4.3333333333333333.part"));
        EXPECT_TRUE(fs::exists(f.path()));
    }
    EXPECT_EQ(readBytes(folder / "holiday.mp4"), "x");
}

// A pending file that a running process holds locked is still being written:
// neither the clean-up at a take's opening nor the one of day-old files
// removes it, while one of the same name and age that nobody holds goes, and
// so does the held one once it is let go.
TEST(PendingFile, AFileHeldByARunningProcessIsNeverRemovedAsALeftover)
{
    struct Case {
        const char* cleanUp;
        void (*run)(const fs::path& folder);
    };
    const Case cases[] = {
        {"the take's opening", [](const fs::path& folder) { av::PendingFile::removeLeftovers(folder / "meta.json"); }},
        {"the day-old files", [](const fs::path& folder) { av::PendingFile next(folder / "next.mp4"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cleanUp);
        QTemporaryDir dir;
        const fs::path folder = fs::canonical(dir.path().toStdString());
        const fs::path held = folder / ".meta.json.0123456789abcdef.part";
        const fs::path loose = folder / ".meta.json.fedcba9876543210.part";
        for (const fs::path& p : {held, loose}) {
            writeText(p, std::string(4096, '\0'));
            fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(25));
        }
        const int fd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        c.run(folder);
        EXPECT_TRUE(fs::exists(held)) << "held";
        EXPECT_FALSE(fs::exists(loose)) << "nobody holds it";
        ::close(fd);
        c.run(folder);
        EXPECT_FALSE(fs::exists(held)) << "let go";
    }
}

// The pump appends what the producer pushes, in order, and marks the input
// finished; an append that fails turns the producer's next pushes down.
TEST(WriterPump, AppendsInOrderOrStopsTheProducer)
{
    for (const int failAt : {-1, 3}) {
        SCOPED_TRACE(failAt);
        QTemporaryDir dir;
        const fs::path path = fs::path(dir.path().toStdString()) / "pumped.mov";
        av::MediaWriter writer(path, av::MediaWriter::Container::mov);
        av::VideoEncoderSettings s;
        s.width = kIndexBits * kBlock;
        s.height = 2 * kBlock;
        s.timeBase = AVRational {1, 30};
        s.preset = "ultrafast";
        const int input = writer.addVideoInput(s);
        writer.start();
        int pushed = 0;
        bool appended = false;
        {
            av::WriterPump<int> pump(
                writer, input, 2,
                [&](av::MediaWriter& w, int in, int& i) { return i != failAt && w.appendVideo(in, *indexPicture(i), i); },
                "q.test.pump");
            while (pushed < 30 && pump.push(pushed))
                ++pushed;
            appended = pump.finish();
        }
        if (failAt < 0) {
            EXPECT_TRUE(appended);
            EXPECT_EQ(pushed, 30);
            writer.finish();
            const auto times = probeFrameTimes(path);
            ASSERT_EQ(times.size(), 30u);
            EXPECT_NEAR(times.back(), 29 / 30.0, 1e-3);
        } else {
            EXPECT_FALSE(appended);
            EXPECT_LT(pushed, 30) << "the producer was turned down";
        }
    }
}
