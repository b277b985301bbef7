// Noise reduction in the editor: when a clean starts (once per take), what
// it leaves in the take folder, how the media follow the setting, what a
// failure shows, and what an export hears.

#include "editor_test_support.h"

#include "editor/model/utility_work.h"
#include "export/mp4_export.h"
#include "support/noisy_speech.h"

#include <QSemaphore>
#include <QSignalSpy>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

using Access = EditorModelTestAccess;

// A take of the noisy voice: a small screen movie and the voice as the
// microphone of "capture.mov" (AAC, as recorded).
void writeVoiceTake(const TakeFolder& take, const NoisySpeech& s, bool micAudio = true)
{
    const double seconds = double(s.noisy.size()) / kSpeechRate;
    ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=160x90:r=10:d=%1").arg(seconds), "-c:v", "libx264", "-preset",
            "ultrafast", q(take.file("screen.mov"))});
    if (micAudio)
        writeMono(take.file("capture.mov"), s.noisy, {"-c:a", "aac", "-b:a", "256k"});
    else
        ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=64x64:r=10:d=%1").arg(seconds), "-c:v", "libx264",
                "-preset", "ultrafast", q(take.file("capture.mov"))});
}

void writeSettings(const TakeFolder& take, bool noiseReduction)
{
    EditSettings s;
    s.noiseReduction = noiseReduction;
    writeEditSettings(take.folder(), s);
}

void setNoiseReduction(EditorModel& m, bool on)
{
    EditSettings s = m.settings();
    s.noiseReduction = on;
    m.setSettings(s);
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool waitFor(const std::function<bool()>& what, int ms = 120000) { return QTest::qWaitFor(what, ms); }

const NoisySpeech& speech()
{
    static const NoisySpeech s = makeNoisySpeech();
    return s;
}

} // namespace

TEST(EditorNoiseReduction, NothingHappensWithoutMicrophoneSound)
{
    // No "capture.mov" at all, and one whose only track is the camera.
    for (bool capture : {false, true}) {
        TakeFolder take;
        if (capture) {
            writeVoiceTake(take, speech(), false);
        } else {
            ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=2", "-c:v", "libx264", "-preset", "ultrafast",
                    q(take.file("screen.mov"))});
        }
        EditorModel model(take.recording());
        ASSERT_TRUE(waitLoaded(model));
        QSignalSpy cleaning(&model, &EditorModel::cleaningAudioChanged);
        QSignalSpy message(&model, &EditorModel::audioMessageChanged);
        setNoiseReduction(model, true);
        QTest::qWait(300);
        EXPECT_FALSE(model.hasMic());
        EXPECT_EQ(cleaning.count(), 0) << "capture " << capture;
        EXPECT_EQ(message.count(), 0);
        EXPECT_EQ(Access::reloads(model), 0);
        EXPECT_FALSE(fs::exists(take.file("mic-clean.m4a")));
        model.teardown();
    }
}

TEST(EditorNoiseReduction, OffAndOnDuringACleanMakeOneCleanAndReloadOnceItEnds)
{
    TakeFolder take;
    writeVoiceTake(take, speech());
    LogCapture log;
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(model.hasMic());
    std::vector<double> progress;
    QObject::connect(&model, &EditorModel::cleaningAudioChanged, [&] {
        if (model.cleaningAudio())
            progress.push_back(*model.cleaningAudio());
    });

    setNoiseReduction(model, true); // starts the clean
    EXPECT_TRUE(Access::cleanRunning(model));
    ASSERT_TRUE(model.cleaningAudio().has_value());
    setNoiseReduction(model, false); // reloads at once with the recorded microphone
    EXPECT_EQ(Access::reloads(model), 1);
    setNoiseReduction(model, true); // the running clean reloads when it ends
    EXPECT_EQ(Access::reloads(model), 1);

    ASSERT_TRUE(waitFor([&] { return !model.cleaningAudio() && !Access::cleanRunning(model); }));
    ASSERT_TRUE(waitFor([&] { return Access::micFile(model).filename() == "mic-clean.m4a"; }));
    EXPECT_EQ(Access::reloads(model), 2);
    EXPECT_TRUE(fs::is_regular_file(take.file("mic-clean.m4a")));
    EXPECT_FALSE(fs::exists(take.file("mic-clean.partial.m4a")));
    EXPECT_FALSE(model.audioMessage().has_value());
    EXPECT_EQ(count(log.text(), "[Quorbel] Noise reduction: cleaned Take 1 in "), 1) << log.text();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Off uses the recording; on again reuses the copy without a clean.
    setNoiseReduction(model, false);
    ASSERT_TRUE(waitFor([&] { return Access::micFile(model).filename() == "capture.mov"; }));
    setNoiseReduction(model, true);
    EXPECT_FALSE(model.cleaningAudio().has_value());
    ASSERT_TRUE(waitFor([&] { return Access::micFile(model).filename() == "mic-clean.m4a"; }));
    EXPECT_EQ(count(log.text(), "Noise reduction: cleaned"), 1);
    model.teardown();
}

TEST(EditorNoiseReduction, ACopyPresentAtOpeningIsUsedWithoutACleaning)
{
    TakeFolder take;
    writeVoiceTake(take, speech());
    // A stand-in copy, told apart from any clean by its bytes.
    writeMono(take.file("mic-clean.m4a"), std::vector<float>(speech().noisy.size(), 0.0f), {"-c:a", "aac"});
    const std::string before = readBytes(take.file("mic-clean.m4a"));
    writeSettings(take, true);
    EditorModel model(take.recording());
    QSignalSpy cleaning(&model, &EditorModel::cleaningAudioChanged);
    ASSERT_TRUE(waitLoaded(model));
    QTest::qWait(300);
    EXPECT_EQ(cleaning.count(), 0);
    EXPECT_EQ(Access::micFile(model).filename(), "mic-clean.m4a");
    EXPECT_EQ(readBytes(take.file("mic-clean.m4a")), before);
    model.teardown();
}

TEST(EditorNoiseReduction, AFailedMoveShowsTheMessageAndLeavesNoPartialFile)
{
    TakeFolder take;
    writeVoiceTake(take, speech());
    // A folder where the copy belongs: the finished file cannot be moved there.
    fs::create_directories(take.file("mic-clean.m4a"));
    std::ofstream(take.file("mic-clean.m4a") / "keep").put('x');
    LogCapture log;
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    setNoiseReduction(model, true);
    ASSERT_TRUE(waitFor([&] { return !model.cleaningAudio().has_value(); }));
    ASSERT_TRUE(model.audioMessage().has_value());
    EXPECT_TRUE(model.audioMessage()->startsWith("Couldn't clean up the audio: Couldn't put \"mic-clean.m4a\" in place: "))
        << model.audioMessage()->toStdString();
    EXPECT_FALSE(fs::exists(take.file("mic-clean.partial.m4a")));
    EXPECT_EQ(count(log.text(), "[Quorbel] Noise reduction failed: Couldn't put"), 1) << log.text();
    EXPECT_EQ(Access::micFile(model).filename(), "capture.mov");
    EXPECT_EQ(Access::reloads(model), 0);
    // Changing the setting again clears the message.
    setNoiseReduction(model, false);
    EXPECT_FALSE(model.audioMessage().has_value());
    model.teardown();
}

TEST(EditorNoiseReduction, ACleanOutlivesItsEditorAndTheReopenedTakeWaitsForIt)
{
    TakeFolder take;
    writeVoiceTake(take, speech());
    writeSettings(take, true);
    LogCapture log;
    // Both background workers held: the clean waits its turn, so the take is
    // closed and opened again while it is still to run.
    QSemaphore hold;
    auto w1 = QtConcurrent::run(&utilityPool(), [&] { hold.acquire(); });
    auto w2 = QtConcurrent::run(&utilityPool(), [&] { hold.acquire(); });
    {
        auto first = std::make_unique<EditorModel>(take.recording());
        ASSERT_TRUE(waitFor([&] { return first->cleaningAudio().has_value(); }));
        first->teardown();
    } // gone before its clean even started
    EditorModel second(take.recording());
    QSignalSpy cleaning(&second, &EditorModel::cleaningAudioChanged);
    ASSERT_TRUE(waitLoaded(second));
    EXPECT_TRUE(second.cleaningAudio().has_value()) << "the reopened take shows the running clean";
    EXPECT_TRUE(Access::cleanRunning(second));
    hold.release(2);
    ASSERT_TRUE(waitFor([&] { return Access::micFile(second).filename() == "mic-clean.m4a"; }));
    ASSERT_TRUE(waitFor([&] { return !second.cleaningAudio().has_value(); }));
    QTest::qWait(200);
    EXPECT_EQ(count(log.text(), "Noise reduction: cleaned Take 1"), 1) << log.text();
    EXPECT_EQ(Access::reloads(second), 1);
    EXPECT_FALSE(fs::exists(take.file("mic-clean.partial.m4a")));
    second.teardown();
}

TEST(EditorNoiseReduction, AnExportWithItOnHasQuietPausesAndTheVoiceInPlace)
{
    const NoisySpeech& s = speech();
    TakeFolder take;
    writeVoiceTake(take, s);
    std::vector<float> heard[2];
    for (bool on : {false, true}) {
        EditorModel model(take.recording());
        ASSERT_TRUE(waitLoaded(model));
        setNoiseReduction(model, on);
        const char* expected = on ? "mic-clean.m4a" : "capture.mov";
        ASSERT_TRUE(waitFor([&] { return !Access::cleanRunning(model) && Access::micFile(model).filename() == expected; }));
        ASSERT_TRUE(waitFor([&] { return Access::base(model) && Access::rebuilds(model) >= (on ? 2 : 1); }));
        const fs::path out = take.file(on ? "on.mp4" : "off.mp4");
        CompositionBuilder::exportMP4(*Access::base(model), model.settings(), out, model.currentAudioMix(), {});
        heard[on] = decodeMono(out);
        model.teardown();
    }
    const double off = levelOver(heard[0], s.pauses), on = levelOver(heard[1], s.pauses);
    std::printf("[ measured ] export pauses: %.1f dB off, %.1f dB on\n", off, on);
    EXPECT_LE(on, off - 12);
    EXPECT_NEAR(levelOver(heard[0], s.pauses), levelOver(s.noisy, s.pauses), 1.5) << "off is the recording";
    EXPECT_LE(std::abs(bestLag(s.speech, heard[1], -480, 480)), 24);
    EXPECT_GE(levelOver(heard[1], s.talking), levelOver(s.speech, s.talking) - 4);
}
