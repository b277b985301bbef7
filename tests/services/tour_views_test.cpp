// The guided tour on screen: the card of each step, the dimmed main window
// with its hole and ring, the setup card panel over the toolbar and the ring
// in the toolbar.

#include "services/tour_fixture.h"

#include "app/shell_fixture.h"
#include "app/ui/tour_anchor.h"
#include "editor/window/window_test_support.h"
#include "recording/floating_panel.h"
#include "recording/tour_link.h"
#include "services/tour_install.h"
#include "services/tour_views.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <string>
#include <vector>

namespace quorbel::test {
namespace {

using Kind = Tour::Kind;

QPointF centreOf(const QWidget* w) { return QRectF(w->geometry()).center(); }

// Pixels far from every grey: a colour emoji has many, while a character no
// font has is drawn as a box in the text's own pen, like the letters beside it.
int colourfulPixels(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int high = std::max({qRed(c), qGreen(c), qBlue(c)}), low = std::min({qRed(c), qGreen(c), qBlue(c)});
            count += qAlpha(c) > 128 && high - low > 80;
        }
    return count;
}

void save(QWidget& w, const std::string& name)
{
    QTest::qWait(300); // the overlay has faded in
    w.grab().save(QString::fromStdString((screenshotDir("tour") / name).string()));
}

TEST_F(TourTest, CardCentreFollowsTheTarget)
{
    struct Case {
        std::string name;
        QSizeF size;
        std::optional<QRectF> hole;
        QPointF centre;
    };
    const std::vector<Case> cases = {
        {"no hole: the middle", {1380, 880}, std::nullopt, {690, 440}},
        {"tall target: to its right", {1280, 800}, QRectF(4, 60, 286, 600), {471, 360}},
        {"tall target without room on the right: to its left", {1280, 800}, QRectF(900, 60, 286, 600), {719, 360}},
        {"room below: under the target", {1380, 880}, QRectF(1200, 20, 160, 50), {1199, 186}},
        {"near the bottom: above the target", {1280, 800}, QRectF(300, 600, 400, 90), {500, 484}},
        {"300 wide: x = W - 181", {300, 880}, QRectF(100, 20, 60, 40), {119, 176}},
        {"low window: y = H - 116", {1000, 200}, QRectF(100, 20, 60, 40), {181, 84}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF p = TourOverlay::cardCentre(c.size, c.hole);
        EXPECT_DOUBLE_EQ(p.x(), c.centre.x());
        EXPECT_DOUBLE_EQ(p.y(), c.centre.y());
    }
}

TEST_F(TourTest, EachCardOffersTheButtonsOfItsStep)
{
    struct Case {
        Kind kind;
        int index;
        QString counter;
        QStringList buttons;
    };
    const QString off = QStringLiteral("Don't show tips again");
    const std::vector<Case> cases = {
        {Kind::home, 0, "1 of 3", {"Skip tour", "Take the tour", off}},
        {Kind::home, 1, "2 of 3", {"Skip tour", "Back", "Next"}},
        {Kind::home, 2, "3 of 3", {"Back", "Done", off}},
        {Kind::setup, 0, "1 of 4", {"Skip tour", "Next", off}},
        {Kind::setup, 1, "2 of 4", {"Skip tour", "Back", "Next"}},
        {Kind::editor, 0, "1 of 5", {"Skip tour", "Next", off}},
        {Kind::editor, 4, "5 of 5", {"Back", "Done", off}},
    };
    TourCard card(tour);
    for (const Case& c : cases) {
        SCOPED_TRACE(Tour::rawValue(c.kind).toStdString() + " " + std::to_string(c.index));
        tour.start(c.kind);
        for (int i = 0; i < c.index; ++i)
            tour.next();
        EXPECT_EQ(card.counterText(), c.counter);
        EXPECT_EQ(card.buttonLabels(), c.buttons);
    }
    // Each button does what it says.
    tour.start(Kind::home);
    QTest::mouseClick(card.button("Take the tour"), Qt::LeftButton);
    EXPECT_EQ(tour.index(), 1);
    QTest::mouseClick(card.button("Back"), Qt::LeftButton);
    EXPECT_EQ(tour.index(), 0);
    QTest::mouseClick(card.button("Skip tour"), Qt::LeftButton);
    EXPECT_EQ(tour.active(), std::nullopt);
    EXPECT_TRUE(flag("tour.home.done"));
    EXPECT_FALSE(flag("tour.off"));
    tour.start(Kind::editor);
    QTest::mouseClick(card.button(off), Qt::LeftButton);
    EXPECT_EQ(tour.active(), std::nullopt);
    EXPECT_TRUE(flag("tour.off"));
    EXPECT_TRUE(flag("tour.editor.done"));
}

TEST_F(TourTest, TheWelcomeTitleDrawsItsEmojiRatherThanAMissingGlyphBox)
{
    tour.start(Kind::home);
    TourCard card(tour);
    card.resize(TourCard::cardWidth, card.sizeHint().height());
    card.show();
    QLabel* title = nullptr;
    for (QLabel* label : card.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Welcome to Quorbel 👋"))
            title = label;
    ASSERT_NE(title, nullptr);
    const QImage drawn = title->grab().toImage();
    // The same title ending in a character no font has: the box of a missing glyph.
    title->setText(QStringLiteral("Welcome to Quorbel ") + QString::fromUcs4(U"\U0010FFFD"));
    const QImage box = title->grab().toImage();
    title->setText(QStringLiteral("Welcome to Quorbel 👋"));
    EXPECT_TRUE(drawn != box) << "the emoji is drawn as the missing-glyph box";
    EXPECT_GT(colourfulPixels(drawn), 30);
    EXPECT_EQ(colourfulPixels(box), 0);
    card.grab().save(QString::fromStdString((screenshotDir("tour") / "welcome-card.png").string()));
}

TEST_F(TourTest, AnchorsHiddenOrRepeatedResolveAsTheViewsSay)
{
    QWidget root;
    root.resize(600, 400);
    auto* first = new QWidget(&root);
    first->setGeometry(10, 10, 50, 30);
    auto* later = new QWidget(&root);
    later->setGeometry(200, 100, 80, 40);
    auto* hidden = new QWidget(&root);
    hidden->setGeometry(300, 300, 40, 40);
    hidden->hide();
    setTourAnchor(first, "home.new");
    setTourAnchor(later, "home.new");
    setTourAnchor(hidden, "home.feedback");
    root.show();
    tour.start(Kind::home);
    TourOverlay* overlay = attachTourOverlay(tour, &root);
    EXPECT_EQ(findTourAnchor(&root, "home.new"), later);
    EXPECT_EQ(findTourAnchor(&root, "home.feedback"), nullptr);
    tour.next();
    EXPECT_EQ(overlay->target(), QRectF(200, 100, 80, 40));
    EXPECT_EQ(overlay->hole(), QRectF(192, 92, 96, 56));
    tour.next();
    // The hidden element is no target: the card is centred.
    EXPECT_EQ(overlay->target(), std::nullopt);
    EXPECT_EQ(centreOf(overlay->card()), QPointF(300, 200));
    tour.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 2000)) << "it fades away";
}

TEST_F(TourTest, HomeTourDimsTheWindowAndTakesEveryClick)
{
    Shell shell;
    int setups = 0;
    shell.hooks.recorder.beginSetup = [&] { ++setups; };
    installTour(shell.hooks, [&]() -> QWidget* { return shell.window ? shell.window->rootView() : nullptr; });
    shell.open(1380, 880);
    RootView& root = shell.root();
    ASSERT_EQ(root.size(), QSize(1380, 880));
    // No takes, no editor: the start task shows the home tour.
    ASSERT_EQ(tour.active(), Kind::home);
    // The editor's keys stand aside while a tour runs.
    EXPECT_TRUE(editorServices().tourActive());
    auto* overlay = root.findChild<TourOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), root.rect());
    EXPECT_NEAR(centreOf(overlay->card()).x(), 690, 0.5);
    EXPECT_NEAR(centreOf(overlay->card()).y(), 440, 0.5);
    EXPECT_EQ(overlay->card()->width(), 330);
    save(root, "home-welcome.png");

    tour.next();
    QCoreApplication::processEvents();
    StyledButton* newRecording = shell.homeScreen().newRecordingButton();
    const QRect button(newRecording->mapTo(&root, QPoint(0, 0)), newRecording->size());
    ASSERT_EQ(overlay->target(), QRectF(button));
    save(root, "home-new.png");

    // Dimmed by 0.6 outside the hole, clear inside it, the yellow ring on its edge.
    const QImage shot = root.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    overlay->hide();
    const QImage bare = root.grab().toImage();
    overlay->show();
    const QPoint outside(40, 860), inside = button.center();
    const QColor bareColour = bare.pixelColor(outside * dpr);
    EXPECT_TRUE(near(shot.pixelColor(outside * dpr),
                     QColor::fromRgbF(bareColour.redF() * 0.4, bareColour.greenF() * 0.4, bareColour.blueF() * 0.4)))
        << shot.pixelColor(outside * dpr) << " over " << bareColour;
    EXPECT_EQ(shot.pixelColor(inside * dpr), bare.pixelColor(inside * dpr));
    const QPoint ringPoint(button.center().x(), button.top() - 8);
    EXPECT_TRUE(near(shot.pixelColor(ringPoint * dpr), Theme::yellow, 40)) << shot.pixelColor(ringPoint * dpr);

    // A click on the ringed button reaches nothing.
    QWidget* hit = root.childAt(inside);
    EXPECT_EQ(hit, overlay);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&root, inside));
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(tour.index(), 1);
    // Once the tour is over the button answers again.
    tour.finish();
    EXPECT_FALSE(editorServices().tourActive());
    QTest::mouseClick(newRecording, Qt::LeftButton);
    EXPECT_EQ(setups, 1);
}

TEST_F(TourTest, EditorTourStartsWhenTheTakeHasLoadedAndPointsAtTheWindow)
{
    ShellHooks hooks;
    QWidget* root = nullptr;
    installTour(hooks, [&] { return root; });
    SolidTake take("Take 1", 2);
    Window window(take.recording());
    ASSERT_EQ(tour.active(), Kind::editor);
    QWidget* view = window.view.get();
    root = view;
    // The screenshots show the timeline's filmstrip.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.m().thumbnails().isEmpty(); }, 30000));
    TourOverlay* overlay = attachTourOverlay(tour, view);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->size(), QSize(1280, 800));

    // The sidebar is taller than half the window: the card goes to its right.
    QWidget* sidebar = findTourAnchor(view, "editor.sidebar");
    ASSERT_NE(sidebar, nullptr);
    const QRectF hole = QRectF(rectIn(view, sidebar)).adjusted(-8, -8, 8, 8);
    EXPECT_EQ(overlay->hole(), hole);
    EXPECT_NEAR(centreOf(overlay->card()).x(), hole.right() + 16 + 165, 0.5);
    save(*view, "editor-sidebar.png");

    for (const char* id : {"editor.timeline", "editor.tools", "editor.script", "editor.export"}) {
        tour.next();
        QCoreApplication::processEvents();
        QWidget* anchored = findTourAnchor(view, id);
        ASSERT_NE(anchored, nullptr) << id;
        EXPECT_EQ(overlay->target(), QRectF(rectIn(view, anchored))) << id;
    }
    EXPECT_EQ(overlay->card()->buttonLabels().value(1), "Done");
    save(*view, "editor-export.png");
    tour.next();
    EXPECT_EQ(tour.active(), std::nullopt);
    EXPECT_TRUE(flag("tour.editor.done"));
}

// A stand-in for the capture toolbar: a row of anchored controls in a floating panel.
struct Toolbar {
    FloatingPanel panel{QStringLiteral("Toolbar"), FloatingPanel::Input::takesClicks};
    QPushButton* modes;
    QPushButton* av;
    QPushButton* prompter;
    QPushButton* record;

    Toolbar()
    {
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(10, 8, 10, 8);
        modes = new QPushButton("Screen", content);
        av = new QPushButton("Camera", content);
        prompter = new QPushButton("Prompter", content);
        record = new QPushButton("Record", content);
        for (auto [b, id] : {std::pair{modes, "setup.modes"}, {av, "setup.av"}, {prompter, "setup.prompter"},
                             {record, "setup.record"}}) {
            setTourAnchor(b, id);
            row->addWidget(b);
        }
        panel.setContent(content);
        panel.resize(420, 52);
    }
};

TEST_F(TourTest, SetupTourRingsTheToolbarAndKeepsItsCardAboveIt)
{
    ShellHooks hooks;
    installTour(hooks, [] { return nullptr; });
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    Toolbar toolbar;
    toolbar.panel.move(screen.left(), screen.bottom() - 100);
    toolbar.panel.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toolbar.panel));

    tourLink().setupBegan([&]() -> QWidget* { return &toolbar.panel; });
    ASSERT_EQ(tour.active(), Kind::setup);
    QCoreApplication::processEvents();
    FloatingPanel* card = tour.cardPanel();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->size(), QSize(340, 230));
    auto* ring = toolbar.panel.findChild<ToolbarTourRing*>();
    ASSERT_NE(ring, nullptr);
    const QRectF modes(toolbar.modes->mapTo(&toolbar.panel, QPoint(0, 0)), QSizeF(toolbar.modes->size()));
    EXPECT_EQ(tour.toolbarTarget(), modes);
    // At the screen's left edge: 8 inside, the arrow still on the anchor.
    EXPECT_EQ(card->geometry().left(), screen.left() + 8);
    EXPECT_EQ(card->geometry().bottom() + 1, toolbar.panel.geometry().top() + 4);
    EXPECT_DOUBLE_EQ(tour.arrowX(), toolbar.panel.x() + modes.center().x() - card->x());

    // The prompter's control is hidden (no teleprompter): no ring, the card over the toolbar's middle.
    toolbar.prompter->hide();
    tour.next();
    tour.next();
    QCoreApplication::processEvents();
    EXPECT_EQ(tour.toolbarTarget(), std::nullopt);
    EXPECT_FALSE(ring->isVisible());

    // Dragged and settled: the card follows.
    toolbar.panel.move(screen.left() + 300, screen.bottom() - 200);
    tourLink().toolbarMoved();
    EXPECT_EQ(card->geometry().left(), screen.left() + 300 + 210 - 170);
    EXPECT_EQ(card->geometry().bottom() + 1, toolbar.panel.geometry().top() + 4);

    // Record ends the setup tour, closes the card and marks it seen; other tours are the recorder's no concern.
    tourLink().setupEnded();
    EXPECT_EQ(tour.active(), std::nullopt);
    EXPECT_TRUE(flag("tour.setup.done"));
    QCoreApplication::processEvents();
    EXPECT_EQ(tour.cardPanel(), nullptr);
    tour.start(Kind::home);
    tourLink().setupEnded();
    EXPECT_EQ(tour.active(), Kind::home);
}

TEST_F(TourTest, SetupCardArrowPointsDownAtTheToolbar)
{
    struct Case {
        int toolbarX, toolbarWidth;
        double arrowX, tipX;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Case& c : {Case{0, 136, 60, 60}, Case{0, 36, 10, 24}, Case{screen.width() - 150, 300, 0, 316}}) {
        SCOPED_TRACE(c.toolbarWidth);
        FloatingPanel toolbar(QStringLiteral("Toolbar"), FloatingPanel::Input::takesClicks);
        toolbar.setGeometry(screen.left() + c.toolbarX, screen.bottom() - 100, c.toolbarWidth, 52);
        toolbar.present();
        tour.setToolbarWindow([&]() -> QWidget* { return &toolbar; });
        tour.start(Kind::setup);
        tour.setToolbarTarget(std::nullopt);
        tour.placeCardPanel();
        QCoreApplication::processEvents();
        if (c.arrowX > 0)
            EXPECT_DOUBLE_EQ(tour.arrowX(), c.arrowX);
        FloatingPanel* card = tour.cardPanel();
        ASSERT_NE(card, nullptr);
        auto* content = qobject_cast<TourPanelCard*>(card->content());
        ASSERT_NE(content, nullptr);
        EXPECT_DOUBLE_EQ(content->arrowTipX(), c.tipX);
        // The arrow: 9 high under the card, filled with the card's colour at the tip's x only.
        const QImage shot = content->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const QPointF inArrow(c.tipX, 230 - 6), besideArrow(c.tipX + 30 > 330 ? c.tipX - 30 : c.tipX + 30, 230 - 6);
        EXPECT_TRUE(near(shot.pixelColor((inArrow * dpr).toPoint()), Theme::raised, 6));
        EXPECT_LT(shot.pixelColor((besideArrow * dpr).toPoint()).alpha(), 10);
        if (c.arrowX == 60)
            content->grab().save(QString::fromStdString((screenshotDir("tour") / "setup-card.png").string()));
        tour.finish();
    }
}

} // namespace
} // namespace quorbel::test
