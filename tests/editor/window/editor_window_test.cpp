// The editor window on takes made at test time: its rows and columns, the top
// bar's groups and buttons, the alert, the preview card and its overlays, the
// control row and its chips, the text formats, the shell's editor hooks, and
// pictures of the window.

#include "window_test_support.h"

#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "app/studio_home.h"
#include "app/ui/button_styles.h"
#include "app/ui/format_time.h"
#include "app/ui/spinner.h"
#include "app/ui/symbol_button.h"
#include "editor/window/control_row.h"
#include "editor/window/editor_hooks.h"
#include "editor/window/editor_timeline.h"
#include "editor/window/editor_view_parts.h"
#include "editor/window/player_view.h"
#include "editor/window/preview_card.h"
#include "pipeline/video_composition.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>
#include <limits>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// The brightest green of a region of a picture of the window (the symbols
// and labels there are light on dark).
int brightest(const QImage& image, const QRect& area)
{
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, qGreen(image.pixel(x, y)));
    return best;
}

QColor centreOf(const QImage& image, const QRect& area) { return image.pixelColor(area.center()); }

// Overlapping zooms: `count` of them make count − 1 extra rows.
std::vector<ZoomSegment> stackedZooms(int count)
{
    std::vector<ZoomSegment> out;
    for (int i = 0; i < count; ++i) {
        ZoomSegment z;
        z.start = 1 + 0.1 * i;
        z.end = 3;
        out.push_back(z);
    }
    return out;
}

} // namespace

TEST(EditorWindowLayout, TheTimelineGrowsWithExtraRowsUpToEight)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    struct Case {
        int zooms;
        int height;
    };
    for (const Case c : {Case {1, 170}, Case {4, 248}, Case {9, 378}, Case {13, 378}}) {
        w.set([&](EditSettings& s) { s.zooms = stackedZooms(c.zooms); });
        EXPECT_EQ(w.view->timeline()->height(), c.height) << c.zooms << " zooms";
        // Laid out on the next turn of the event loop: inset 12 from the bottom.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return rectIn(w.view.get(), w.view->timeline()).bottom() == 800 - 12 - 1; }, 5000))
            << c.zooms << " zooms";
    }
    EXPECT_EQ(EditorView::timelineHeight(0), 170);
    EXPECT_EQ(EditorView::timelineHeight(-1), 170);
    // The rows: the top bar, then the middle row down to the timeline's inset.
    EXPECT_EQ(w.view->topBar()->height(), 66);
    EXPECT_EQ(w.view->sidebarColumn()->width(), 270);
    EXPECT_EQ(rectIn(w.view.get(), w.view->sidebarColumn()).left(), 12);
}

TEST(EditorWindowLayout, ScriptAddsTheColumnAndRecoloursItsButton)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    QWidget* card = w.view->previewCard();
    const int wide = card->width();
    StyledButton* script = w.view->scriptButton();
    const QPoint inside(script->width() - 8, script->height() / 2); // on the pill, past its label
    const QColor off = script->grab().toImage().pixelColor(inside);
    EXPECT_LT(colourDistance(off, Theme::raised), 0.02);
    EXPECT_FALSE(w.view->scriptColumn()->isVisible());

    clickOn(w.view.get(), rectIn(w.view.get(), script).center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.m().showScript());
    EXPECT_TRUE(w.view->scriptColumn()->isVisible());
    EXPECT_EQ(w.view->scriptColumn()->width(), 310);
    EXPECT_EQ(card->width(), wide - 310 - 10);
    EXPECT_LT(colourDistance(script->grab().toImage().pixelColor(script->width() - 8, script->height() / 2),
                             Theme::yellow),
              0.02);

    clickOn(w.view.get(), rectIn(w.view.get(), script).center());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.view->scriptColumn()->isVisible());
    EXPECT_EQ(card->width(), wide);
}

TEST(EditorWindowTopBar, ProgressGroupReadsTheWholePercentAndCancels)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    struct Case {
        std::optional<double> progress;
        QString text;
    };
    for (const Case& c : {Case {0.999, "Exporting 99%"}, Case {0.0, "Exporting 0%"}, Case {0.42, "Exporting 42%"},
                          Case {std::nullopt, {}}}) {
        EditorModelTestAccess::setExportProgress(w.m(), c.progress);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.view->progressGroup()->isVisible(), c.progress.has_value());
        EXPECT_EQ(w.view->exportButton()->isEnabled(), !c.progress.has_value());
        if (c.progress)
            EXPECT_EQ(w.view->progressText()->text(), c.text);
    }
    EXPECT_EQ(w.view->cancelButton()->toolTip(), "Stop exporting (Esc)");
}

TEST(EditorWindowTopBar, UndoIsDimmedAndInertWithNothingToUndo)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    SymbolButton* undo = w.view->undoButton();
    ASSERT_FALSE(w.m().canUndo());
    const auto undoGreen = [&] {
        const QImage shot = w.view->grab().toImage();
        return brightest(shot, rectIn(w.view.get(), undo));
    };
    const int dimmed = undoGreen();
    const EditSettings before = w.m().settings();
    clickOn(w.view.get(), rectIn(w.view.get(), undo).center());
    EXPECT_EQ(w.m().settings(), before);

    w.set([](EditSettings& s) { s.padding += 0.02; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().canUndo(); }, 5000));
    const int full = undoGreen();
    // The symbol over the plate at 0.35 of its full strength.
    const int plate = qGreen(Theme::raised.rgb());
    EXPECT_NEAR(double(dimmed - plate) / (full - plate), 0.35, 0.08) << dimmed << " " << full;

    clickOn(w.view.get(), rectIn(w.view.get(), undo).center());
    EXPECT_EQ(w.m().settings(), before);
    EXPECT_EQ(undo->toolTip(), "Undo (Ctrl+Z)");
    EXPECT_EQ(w.view->redoButton()->toolTip(), "Redo (Ctrl+Shift+Z)");
}

TEST(EditorWindowTopBar, CtrlEOpensTheExportOptionsOnlyWhenExportCan)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    w.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.view.get()));

    // The shortcut clicks the button as a person would see it pressed: a moment later.
    EditorModelTestAccess::setExportProgress(w.m(), 0.3);
    QTest::keyClick(w.view.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::qWait(400);
    EXPECT_FALSE(w.m().showExportOptions());
    EditorModelTestAccess::setExportProgress(w.m(), std::nullopt);

    QTest::keyClick(w.view.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.m().showExportOptions(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.view->exportPopup()->isVisible(); }, 5000));
    // Under the button.
    EXPECT_GE(w.view->exportPopup()->geometry().top(),
              w.view->exportButton()->mapToGlobal(QPoint(0, w.view->exportButton()->height())).y());
    // Dismissed from outside, it writes the property back.
    w.view->exportPopup()->close();
    EXPECT_FALSE(w.m().showExportOptions());
}

TEST(EditorWindowTopBar, ALoadingTakeTakesNoCtrlEAndItsControlsAreInert)
{
    // A take that never loads: its screen file has no picture.
    TakeFolder take;
    ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", q(take.file("screen.mov"))});
    Window w(take.recording(), false);
    w.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.view.get()));
    EXPECT_TRUE(w.view->previewCard()->spinner()->isVisible());
    QTest::keyClick(w.view.get(), Qt::Key_E, Qt::ControlModifier);
    QTest::qWait(400);
    EXPECT_FALSE(w.m().showExportOptions());
    EXPECT_FALSE(w.view->exportButton()->isEnabled());
    for (StyledButton* chip : w.view->controlRow()->chips())
        clickOn(w.view.get(), rectIn(w.view.get(), chip).center());
    clickOn(w.view.get(), rectIn(w.view.get(), w.view->controlRow()->playButton()).center());
    EXPECT_TRUE(w.m().settings().zooms.empty());
    EXPECT_TRUE(w.m().settings().texts.empty());
    EXPECT_TRUE(w.m().settings().blurs.empty());
    EXPECT_FALSE(w.m().cutMark());
    EXPECT_FALSE(w.m().isPlaying());
    // Its failure comes as the alert.
    ASSERT_TRUE(waitLoaded(w.m()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.view->alert() != nullptr; }, 5000));
}

TEST(EditorWindowAlert, OkClearsTheMessageWhichIsShownAsPlainText)
{
    SolidTake take("Take 1", 4);
    Window w(take.recording());
    w.m().setErrorMessage(QStringLiteral("Export failed: <b>disk</b> full"));
    QMessageBox* alert = w.view->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Something went wrong");
    EXPECT_EQ(alert->informativeText(), "Export failed: <b>disk</b> full");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    QAbstractButton* ok = alert->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().remove('&'), "OK");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(w.m().errorMessage());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.view->alert() == nullptr; }, 5000));
    // Only a new message brings it back.
    w.m().setErrorMessage(QStringLiteral("Again"));
    ASSERT_NE(w.view->alert(), nullptr);
    EXPECT_EQ(w.view->alert()->informativeText(), "Again");
}

TEST(EditorWindowTopBar, TheTakesNameIsPlainTextAndTheButtonsCallTheShell)
{
    SolidTake take("<b>x", 2);
    Window w(take.recording());
    EXPECT_EQ(w.view->takeName()->text(), "<b>x");
    EXPECT_EQ(w.view->takeName()->textFormat(), Qt::PlainText);
    clickOn(w.view.get(), rectIn(w.view.get(), w.view->newRecordingButton()).center());
    EXPECT_EQ(w.newRecordings, 1);
    clickOn(w.view.get(), rectIn(w.view.get(), w.view->backButton()).center());
    EXPECT_EQ(w.closed, 1);
    // The regions the tour points at.
    for (const char* name : {"editor.sidebar", "editor.tools", "editor.script", "editor.export", "editor.timeline"})
        EXPECT_NE(w.view->findChild<QWidget*>(name), nullptr) << name;
}

// Closing with edits that a full disk keeps from being saved: the person is
// told and stays in the editor, the saved edits untouched; once there is room
// the next close saves the last edit and closes. With nothing left unsaved a
// full disk asks nothing.
TEST(EditorWindowTopBar, ClosingWithEditsThatCannotBeSavedAsksAndStaysUntilTheyAre)
{
    if (!FullDisk::mayMount())
        GTEST_SKIP() << FullDisk::kNeedsRoot;
    FullDiskTake take;
    ASSERT_EQ(take.disk.error(), "");
    Window w(Recording {take.folder});
    const auto savedPadding = [&] { return readEditSettings(take.folder).settings.padding; };
    const auto back = [&] { clickOn(w.view.get(), rectIn(w.view.get(), w.view->backButton()).center()); };

    w.set([](EditSettings& s) { s.padding = 0.2; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedPadding() == 0.2; }, 10000));
    const std::string saved = readBytes(take.folder / "edits.json");
    ASSERT_TRUE(take.disk.fill());
    // The autosave's failure is said, and dismissed.
    w.set([](EditSettings& s) { s.padding = 0.3; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.view->alert() != nullptr; }, 10000));
    QTest::mouseClick(w.view->alert()->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.view->alert() == nullptr; }, 5000));
    w.set([](EditSettings& s) { s.padding = 0.35; });

    w.answers.choiceAnswer = 0;
    back();
    ASSERT_EQ(w.answers.choices.size(), 1u);
    const desktop::Choice& asked = w.answers.choices[0];
    EXPECT_EQ(asked.alert.message, "Couldn't save your edits: the disk is full.");
    EXPECT_EQ(asked.buttons, QStringList({"Stay in Editor", "Close Without Saving"}));
    EXPECT_EQ(w.closed, 0) << "stays in the editor";
    EXPECT_EQ(readBytes(take.folder / "edits.json"), saved);

    take.disk.free();
    back();
    EXPECT_EQ(w.answers.choices.size(), 1u) << "saved, so nothing to ask";
    EXPECT_EQ(w.closed, 1);
    EXPECT_EQ(savedPadding(), 0.35);

    ASSERT_TRUE(take.disk.fill());
    back();
    EXPECT_EQ(w.answers.choices.size(), 1u) << "nothing unsaved";
    EXPECT_EQ(w.closed, 2);

    // Closing anyway is the person's choice.
    w.set([](EditSettings& s) { s.padding = 0.05; });
    w.answers.choiceAnswer = 1;
    back();
    EXPECT_EQ(w.answers.choices.size(), 2u);
    EXPECT_EQ(w.closed, 3);
    EXPECT_EQ(savedPadding(), 0.35);
}

TEST(EditorWindowPreview, TheScreensColourShowsInThePictureArea)
{
    SolidTake take("Take 1", 3);
    Window w(take.recording());
    PlayerView* player = w.view->previewCard()->playerView();
    ASSERT_TRUE(player->isVisible());
    EXPECT_EQ(rectIn(w.view.get(), player), rectIn(w.view.get(), w.view->previewCard()).adjusted(18, 18, -18, -18));
    const QColor expected(0x2F, 0x6F, 0xD0);
    QColor seen;
    const bool shown = QTest::qWaitFor(
        [&] {
            const QImage shot = w.view->grab().toImage();
            seen = centreOf(shot, rectIn(w.view.get(), player));
            return colourDistance(seen, expected) <= 0.08;
        },
        20000);
    EXPECT_TRUE(shown) << seen.name().toStdString();
    // Redrawing the window keeps the player attached once.
    w.set([](EditSettings& s) { s.padding += 0.01; });
    QCoreApplication::processEvents();
    EXPECT_EQ(player->attachments(), 1);
}

TEST(EditorWindowPreview, ThePictureIsDrawnAtTheViewsPixelSizeAndShownPixelForPixel)
{
    SolidTake take("Take 1", 3);
    Window w(take.recording());
    PlayerView* player = w.view->previewCard()->playerView();
    const auto shownSize = [&] {
        const av::VideoFramePtr f = w.m().player().latestFrame().frame;
        return f ? QSize(f->width(), f->height()) : QSize();
    };
    const auto fittedToView = [&] {
        const QSize view = player->pixelSize();
        const auto [pw, ph] = CompositionBuilder::fittedRenderSize({1280, 720}, {view.width(), view.height()});
        return QSize(pw, ph);
    };
    // The window's default size, a small one and one larger than the preview size.
    for (const QSize window : {MainWindow::defaultContentSize, QSize(900, 640), QSize(1920, 1080)}) {
        w.view->resize(window);
        QCoreApplication::processEvents();
        const QSize expected = fittedToView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownSize() == expected; }, 20000))
            << "window " << window.width() << "x" << window.height() << ": view " << player->pixelSize().width()
            << "x" << player->pixelSize().height() << ", picture " << shownSize().width() << "x"
            << shownSize().height() << ", expected " << expected.width() << "x" << expected.height();
        EXPECT_LE(expected.width(), 1280);
        if (expected.width() >= 1280)
            continue; // larger views scale the picture up
        // On screen the picture is the frame itself, unscaled.
        QTest::qWait(100);
        const av::ShownFrame shown = w.m().player().latestFrame();
        const QImage frame(shown.frame->plane(0), shown.frame->width(), shown.frame->height(),
                           shown.frame->stride(0), QImage::Format_ARGB32_Premultiplied);
        const QRectF at = PlayerView::fitted(QSizeF(frame.size()), QSizeF(player->size()));
        const QImage grabbed = player->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied).copy(
            QRect(QPoint(qRound(at.x()), qRound(at.y())), frame.size()));
        ASSERT_EQ(grabbed.size(), frame.size());
        long long differing = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                differing += qRgb(qRed(frame.pixel(x, y)), qGreen(frame.pixel(x, y)), qBlue(frame.pixel(x, y)))
                             != qRgb(qRed(grabbed.pixel(x, y)), qGreen(grabbed.pixel(x, y)), qBlue(grabbed.pixel(x, y)));
        EXPECT_EQ(differing, 0) << "pixels of the view that are not the frame's";
    }
}

TEST(EditorWindowPreview, TheReelSlotIsFilledOnlyForTheVerticalFrame)
{
    SolidTake take("Take 1", 2);
    EditorViewParts saved = editorViewParts();
    int made = 0;
    editorViewParts().reelOverlay = [&](EditorModel&, ReelPlatform, QWidget* parent) {
        ++made;
        auto* overlay = new QWidget(parent);
        overlay->setObjectName("reel");
        return overlay;
    };
    {
        Window w(take.recording());
        PreviewCard* card = w.view->previewCard();
        w.m().setReelOverlay(ReelPlatform::tiktok);
        EXPECT_EQ(card->reelOverlay(), nullptr); // "16:9"
        w.set([](EditSettings& s) { s.aspect = OutputAspect::vertical; });
        ASSERT_NE(card->reelOverlay(), nullptr);
        EXPECT_EQ(card->reelOverlay()->geometry(), card->playerView()->geometry());
        w.m().setReelOverlay(ReelPlatform::off);
        EXPECT_EQ(card->reelOverlay(), nullptr);
        w.set([](EditSettings& s) { s.aspect = OutputAspect::square; });
        w.m().setReelOverlay(ReelPlatform::youtube);
        EXPECT_EQ(card->reelOverlay(), nullptr);
        EXPECT_EQ(made, 1);
    }
    editorViewParts() = saved;
}

TEST(EditorWindowPreview, AClickOnThePicturePicksTheSelectedZoomsFocus)
{
    SolidTake take("Take 1", 3);
    Window w(take.recording());
    PreviewCard* card = w.view->previewCard();
    const EditSettings before = w.m().settings();
    clickOn(w.view.get(), rectIn(w.view.get(), card->playerView()).center() + QPoint(160, 90));
    EXPECT_EQ(w.m().settings(), before); // nothing selected: nothing happens
    EXPECT_EQ(card->drawingLayer(), nullptr);

    w.m().addZoom();
    ASSERT_TRUE(w.m().selectedZoom());
    ASSERT_NE(card->drawingLayer(), nullptr);
    EXPECT_EQ(card->drawingLayer()->cursor().shape(), Qt::CrossCursor);
    // The picture's centre is the screen's centre; a click right and below it
    // moves the focus right and down.
    clickOn(w.view.get(), rectIn(w.view.get(), card->playerView()).center() + QPoint(160, 90));
    const ZoomSegment& z = w.m().settings().zooms.front();
    EXPECT_GT(z.centerX, 0.55);
    EXPECT_GT(z.centerY, 0.55);
    EXPECT_FALSE(z.followCursor);
}

TEST(EditorWindowControls, TheCutChipFollowsTheMarkAndTheChipsEdit)
{
    SolidTake take("Take 1", 6);
    Window w(take.recording());
    ControlRow* row = w.view->controlRow();
    const auto& chips = row->chips();
    ASSERT_EQ(chips.size(), 6u);
    const QStringList titles {"Start here", "End here", "Cut", "Zoom here", "Text", "Blur"};
    const QStringList keys {"I", "O", "X", "Z", "T", "B"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chips[i]->text(), titles[i]);
        EXPECT_EQ(chips[i]->keyCap(), keys[i]);
    }
    const auto press = [&](int i) { clickOn(w.view.get(), rectIn(w.view.get(), chips[i]).center()); };
    w.m().seek(1);
    press(2);
    EXPECT_EQ(w.m().cutMark(), 1.0);
    EXPECT_EQ(chips[2]->text(), "End the cut here");
    w.m().seek(3);
    press(2);
    EXPECT_FALSE(w.m().cutMark());
    EXPECT_EQ(chips[2]->text(), "Cut");
    EXPECT_EQ(w.m().selectedRange(), (Span {1, 3}));
    press(3);
    press(4);
    press(5);
    EXPECT_EQ(w.m().settings().zooms.size(), 1u);
    EXPECT_EQ(w.m().settings().texts.size(), 1u);
    EXPECT_EQ(w.m().settings().blurs.size(), 1u);
    w.m().seek(2);
    press(0);
    EXPECT_DOUBLE_EQ(w.m().settings().trimStart, 2);

    // Play and pause.
    PlayButton* play = row->playButton();
    EXPECT_EQ(play->toolTip(), "Play / pause (space)");
    clickOn(w.view.get(), rectIn(w.view.get(), play).center());
    EXPECT_TRUE(w.m().isPlaying());
    EXPECT_TRUE(play->playing());
    clickOn(w.view.get(), rectIn(w.view.get(), play).center());
    EXPECT_FALSE(w.m().isPlaying());
}

TEST(EditorWindowFormats, Timecode)
{
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case {0, "00:00:00"}, Case {61.5, "01:01:15"}, Case {59.99, "00:59:29"},
                         Case {3600, "60:00:00"}, Case {-2, "00:00:00"},
                         Case {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
                         Case {-std::numeric_limits<double>::infinity(), "00:00:00"}})
        EXPECT_EQ(formatTimecode(c.seconds), c.text) << c.seconds;
    // Huge values are clamped before they are counted.
    for (const double huge : {1e300, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(formatTimecode(huge), formatTimecode(9007199254740991.0)) << huge;
}

TEST(EditorWindowFormats, Seconds)
{
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case {59.96, "60.0s"}, Case {60, "1:00"}, Case {75.9, "1:15"}, Case {600, "10:00"},
                         Case {3725, "62:05"}, Case {12.34, "12.3s"},
                         Case {std::numeric_limits<double>::quiet_NaN(), "0.0s"}})
        EXPECT_EQ(formatSeconds(c.seconds), c.text) << c.seconds;
}

TEST(EditorWindowFormats, TheTimecodeWalksTheKeptSpans)
{
    SolidTake take("Take 1", 30, QStringLiteral("0x2F6FD0"), 5);
    Window w(take.recording());
    w.set([](EditSettings& s) { s.cuts = {CutRange {QUuid::createUuid(), 10, 20}}; });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.m().timeMap().spans() == std::vector<Span> {{0, 10}, {20, 30}}; }, 10000));
    TimecodeLabel* label = w.view->controlRow()->timecode();
    struct Case {
        double playhead;
        const char* text;
    };
    for (const Case c : {Case {25, "00:15:00"}, Case {15, "00:10:00"}, Case {35, "00:20:00"}, Case {0, "00:00:00"}}) {
        w.m().clock().setTime(c.playhead);
        EXPECT_EQ(label->text(), c.text) << c.playhead;
    }
    EXPECT_EQ(label->width(), 96);
}

TEST(EditorWindowFormats, BeforeAnyCompositionTheTimecodeCountsTheWholeTake)
{
    // Nothing of the take is kept, so no composition is built: the whole
    // take stands for the kept time.
    SolidTake take("Take 1", 40, QStringLiteral("0x2F6FD0"), 2);
    EditSettings trimmed;
    trimmed.trimStart = 40;
    writeEditSettings(take.folder, trimmed);
    Window w(take.recording());
    ASSERT_NEAR(w.m().duration(), 40, 0.6);
    TimecodeLabel* label = w.view->controlRow()->timecode();
    w.m().clock().setTime(12.5);
    EXPECT_EQ(label->text(), "00:12:15");
    w.m().clock().setTime(w.m().duration() + 10);
    EXPECT_EQ(label->text(), formatTimecode(w.m().duration()));
}

TEST(EditorWindowShell, OpeningATakeShowsTheEditorAndBackReturnsHome)
{
    TempHome home;
    const fs::path folder = Recording::root() / "Take 1";
    fs::create_directories(folder);
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x90:r=10:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
            q(folder / "screen.mov")});
    AppWindow app;
    Router& router = *app.router;
    MainWindow& window = *app.window;
    const ShellHooks& hooks = app.hooks;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    router.open(Recording {folder});
    auto* view = qobject_cast<EditorView*>(window.rootView()->editorView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(window.rootView()->home()->isVisible());
    std::shared_ptr<EditorModel> model = router.editor();
    ASSERT_TRUE(waitLoaded(*model));
    model->player().setMuted(true);

    // The Edit menu's Undo and Redo reach the model.
    const EditSettings before = model->settings();
    EditSettings changed = before;
    changed.padding += 0.05;
    model->setSettings(changed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->canUndo(); }, 5000));
    QuorbelApp::setRouter(&router);
    undoOrRedo(false, hooks);
    EXPECT_EQ(model->settings(), before);
    undoOrRedo(true, hooks);
    EXPECT_EQ(model->settings(), changed);

    clickOn(view, rectIn(view, view->backButton()).center());
    EXPECT_EQ(router.editor(), nullptr);
    EXPECT_TRUE(window.rootView()->home()->isVisible());
    // The model was torn down: its document is on disk.
    EXPECT_TRUE(fs::exists(folder / "edits.json"));
    QuorbelApp::setRouter(nullptr);
}

TEST(EditorWindowPictures, LoadedAndExporting)
{
    SolidTake take("Take 7", 8);
    Window w(take.recording());
    ZoomSegment zoom;
    zoom.start = 4;
    zoom.end = 6.5;
    TextOverlay text;
    text.start = 0.5;
    text.end = 3;
    text.text = "Welcome";
    w.set([&](EditSettings& s) {
        s.zooms = {zoom};
        s.texts = {text};
        s.cuts = {CutRange {QUuid::createUuid(), 1.5, 2.5}};
    });
    // Output 3.5 s is source 4.5 s with the cut of 1 s before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().timeMap().spans().size() == 2; }, 10000));
    w.m().seek(4.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.m().thumbnails().size() == EditorModel::thumbnailCount; }, 30000));
    EXPECT_EQ(w.view->controlRow()->timecode()->text(), "00:03:15");
    const QRect picture = rectIn(w.view.get(), w.view->previewCard()->playerView());
    QTest::qWaitFor(
        [&] {
            return colourDistance(centreOf(w.view->grab().toImage(), picture), QColor(0x2F, 0x6F, 0xD0)) <= 0.08;
        },
        20000);
    saveShot(w.view->grab().toImage(), "window-loaded.png");

    EditorModelTestAccess::setExportProgress(w.m(), 0.42);
    EXPECT_EQ(w.view->progressText()->text(), "Exporting 42%");
    // Laid out on the next turns of the event loop.
    QTest::qWait(100);
    const QRect line = rectIn(w.view.get(), w.view->progressLine());
    const QRect reading = rectIn(w.view.get(), w.view->progressText());
    EXPECT_LT(line.right(), reading.left());
    EXPECT_GE(reading.width(), w.view->progressText()->fontMetrics().horizontalAdvance("Exporting 42%"));
    saveShot(w.view->grab().toImage(), "window-exporting.png");
}
