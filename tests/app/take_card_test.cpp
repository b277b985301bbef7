#include "shell_fixture.h"

#include <QScrollBar>
#include <fstream>

using namespace quorbel;
using test::near;

namespace {

// One card on its own, 264 wide, once its movie has been read.
struct LoadedCard {
    ShellHooks hooks;
    Router router{hooks.editor};
    std::unique_ptr<TakeCard> card;

    explicit LoadedCard(const std::filesystem::path& folder)
    {
        Theme::apply(*qApp); // the window background behind a card on its own
        card = std::make_unique<TakeCard>(Recording{folder}, router);
        card->setBoxHeight(TakeCard::boxHeightFor(264));
        card->resize(264, TakeCard::heightFor(card->thumbnailRect().height()));
        card->appeared();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card->loader().isLoading(); }, 60000));
        QCoreApplication::processEvents();
    }
    QImage picture() const { return card->grab().toImage(); }
    QPoint boxCentre() const { return card->thumbnailRect().center(); }
    // Just inside the badge's plate, at the box's bottom-trailing corner.
    QPoint inBadge() const { return card->thumbnailRect().bottomRight() - QPoint(10, 10); }
};

} // namespace

TEST(TakeCard, DurationBadges)
{
    struct Case {
        const char* source;
        double seconds;
        const char* badge;
    };
    const Case cases[] = {
        {"color=c=gray:s=16x16:r=5", 59.4, "0:59"},
        {"color=c=gray:s=16x16:r=2", 59.5, "1:00"},
        {"color=c=gray:s=16x16:r=1/60", 5400, "90:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        test::TempHome home;
        LoadedCard loaded(test::makeTake("Take 1", 0, c.source, c.seconds));
        EXPECT_EQ(loaded.card->loader().durationText().toStdString(), c.badge);
        // The plate is dark over the grey picture.
        EXPECT_LT(qGray(loaded.picture().pixel(loaded.inBadge())), 60);
    }
}

TEST(TakeCard, Thumbnails)
{
    struct Case {
        const char* what;
        std::string shot; // the screenshot's name
        QString source;   // empty: no screen.mov
        double seconds;
        QString badge;
        std::function<void(const QImage&, const LoadedCard&)> check;
        QStringList encoding = {};
    };
    const Case cases[] = {
        {"no key frame after 0.5 s: the frame on screen then", "frame-at-half-second",
         "color=c=red:s=160x100:r=10:d=0.5[a];color=c=lime:s=160x100:r=10:d=1[b];[a][b]concat=n=2:v=1:a=0[out0]", 1.5,
         "0:02",
         [](const QImage& p, const LoadedCard& c) {
             const QColor centre = p.pixelColor(c.boxCentre());
             EXPECT_GT(centre.green(), 200) << centre;
             EXPECT_LT(centre.red(), 60) << centre;
         }},
        {"a key frame after 0.5 s is the cheapest picture there", "key-frame",
         "color=c=red:s=160x100:r=10:d=0.5[a];color=c=lime:s=160x100:r=10:d=0.5[b];"
         "color=c=blue:s=160x100:r=10:d=1[c];[a][b][c]concat=n=3:v=1:a=0[out0]",
         2, "0:02",
         [](const QImage& p, const LoadedCard& c) {
             const QColor centre = p.pixelColor(c.boxCentre());
             EXPECT_GT(centre.blue(), 200) << centre;
             EXPECT_LT(centre.green(), 60) << centre;
         },
         {"-g", "10", "-keyint_min", "10", "-sc_threshold", "0"}},
        {"shorter than half a second: the plain box, with its badge", "short", "color=c=blue:s=160x100:r=10", 0.3, "0:00",
         [](const QImage& p, const LoadedCard& c) {
             EXPECT_TRUE(near(p.pixelColor(c.boxCentre()), Theme::raised)) << p.pixelColor(c.boxCentre());
             EXPECT_LT(qGray(p.pixel(c.inBadge())), 40);
         }},
        {"a portrait movie fills the box", "portrait", "color=c=orange:s=90x160:r=10", 1, "0:01",
         [](const QImage& p, const LoadedCard& c) {
             const QRect box = c.card->thumbnailRect();
             for (int x : {box.left() + 3, box.right() - 3}) {
                 const QColor side = p.pixelColor(x, box.center().y());
                 EXPECT_GT(side.red(), 200) << x << " " << side;
                 EXPECT_FALSE(near(side, Theme::raised)) << x;
             }
         }},
        {"no screen movie: title and date only", "no-movie", QString(), 0, QString(),
         [](const QImage& p, const LoadedCard& c) {
             EXPECT_TRUE(near(p.pixelColor(c.boxCentre()), Theme::raised));
             EXPECT_TRUE(near(p.pixelColor(c.inBadge()), Theme::raised)) << "no badge";
             EXPECT_EQ(c.card->title(), QStringLiteral("Take 1"));
             EXPECT_EQ(c.card->dateText(),
                       QLocale().toString(QDateTime(QDate(2024, 11, 5), QTime(14, 7)), "d MMM, HH:mm"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        LoadedCard loaded(
            test::makeTake("Take 1", test::dateAt(2024, 11, 5, 14, 7), c.source, c.seconds, c.encoding));
        EXPECT_EQ(loaded.card->loader().durationText(), c.badge);
        c.check(loaded.picture(), loaded);
        loaded.picture().save(QString::fromStdString((test::screenshotDir("home") / ("card-" + c.shot + ".png")).string()));
    }
}

// A card that scrolls out of view and back keeps its thumbnail without reading
// the movie again; one whose frame could not be read tries again.
TEST(TakeCard, BackInViewReadsNothingAgain)
{
    test::Shell shell;
    const auto first = test::makeTake("Take 1", 800000000, "color=c=lime:s=160x100:r=10");
    for (int i = 2; i <= 40; ++i) {
        const auto folder = test::makeTake("Take " + std::to_string(i), 700000000 + i);
        std::ofstream(folder / "screen.mov") << "not a movie";
    }
    shell.open(1180);
    ASSERT_TRUE(shell.waitForThumbnails());
    TakeCard* card = shell.grid().cardFor(Recording{first});
    ASSERT_TRUE(card);
    ASSERT_FALSE(card->loader().image().isNull());
    TakeCard* broken = shell.grid().cardFor(shell.router->recordings()[1]);
    ASSERT_TRUE(broken);
    int brokenReads = 0;
    QObject::connect(&broken->loader(), &ThumbnailLoader::loaded, [&] { ++brokenReads; });

    QScrollBar* bar = shell.grid().verticalScrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // The movie changes while the card is out of view.
    test::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x100:r=10", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                  "yuv420p", test::q(first / "screen.mov")});
    bar->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->loader().isLoading());
    ASSERT_TRUE(shell.waitForThumbnails());
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.grid().cardFor(Recording{first}), card); // the same card, kept
    const QColor centre = card->grab().toImage().pixelColor(card->thumbnailRect().center());
    EXPECT_GT(centre.green(), 200) << centre;
    EXPECT_LT(centre.red(), 60) << centre;
    EXPECT_EQ(brokenReads, 1);
}

// A card that goes away while its movie is read takes no result.
TEST(TakeCard, GoneBeforeItsThumbnail)
{
    test::TempHome home;
    const auto folder = test::makeTake("Take 1", 0, "testsrc2=s=640x360:r=30", 2);
    ShellHooks hooks;
    Router router(hooks.editor);
    for (int i = 0; i < 20; ++i) {
        auto card = std::make_unique<TakeCard>(Recording{folder}, router);
        card->appeared();
        card.reset(); // at once, while its read is queued or running
    }
    // The reads still finish (and are dropped); a new card still loads.
    LoadedCard loaded(folder);
    EXPECT_FALSE(loaded.card->loader().image().isNull());
    EXPECT_EQ(loaded.card->loader().durationText(), QStringLiteral("0:02"));
}
