// The editor's background jobs on real takes: an export that starts at once
// whatever analyses run, and a teardown in the middle of every kind of job.

#include "editor_test_support.h"

#include "support/still_pointer.h"
#include "support/test_support.h"

#include <QElapsedTimer>

#include <sched.h>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

bool holds(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A busy picture of `seconds` at `size` for the scans to read.
void writeBusyScreen(const TakeFolder& take, const QString& size, double seconds)
{
    ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=%1:r=10:d=%2").arg(size).arg(seconds), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
}

} // namespace

TEST(EditorJobs, AnExportStartsAtOnceWhileBothScansRunOnTwoProcessors)
{
    // This process on two processors, as a small machine has: every thread
    // made from here on inherits it, and the scans size their workers by it.
    cpu_set_t all, two;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "needs two processors";
    CPU_ZERO(&two);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++n;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);

    TakeFolder take;
    writeBusyScreen(take, "1280x720", 30);
    EditSettings s;
    s.privacy.hideSensitive = true;
    s.privacy.hideFaces = true;
    writeEditSettings(take.folder(), s);
    DialogAnswers answers;
    answers.saveAnswer = take.file("out.mp4");
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.scanningText() && model.scanningFaces(); }, 10000));

    QElapsedTimer clock;
    clock.start();
    model.exportTake();
    // Behind the scans it would show 0 % until one of them ended, half a
    // minute or more here; the time it took is kept for the record, not
    // judged: other tests share these processors.
    const bool moved = QTest::qWaitFor([&] { return model.exportProgress().value_or(0) > 0; }, 15000);
    const auto running = model.jobs().running();
    RecordProperty("exportStartMs", int(clock.elapsed()));
    ASSERT_TRUE(moved);
    EXPECT_TRUE(holds(running, "text scan") && holds(running, "face scan"))
        << "the export moved while both scans ran; running: " << joined(running);
    model.cancelExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.exportProgress(); }, 30000));
    model.teardown();
    sched_setaffinity(0, sizeof all, &all);
}

TEST(EditorJobs, ClosingWhileTheJobsRunAssignsNothingAfterAndLeavesNothingBehind)
{
    // Large enough for an editing copy; a camera with a microphone for the
    // noise clean and the layout's measures; clicks; both kinds of hiding.
    // The editor is closed with both scans, the copy, the export and a
    // transcription running, the other jobs having run before.
    TakeFolder take;
    writeBusyScreen(take, "2400x1350", 8);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x36:r=10:d=8", "-f", "lavfi", "-i", "sine=frequency=300:duration=8",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
            q(take.file("capture.mov"))});
    stillPointer(8, {2, 5}).write(take.folder());
    EditSettings s;
    s.noiseReduction = true;
    s.privacy.hideSensitive = true;
    s.privacy.hideFaces = true;
    s.autoSpotlight = false;
    s.autoLayout = true;
    writeEditSettings(take.folder(), s);
    DialogAnswers answers;
    answers.saveAnswer = take.file("out.mp4");

    auto model = std::make_shared<EditorModel>(take.recording());
    ASSERT_TRUE(waitLoaded(*model));
    std::vector<std::string> seen;
    const auto look = [&] {
        for (const auto& name : model->jobs().running())
            if (!holds(seen, name))
                seen.push_back(name);
    };
    // The export waits for the clean of the voice.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        look();
        return !model->cleaningAudio();
    }, 30000));
    model->exportTake();
    model->transcribe();
    const std::vector<std::string> atTeardown = {"text scan", "face scan", "preview copy", "export", "transcription"};
    ASSERT_TRUE(QTest::qWaitFor([&] {
        look();
        const auto running = model->jobs().running();
        return std::all_of(atTeardown.begin(), atTeardown.end(), [&](const auto& n) { return holds(running, n); });
    }, 30000)) << "running: " << joined(model->jobs().running());
    for (const std::string name : {"noise clean", "filmstrip", "media"})
        EXPECT_TRUE(holds(seen, name)) << name << " not seen in " << joined(seen);

    int assignedAfter = 0, publishedAfter = 0;
    QObject::connect(model.get(), &EditorModel::settingsAssigned, [&] { ++assignedAfter; });
    for (auto signal : {&EditorModel::scanningTextChanged, &EditorModel::scanningFacesChanged,
                        &EditorModel::thumbnailsChanged, &EditorModel::faceThumbnailsChanged})
        QObject::connect(model.get(), signal, [&] { ++publishedAfter; });
    const std::weak_ptr<EditorModel> weak = model;
    model->teardown();
    model->cancelExport();
    model.reset();
    // The export held the model until it had ended; then the model waited
    // for the jobs that end with it (the scans, stopped).
    ASSERT_TRUE(QTest::qWaitFor([&] { return weak.expired(); }, 60000));
    EXPECT_EQ(assignedAfter, 0);
    EXPECT_EQ(publishedAfter, 0);
    EXPECT_EQ(interactivePool().activeThreadCount(), 0) << "the export, media and pictures ended with the model";

    // What runs to its end after the editor has closed (the editing copy,
    // the transcription) leaves only finished files.
    ASSERT_TRUE(utilityPool().waitForDone(120000));
    ASSERT_TRUE(analysisPool().waitForDone(120000));
    for (const auto& entry : fs::directory_iterator(take.folder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(".") || name.find("partial") != std::string::npos
                     || name.find("tmp") != std::string::npos || name.find("pending") != std::string::npos)
            << name;
    }
    EXPECT_TRUE(fs::exists(take.file("proxy.mov"))) << "the editing copy ran to its end and stays";
    EXPECT_TRUE(fs::exists(take.file("mic-clean.m4a")));
    EXPECT_FALSE(fs::exists(take.file("out.mp4"))) << "the cancelled export left nothing";
}
