// The pointer on the sidebar's controls as a person uses it: the wheel over
// them, a click on a slider's track, and the double click that opens a take.

#include "panel_test_support.h"

#include "editor/window/window_test_support.h"

#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/studio_home.h"
#include "app/take_card.h"
#include "app/take_grid.h"
#include "app/ui/button_styles.h"
#include "editor/panels/background_panel.h"
#include "model/json_support.h"

#include <QScrollBar>
#include <QWheelEvent>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// Turns the wheel over the point `at` of `w` as the window system does: the
// widget under the point gets the turn first, then each parent in turn while
// none takes it. Negative notches turn towards the person (scroll down).
void turnWheel(QWidget* w, QPoint at, int notches)
{
    QWheelEvent turn(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&turn);
    qApp->notify(w, &turn);
}

// What kind of control `w` is, for the kinds the panels are made of; empty
// for anything else.
QString kindOf(QWidget* w)
{
    if (qobject_cast<QSlider*>(w))
        return "slider";
    if (qobject_cast<QComboBox*>(w))
        return "menu";
    if (qobject_cast<SegmentedPicker*>(w))
        return "segments";
    if (qobject_cast<SwitchRow*>(w))
        return "switch";
    if (qobject_cast<ColorWell*>(w))
        return "colour well";
    if (qobject_cast<ChoiceTile*>(w) || qobject_cast<GradientTile*>(w))
        return "tile";
    if (qobject_cast<StyledButton*>(w))
        return "button";
    return {};
}

} // namespace

// Over every kind of control of every open panel the wheel scrolls the
// sidebar and leaves the take as it was.
TEST(SidebarInput, TheWheelScrollsTheSidebarOverEveryControlAndEditsNothing)
{
    EditSettings edits;
    ZoomSegment zoom;
    zoom.start = 0.5;
    zoom.end = 2;
    edits.zooms = {zoom};
    Caption caption;
    caption.start = 0.5;
    caption.end = 2;
    caption.text = "Hello there";
    edits.captions = {caption};
    PanelTake take(4, true, drawnPointer(2, 1), edits);
    SidebarFixture f(take.recording(), {270, 420});
    QSet<QString> all;
    for (const auto& name : EditorSidebar::sectionNames)
        all.insert(QString::fromLatin1(name.id));
    f.m().setExpanded(all);
    f.m().selectZoom(zoom.id);
    QCoreApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();

    QScrollArea* scroll = f.sidebar->scrollArea();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const EditSettings opened = f.s();
    const std::size_t steps = f.steps();
    QMap<QString, int> turned;
    QStringList edited, unscrolled;
    for (QWidget* control : f.sidebar->findChildren<QWidget*>()) {
        const QString kind = kindOf(control);
        if (kind.isEmpty() || !control->isVisibleTo(f.sidebar.get()))
            continue;
        scroll->ensureWidgetVisible(control, 0, 60);
        QCoreApplication::processEvents();
        const int from = bar->value();
        const int notches = from < bar->maximum() ? -1 : 1;
        const EditSettings before = f.s();
        turnWheel(control, control->rect().center(), notches);
        ++turned[kind];
        if (!(f.s() == before))
            edited << kind;
        if (notches < 0 ? bar->value() <= from : bar->value() >= from)
            unscrolled << kind;
    }
    for (const QString kind : {"slider", "menu", "segments", "switch", "colour well", "tile", "button"})
        EXPECT_GT(turned.value(kind), 0) << kind.toStdString();
    EXPECT_TRUE(edited.isEmpty()) << "edited by " << edited.join(", ").toStdString();
    EXPECT_TRUE(unscrolled.isEmpty()) << "not scrolled over " << unscrolled.join(", ").toStdString();
    EXPECT_TRUE(f.s() == opened);
    EXPECT_EQ(f.steps(), steps);
}

// The menu and the slider touched last keep the keyboard focus (a menu opened
// and closed with Escape, a click on a slider's handle), and still the wheel
// over them scrolls the sidebar and changes nothing. The keyboard changes them.
TEST(SidebarInput, AMenuOrSliderWithTheFocusLeavesTheWheelToTheSidebar)
{
    PanelTake take(4, false);
    SidebarFixture f(take.recording(), {270, 420});
    f.openOnly("background");
    QWidget* panel = f.panel("background");
    auto* shape = inRowTitled<QComboBox>(panel, "Shape");
    QSlider* corners = sliderTitled(panel, "Corners")->findChild<QSlider*>();
    ASSERT_TRUE(shape && corners);
    QScrollArea* scroll = f.sidebar->scrollArea();
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    struct Case {
        const char* name;
        QWidget* control;
        std::function<void()> touch;
    };
    const Case cases[] = {
        {"menu", shape,
         [&] {
             click(shape);
             ASSERT_TRUE(QTest::qWaitFor([&] { return shape->view()->isVisible(); }, 3000));
             QTest::keyClick(shape->view(), Qt::Key_Escape);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !shape->view()->isVisible(); }, 3000));
         }},
        {"slider", corners,
         [&] {
             const double at = double(corners->value() - corners->minimum()) / (corners->maximum() - corners->minimum());
             QTest::mouseClick(corners, Qt::LeftButton, {}, handleAt(corners, at));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scroll->ensureWidgetVisible(c.control, 0, 60);
        f.sidebar->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.sidebar.get()));
        const EditSettings before = f.s();
        const std::size_t steps = f.steps();
        c.touch();
        ASSERT_TRUE(c.control->hasFocus());
        ASSERT_TRUE(f.s() == before) << "touching it changed nothing";
        const int from = bar->value();
        const int notches = from < bar->maximum() ? -1 : 1;
        for (int i = 0; i < 6; ++i)
            turnWheel(c.control, c.control->rect().center(), notches);
        EXPECT_TRUE(f.s() == before) << "the wheel changed the take";
        EXPECT_EQ(f.steps(), steps);
        EXPECT_NE(bar->value(), from) << "the sidebar did not scroll";
        EXPECT_TRUE(c.control->hasFocus());
        // The keyboard still changes the control that has the focus.
        QTest::keyClick(c.control, Qt::Key_Down);
        EXPECT_FALSE(f.s() == before) << "the keyboard changed nothing";
    }
}

// A click on a slider's track puts the handle there as one undo step; a press
// on the track starts a drag from there, the press and the drag one step.
TEST(SidebarInput, AClickOnASlidersTrackSetsTheValueUnderThePointer)
{
    PanelTake take(4, false);
    SidebarFixture f(take.recording(), {270, 900});
    struct Case {
        const char* title;
        double (*stored)(const EditSettings&);
        double minimum, maximum;
    };
    for (const Case& c : {Case {"Padding", [](const EditSettings& s) { return s.padding; }, 0, 0.2},
                          Case {"Corners", [](const EditSettings& s) { return s.cornerRadius; }, 0, 0.06},
                          Case {"Zoom speed", [](const EditSettings& s) { return s.zoomRamp; }, 0.3, 1.5}}) {
        SCOPED_TRACE(c.title);
        ValueSlider* row = sliderTitled(f.sidebar.get(), c.title);
        ASSERT_TRUE(row);
        QSlider* track = row->findChild<QSlider*>();
        const auto at = [&](double fraction) { return c.minimum + fraction * (c.maximum - c.minimum); };
        const double position = (c.maximum - c.minimum) / 1000;
        const double opened = c.stored(f.s());
        const std::size_t steps = f.steps();

        QTest::mouseClick(track, Qt::LeftButton, {}, handleAt(track, 0.75));
        EXPECT_NEAR(c.stored(f.s()), at(0.75), 2 * position);
        EXPECT_EQ(f.steps(), steps + 1);

        QTest::mousePress(track, Qt::LeftButton, {}, handleAt(track, 0.25));
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(track, handleAt(track, 0.25 + 0.35 * i / 5));
        QTest::mouseRelease(track, Qt::LeftButton, {}, handleAt(track, 0.6));
        EXPECT_NEAR(c.stored(f.s()), at(0.6), 2 * position);
        EXPECT_EQ(f.steps(), steps + 2);
        f.m().undo();
        EXPECT_NEAR(c.stored(f.s()), at(0.75), 2 * position);
        f.m().undo();
        EXPECT_EQ(c.stored(f.s()), opened);
    }
}

// The first click of a double click on a take's card opens the take; the
// second lands where the editor now shows the Background panel's gradients
// and changes nothing.
TEST(SidebarInput, ADoubleClickOnATakeCardOpensItAndEditsNothing)
{
    PanelTake take(3, false, {}, EditSettings {}, true);
    installEditorPanels();
    DialogAnswers answers;
    AppWindow app;
    QuorbelApp::setRouter(app.router.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window.get()));
    QWidget* window = app.window.get();

    // Where a gradient other than the take's lies once the editor is open.
    app.router->open(take.recording());
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitLoaded(*app.router->editor()));
    const EditSettings opened = app.router->editor()->settings();
    QRect tile;
    for (GradientTile* t : app.window->findChildren<GradientTile*>())
        if (t->isVisible() && !t->isChosen()) {
            tile = rectIn(window, t);
            break;
        }
    ASSERT_TRUE(tile.isValid());
    app.router->closeEditor();
    QCoreApplication::processEvents();
    const auto stored = readFile(take.folder / "edits.json");
    ASSERT_TRUE(stored);

    TakeCard* card = app.window->rootView()->home()->grid()->cardFor(take.recording());
    ASSERT_TRUE(card);
    ASSERT_TRUE(rectIn(window, card).contains(tile.center()));
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, tile.center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(app.router->editor());
    EXPECT_TRUE(app.router->editor()->settings() == opened);
    app.router->closeEditor();
    EXPECT_EQ(readFile(take.folder / "edits.json"), stored);
    QuorbelApp::setRouter(nullptr);
}
