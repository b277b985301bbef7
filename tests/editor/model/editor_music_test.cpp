// Music in the editor: importing a file into the take, the settings a first
// and a second import give, the cheapest update for each change, the
// messages of a file that cannot be used, ducking's speech detection, and
// what an export with music sounds like.

#include "editor_test_support.h"

#include "export/mp4_export.h"
#include "support/noisy_speech.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTimer>

#include <regex>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

using Access = EditorModelTestAccess;

using Files = ScratchFolder;

// "Import music…" with `file` chosen in the open panel, which offers audio.
void chooseMusic(EditorModel& model, const std::filesystem::path& file)
{
    DialogAnswers answers;
    answers.openAnswer = file;
    model.importMusic();
    ASSERT_EQ(answers.opens.size(), 1u);
    EXPECT_EQ(answers.opens[0].prompt, "Choose music for this take");
    EXPECT_EQ(answers.opens[0].typeName, "Audio");
    EXPECT_TRUE(answers.opens[0].patterns.contains("*.mp3"));
}

// A take of `seconds` with a small screen movie and, when given, a microphone.
void writeTake(const TakeFolder& take, double seconds, const std::vector<float>& mic = {})
{
    ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=160x90:r=10:d=%1").arg(seconds), "-c:v", "libx264", "-preset",
            "ultrafast", q(take.file("screen.mov"))});
    if (!mic.empty())
        writeMono(take.file("capture.mov"), mic, {"-c:a", "aac", "-b:a", "192k"});
}

// A 440 Hz tone of `seconds` at amplitude 0.5 (the source gives 1/8), encoded by the extension (or `format`).
void writeTone(const fs::path& path, double seconds, const QStringList& format = {})
{
    QStringList args {"-f", "lavfi", "-i", QString("sine=f=440:r=48000:d=%1").arg(seconds), "-af", "volume=4"};
    args += format;
    args += q(path);
    ffmpeg(args);
}

bool waitFor(const std::function<bool()>& what, int ms = 60000) { return QTest::qWaitFor(what, ms); }

std::vector<std::string> musicFiles(const TakeFolder& take)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(take.folder()))
        if (e.path().filename().string().starts_with("music-"))
            out.push_back(e.path().filename().string());
    return out;
}

void changeMusic(EditorModel& m, const std::function<void(MusicSettings&)>& change)
{
    EditSettings s = m.settings();
    change(*s.music);
    m.setSettings(s);
}

} // namespace

TEST(EditorMusic, ImportCopiesTheFileUnderANewNameWithFirstSettings)
{
    Files files;
    writeTone(files / "Song.MP3", 2, {"-f", "mp3"});
    writeTone(files / "noext", 2, {"-f", "ipod"});
    const struct {
        const char* chosen;
        const char* extension;
        const char* title;
    } cases[] = {{"Song.MP3", "mp3", "Song"}, {"noext", "m4a", "noext"}};
    for (const auto& c : cases) {
        TakeFolder take;
        writeTake(take, 6);
        EditorModel model(take.recording());
        ASSERT_TRUE(waitLoaded(model));
        EditSettings trimmed = model.settings();
        trimmed.trimStart = 1.5;
        model.setSettings(trimmed);
        chooseMusic(model, files / c.chosen);
        ASSERT_TRUE(waitFor([&] { return model.settings().music.has_value() || model.musicMessage(); }))
            << c.chosen;
        ASSERT_FALSE(model.musicMessage().has_value()) << model.musicMessage()->toStdString();
        const MusicSettings m = *model.settings().music;
        EXPECT_TRUE(std::regex_match(m.file, std::regex(std::string("music-[0-9A-F]{8}\\.") + c.extension))) << m.file;
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.start, 1.5);
        EXPECT_FALSE(m.end.has_value());
        EXPECT_EQ(m.volume, 0.3);
        EXPECT_TRUE(m.duck);
        EXPECT_TRUE(m.fade);
        EXPECT_EQ(readBytes(take.file(m.file)), readBytes(files / c.chosen)) << "a byte copy";
        EXPECT_TRUE(model.expanded().contains("music"));
        // Opened and on the composition.
        ASSERT_TRUE(waitFor([&] { return Access::base(model) && Access::base(model)->musicTrackID.has_value(); }));
        model.teardown();
    }
}

TEST(EditorMusic, ASecondImportKeepsThePlacementAndLevels)
{
    Files files;
    writeTone(files / "first.m4a", 2);
    writeTone(files / "second.wav", 2);
    TakeFolder take;
    writeTake(take, 10);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    chooseMusic(model, files / "first.m4a");
    ASSERT_TRUE(waitFor([&] { return model.settings().music.has_value(); }));
    changeMusic(model, [](MusicSettings& m) {
        m.start = 2;
        m.end = 7;
        m.volume = 0.6;
        m.duck = false;
        m.fade = false;
    });
    const MusicSettings before = *model.settings().music;
    chooseMusic(model, files / "second.wav");
    ASSERT_TRUE(waitFor([&] { return model.settings().music->file != before.file; }));
    MusicSettings expected = before;
    expected.file = model.settings().music->file;
    expected.title = "second";
    EXPECT_EQ(*model.settings().music, expected);
    EXPECT_TRUE(expected.file.ends_with(".wav"));
    EXPECT_EQ(musicFiles(take).size(), 2u) << "earlier copies stay";

    // A start at or after the trim end moves to the trim start.
    EditSettings trimmed = model.settings();
    trimmed.trimStart = 1;
    trimmed.trimEnd = 5;
    trimmed.music->start = 5;
    model.setSettings(trimmed);
    chooseMusic(model, files / "first.m4a");
    ASSERT_TRUE(waitFor([&] { return musicFiles(take).size() == 3; }));
    ASSERT_TRUE(waitFor([&] { return model.settings().music->title == "first"; }));
    EXPECT_EQ(model.settings().music->start, 1.0);
    model.teardown();
}

TEST(EditorMusic, AFileThatCannotBeUsedChangesNothing)
{
    Files files;
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", q(files / "picture.mov")});
    writeTone(files / "blip.wav", 0.1);
    const struct {
        const char* chosen;
        const char* message;
    } cases[] = {{"picture.mov", "Couldn't use that file: This file has no audio Quorbel can play."},
                 {"blip.wav", "Couldn't use that file: This music file is empty."}};
    TakeFolder take;
    writeTake(take, 4);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    for (const auto& c : cases) {
        chooseMusic(model, files / c.chosen);
        ASSERT_TRUE(waitFor([&] { return model.musicMessage().has_value(); }));
        EXPECT_EQ(model.musicMessage()->toStdString(), c.message);
        EXPECT_FALSE(model.settings().music.has_value());
        EXPECT_TRUE(musicFiles(take).empty());
        // The next import starts by clearing the message.
        std::vector<std::optional<QString>> shown;
        const auto watch = QObject::connect(&model, &EditorModel::musicMessageChanged,
                                            [&] { shown.push_back(model.musicMessage()); });
        chooseMusic(model, files / "none-such.m4a");
        ASSERT_TRUE(waitFor([&] { return model.musicMessage().has_value(); }));
        QObject::disconnect(watch);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_FALSE(shown.front().has_value());
        EXPECT_TRUE(shown.back()->startsWith("Couldn't use that file: Couldn't open \"none-such.m4a\""))
            << shown.back()->toStdString();
    }
    model.teardown();
}

TEST(EditorMusic, TheChooserAsksForMusicAndCancellingChangesNothing)
{
    TakeFolder take;
    writeTake(take, 2);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    QString title;
    QStringList filters;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            dialog->reject();
        }
    });
    model.importMusic();
    EXPECT_EQ(title, "Choose music for this take");
    ASSERT_EQ(filters.size(), 1);
    for (const char* glob : {"*.mp3", "*.m4a", "*.wav", "*.flac", "*.ogg"})
        EXPECT_TRUE(filters.front().contains(glob)) << glob;
    EXPECT_FALSE(filters.front().contains("*.mp4 ")) << "video files are not offered";
    EXPECT_FALSE(model.settings().music.has_value());
    EXPECT_FALSE(model.musicMessage().has_value());
    model.teardown();
}

TEST(EditorMusic, EachChangeGetsTheCheapestUpdate)
{
    Files files;
    writeTone(files / "song.m4a", 3);
    TakeFolder take;
    writeTake(take, 10);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    chooseMusic(model, files / "song.m4a");
    ASSERT_TRUE(waitFor([&] { return Access::base(model) && Access::base(model)->musicTrackID.has_value(); }));
    QTest::qWait(300);

    // A volume change: a new mix for the item that plays, no rebuild, the playhead kept.
    model.seek(4.0);
    ASSERT_TRUE(waitFor([&] { return std::abs(model.clock().time() - 4.0) < 0.05; }));
    const int rebuilt = Access::rebuilds(model);
    const auto item = model.player().currentItem();
    const auto mixBefore = item->audioMix();
    changeMusic(model, [](MusicSettings& m) { m.volume = 0.8; });
    QTest::qWait(300);
    EXPECT_EQ(Access::rebuilds(model), rebuilt);
    EXPECT_EQ(model.player().currentItem(), item);
    EXPECT_NE(item->audioMix(), mixBefore);
    EXPECT_EQ(item->audioMix(), model.currentAudioMix());
    EXPECT_NEAR(model.clock().time(), 4.0, 0.05);

    // Five moves of the block's edge, each within 150 ms of the one before:
    // one rebuild, at least 200 ms after the last.
    QElapsedTimer clock;
    qint64 lastMove = 0, longestGap = 0;
    clock.start();
    int rebuiltDuringMoves = 0;
    for (int i = 1; i <= 5; ++i) {
        changeMusic(model, [i](MusicSettings& m) { m.start = 0.2 * i; });
        if (i > 1)
            longestGap = std::max(longestGap, clock.elapsed() - lastMove);
        lastMove = clock.elapsed();
        rebuiltDuringMoves = Access::rebuilds(model) - rebuilt;
        if (i < 5)
            QTest::qWait(150);
    }
    ASSERT_TRUE(waitFor([&] { return Access::rebuilds(model) > rebuilt + rebuiltDuringMoves; }, 10000));
    EXPECT_GE(clock.elapsed() - lastMove, 195);
    QTest::qWait(400);
    // Only a machine so loaded that a pause ran past 200 ms rebuilds in between.
    if (longestGap < 190) {
        EXPECT_EQ(rebuiltDuringMoves, 0);
        EXPECT_EQ(Access::rebuilds(model), rebuilt + 1);
    }

    // Another file: opened again and rebuilt at once; removing the music rebuilds without it.
    const int beforeRemove = Access::rebuilds(model);
    EditSettings removed = model.settings();
    removed.music.reset();
    model.setSettings(removed);
    ASSERT_TRUE(waitFor([&] { return Access::rebuilds(model) > beforeRemove; }));
    EXPECT_FALSE(Access::base(model)->musicTrackID.has_value());
    EXPECT_FALSE(Access::hasMusic(model));
    model.teardown();
}

TEST(EditorMusic, SwitchingDuckingOnDetectsSpeechOnceAndAppliesTheDuckedMix)
{
    const NoisySpeech s = makeNoisySpeech(30);
    Files files;
    writeTone(files / "song.m4a", 3);
    TakeFolder take;
    writeTake(take, double(s.noisy.size()) / kSpeechRate, s.noisy);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    chooseMusic(model, files / "song.m4a");
    ASSERT_TRUE(waitFor([&] { return model.settings().music.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return Access::voiceDetections(model) == 1; })) << "music with ducking on";

    // A take whose ducking was off until now.
    TakeFolder second;
    writeTake(second, double(s.noisy.size()) / kSpeechRate, s.noisy);
    fs::copy_file(take.file(model.settings().music->file), second.file(model.settings().music->file));
    EditSettings stored = model.settings();
    stored.music->duck = false;
    writeEditSettings(second.folder(), stored);
    model.teardown();

    EditorModel other(second.recording());
    ASSERT_TRUE(waitLoaded(other));
    ASSERT_TRUE(waitFor([&] { return Access::hasMusic(other); }));
    EXPECT_EQ(Access::voiceDetections(other), 0);
    const auto undocked = other.player().currentItem()->audioMix();
    changeMusic(other, [](MusicSettings& m) { m.duck = true; });
    changeMusic(other, [](MusicSettings& m) { m.duck = false; });
    changeMusic(other, [](MusicSettings& m) { m.duck = true; });
    EXPECT_EQ(Access::voiceDetections(other), 1);
    ASSERT_TRUE(waitFor([&] { return !Access::voice(other).empty(); }));
    EXPECT_EQ(other.player().currentItem()->audioMix(), other.currentAudioMix());
    EXPECT_NE(other.player().currentItem()->audioMix(), undocked);
    other.teardown();
}

TEST(EditorMusic, AMissingFileShowsItsMessageAndTheTakePlaysWithoutMusic)
{
    TakeFolder take;
    writeTake(take, 4);
    EditSettings stored;
    MusicSettings music;
    music.file = "music-0A1B2C3D.m4a";
    music.title = "gone";
    stored.music = music;
    writeEditSettings(take.folder(), stored);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(model.isLoaded());
    EXPECT_FALSE(model.errorMessage().has_value());
    ASSERT_TRUE(model.musicMessage().has_value());
    EXPECT_EQ(model.musicMessage()->toStdString(), "The music file is missing from this take's folder. Add it again.");
    ASSERT_TRUE(Access::base(model).has_value());
    EXPECT_FALSE(Access::base(model)->musicTrackID.has_value());

    // Present but not sound.
    std::ofstream(take.file("music-0A1B2C3D.m4a")) << "not a sound file";
    model.teardown();
    EditorModel again(take.recording());
    ASSERT_TRUE(waitLoaded(again));
    ASSERT_TRUE(again.musicMessage().has_value());
    EXPECT_TRUE(again.musicMessage()->startsWith("Couldn't play the music: ")) << again.musicMessage()->toStdString();
    again.teardown();
}

TEST(EditorMusic, SelectingTheMusicBlockSelectsNothingElse)
{
    TakeFolder take;
    writeTake(take, 2);
    EditorModel model(take.recording());
    model.setSelectedZoom(QUuid::createUuid());
    model.setSelectedRange(Span {0.5, 1});
    model.setSelectedBlur(QUuid::createUuid());
    model.selectMusic(true);
    EXPECT_TRUE(model.selectedMusic());
    EXPECT_FALSE(model.selectedZoom().has_value());
    EXPECT_FALSE(model.selectedRange().has_value());
    EXPECT_FALSE(model.selectedBlur().has_value());
    EXPECT_TRUE(model.expanded().contains("music"));
    model.teardown();
}

TEST(EditorMusic, AnExportCarriesTheMusicDuckedUnderTheVoice)
{
    // Speech from 5 s to 8 s of a 16 s take; music from 2 s on.
    std::vector<float> mic(size_t(16 * kSpeechRate), 0.0f);
    const auto voice = decodeMono(librivoxClip("0880"));
    std::copy(voice.begin(), voice.end(), mic.begin() + 5 * kSpeechRate);
    Files files;
    writeTone(files / "song.m4a", 3);
    TakeFolder take;
    writeTake(take, 16, mic);
    EditorModel model(take.recording());
    ASSERT_TRUE(waitLoaded(model));
    chooseMusic(model, files / "song.m4a");
    ASSERT_TRUE(waitFor([&] { return model.settings().music.has_value(); }));
    changeMusic(model, [](MusicSettings& m) {
        m.start = 2;
        m.volume = 0.5;
    });
    ASSERT_TRUE(waitFor([&] { return !Access::voice(model).empty(); }));
    ASSERT_TRUE(waitFor([&] { return Access::base(model) && Access::base(model)->musicTrackID.has_value()
                                     && Access::spans(model).size() == 1; }));
    QTest::qWait(400); // the start's delayed rebuild
    const fs::path out = take.file("music.mp4");
    CompositionBuilder::exportMP4(*Access::base(model), model.settings(), out, model.currentAudioMix(), {});
    const std::vector<float> heard = decodeMono(out);
    const double full = 20 * std::log10(0.5 * 0.5);
    EXPECT_LT(toneLevelBetween(heard, 0.2, 1.8), full - 40) << "no music before its start";
    EXPECT_NEAR(toneLevelBetween(heard, 10, 13), full, 1.5);
    EXPECT_NEAR(toneLevelBetween(heard, 5.6, 7.4), full + 20 * std::log10(0.3), 2.0) << "ducked under the voice";
    model.teardown();
}
