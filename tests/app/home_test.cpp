#include "app/status_banner.h"
#include "app/ui/symbol_button.h"
#include "shell_fixture.h"

#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <fstream>

using namespace quorbel;
using test::near;

TEST(TakeGrid, ColumnsAtEachThreshold)
{
    struct Case {
        double width; // the grid's width, the band's less 56
        int count;
        double column;
    };
    const Case cases[] = {
        {0, 1, 0},        {100, 1, 100},      {481, 1, 300},    {482, 2, 230},   {733, 2, 300},
        {734, 3, 230},    {985, 3, 300},      {986, 4, 230},    {1124, 4, 264.5}, {1237, 4, 292.75},
        {1238, 5, 230},   {1324, 5, 247.2},   {1490, 6, 230},
    };
    for (const Case& c : cases) {
        const auto cols = TakeGrid::columnsFor(c.width);
        EXPECT_EQ(cols.count, c.count) << c.width;
        EXPECT_NEAR(cols.width, c.column, 1e-9) << c.width;
    }
}

TEST(Home, EmptyState)
{
    test::Shell shell;
    shell.open(1380);
    StudioHome& home = shell.homeScreen();
    EXPECT_EQ(home.countLabel()->text(), QStringLiteral("0 ON THIS COMPUTER"));
    ASSERT_TRUE(home.emptyState()->isVisible());
    EXPECT_FALSE(home.grid()->isVisible());
    // The message sits in the middle of the band below the heading.
    QWidget* band = home.emptyState();
    QRect message;
    for (QLabel* l : band->findChildren<QLabel*>())
        message = message.united(l->geometry());
    EXPECT_NEAR(message.center().x(), band->width() / 2.0, 2);
    EXPECT_NEAR(message.center().y(), band->height() / 2.0, 2);
    shell.screenshot("empty");

    // The first take replaces the message with the grid, with no other action.
    test::makeTake("Take 1", 700000000, "color=c=0x3060c0:s=160x100:r=10");
    shell.router->reload();
    EXPECT_EQ(home.countLabel()->text(), QStringLiteral("1 ON THIS COMPUTER"));
    EXPECT_TRUE(home.grid()->isVisible());
    EXPECT_FALSE(home.emptyState()->isVisible());
    ASSERT_EQ(home.grid()->cards().size(), 1u);
    EXPECT_EQ(home.grid()->cards().begin()->second->x(), TakeGrid::margin); // leading, not centred
}

namespace {

// Five takes with lively pictures, newest first as listed.
void makeFiveTakes()
{
    const QString sources[] = {
        "testsrc2=s=320x200:r=10",
        "smptebars=s=320x200:r=10",
        "mandelbrot=s=320x200:r=10",
        "gradients=s=320x200:r=10:c0=0x1e3c72:c1=0xf7cc4d:n=2:speed=0.02",
        "rgbtestsrc=s=320x200:r=10",
    };
    for (int i = 0; i < 5; ++i)
        test::makeTake("Take " + std::to_string(i + 1), test::dateAt(2025, 3, 1 + i, 9 + 2 * i, 7 * i), sources[i],
                       1 + i);
}

} // namespace

TEST(Home, FiveTakesAtBothWidths)
{
    struct Case {
        int width;
        int columns;
        double column;
    };
    for (const Case& c : {Case{1180, 4, 264.5}, Case{1380, 5, 247.2}}) {
        SCOPED_TRACE(c.width);
        test::Shell shell;
        makeFiveTakes();
        shell.open(c.width);
        ASSERT_EQ(shell.root().width(), c.width);
        TakeGrid& grid = shell.grid();
        EXPECT_EQ(shell.homeScreen().countLabel()->text(), QStringLiteral("5 ON THIS COMPUTER"));
        EXPECT_EQ(grid.columns().count, c.columns);
        EXPECT_NEAR(grid.columns().width, c.column, 1e-9);
        ASSERT_EQ(grid.cards().size(), 5u);
        const auto& takes = shell.router->recordings();
        EXPECT_EQ(takes.front().folder.filename(), "Take 5"); // newest first
        for (size_t i = 0; i < takes.size(); ++i) {
            const TakeCard* card = grid.cardFor(takes[i]);
            ASSERT_TRUE(card);
            const int column = static_cast<int>(i) % c.columns, row = static_cast<int>(i) / c.columns;
            const double x = TakeGrid::margin + column * (c.column + TakeGrid::columnSpacing);
            EXPECT_NEAR(card->x(), x, 0.5) << i;
            EXPECT_NEAR(card->width(), c.column, 1) << i;
            EXPECT_EQ(card->y(), row * (card->height() + TakeGrid::rowSpacing)) << i;
            EXPECT_EQ(card->thumbnailRect().height(), std::lround(c.column / 1.6)) << i;
        }
        ASSERT_TRUE(shell.waitForThumbnails());
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.cardFor(takes.front())->title(), QStringLiteral("Take 5"));
        EXPECT_EQ(grid.cardFor(takes.front())->dateText(), QLocale().toString(QDateTime(QDate(2025, 3, 5), QTime(17, 28)), "d MMM, HH:mm"));
        shell.screenshot("five-takes-" + std::to_string(c.width));
    }
}

TEST(Home, HoveredCard)
{
    test::Shell shell;
    makeFiveTakes();
    shell.open(1380);
    ASSERT_TRUE(shell.waitForThumbnails());
    TakeCard* card = shell.grid().cardFor(shell.router->recordings()[1]);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->hover().hovering());
    EXPECT_FALSE(card->trashButton()->isVisible());
    QTest::mouseMove(card, QPoint(card->width() / 2, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->hover().hovering(); }, 5000));
    EXPECT_TRUE(card->trashButton()->isVisible());
    EXPECT_EQ(card->trashButton()->toolTip(), QStringLiteral("Move this take to the Trash"));
    EXPECT_EQ(card->trashButton()->geometry(), QRect(card->width() - 8 - 28, 8, 28, 28));
    // The accent outline, two points wide, along the top edge.
    const QImage picture = card->grab().toImage();
    for (int y : {0, 1})
        EXPECT_TRUE(near(picture.pixelColor(card->width() / 2, y), Theme::yellow)) << y;
    shell.screenshot("hovered-card");

    QTest::mouseMove(shell.homeScreen().countLabel());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->hover().hovering(); }, 5000));
    EXPECT_FALSE(card->trashButton()->isVisible());
    EXPECT_FALSE(near(card->grab().toImage().pixelColor(card->width() / 2, 1), Theme::yellow));
}

TEST(Home, CardsAreMadeAsTheirRowsScrollIntoView)
{
    test::Shell shell;
    // Records alone: the cards need no movie to be laid out.
    for (int i = 1; i <= 40; ++i)
        test::makeTake("Take " + std::to_string(i), 700000000 + i);
    for (int i = 1; i <= 40; ++i)
        std::ofstream(Recording::root() / ("Take " + std::to_string(i)) / "screen.mov") << "x";
    shell.open(1180);
    TakeGrid& grid = shell.grid();
    const int perRow = grid.columns().count;
    const size_t first = grid.cards().size();
    EXPECT_EQ(first % perRow, 0u);
    EXPECT_LT(first, 40u);
    EXPECT_GE(first, static_cast<size_t>(perRow));
    QLabel* count = shell.homeScreen().countLabel();
    const QPoint headingAt = count->mapTo(&shell.root(), QPoint());
    const auto& takes = shell.router->recordings();
    QScrollBar* bar = grid.verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The rows passed over were never on screen.
    ASSERT_TRUE(grid.cardFor(takes.back()));
    EXPECT_TRUE(grid.cardFor(takes.back())->isVisible());
    EXPECT_FALSE(grid.cardFor(takes[takes.size() / 2 - 2]));
    for (int y = bar->maximum(); y >= 0; y -= bar->pageStep()) {
        bar->setValue(y);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(grid.cards().size(), 40u);
    // Only the grid scrolls: the heading stays put.
    EXPECT_EQ(count->mapTo(&shell.root(), QPoint()), headingAt);
}

TEST(Home, WrappedBanner)
{
    test::Shell shell;
    makeFiveTakes();
    shell.open(1180);
    ASSERT_TRUE(shell.waitForThumbnails());
    int dismissed = 0;
    QObject::connect(&shell.root(), &RootView::statusDismissed, [&] { ++dismissed; });
    const QString text = QStringLiteral(
        "Couldn't start recording: the screen could not be captured because the display server refused the "
        "shared-memory grab of <b>Display 1</b>. Check that this is an X11 session and try again.");
    shell.root().setStatus(text);
    StatusBanner* banner = shell.root().banner();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->width(), StatusBanner::maxWidth);
    EXPECT_EQ(banner->geometry().bottom() + 1, shell.root().height() - RootView::bannerMargin);
    EXPECT_EQ(banner->x(), (shell.root().width() - StatusBanner::maxWidth) / 2);
    EXPECT_EQ(banner->text(), text); // shown as it is, markup and all
    EXPECT_EQ(banner->textLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(banner->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    const int oneLine = QFontMetrics(banner->textLabel()->font()).height();
    EXPECT_GE(banner->textLabel()->height(), 2 * oneLine); // wrapped, not cut
    EXPECT_EQ(banner->height(), banner->textLabel()->height() + 28);
    shell.screenshot("banner");

    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(shell.root().status(), std::nullopt);
    EXPECT_EQ(dismissed, 1);
}
