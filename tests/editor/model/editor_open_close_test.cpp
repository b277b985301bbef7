// Opening and closing a take: what is read, what is written and when, the
// editing copy, and what a damaged or unwritable take does.

#include "editor_test_support.h"

#include "media/proxy.h"
#include "support/full_disk.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// Runs a block with write permission checked even for root: the effective
// user becomes nobody for every thread of the process (and back afterwards).
class AsUnprivileged {
public:
    AsUnprivileged()
    {
        if (::geteuid() == 0)
            switched_ = ::setresuid(-1, 65534, -1) == 0;
    }
    ~AsUnprivileged()
    {
        if (switched_)
            (void)::setresuid(-1, 0, -1);
    }

private:
    bool switched_ = false;
};

bool waitQuietly(int ms)
{
    QTest::qWait(ms);
    return true;
}

} // namespace

TEST(EditorOpenClose, WithoutEditsNothingIsWrittenUntilTeardownWritesTheDefaults)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    EditorModel model(take.recording());
    EXPECT_EQ(model.openedEdits().status, EditDecodeResult::Status::missing);
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(model.isLoaded());
    waitQuietly(700); // longer than the autosave delay
    EXPECT_FALSE(fs::exists(take.file("edits.json"))) << "opening writes nothing";
    model.teardown();
    ASSERT_TRUE(fs::exists(take.file("edits.json")));
    const EditDecodeResult written = readEditSettings(take.folder());
    EXPECT_EQ(written.status, EditDecodeResult::Status::ok);
    EXPECT_EQ(written.settings, EditSettings {});
    EXPECT_FALSE(model.player().currentItem()) << "teardown removes the item";
}

TEST(EditorOpenClose, ADamagedDocumentIsKeptBeforeTheFirstSaveReplacesIt)
{
    struct Case {
        const char* name;
        std::string bytes;
        EditDecodeResult::Status opened;
        bool earlierCopy; // an "edits.damaged.json" from an earlier opening exists
        const char* keptAs;
    };
    const Case cases[] = {
        {"not JSON", "{\"aspect\": \"9:16\", trunc", EditDecodeResult::Status::notJson, false, "edits.damaged.json"},
        {"one bad key", R"({"aspect":42,"padding":0.2})", EditDecodeResult::Status::fellBack, true,
         "edits.damaged 2.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeFolder take;
        writeIndexScreen(take, 1);
        { std::ofstream(take.file("edits.json"), std::ios::binary) << c.bytes; }
        if (c.earlierCopy)
            std::ofstream(take.file("edits.damaged.json"), std::ios::binary) << "earlier";
        EditorModel model(take.recording());
        EXPECT_EQ(model.openedEdits().status, c.opened);
        ASSERT_TRUE(waitLoaded(model));
        EXPECT_EQ(readBytes(take.file("edits.json")), c.bytes) << "untouched until the first save";

        EditSettings s = model.settings();
        s.shadow = 0.25;
        model.setSettings(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readEditSettings(take.folder()).settings.shadow == 0.25; }, 10000));
        EXPECT_EQ(readBytes(take.file(c.keptAs)), c.bytes) << "the original, byte for byte";
        if (c.earlierCopy) {
            EXPECT_EQ(readBytes(take.file("edits.damaged.json")), "earlier") << "an earlier copy is never replaced";
        }
        // The message is posted back once the save has been written.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.errorMessage().has_value(); }, 10000));
        EXPECT_EQ(model.errorMessage()->toStdString(),
                  std::string("Some edits of this take couldn't be read. The original was kept as ") + c.keptAs + ".");

        // Said once: later saves keep nothing more.
        model.setErrorMessage(std::nullopt);
        s.shadow = 0.5;
        model.setSettings(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readEditSettings(take.folder()).settings.shadow == 0.5; }, 10000));
        QTest::qWait(300); // what the save would post back has arrived
        EXPECT_FALSE(model.errorMessage().has_value());
        EXPECT_FALSE(fs::exists(take.file(c.earlierCopy ? "edits.damaged 3.json" : "edits.damaged 2.json")));
        model.teardown();
    }
}

TEST(EditorOpenClose, SaveFailuresAreShownOncePerRunAndTheOriginalStays)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    const std::string original = R"({"padding":0.1})";
    { std::ofstream(take.file("edits.json"), std::ios::binary) << original; }
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_EQ(::chmod(take.folder().parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(take.folder().c_str(), 0555), 0); // readable, not writable
    {
        AsUnprivileged unprivileged;
        EditSettings s = model.settings();
        s.padding = 0.3;
        model.setSettings(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.errorMessage().has_value(); }, 10000));
        EXPECT_EQ(model.errorMessage()->toStdString(), "Couldn't save your edits: Permission denied");
        // The same run of failures says nothing more.
        model.setErrorMessage(std::nullopt);
        s.padding = 0.35;
        model.setSettings(s);
        waitQuietly(1000);
        EXPECT_FALSE(model.errorMessage().has_value());
        EXPECT_EQ(readBytes(take.file("edits.json")), original);

        // Teardown's own failure goes to the log.
        LogCapture log;
        model.teardown();
        EXPECT_NE(log.text().find("[Quorbel] Editor: Couldn't save your edits: Permission denied"), std::string::npos);
    }
    ::chmod(take.folder().c_str(), 0755);
    EXPECT_EQ(readBytes(take.file("edits.json")), original);
}

// A full disk: the last saved edits stay whole (a reopening reads them), the
// editor says so once per run of failed saves, and again after one succeeded.
TEST(EditorOpenClose, AnAutosaveOnAFullDiskKeepsTheSavedEditsAndSaysSoOnce)
{
    if (!FullDisk::mayMount())
        GTEST_SKIP() << FullDisk::kNeedsRoot;
    FullDiskTake take;
    ASSERT_EQ(take.disk.error(), "");
    FullDisk& disk = take.disk;
    const fs::path& folder = take.folder;
    EditorModel model(Recording {folder});
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(model.isLoaded());
    const auto edit = [&](double padding) {
        EditSettings s = model.settings();
        s.padding = padding;
        model.setSettings(s);
    };
    const auto savedPadding = [&] { return readEditSettings(folder).settings.padding; };
    const std::string diskFull = "Couldn't save your edits: the disk is full.";

    edit(0.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedPadding() == 0.2; }, 10000));
    const std::string saved = readBytes(folder / "edits.json");
    ASSERT_TRUE(disk.fill());
    edit(0.3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.errorMessage().has_value(); }, 10000));
    EXPECT_EQ(model.errorMessage()->toStdString(), diskFull);
    model.setErrorMessage(std::nullopt);
    edit(0.35);
    waitQuietly(1000);
    EXPECT_FALSE(model.errorMessage().has_value()) << "said once";
    EXPECT_EQ(readBytes(folder / "edits.json"), saved) << "byte for byte";

    // Room again: the next change is saved; a later full disk is said again.
    disk.free();
    edit(0.4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedPadding() == 0.4; }, 10000));
    ASSERT_TRUE(disk.fill());
    edit(0.45);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.errorMessage().has_value(); }, 10000));
    EXPECT_EQ(model.errorMessage()->toStdString(), diskFull);
    model.teardown();
    const EditDecodeResult reopened = readEditSettings(folder);
    EXPECT_EQ(reopened.status, EditDecodeResult::Status::ok);
    EXPECT_EQ(reopened.settings.padding, 0.4);
}

// A take whose recording was killed keeps the room set aside for its record
// (a hidden file of zeros): opening the take removes it, and only it.
TEST(EditorOpenClose, OpeningATakeRemovesTheRoomLeftForItsRecordAndNothingElse)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(take.file(name), std::ios::binary) << bytes;
    };
    const std::string reserve = ".meta.json.0123456789abcdef.part";
    write(reserve, std::string(69632, '\0'));
    // Another file's pending copy (an export still running), a file of the
    // person's own, and names only like the reserve's.
    const std::vector<std::string> others = {".proxy.mov.0123456789abcdef.part", "notes.txt",
                                             ".meta.json.0123456789abcdef.part.txt", ".meta.json.part", "meta.json.bak"};
    for (const std::string& name : others)
        write(name, "kept " + name);
    const std::string screen = readBytes(take.file("screen.mov"));

    EditorModel model(take.recording());
    EXPECT_FALSE(fs::exists(take.file(reserve)));
    for (const std::string& name : others)
        EXPECT_EQ(readBytes(take.file(name)), "kept " + name) << name;
    EXPECT_EQ(readBytes(take.file("screen.mov")), screen);
    ASSERT_TRUE(waitLoaded(model));
    EXPECT_TRUE(model.isLoaded());
    model.teardown();
}

TEST(EditorOpenClose, AScreenFileWithoutVideoCannotOpen)
{
    TakeFolder take;
    ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac", "-f", "mov", q(take.file("screen.mov"))});
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(model.errorMessage().has_value());
    EXPECT_EQ(model.errorMessage()->toStdString(), "Couldn't open this take: This take has no screen video.");
    EXPECT_FALSE(model.isLoaded());
    EXPECT_FALSE(EditorModelTestAccess::timeObserverInstalled(model));
    model.teardown();
    EXPECT_TRUE(fs::exists(take.file("edits.json"))) << "teardown still writes the document";
}

TEST(EditorOpenClose, TheLoadSequenceLogsEachStep)
{
    TakeFolder take;
    writeIndexScreen(take, 2);
    LogCapture log;
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    const std::string text = log.text();
    const auto loading = text.find("[Quorbel] Editor: loading Take 1\n");
    const auto media = text.find("[Quorbel] Editor: media loaded, 288\u00D748, 2.0s\n");
    const auto ready = text.find("[Quorbel] Editor: ready\n");
    ASSERT_NE(loading, std::string::npos) << text;
    ASSERT_NE(media, std::string::npos) << text;
    ASSERT_NE(ready, std::string::npos) << text;
    EXPECT_LT(loading, media);
    EXPECT_LT(media, ready);
    EXPECT_NEAR(model.duration(), 2.0, 0.05);
    EXPECT_EQ(model.screenSize(), QSizeF(288, 48));
    EXPECT_FALSE(model.hasCamera());
    EXPECT_FALSE(model.hasMic());
    EXPECT_TRUE(EditorModelTestAccess::timeObserverInstalled(model));
    model.teardown();
}

TEST(EditorOpenClose, WideScreensGetOneEditingCopy)
{
    struct Case {
        int width;
        bool copy;
    };
    for (const Case c : {Case {2201, true}, Case {2200, false}}) {
        SCOPED_TRACE(c.width);
        TakeFolder take;
        writePatternScreen(take, c.width, 120, 1);
        LogCapture log;
        EditorModel model(take.recording());
        ASSERT_TRUE(waitLoaded(model));
        EXPECT_EQ(EditorModelTestAccess::proxyTried(model), c.copy);
        if (!c.copy) {
            EditorModelTestAccess::makeProxyIfNeeded(model);
            EXPECT_FALSE(EditorModelTestAccess::proxyTried(model));
            EXPECT_FALSE(fs::exists(take.file("proxy.mov")));
            model.teardown();
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return log.text().find("[Quorbel] Preview copy") != std::string::npos; }, 60000));
        const std::string text = log.text();
        const auto at = text.find("[Quorbel] Preview copy: made for Take 1 in ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(text.find('\n', at) - 1, 1), "s");
        const auto probe = ffprobe(take.file("proxy.mov"));
        const auto& stream = probe["streams"][0];
        EXPECT_EQ(stream["width"], 1920);
        EXPECT_EQ(stream["profile"], "High");
        EXPECT_EQ(stream["has_b_frames"], 0);
        // The copy is then what the preview plays (media reloaded).
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.player().currentItem()
                                                 && model.player().currentItem()->composition()
                                                            .tracks(av::MediaKind::video)
                                                            .front()
                                                            ->segments()
                                                            .front()
                                                            .source->path.filename()
                                                        == "proxy.mov"; },
                                    30000));
        // One attempt per opening.
        EditorModelTestAccess::makeProxyIfNeeded(model);
        QTest::qWait(300);
        size_t lines = 0;
        const std::string after = log.text();
        for (size_t p = after.find("[Quorbel] Preview copy"); p != std::string::npos;
             p = after.find("[Quorbel] Preview copy", p + 1))
            ++lines;
        EXPECT_EQ(lines, 1u);
        model.teardown();
    }
}

TEST(EditorOpenClose, AFailedCopyIsNotTriedAgain)
{
    TakeFolder take;
    writePatternScreen(take, 2202, 120, 1);
    // A folder where the copy goes makes the writing fail; older than the
    // screen's file, it is no copy of it.
    fs::create_directories(take.file("proxy.mov") / "inside");
    fs::last_write_time(take.file("proxy.mov"), fs::last_write_time(take.file("screen.mov")) - std::chrono::hours(1));
    LogCapture log;
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.text().find("[Quorbel] Preview copy failed: ") != std::string::npos; },
                                60000));
    EditorModelTestAccess::makeProxyIfNeeded(model);
    QTest::qWait(500);
    const std::string text = log.text();
    EXPECT_EQ(text.find("[Quorbel] Preview copy", text.find("[Quorbel] Preview copy failed: ") + 1), std::string::npos)
        << text;
    EXPECT_TRUE(fs::is_directory(take.file("proxy.mov") / "inside"));
    EXPECT_TRUE(model.isLoaded()) << "the editor keeps working on the full-size video";
    model.teardown();
}

TEST(EditorOpenClose, TeardownDuringLoadingInstallsNothing)
{
    TakeFolder take;
    writePatternScreen(take, 2400, 120, 1);
    // The media load waits for a free worker while the editor closes.
    QThreadPool& pool = *QThreadPool::globalInstance();
    QSemaphore release;
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        pool.start([&release] { release.acquire(); });
    LogCapture log;
    EditorModel model(take.recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.text().find("Editor: loading Take 1") != std::string::npos; }, 10000));
    model.teardown();
    release.release(pool.maxThreadCount());
    pool.waitForDone(10000);
    QTest::qWait(500); // the load's answer arrives and is dropped
    EXPECT_FALSE(model.isLoaded());
    EXPECT_FALSE(model.player().currentItem());
    EXPECT_FALSE(EditorModelTestAccess::timeObserverInstalled(model));
    EXPECT_FALSE(EditorModelTestAccess::proxyTried(model));
    EXPECT_EQ(log.text().find("Editor: media loaded"), std::string::npos);
    EXPECT_EQ(log.text().find("Editor: ready"), std::string::npos);
    EXPECT_FALSE(fs::exists(take.file("proxy.mov")));
    EXPECT_TRUE(fs::exists(take.file("edits.json")));
}
