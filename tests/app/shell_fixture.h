#pragma once
// The shell as a test drives it: a private home, the theme, the hooks (empty
// unless a test fills them), the router and the main window at a chosen width,
// and small takes whose movies the ffmpeg command line makes.

#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "app/shell_hooks.h"
#include "app/studio_home.h"
#include "app/take_card.h"
#include "app/take_grid.h"
#include "app/thumbnail_loader.h"
#include "app/ui/button_styles.h"
#include "app/ui/hover_state.h"
#include "app/ui/theme.h"
#include "model/recording_meta.h"
#include "platform/av/media_test_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quorbel::test {

// The shell's preferences live in the private home.
inline void useHomeSettings(const TempHome& home)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((home.home() / ".config").string()));
}

// A take folder with a record dated `created` and, unless `source` is empty,
// a screen movie from an ffmpeg filter graph (lavfi) of `seconds`, encoded with
// `encoding` added to the H.264 options.
inline std::filesystem::path makeTake(const std::string& name, double created, const QString& source = {},
                                      double seconds = 1, const QStringList& encoding = {})
{
    const std::filesystem::path folder = Recording::root() / name;
    std::filesystem::create_directories(folder);
    RecordingMeta meta;
    meta.created = created;
    meta.write(folder);
    if (!source.isEmpty())
        ffmpeg(QStringList{"-f", "lavfi", "-i", source, "-t", QString::number(seconds), "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p"}
               + encoding + QStringList{q(folder / "screen.mov")});
    return folder;
}

// A stored date for a local wall-clock time.
inline double dateAt(int year, int month, int day, int hour, int minute)
{
    const QDateTime when(QDate(year, month, day), QTime(hour, minute));
    return static_cast<double>(when.toSecsSinceEpoch()) - 978307200.0;
}

struct Shell {
    TempHome home;
    ShellHooks hooks;
    std::unique_ptr<Router> router;
    std::unique_ptr<MainWindow> window;

    Shell()
    {
        useHomeSettings(home);
        Theme::apply(*qApp);
    }

    // Builds the window with its content `width` wide and shows it (the start
    // task lists the takes).
    void open(int width = 1380, int height = 880)
    {
        router = std::make_unique<Router>(hooks.editor);
        window = std::make_unique<MainWindow>(*router, hooks);
        window->resize(width, height + window->menuBar()->sizeHint().height());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

    RootView& root() const { return *window->rootView(); }
    StudioHome& homeScreen() const { return *root().home(); }
    TakeGrid& grid() const { return *homeScreen().grid(); }

    // Waits until every card made so far has read its movie.
    bool waitForThumbnails(int timeoutMs = 60000) const
    {
        return QTest::qWaitFor(
            [&] {
                for (const auto& [id, card] : grid().cards())
                    if (card->loader().isLoading())
                        return false;
                return true;
            },
            timeoutMs);
    }

    void screenshot(const std::string& name) const
    {
        window->grab().save(QString::fromStdString((screenshotDir("home") / (name + ".png")).string()));
    }
};

// The colour of one pixel of a widget's picture.
inline QColor pixel(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at * widget.devicePixelRatioF());
}

// Colours equal within `tolerance` per 8-bit channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// `shade` (with its alpha) laid over the opaque `base`.
inline QColor over(const QColor& shade, const QColor& base)
{
    const double a = shade.alphaF();
    return QColor::fromRgbF(shade.redF() * a + base.redF() * (1 - a), shade.greenF() * a + base.greenF() * (1 - a),
                            shade.blueF() * a + base.blueF() * (1 - a));
}

} // namespace quorbel::test

inline std::ostream& operator<<(std::ostream& os, const QColor& c)
{
    return os << c.name(QColor::HexArgb).toStdString();
}
