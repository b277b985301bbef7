// The recorder and the teleprompter: what the recorder asks of it at each
// step of a take, the toolbar's switch, and the strip kept out of the
// recorded screen.
#include "app/ui/tool_icon.h"
#include "platform/av/media_test_support.h"
#include "prompter/prompter_listener.h"
#include "prompter/teleprompter.h"
#include "recorder/recorder_fixture.h"
#include "recording/capture_toolbar.h"
#include "recording/prompter_link.h"

#include <QApplication>
#include <QScreen>

namespace quorbel::test {
namespace {

namespace fs = std::filesystem;
using Kind = RecorderPhase::Kind;

// Writes down every call, in order.
class CallLog : public PrompterLink {
public:
    QStringList calls;
    bool on = false;

    bool isOn() const override { return on; }
    void setOn(bool value) override
    {
        calls << QStringLiteral("setOn(%1)").arg(value);
        on = value;
        emit changed();
    }
    void show(QScreen* screen) override { calls << (screen ? QStringLiteral("show") : QStringLiteral("show(no screen)")); }
    void hide() override { calls << QStringLiteral("hide"); }
    void setPlaying(bool playing) override { calls << QStringLiteral("setPlaying(%1)").arg(playing); }
    void setPaused(bool paused) override { calls << QStringLiteral("setPaused(%1)").arg(paused); }
    void closeEditor() override { calls << QStringLiteral("closeEditor"); }
    void rewind() override { calls << QStringLiteral("rewind"); }
    void updateTimer() override { calls << QStringLiteral("updateTimer"); }
    void recordingStarted(const std::optional<std::string>& micID) override
    {
        calls << QStringLiteral("recordingStarted(%1)").arg(micID ? QString::fromStdString(*micID) : QStringLiteral("none"));
    }
    QWidget* stripPanel() const override { return nullptr; }
    QWidget* editorPanel() const override { return nullptr; }
};

struct Linked {
    explicit Linked(PrompterLink* link) { setPrompterLink(link); }
    ~Linked() { setPrompterLink(nullptr); }
};

struct TakeSetup {
    TakeSetup()
    {
        unsetenv("QUORBEL_TESTCAMERA");
        recorder = std::make_unique<RecorderController>();
    }
    ~TakeSetup() { bringToRest(*recorder); }
    void begin()
    {
        recorder->setCameraOn(false);
        recorder->setMicOn(false);
        ASSERT_TRUE(finish(recorder->beginSetup()));
        ASSERT_TRUE(recorder->phase().is(Kind::setup));
        recorder->setUseCountdown(false);
    }
    ToolIcon* prompterIcon() const { return recorder->toolbarPanel()->findChild<ToolIcon*>("teleprompter"); }
    RecorderHome home;
    std::unique_ptr<RecorderController> recorder;
};

TEST(RecorderPrompter, EachStepOfATakeTellsTheTeleprompter)
{
    QUORBEL_NEEDS_X();
    CallLog log;
    Linked linked(&log);
    TakeSetup s;
    s.begin();
    EXPECT_EQ(log.calls, QStringList {"show"}) << "setup shows the strip on the work screen";

    // The toolbar's switch: shown while linked, selected while on.
    ToolIcon* icon = s.prompterIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isHidden());
    EXPECT_FALSE(icon->isSelected());
    log.calls.clear();
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(log.calls, (QStringList {"setOn(1)", "show"}));
    EXPECT_TRUE(icon->isSelected());
    log.calls.clear();
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_EQ(log.calls, (QStringList {"setOn(0)", "hide"}));
    EXPECT_FALSE(icon->isSelected());

    log.calls.clear();
    ASSERT_TRUE(finish(s.recorder->record()));
    ASSERT_TRUE(s.recorder->phase().is(Kind::recording));
    EXPECT_EQ(log.calls, (QStringList {"setPlaying(0)", "closeEditor", "rewind", "updateTimer", "recordingStarted(none)"}));

    log.calls.clear();
    ASSERT_TRUE(finish(s.recorder->togglePause()));
    ASSERT_TRUE(finish(s.recorder->togglePause()));
    EXPECT_EQ(log.calls, (QStringList {"setPaused(1)", "updateTimer", "setPaused(0)", "updateTimer"}));

    log.calls.clear();
    ASSERT_TRUE(finish(s.recorder->stopRecording(true)));
    EXPECT_TRUE(log.calls.contains("hide")) << log.calls.join(", ").toStdString();
}

TEST(RecorderPrompter, WithoutALinkTheSwitchIsHidden)
{
    QUORBEL_NEEDS_X();
    TakeSetup s;
    s.begin();
    ASSERT_NE(s.prompterIcon(), nullptr);
    EXPECT_TRUE(s.prompterIcon()->isHidden());
}

TEST(RecorderPrompter, TheStripNeverShowsInTheRecordedScreen)
{
    QUORBEL_NEEDS_X();
    Painter below({"solid", "0", "0", "1920", "1080", "3366aa"});
    Teleprompter prompter(std::make_unique<PrompterListener>(microphoneSource(), "/nonexistent/model"));
    prompter.setOn(true);
    prompter.setScript(QStringLiteral("Read this line.\nAnd this one."));
    Linked linked(&prompter);
    TakeSetup s;
    s.begin();
    ASSERT_NE(prompter.panel(), nullptr);
    pumpFor(0.5);
    const QRect strip = prompter.panel()->geometry();
    // On screen it is there: the dark card over the blue.
    const QImage onScreen = screenPicture(strip);
    ASSERT_FALSE(onScreen.isNull());
    EXPECT_FALSE(near(onScreen.pixelColor(strip.width() / 2, strip.height() / 2), QColor(0x33, 0x66, 0xaa), 40));

    ASSERT_TRUE(finish(s.recorder->record()));
    ASSERT_TRUE(s.recorder->phase().is(Kind::recording));
    ASSERT_NE(prompter.panel(), nullptr) << "the strip stays up while recording";
    pumpFor(1.2);
    const fs::path folder = s.recorder->current()->folder;
    ASSERT_TRUE(finish(s.recorder->stopRecording(false)));
    EXPECT_EQ(prompter.panel(), nullptr) << "put away with the recorder's panels";

    const fs::path still = folder / "still.png";
    ffmpeg({"-v", "error", "-y", "-ss", "0.8", "-i", q(folder / "screen.mov"), "-frames:v", "1", q(still)});
    const QImage frame(q(still));
    ASSERT_FALSE(frame.isNull());
    ASSERT_EQ(frame.size(), QSize(1920, 1080));
    for (const QPoint at : {strip.center(), strip.topLeft() + QPoint(30, 30), strip.bottomRight() - QPoint(30, 20)})
        EXPECT_TRUE(near(frame.pixelColor(at), QColor(0x33, 0x66, 0xaa), 12))
            << at.x() << "," << at.y() << " " << frame.pixelColor(at).name().toStdString();
}

} // namespace
} // namespace quorbel::test
