// The Audio and Music panels: noise reduction with its progress, and the
// song under the take.

#include "panel_test_support.h"

#include "app/ui/elided_label.h"
#include "editor/panels/audio_panel.h"
#include "editor/panels/music_panel.h"
#include "editor/window/editor_view.h"

#include <cmath>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

TEST(AudioPanel, WithoutAMicrophoneOnlySaysSo)
{
    PanelTake take(3, false);
    SidebarFixture f(take.recording(), {270, 600});
    f.openOnly("audio");
    QWidget* panel = f.panel("audio");
    EXPECT_TRUE(findShown<QLabel>(panel, "This take has no microphone audio."));
    EXPECT_FALSE(findShown<SwitchRow>(panel, "Reduce background noise"));
}

TEST(AudioPanel, ShowsTheCleaningAsACutPercentageInPlaceOfAnEarlierMessage)
{
    PanelTake take(3, true);
    SidebarFixture f(take.recording(), {270, 600});
    f.openOnly("audio");
    QWidget* panel = f.panel("audio");
    ASSERT_TRUE(findShown<SwitchRow>(panel, "Reduce background noise"));
    EditorModelTestAccess::setAudioMessage(f.m(), QStringLiteral("Couldn't clean up the audio: <b>no</b>"));
    EXPECT_TRUE(findShown<QLabel>(panel, "Couldn't clean up the audio: <b>no</b>"));
    EXPECT_FALSE(panel->findChild<ProgressLine*>()->isVisibleTo(panel));

    struct Case {
        double fraction;
        const char* shown;
    };
    for (const Case& c : {Case {0, "0"}, Case {0.29, "28"}, Case {0.376, "37"}, Case {0.999, "99"}, Case {1, "100"},
                          Case {std::nan(""), "0"}, Case {1.7, "100"}}) {
        EditorModelTestAccess::setCleaningAudio(f.m(), c.fraction);
        EXPECT_TRUE(findShown<QLabel>(panel, QStringLiteral("Cleaning up your voice… ") + c.shown + "%")) << c.fraction;
        EXPECT_FALSE(findShown<QLabel>(panel, "Couldn't clean up the audio: <b>no</b>"));
        EXPECT_TRUE(panel->findChild<ProgressLine*>()->isVisibleTo(panel));
    }
    EditorModelTestAccess::setCleaningAudio(f.m(), std::nullopt);
    EXPECT_FALSE(panel->findChild<ProgressLine*>()->isVisibleTo(panel));
    EXPECT_TRUE(findShown<QLabel>(panel, "Couldn't clean up the audio: <b>no</b>"));

    // The switch is the document's flag, one change a flip.
    const std::size_t before = f.steps();
    click(findShown<SwitchRow>(panel, "Reduce background noise"));
    EXPECT_TRUE(f.s().noiseReduction);
    EXPECT_EQ(f.steps(), before + 1);
}

namespace {

// A sound file of `seconds` seconds.
fs::path song(const fs::path& dir, const std::string& name, double seconds = 2)
{
    const fs::path file = dir / name;
    ffmpeg({"-f", "lavfi", "-i", QString("sine=f=330:d=%1").arg(seconds), "-c:a", "aac", q(file)});
    return file;
}

} // namespace

TEST(MusicPanel, AddsReplacesAndRemovesTheSong)
{
    PanelTake take(4, false);
    QTemporaryDir songs;
    const fs::path dir = songs.path().toStdString();
    SidebarFixture f(take.recording(), {270, 800});
    f.openOnly("music");
    QWidget* panel = f.panel("music");
    EXPECT_TRUE(findShown<QLabel>(panel, "Put a song or loop under your video (MP3, M4A, WAV or AIFF). It gets quieter "
                                         "while you talk, and fades in and out."));

    // Cancelled: nothing.
    click(findShown<QAbstractButton>(panel, "Add music…"));
    ASSERT_EQ(f.answers.opens.size(), 1u);
    EXPECT_EQ(f.answers.opens.back().prompt, "Choose music for this take");
    EXPECT_FALSE(f.s().music);

    const std::string title = "A very long song title that goes on and on forever";
    f.answers.openAnswer = song(dir, title + ".m4a");
    click(findShown<QAbstractButton>(panel, "Add music…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.s().music.has_value(); }, 10000));
    ASSERT_TRUE(sliderTitled(panel, "Volume"));
    EXPECT_EQ(sliderTitled(panel, "Volume")->valueText(), "30%");
    auto* name = panel->findChild<ElidedLabel*>();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text().toStdString(), title);
    const QString shown = name->shownText();
    EXPECT_LT(shown.size(), name->text().size());
    EXPECT_TRUE(shown.startsWith("A very") && shown.endsWith("forever") && shown.contains(QChar(0x2026))) << shown.toStdString();

    // Levels set here are kept by a replacement.
    dragSlider(sliderTitled(panel, "Volume"), 0.8);
    click(findShown<SwitchRow>(panel, "Lower it while you talk"));
    const MusicSettings before = *f.s().music;
    EXPECT_NEAR(before.volume, 0.8, 1e-9);
    EXPECT_FALSE(before.duck);
    f.answers.openAnswer = song(dir, "Second.m4a");
    click(findShown<QAbstractButton>(panel, "Replace…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.s().music->title == "Second"; }, 10000));
    EXPECT_EQ(f.s().music->volume, before.volume);
    EXPECT_EQ(f.s().music->duck, before.duck);
    EXPECT_NE(f.s().music->file, before.file);

    // A file that is no sound fails with its reason, under either form.
    const fs::path fake = dir / "not a song.mp3";
    writeFileAtomically(fake, "just words");
    for (const bool withMusic : {true, false}) {
        if (!withMusic) {
            f.m().selectMusic();
            click(findShown<QAbstractButton>(panel, "Remove"));
            EXPECT_FALSE(f.s().music);
            EXPECT_FALSE(f.m().selectedMusic());
        }
        f.answers.openAnswer = fake;
        click(findShown<QAbstractButton>(panel, withMusic ? "Replace…" : "Add music…"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.m().musicMessage().has_value(); }, 10000));
        EXPECT_TRUE(f.m().musicMessage()->startsWith("Couldn't use that file: "));
        EXPECT_TRUE(findShown<QLabel>(panel, *f.m().musicMessage()));
        EXPECT_EQ(f.s().music.has_value(), withMusic) << "the music stays as it was";
        f.answers.openAnswer.reset();
        click(findShown<QAbstractButton>(panel, withMusic ? "Replace…" : "Add music…"));
        EXPECT_TRUE(f.m().musicMessage().has_value()) << "a cancelled choice leaves the message";
    }
    f.m().undo();
    EXPECT_TRUE(f.s().music.has_value()) << "undo brings the removed music back";
    EXPECT_TRUE(sliderTitled(panel, "Volume"));
}
