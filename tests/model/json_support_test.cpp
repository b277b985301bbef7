#include "model/edit_settings.h"
#include "model/json_support.h"
#include "model/recording_meta.h"
#include "model/transcript.h"
#include "model/quorbel_error.h"
#include "support/full_disk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <unistd.h>

using namespace quorbel;

TEST(JsonSupport, ScalarsRefuseCoercionAndNonFinite)
{
    const Json doc = Json::parse(R"({"d":1.5,"i":720,"f":720.5,"w":720.0,"b":true,"s":"x","n":null})");
    EXPECT_EQ(json::readDouble(doc, "d"), 1.5);
    EXPECT_EQ(json::readDouble(doc, "i"), 720.0);
    EXPECT_FALSE(json::readDouble(doc, "b"));
    EXPECT_FALSE(json::readDouble(doc, "s"));
    EXPECT_FALSE(json::readDouble(doc, "n"));
    EXPECT_FALSE(json::readDouble(doc, "missing"));
    EXPECT_EQ(json::readInt(doc, "i"), 720);
    EXPECT_EQ(json::readInt(doc, "w"), 720);
    EXPECT_FALSE(json::readInt(doc, "f"));
    EXPECT_FALSE(json::readBool(doc, "i"));
    EXPECT_FALSE(json::readString(doc, "b"));
}

TEST(JsonSupport, FloatsAreWrittenFromTheFloat)
{
    EXPECT_EQ(json::dump(json::floatValue(0.1f)), "0.1");
    EXPECT_EQ(json::dump(json::floatValue(0.7f)), "0.7");
}

TEST(JsonSupport, UuidsUpperCaseOnWriteAnyCaseOnRead)
{
    const auto id = json::asUuid(Json("0f8fad5b-d9cb-469f-a165-70867728950e"));
    ASSERT_TRUE(id);
    EXPECT_EQ(json::uuidString(*id), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_FALSE(json::asUuid(Json("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
    EXPECT_FALSE(json::asUuid(Json("nope")));
}

TEST(JsonSupport, AtomicWriteReplacesWholeAndReportsFailure)
{
    test::TempHome home;
    const auto path = home.home() / "a.json";
    writeFileAtomically(path, "{}");
    writeFileAtomically(path, "[1]");
    EXPECT_EQ(readFile(path), "[1]");
    EXPECT_THROW(writeFileAtomically(home.home() / "no-such-folder" / "a.json", "{}"), QuorbelError);
    EXPECT_EQ(readFile(path), "[1]");
}

// A write that meets a full disk leaves the stored file as it was, byte for
// byte, and says why, for every stored file the helper writes.
TEST(JsonSupport, AWriteOnAFullDiskLeavesThePreviousFileWhole)
{
    if (!test::FullDisk::mayMount())
        GTEST_SKIP() << test::FullDisk::kNeedsRoot;
    test::FullDisk disk(64 * 1024);
    ASSERT_EQ(disk.error(), "");
    const auto folder = disk.root();
    struct Row {
        const char* file;
        std::function<void(bool changed)> write; // a few KB at most
    };
    const Row rows[] = {
        {"plain.json",
         [&](bool changed) { writeFileAtomically(folder / "plain.json", std::string(changed ? 3000 : 0, ' ') + "{}"); }},
        {"edits.json",
         [&](bool changed) {
             EditSettings edits;
             edits.padding = changed ? 0.25 : 0.1;
             writeEditSettings(folder, edits);
         }},
        {"transcript.json",
         [&](bool changed) {
             Transcript words;
             if (changed)
                 words.words = {{0, "Hello", 0.5, 0.9}, {1, "again.", 1.0, 1.4}};
             words.write(folder);
         }},
        {"meta.json",
         [&](bool changed) {
             RecordingMeta meta;
             if (changed)
                 meta.clicks = {{1.5, 0.25, 0.75}};
             meta.write(folder);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        row.write(false);
        const auto before = readFile(folder / row.file);
        ASSERT_TRUE(before);
        ASSERT_TRUE(disk.fill());
        try {
            row.write(true);
            ADD_FAILURE() << "the write went through on a full disk";
        } catch (const FileWriteError& e) {
            EXPECT_EQ(e.code(), ENOSPC);
            EXPECT_EQ(e.reason(), "No space left on device");
        }
        EXPECT_EQ(readFile(folder / row.file), before);
        disk.free();
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++files;
        EXPECT_EQ(files, &row - rows + 1) << "no temporary file is left";
    }
}

// Stored JSON is read only from regular files of bounded size: a special file in
// a take's place answers "unreadable" at once instead of blocking or eating
// memory, and a plain file under the limit still reads.
TEST(JsonSupport, StoredFilesAreReadOnlyFromBoundedRegularFiles)
{
    test::TempHome home;
    const auto folder = home.home() / "Take 1";
    for (const test::HostileEntry kind : test::kHostileEntries) {
        SCOPED_TRACE(test::hostileEntryName(kind));
        for (const char* name : {"meta.json", "transcript.json", "edits.json"})
            test::makeHostileEntry(folder / name, kind);
        // The child's memory is capped well below what a file without end would take.
        const auto run = test::runWithWatchdog(
            [&] {
                std::string out;
                out += RecordingMeta::read(folder) ? "meta " : "";
                out += Transcript::read(folder) ? "transcript " : "";
                const auto edits = readEditSettings(folder);
                out += edits.status == EditDecodeResult::Status::unreadable || edits.status == EditDecodeResult::Status::missing
                    ? "" : "edits ";
                out += readFile(folder / "meta.json") ? "bytes" : "";
                return out.empty() ? std::string("refused") : out;
            },
            std::chrono::seconds(60), std::size_t(1) << 30);
        ASSERT_TRUE(run.finished) << "hung or died";
        if (kind == test::HostileEntry::unreadable && ::geteuid() == 0)
            continue; // mode 000 does not stop the super-user, who reads "{}"
        EXPECT_EQ(run.output, "refused");
    }

    // At the limit a file reads; one byte over it does not.
    const auto path = home.home() / "limit.json";
    writeFileAtomically(path, std::string(64, ' ') + "{}");
    EXPECT_EQ(readFile(path, 66)->size(), 66u);
    EXPECT_FALSE(readFile(path, 65));
    EXPECT_EQ(readFileStart(path, 10), std::string(10, ' '));
    EXPECT_FALSE(readFileStart(path, 10, 65));
    // A file longer than its size says (/proc tells 0) is read to one byte past
    // the limit at most, and then refused.
    ASSERT_GT(readFile("/proc/self/status")->size(), 100u);
    EXPECT_FALSE(readFile("/proc/self/status", 100));
    // The limit leaves room for a take many hours long (15 MB an hour).
    EXPECT_GE(kStoredFileLimit, std::size_t(150) << 20);
}
