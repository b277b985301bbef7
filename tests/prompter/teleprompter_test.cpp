// The teleprompter's state: its stored settings, the strip's place, the
// scrolling at a set speed and after the voice, the script rule, and the
// listener started and stopped as playing, pausing and the microphone change.
#include "prompter/prompter_fixture.h"

#include "platform/speech/speech_recognizer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>

namespace quorbel::test {
namespace {

std::unique_ptr<PrompterListener> quietListener()
{
    return std::make_unique<PrompterListener>(std::make_unique<CountingSource>(std::make_shared<SourceLog>()),
                                              "/nonexistent/model");
}

QString lines(int count)
{
    const char* names[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Line %1 of the script.").arg(QString::fromLatin1(names[i % 12]));
    return out.join('\n');
}

TEST(PrompterSettings, StoredValuesAreReadByTheirMeaningAndKeptInRange)
{
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QVariant>> stored;
        bool on;
        int speed;
        double size;
        bool voice;
    };
    const std::vector<Case> cases {
        {"nothing stored", {}, false, 3, 26, false},
        {"zeros", {{"prompter.speed", 0}, {"prompter.fontSize", 0.0}}, false, 3, 26, false},
        {"as saved", {{"prompter.on", true}, {"prompter.speed", 7}, {"prompter.fontSize", 30.0}, {"prompter.voice", true}},
         true, 7, 30, true},
        {"read back as text", {{"prompter.on", "true"}, {"prompter.voice", "TRUE"}, {"prompter.speed", "5"}}, true, 5, 26, true},
        {"negative speed, huge size", {{"prompter.speed", -4}, {"prompter.fontSize", 400.0}}, false, 1, 48, false},
        {"speed past the top, tiny size", {{"prompter.speed", 99}, {"prompter.fontSize", 3.0}}, false, 10, 16, false},
        {"a voice that is no Boolean", {{"prompter.voice", "yes"}, {"prompter.on", 1}}, false, 3, 26, false},
        {"numbers that are not", {{"prompter.speed", "fast"}, {"prompter.fontSize", "nan"}}, false, 3, 26, false},
    };
    for (const auto& c : cases) {
        PrompterHome home;
        for (const auto& [key, value] : c.stored)
            QSettings().setValue(key, value);
        Teleprompter t(quietListener());
        EXPECT_EQ(t.isOn(), c.on) << c.what;
        EXPECT_EQ(t.speed(), c.speed) << c.what;
        EXPECT_EQ(t.fontSize(), c.size) << c.what;
        EXPECT_EQ(t.followVoice(), c.voice) << c.what;
        EXPECT_TRUE(t.script().isEmpty()) << c.what;
    }
}

TEST(PrompterSettings, EverySetIsStoredAndTheScriptRuleResetsTheOffsetOnlyForNewText)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setOn(true);
    t.setSpeed(6);
    t.setFontSize(32);
    t.setScript(lines(30));
    t.setContentHeight(t.currentLayout().contentHeight());
    t.nudge(120);
    ASSERT_EQ(t.offset(), 120);
    t.setScript(lines(30));
    EXPECT_EQ(t.offset(), 120) << "the same text keeps the place";
    t.setScript(lines(29));
    EXPECT_EQ(t.offset(), 0) << "another text starts at the top";

    const QSettings s;
    EXPECT_EQ(s.value("prompter.on").toBool(), true);
    EXPECT_EQ(s.value("prompter.speed").toInt(), 6);
    EXPECT_EQ(s.value("prompter.fontSize").toDouble(), 32);
    EXPECT_EQ(s.value("prompter.script").toString(), lines(29));
    Teleprompter again(quietListener());
    EXPECT_EQ(again.script(), lines(29));
    EXPECT_EQ(again.speed(), 6);
}

TEST(PrompterStripPlace, ASavedPlaceInsideTheWorkAreaComesBackElseTheTopCentre)
{
    PrompterRig rig;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen->geometry(); // offscreen: no panels take room
    const QPoint centre(work.x() + work.width() / 2 - 310, work.top() + 6);
    struct Case {
        const char* what;
        std::optional<QPointF> saved;
        QPoint expected;
    };
    const std::vector<Case> cases {
        {"nothing saved", std::nullopt, centre},
        {"inside", QPointF(100, 200), QPoint(100, 200)},
        {"touching the bottom right corner", QPointF(work.right() + 1 - 620, work.bottom() + 1 - 168),
         QPoint(work.right() + 1 - 620, work.bottom() + 1 - 168)},
        {"one point past the right", QPointF(work.right() + 2 - 620, 10), centre},
        {"above the top", QPointF(10, -1), centre},
        {"not a number", QPointF(std::nan(""), 10), centre},
    };
    for (const auto& c : cases) {
        QSettings s;
        s.remove("prompter.x");
        s.remove("prompter.y");
        if (c.saved) {
            s.setValue("prompter.x", c.saved->x());
            s.setValue("prompter.y", c.saved->y());
        }
        EXPECT_EQ(rig.prompter.stripFrame(screen), QRect(c.expected, QSize(620, 168))) << c.what;
    }
}

TEST(PrompterShow, OnlyWhenOnAndABlankScriptOpensTheEditorBelowTheStrip)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.show(QGuiApplication::primaryScreen());
    EXPECT_EQ(t.panel(), nullptr) << "off shows nothing";

    t.setOn(true);
    t.setScript(QStringLiteral("  \n\t \n"));
    t.show(QGuiApplication::primaryScreen());
    ASSERT_NE(t.panel(), nullptr);
    EXPECT_TRUE(t.panel()->isVisible());
    ASSERT_NE(t.editor(), nullptr) << "white space alone is a blank script";
    EXPECT_TRUE(t.isEditing());
    EXPECT_EQ(t.editor()->geometry(),
              QRect(QPoint(t.panel()->x(), t.panel()->geometry().bottom() + 1 + 8), QSize(620, 320)));

    t.closeEditor();
    EXPECT_FALSE(t.isEditing());
    t.setScript(QStringLiteral("Words to read."));
    t.show(QGuiApplication::primaryScreen());
    EXPECT_EQ(t.editor(), nullptr) << "a script to read opens no editor";

    // Hiding keeps the switch and stores the strip's place.
    t.panel()->move(140, 260);
    t.hide();
    EXPECT_EQ(t.panel(), nullptr);
    EXPECT_TRUE(t.isOn());
    EXPECT_EQ(QSettings().value("prompter.x").toDouble(), 140);
    EXPECT_EQ(QSettings().value("prompter.y").toDouble(), 260);

    // Without a strip the editor opens on its own.
    t.openEditor();
    ASSERT_NE(t.editor(), nullptr);
    EXPECT_EQ(t.editor()->geometry().topLeft(), QPoint(200, 600));
}

TEST(PrompterScrolling, SetSpeedStepsStallsEndsAndPlayAtTheEnd)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(lines(3));
    t.setContentHeight(100);
    t.togglePlay();
    ASSERT_TRUE(t.isScrolling());
    rig.tickAfter(0.5);
    EXPECT_DOUBLE_EQ(t.offset(), 3) << "a stall counts as 0.1 s: 0.1 × 3 × 10 points";
    rig.tickAfter(1.0 / 60);
    EXPECT_NEAR(t.offset(), 3.5, 1e-6); // the clock counts whole nanoseconds
    for (int i = 0; i < 200; ++i)
        rig.tickAfter(0.1);
    EXPECT_EQ(t.offset(), 60) << "stops at the height less 40";
    EXPECT_TRUE(t.isPlaying()) << "reaching the end does not stop playing";

    t.togglePlay();
    EXPECT_FALSE(t.isScrolling());
    t.togglePlay();
    EXPECT_EQ(t.offset(), 0) << "Play at the end starts again from the top";

    // A script no taller than 40 points never scrolls, and Play does not rewind.
    t.setContentHeight(40);
    t.nudge(-5);
    rig.tickAfter(0.1);
    EXPECT_EQ(t.offset(), 0);
}

TEST(PrompterScrolling, TheWheelStopsAtTheTopAndTheEnd)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setContentHeight(300);
    t.nudge(-50);
    EXPECT_EQ(t.offset(), 0);
    t.nudge(1000);
    EXPECT_EQ(t.offset(), 260);
    EXPECT_EQ(t.target(), 260);
}

TEST(PrompterVoice, TheTargetIsTheTopOfTheLineTwoWordsAheadAndTheTickEasesTowardsIt)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(lines(12));
    const PrompterLayout& layout = t.currentLayout();
    t.setContentHeight(layout.contentHeight());
    t.rewind();
    // "Line one of the script." is five words a line: hearing the end of
    // line six brings the line of the word two ahead (line seven) to the top.
    t.heard(QStringLiteral("line six of the script"));
    const ScriptMatcher& m = t.matcher();
    ASSERT_EQ(m.position, 29);
    EXPECT_EQ(t.target(), layout.lineTop(m.ranges[31].location));
    EXPECT_GT(t.target(), 0);

    // Following: the offset approaches at 5 per second and never passes the target.
    t.setFollowVoice(true);
    EXPECT_EQ(t.target(), t.offset()) << "switching it on starts from where the text is";
    t.heard(QStringLiteral("line seven of the script"));
    const double target = t.target();
    rig.tickAfter(0.1);
    EXPECT_NEAR(t.offset(), 0.5 * target, 1e-9);
    for (int i = 0; i < 100; ++i)
        rig.tickAfter(0.1);
    EXPECT_LE(t.offset(), target);
    EXPECT_NEAR(t.offset(), target, 0.31) << "within 0.3 points it stays";
    const double settled = t.offset();
    rig.tickAfter(0.1);
    EXPECT_EQ(t.offset(), settled);
}

TEST(PrompterVoice, AScriptEditedAfterARehearsalIsFollowedWithItsOwnWords)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(QStringLiteral("alpha beta gamma delta epsilon zeta"));
    t.rewind();
    t.heard(QStringLiteral("alpha beta"));
    ASSERT_EQ(t.matcher().position, 1);
    // Edited after the rehearsal: new words, at new places.
    t.setScript(QStringLiteral("Intro words first. alpha beta gamma delta epsilon zeta"));
    t.setContentHeight(t.currentLayout().contentHeight());
    t.heard(QStringLiteral("gamma delta"));
    EXPECT_EQ(t.matcher().script, t.script());
    ASSERT_EQ(t.matcher().position, 6);
    EXPECT_EQ(t.matcher().ranges[6].location, t.script().indexOf("delta"));
}

TEST(PrompterVoice, ListeningRunsOnlyWhileFollowingAndScrollingAndAProblemFallsBackToTheSetSpeed)
{
    PrompterRig rig; // no model: the listener fails at once
    Teleprompter& t = rig.prompter;
    t.setScript(lines(6));
    t.setContentHeight(t.currentLayout().contentHeight());
    t.setFollowVoice(true);
    t.togglePlay();
    ASSERT_TRUE(pumpUntil([&] { return t.voiceProblem().has_value(); }, 5));
    EXPECT_EQ(*t.voiceProblem(), PrompterListener::kRecognitionUnavailable);
    EXPECT_EQ(rig.log->opens, 0) << "no microphone is opened without a model";
    EXPECT_FALSE(t.isListening());
    EXPECT_TRUE(t.isScrolling());
    rig.tickAfter(0.1);
    EXPECT_DOUBLE_EQ(t.offset(), 3) << "the set speed takes over";

    // Switching it off and on again retries.
    t.setFollowVoice(false);
    EXPECT_FALSE(t.voiceProblem());
    t.setFollowVoice(true);
    EXPECT_FALSE(t.voiceProblem());
    ASSERT_TRUE(pumpUntil([&] { return t.voiceProblem().has_value(); }, 5));
}

TEST(PrompterVoice, PlayAndPauseDuringASlowLoadLeaveNoMicrophoneOpen)
{
    if (!std::filesystem::exists(speech::defaultModelFolder()))
        GTEST_SKIP() << "no speech model";
    PrompterRig rig(speech::defaultModelFolder());
    Teleprompter& t = rig.prompter;
    t.setScript(lines(12));
    t.setFollowVoice(true);
    t.togglePlay();
    EXPECT_EQ(rig.log->opens, 1) << "the microphone opens first";
    EXPECT_FALSE(t.isListening()) << "not listening before the model is loaded";
    // Pause, play and pause again while the model still loads.
    t.togglePlay();
    EXPECT_FALSE(rig.log->isOpen());
    t.togglePlay();
    EXPECT_EQ(rig.log->opens, 2) << "a stopped start is gone: the next play starts one";
    t.setPaused(true);
    t.updateTimer();
    EXPECT_FALSE(rig.log->isOpen());
    QTest::qWait(2500); // the loads finish, and nothing opens again
    EXPECT_FALSE(rig.log->isOpen());
    EXPECT_FALSE(t.isListening());
    EXPECT_FALSE(t.voiceProblem()) << "a stop is quiet";

    // Resumed: it listens, once the model is there.
    t.setPaused(false);
    t.updateTimer();
    ASSERT_TRUE(pumpUntil([&] { return t.isListening(); }, 10));
    EXPECT_TRUE(rig.log->isOpen());
    t.updateTimer();
    EXPECT_EQ(rig.log->opens, 3) << "a running listener is not started again";

    // The same microphone at the start of a recording keeps it; another one moves it.
    t.recordingStarted(std::nullopt);
    EXPECT_EQ(rig.log->opens, 3);
    t.recordingStarted(std::string("usb-mic"));
    ASSERT_TRUE(pumpUntil([&] { return rig.log->opens == 4; }, 5));
    EXPECT_EQ(rig.log->ids.back(), std::optional<std::string>("usb-mic"));
    EXPECT_TRUE(pumpUntil([&] { return t.isListening(); }, 5)) << "the kept model makes a warm start";

    t.hide();
    EXPECT_FALSE(rig.log->isOpen());
    EXPECT_FALSE(t.isPlaying());
    EXPECT_FALSE(t.isScrolling());
}

} // namespace
} // namespace quorbel::test
