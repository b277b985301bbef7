// The strip and the script editor as a person uses them: hovering explains
// each control, the controls change the teleprompter within their limits,
// the wheel scrolls, the card drags the strip, and the editor types straight
// into the script. Screenshots land in <build>/screenshots/prompter/.
#include "prompter/prompter_fixture.h"

#include "platform/speech/speech_recognizer.h"
#include "prompter/prompter_editor.h"
#include "prompter/prompter_strip.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace quorbel::test {
namespace {

QString twelveLines()
{
    const char* names[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
    QStringList out;
    for (const char* n : names)
        out << QStringLiteral("Line %1 of the script.").arg(QString::fromLatin1(n));
    return out.join('\n');
}

PrompterStrip* stripOf(Teleprompter& t)
{
    t.setOn(true);
    t.show(QGuiApplication::primaryScreen());
    return t.panel() ? t.panel()->findChild<PrompterStrip*>() : nullptr;
}

std::optional<PrompterStrip::Item> itemWithHint(PrompterStrip& strip, const QString& hint)
{
    for (const auto& item : strip.items())
        if (item.hintID == hint)
            return item;
    return std::nullopt;
}

QPoint centreOf(PrompterStrip& strip, const QString& hint)
{
    const auto item = itemWithHint(strip, hint);
    EXPECT_TRUE(item) << hint.toStdString();
    return item ? item->rect.center().toPoint() : QPoint();
}

void hover(PrompterStrip& strip, QPoint at)
{
    QTest::mouseMove(&strip, at);
    QCoreApplication::processEvents();
}

// As a person clicks: the pointer goes there first.
void click(PrompterStrip& strip, const QString& hint)
{
    const QPoint at = centreOf(strip, hint);
    hover(strip, at);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, at);
}

void settle()
{
    QTest::qWait(300); // every fade done
}

// The strip over opaque grey, as a person sees it on a plain desktop (here,
// without a compositor, nothing of the grey shows through the card).
QImage shot(QWidget& widget)
{
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x80, 0x80, 0x80));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void save(const QImage& image, const std::string& name)
{
    image.save(QString::fromStdString((screenshotDir("prompter") / name).string()));
}

// The brightest pixel in a rectangle of a shot (logical points).
int brightest(const QImage& image, const QRectF& area)
{
    const QRect r = QRectF(area.topLeft() * 2, area.size() * 2).toRect().intersected(image.rect());
    int best = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            best = std::max(best, qGray(image.pixel(x, y)));
    return best;
}

TEST(PrompterStrip, HintsFollowThePointerFromButtonToButtonAndLeaveWithIt)
{
    PrompterRig rig;
    rig.prompter.setScript(twelveLines());
    PrompterStrip* strip = stripOf(rig.prompter);
    ASSERT_NE(strip, nullptr);
    hover(*strip, QPoint(300, 40));
    EXPECT_FALSE(strip->hintID()) << "the text has no hint";

    const QPoint slower = centreOf(*strip, "slower");
    const QPoint faster = centreOf(*strip, "faster");
    hover(*strip, slower);
    EXPECT_EQ(strip->hintText(), QStringLiteral("Scroll slower"));
    // Straight on to the next control: its hint, never none in between.
    hover(*strip, QPoint(centreOf(*strip, "rewind")));
    EXPECT_EQ(strip->hintText(), QStringLiteral("Back to the start of the script"));
    hover(*strip, faster);
    EXPECT_EQ(strip->hintText(), QStringLiteral("Scroll faster"));
    settle();
    EXPECT_EQ(strip->bubbleOpacity(), 1);

    // The texts that depend on the state.
    const std::vector<std::pair<QString, QString>> table {
        {"play", "Play: start scrolling the text. It only moves when you press Play"},
        {"voice", "Follow my voice is off: the text scrolls at a set speed. Click to have it follow what you say"},
        {"smaller", "Smaller text"},
        {"larger", "Larger text"},
        {"edit", "Edit the script, or open a text file"},
        {"camera", "Move the strip back under the camera"},
        {"close", "Turn the teleprompter off"},
    };
    for (const auto& [id, text] : table) {
        hover(*strip, centreOf(*strip, id));
        EXPECT_EQ(strip->hintText(), text) << id.toStdString();
    }
    click(*strip, "play");
    EXPECT_EQ(strip->hintText(), QStringLiteral("Pause: stop the text where it is"));
    click(*strip, "edit");
    EXPECT_EQ(strip->hintText(), QStringLiteral("Close the script editor"));
    click(*strip, "voice");
    EXPECT_EQ(strip->hintText(), QStringLiteral("Follow my voice is on: the text moves to the line you're reading. "
                                                "Click to scroll at a set speed"));

    // Off the card while scrolling: no hint, and the controls fade back.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(strip, &leave);
    EXPECT_FALSE(strip->hintID());
    settle();
    EXPECT_EQ(strip->bubbleOpacity(), 0);
    EXPECT_DOUBLE_EQ(strip->rowOpacity(), 0.25);
    hover(*strip, QPoint(300, 40));
    settle();
    EXPECT_DOUBLE_EQ(strip->rowOpacity(), 1) << "the pointer back on the card";
}

TEST(PrompterStrip, ButtonsStopAtTheirLimitsAndFollowingHidesTheSpeed)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(twelveLines());
    t.setSpeed(9);
    t.setFontSize(46);
    PrompterStrip* strip = stripOf(t);
    ASSERT_NE(strip, nullptr);
    for (int i = 0; i < 3; ++i) {
        click(*strip, "faster");
        click(*strip, "larger");
    }
    EXPECT_EQ(t.speed(), 10);
    EXPECT_EQ(t.fontSize(), 48);
    for (int i = 0; i < 20; ++i) {
        click(*strip, "slower");
        click(*strip, "smaller");
    }
    EXPECT_EQ(t.speed(), 1);
    EXPECT_EQ(t.fontSize(), 16);

    auto kinds = [&] {
        std::vector<QString> out;
        for (const auto& item : strip->items())
            out.push_back(item.kind == PrompterStrip::Item::Kind::divider ? QStringLiteral("|")
                          : item.hintID.isEmpty()                          ? QStringLiteral("label")
                                                                            : item.hintID);
        return out;
    };
    const std::vector<QString> setSpeed {"play", "rewind", "|", "voice", "slower", "label", "faster", "|",
                                         "smaller", "larger", "edit", "camera", "close"};
    EXPECT_EQ(kinds(), setSpeed);
    click(*strip, "voice");
    EXPECT_TRUE(t.followVoice());
    EXPECT_EQ(kinds(), (std::vector<QString> {"play", "rewind", "|", "voice", "|", "smaller", "larger", "edit", "camera",
                                              "close"}));
    // A problem brings the speed back, with the warning before the second divider.
    t.togglePlay();
    ASSERT_TRUE(pumpUntil([&] { return t.voiceProblem().has_value(); }, 5));
    EXPECT_EQ(kinds(), (std::vector<QString> {"play", "rewind", "|", "voice", "slower", "label", "faster", "voice", "|",
                                              "smaller", "larger", "edit", "camera", "close"}));
    hover(*strip, strip->items()[7].rect.center().toPoint());
    EXPECT_EQ(strip->hintText(), PrompterListener::kRecognitionUnavailable);

    // Close turns it off and puts the strip away.
    click(*strip, "close");
    EXPECT_FALSE(t.isOn());
    EXPECT_EQ(t.panel(), nullptr);
}

TEST(PrompterStrip, TheWheelScrollsAndTheCardDragsTheStrip)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(twelveLines());
    PrompterStrip* strip = stripOf(t);
    ASSERT_NE(strip, nullptr);
    ASSERT_GT(t.contentHeight(), 300) << "the strip measured the script";

    auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent e(QPointF(300, 50), strip->mapToGlobal(QPointF(300, 50)), pixels, angle, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(strip, &e);
    };
    wheel({}, QPoint(0, -120));
    EXPECT_EQ(t.offset(), 8) << "one notch down: 8 points on";
    wheel(QPoint(0, -13), QPoint(0, -40));
    EXPECT_EQ(t.offset(), 21) << "a trackpad's points as they come";
    wheel({}, QPoint(0, 360));
    EXPECT_EQ(t.offset(), 0) << "not past the top";

    FloatingPanel* panel = t.panel();
    const QPoint before = panel->pos();
    const QPoint grab(300, 60);
    QTest::mousePress(strip, Qt::LeftButton, {}, grab);
    QMouseEvent move(QEvent::MouseMove, QPointF(grab), strip->mapToGlobal(QPointF(grab + QPoint(-40, 25))), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grab + QPoint(-40, 25));
    EXPECT_EQ(panel->pos(), before + QPoint(-40, 25));
    EXPECT_FALSE(QSettings().contains("prompter.x")) << "dragging alone saves nothing";
    t.hide();
    EXPECT_EQ(QSettings().value("prompter.x").toInt(), before.x() - 40);
    EXPECT_EQ(QSettings().value("prompter.y").toInt(), before.y() + 25);

    // It comes back where it was put; pressing a control never drags.
    strip = stripOf(t);
    const QPoint at = t.panel()->pos();
    EXPECT_EQ(at, before + QPoint(-40, 25));
    const QPoint larger = centreOf(*strip, "larger");
    QTest::mousePress(strip, Qt::LeftButton, {}, larger);
    QMouseEvent drag(QEvent::MouseMove, QPointF(larger), QPointF(0, 0), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(strip, &drag);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, larger);
    EXPECT_EQ(t.panel()->pos(), at);
    EXPECT_EQ(t.fontSize(), 28);
    // The camera button puts it back under the camera and forgets the place.
    click(*strip, "camera");
    EXPECT_EQ(t.panel()->pos(), before);
    EXPECT_FALSE(QSettings().contains("prompter.x"));
}

TEST(PrompterStrip, AnEmptyScriptShowsThePlaceholderButSpacesShowNothing)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    PrompterStrip* strip = stripOf(t);
    ASSERT_NE(strip, nullptr);
    const QRectF text = strip->textArea().adjusted(20, 10, -20, -10);
    const int empty = brightest(shot(*strip), text);
    t.setScript(QStringLiteral("      "));
    const int spaces = brightest(shot(*strip), text);
    t.setScript(QStringLiteral("Words"));
    const int words = brightest(shot(*strip), text);
    EXPECT_NEAR(empty, 0x66, 8) << "the dimmed placeholder: white at 0.4 on the card, opaque without a compositor";
    EXPECT_LT(empty, words - 40) << "dimmer than the script";
    EXPECT_LT(spaces, 0x30) << "spaces draw nothing";
    EXPECT_GT(words, 0xd0);
}

// What the strip's window holds now (its backing store), painted at once.
QImage windowPixels(PrompterStrip& strip)
{
    strip.repaint();
    QWidget* window = strip.window();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the strip's shape (where its window is not cut away) that differ
// between two pictures of it by more than a trace.
int differingPixels(const QImage& a, const QImage& b, const QRegion& shape)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (!shape.contains(QPoint(x, y)))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 2)
                ++count;
        }
    return count;
}

TEST(PrompterStrip, WithoutACompositorNothingOfAnEarlierPictureRemains)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(twelveLines());
    PrompterStrip* strip = stripOf(t);
    ASSERT_NE(strip, nullptr);
    ASSERT_FALSE(t.panel()->isTranslucent()) << "no compositing manager here";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.panel()));
    windowPixels(*strip);
    // The text moves on line by line, the speed changes, another script comes in and moves too.
    for (int step = 0; step < 3; ++step) {
        t.nudge(13);
        windowPixels(*strip);
    }
    t.setSpeed(8);
    t.setScript(QStringLiteral("Another script.\nWith other words.\nAnd a third line of them."));
    t.nudge(9);
    const QImage after = windowPixels(*strip);
    const QRegion shape = t.panel()->mask().isEmpty() ? QRegion(t.panel()->rect()) : t.panel()->mask();
    save(after, "strip-after-changes.png");

    // A strip made now shows the same state on a window painted once.
    t.hide();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    strip = stripOf(t);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.panel()));
    const QImage fresh = windowPixels(*strip);
    save(fresh, "strip-fresh.png");
    ASSERT_EQ(after.size(), fresh.size());
    EXPECT_EQ(differingPixels(after, fresh, shape), 0);
}

TEST(PrompterStrip, AScriptEndsWithItsLastLineInTheSamePlaceWhateverWhiteSpaceFollowsIt)
{
    // Played to its end at the set speed, as a text file (a line break at the
    // end) or as typed (none).
    auto end = [](const QString& ending) {
        PrompterRig rig;
        Teleprompter& t = rig.prompter;
        t.setScript(twelveLines() + ending);
        PrompterStrip* strip = stripOf(t);
        EXPECT_NE(strip, nullptr);
        if (!strip)
            return QImage();
        t.togglePlay();
        for (int i = 0; i < 400; ++i)
            rig.tickAfter(0.1);
        return shot(*strip).copy(QRectF(strip->textArea().topLeft() * 2, strip->textArea().size() * 2).toRect());
    };
    const QImage typed = end(QString());
    save(typed, "strip-end.png");
    EXPECT_GT(brightest(typed, QRectF(0, 0, 620, 60)), 0xd0) << "the last line in view";
    for (const char* ending : {"\n", "\r\n", "\n\n \t\n", "\n  "}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(ending)));
        const QImage file = end(QString::fromLatin1(ending));
        EXPECT_EQ(file, typed);
        if (file != typed)
            save(file, "strip-end-with-white-space.png");
    }
}

TEST(PrompterEditor, TypingGoesIntoTheScriptAndDoneClosesIt)
{
    PrompterRig rig;
    Teleprompter& t = rig.prompter;
    t.setScript(twelveLines());
    t.setContentHeight(t.currentLayout().contentHeight());
    t.nudge(50);
    t.openEditor();
    ASSERT_NE(t.editor(), nullptr);
    auto* editor = t.editor()->findChild<PrompterEditor*>();
    ASSERT_NE(editor, nullptr);
    QPlainTextEdit* text = editor->textEdit();
    EXPECT_EQ(text->toPlainText(), twelveLines());
    text->selectAll();
    QTest::keyClicks(text, "Hi");
    EXPECT_EQ(t.script(), QStringLiteral("Hi"));
    EXPECT_EQ(QSettings().value("prompter.script").toString(), QStringLiteral("Hi"));
    EXPECT_EQ(t.offset(), 0);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(t.script(), QStringLiteral("Hi\n")) << "Return in the text is a new line";
    EXPECT_TRUE(t.isEditing());

    // Opening a file: the text comes in, the panels come back.
    QTemporaryDir dir;
    const auto file = std::filesystem::path(dir.path().toStdString()) / "talk.md";
    {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Talk\nFirst line\n");
    }
    std::optional<desktop::OpenPanel> asked;
    t.chooseFile = [&](const desktop::OpenPanel& panel) {
        asked = panel;
        return std::optional(file);
    };
    QTest::mouseClick(editor->findChild<QAbstractButton*>("openFile"), Qt::LeftButton);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->patterns, (QStringList {"*.txt", "*.text", "*.md", "*.rtf"}));
    EXPECT_EQ(t.script(), QStringLiteral("# Talk\nFirst line\n"));
    EXPECT_EQ(text->toPlainText(), t.script());
    EXPECT_TRUE(t.editor()->isVisible());

    // Return outside the text presses Done.
    text->clearFocus();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(t.isEditing());
    EXPECT_EQ(t.editor(), nullptr);
}

TEST(PrompterScreenshots, TheStripInEachStateAndTheEditor)
{
    PrompterRig rig(speech::defaultModelFolder());
    Teleprompter& t = rig.prompter;
    t.setScript(twelveLines());
    PrompterStrip* strip = stripOf(t);
    ASSERT_NE(strip, nullptr);
    hover(*strip, QPoint(300, 60));
    settle();
    const QImage script = shot(*strip);
    EXPECT_EQ(script.size(), QSize(1240, 336));
    save(script, "strip-script.png");

    // Playing, following and listening, with line seven at the top.
    t.setFollowVoice(true);
    t.togglePlay();
    ASSERT_TRUE(pumpUntil([&] { return t.isListening(); }, 15)) << "the model loads";
    const int lineSeven = t.script().indexOf("Line seven");
    t.nudge(t.currentLayout().lineTop(lineSeven));
    hover(*strip, QPoint(300, 60));
    settle();
    save(shot(*strip), "strip-following.png");
    t.togglePlay();

    // The microphone could not be heard.
    rig.log->failOpen = true;
    t.setFollowVoice(false);
    t.setFollowVoice(true);
    t.togglePlay();
    ASSERT_TRUE(pumpUntil([&] { return t.voiceProblem().has_value(); }, 5));
    EXPECT_EQ(*t.voiceProblem(), PrompterListener::kMicrophoneUnheard);
    t.togglePlay();
    for (const auto& item : strip->items())
        if (item.kind == PrompterStrip::Item::Kind::warning)
            hover(*strip, item.rect.center().toPoint());
    EXPECT_EQ(strip->hintText(), PrompterListener::kMicrophoneUnheard);
    settle();
    save(shot(*strip), "strip-problem.png");

    t.setFollowVoice(false);
    t.setScript(QString());
    hover(*strip, centreOf(*strip, "edit"));
    settle();
    save(shot(*strip), "strip-empty.png");

    t.closeEditor();
    t.openEditor();
    auto* editor = t.editor()->findChild<PrompterEditor*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->textEdit(), "Hello and welcome.");
    EXPECT_EQ(t.script(), QStringLiteral("Hello and welcome."));
    const QImage editorShot = shot(*editor);
    EXPECT_EQ(editorShot.size(), QSize(1240, 640));
    save(editorShot, "editor.png");
}

} // namespace
} // namespace quorbel::test
