// The guided tour's model: its steps, when a tour starts and ends, what it
// stores, the keys it takes and where the setup card goes.

#include "services/tour_fixture.h"

#include "platform/desktop/file_panels.h"
#include "platform/desktop/user_defaults.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::test {
namespace {

using Kind = Tour::Kind;

TEST_F(TourTest, StepTablesHoldEachTourInOrder)
{
    struct Row {
        Kind kind;
        int index;
        std::optional<QString> anchor;
        QString title;
    };
    const std::vector<Row> rows = {
        {Kind::home, 0, std::nullopt, "Welcome to Quorbel 👋"},
        {Kind::home, 1, "home.new", "Start a recording"},
        {Kind::home, 2, "home.feedback", "Tell me what you think"},
        {Kind::setup, 0, "setup.modes", "What to record"},
        {Kind::setup, 1, "setup.av", "Camera and microphone"},
        {Kind::setup, 2, "setup.prompter", "Teleprompter"},
        {Kind::setup, 3, "setup.record", "Record"},
        {Kind::editor, 0, "editor.sidebar", "Make it look produced"},
        {Kind::editor, 1, "editor.timeline", "Cut out mistakes"},
        {Kind::editor, 2, "editor.tools", "One key per edit"},
        {Kind::editor, 3, "editor.script", "Script and captions"},
        {Kind::editor, 4, "editor.export", "Export"},
    };
    EXPECT_EQ(Tour::steps(Kind::home).size(), 3u);
    EXPECT_EQ(Tour::steps(Kind::setup).size(), 4u);
    EXPECT_EQ(Tour::steps(Kind::editor).size(), 5u);
    for (const Row& r : rows) {
        const Tour::Step& s = Tour::steps(r.kind)[static_cast<std::size_t>(r.index)];
        EXPECT_EQ(s.anchor, r.anchor) << r.title.toStdString();
        EXPECT_EQ(s.title, r.title);
    }
    // The shortcut as this desktop writes it, and the prompter text capitalised.
    EXPECT_EQ(Tour::steps(Kind::home)[1].text,
              "Click New recording, or press Ctrl+Shift+2 from any app. A small toolbar appears so you can pick what "
              "to record.");
    EXPECT_EQ(Tour::steps(Kind::setup)[3].text,
              "Click Record, or press Ctrl+Shift+2. To stop, press Ctrl+Shift+2 again or click Stop in this toolbar. "
              "Your take opens in the editor.");
    EXPECT_EQ(Tour::steps(Kind::setup)[2].text,
              "Your script scrolls right under the camera, so you read while looking at the lens. It never shows in "
              "the video.");
    EXPECT_EQ(Tour::doneKey(Kind::setup), "tour.setup.done");
}

TEST_F(TourTest, StartsEndsAndStoresAsTheEdgeListSays)
{
    struct Case {
        std::string name;
        std::function<void(Tour&)> act;
        std::optional<Kind> active;
        int index;
        std::vector<QString> storedTrue;
        std::vector<QString> absent;
    };
    const std::vector<Case> cases = {
        {"first launch shows the home tour at its first step",
         [](Tour& t) { t.startIfNeeded(Kind::home); }, Kind::home, 0, {}, {"tour.home.done"}},
        {"a second launch after finishing shows nothing",
         [](Tour& t) {
             t.startIfNeeded(Kind::home);
             t.finish();
             t.startIfNeeded(Kind::home);
         },
         std::nullopt, 0, {"tour.home.done"}, {}},
        {"a skipped tour counts as seen",
         [](Tour& t) {
             t.startIfNeeded(Kind::editor);
             t.next();
             t.finish();
             t.startIfNeeded(Kind::editor);
         },
         std::nullopt, 0, {"tour.editor.done"}, {"tour.home.done"}},
        {"startIfNeeded(editor) while home runs does nothing",
         [](Tour& t) {
             t.start(Kind::home);
             t.next();
             t.startIfNeeded(Kind::editor);
         },
         Kind::home, 1, {}, {"tour.home.done"}},
        {"start(editor) while home runs ends home and starts editor",
         [](Tour& t) {
             t.start(Kind::home);
             t.next();
             t.start(Kind::editor);
         },
         Kind::editor, 0, {"tour.home.done"}, {"tour.editor.done"}},
        {"starting the same kind restarts it",
         [](Tour& t) {
             t.start(Kind::home);
             t.next();
             t.start(Kind::home);
         },
         Kind::home, 0, {}, {"tour.home.done"}},
        {"next on the last step ends and stores",
         [](Tour& t) {
             t.start(Kind::home);
             t.next();
             t.next();
             t.next();
         },
         std::nullopt, 0, {"tour.home.done"}, {}},
        {"back on the first step changes nothing",
         [](Tour& t) {
             t.start(Kind::editor);
             t.back();
         },
         Kind::editor, 0, {}, {"tour.editor.done"}},
        {"don't show tips again stops every tour starting by itself",
         [](Tour& t) {
             t.start(Kind::home);
             t.turnTipsOff();
             t.startIfNeeded(Kind::home);
             t.startIfNeeded(Kind::editor);
             t.startIfNeeded(Kind::setup);
         },
         std::nullopt, 0, {"tour.off", "tour.home.done"}, {"tour.editor.done"}},
        {"show the tour in the editor starts it though it was seen",
         [](Tour& t) {
             t.defaults().setValue("tour.editor.done", true);
             t.defaults().setValue("tour.off", true);
             t.replay(true);
         },
         Kind::editor, 0, {}, {"tour.off", "tour.editor.done", "tour.home.done"}},
        {"show the tour without an editor starts the home tour, ending a running one",
         [](Tour& t) {
             t.start(Kind::editor);
             t.next();
             t.replay(false);
         },
         Kind::home, 0, {"tour.editor.done"}, {"tour.off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tour.finish();
        tour.defaults().clear();
        c.act(tour);
        EXPECT_EQ(tour.active(), c.active);
        EXPECT_EQ(tour.index(), c.index);
        EXPECT_EQ(tour.step().has_value(), c.active.has_value());
        EXPECT_EQ(tour.hasKeyMonitor(), c.active.has_value());
        // Read back from the file, as the next launch would.
        tour.defaults().sync();
        const QSettings stored(dir.filePath("tour.ini"), QSettings::IniFormat);
        for (const QString& key : c.storedTrue)
            EXPECT_EQ(desktop::readBool(stored, key), true) << key.toStdString();
        for (const QString& key : c.absent)
            EXPECT_FALSE(stored.contains(key)) << key.toStdString();
    }
}

TEST_F(TourTest, KeysStepThroughTheTourAndNoneReachesTheWindow)
{
    QLineEdit field;
    field.show();
    field.activateWindow();
    field.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field) || field.hasFocus());
    tour.start(Kind::editor);

    struct Press {
        Qt::Key key;
        std::optional<Kind> active;
        int index;
    };
    const std::vector<Press> presses = {
        {Qt::Key_A, Kind::editor, 0},      {Qt::Key_Return, Kind::editor, 1}, {Qt::Key_Enter, Kind::editor, 2},
        {Qt::Key_Right, Kind::editor, 3},  {Qt::Key_Left, Kind::editor, 2},   {Qt::Key_Space, Kind::editor, 2},
        {Qt::Key_Delete, Kind::editor, 2}, {Qt::Key_Escape, std::nullopt, 0},
    };
    for (const Press& p : presses) {
        QTest::keyClick(&field, p.key, p.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(tour.active(), p.active) << QKeySequence(p.key).toString().toStdString();
        EXPECT_EQ(tour.index(), p.index) << QKeySequence(p.key).toString().toStdString();
    }
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(flag("tour.editor.done"));
    // Once the tour has ended the keys are the window's again.
    QTest::keyClicks(&field, "ok");
    EXPECT_EQ(field.text(), "ok");
}

TEST_F(TourTest, TheKeysOfAnAlertCloseItAndLeaveTheTourAsItWas)
{
    // The desktop's own alert, as the update offer and the crash report ask
    // it, over the home tour at its second step: Escape answers with the
    // alert's escape button, Return with its default one.
    struct Press {
        Qt::Key key;
        int answer;
    };
    for (const Press& p : {Press {Qt::Key_Escape, 2}, Press {Qt::Key_Return, 0}}) {
        SCOPED_TRACE(QKeySequence(p.key).toString().toStdString());
        tour.start(Kind::home);
        tour.next();
        bool alertShown = false, alertClosedByKey = false;
        QTimer::singleShot(0, [&] {
            QWidget* alert = QApplication::activeModalWidget();
            if (!alert)
                return;
            alertShown = true;
            QTest::keyClick(alert->focusWidget() ? alert->focusWidget() : alert, p.key);
            alertClosedByKey = !alert->isVisible();
            // A swallowed key leaves the alert waiting: answer it for the test.
            if (!alertClosedByKey)
                static_cast<QDialog*>(alert)->reject();
        });
        const int answer = desktop::runChoice(
            {{QStringLiteral("Quorbel 9.9 is available"), QStringLiteral("You have 1.0.")},
             {QStringLiteral("Download"), QStringLiteral("Later"), QStringLiteral("Skip This Version")},
             2});
        EXPECT_TRUE(alertShown);
        EXPECT_TRUE(alertClosedByKey);
        EXPECT_EQ(answer, p.answer);
        EXPECT_EQ(tour.active(), Kind::home);
        EXPECT_EQ(tour.index(), 1);
        EXPECT_FALSE(flag("tour.home.done"));
        // With the alert gone the keys are the tour's again.
        QWidget window;
        window.show();
        QTest::keyClick(&window, Qt::Key_Right);
        EXPECT_EQ(tour.index(), 2);
        tour.finish();
        tour.defaults().remove(Tour::doneKey(Kind::home));
    }
}

TEST_F(TourTest, CardPanelSitsOverTheToolbarInsideTheScreen)
{
    struct Case {
        std::string name;
        QRectF toolbar;
        std::optional<QRectF> target;
        QRectF bounds;
        QRectF frame;
        double arrowX;
    };
    const QRectF screen(0, 0, 1920, 1080);
    const std::vector<Case> cases = {
        {"middle: centred on the anchor", {800, 900, 320, 52}, QRectF(100, 6, 40, 40), screen, {750, 674, 340, 230},
         170},
        {"no anchor: centred on the toolbar", {800, 900, 320, 52}, std::nullopt, screen, {790, 674, 340, 230}, 170},
        {"left edge: 8 inside, the arrow follows the anchor", {0, 1000, 400, 52}, QRectF(10, 10, 30, 30), screen,
         {8, 774, 340, 230}, 17},
        {"right edge: 8 inside", {1800, 1000, 100, 52}, std::nullopt, screen, {1572, 774, 340, 230}, 278},
        {"a screen offset from the origin", {-1900, 300, 300, 52}, QRectF(0, 0, 20, 52), {-1920, 0, 1920, 1080},
         {-1912, 74, 340, 230}, 22},
        {"under 356 wide the right bound wins", {0, 500, 200, 52}, std::nullopt, {0, 0, 350, 600},
         {2, 274, 340, 230}, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = Tour::cardPlacement(c.toolbar, c.target, c.bounds);
        EXPECT_EQ(placed.frame, c.frame);
        EXPECT_DOUBLE_EQ(placed.arrowX, c.arrowX);
        // Its bottom overlaps the toolbar's top by 4.
        EXPECT_DOUBLE_EQ(placed.frame.bottom(), c.toolbar.top() + 4);
    }
}

} // namespace
} // namespace quorbel::test
