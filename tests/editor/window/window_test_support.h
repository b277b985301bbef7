#pragma once
// Takes made at test time for the editor window, the window around them, and
// pointer input sent as the window system would: to the widget under the
// point, with every movement measured in global coordinates.

#include "editor/model/editor_test_support.h"
#include "editor/window/editor_hooks.h"
#include "editor/window/editor_view.h"

#include "app/main_window.h"
#include "app/router.h"

#include "app/ui/theme.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace quorbel::test {

// A take folder of any name with a screen movie of one solid colour (H.264,
// BT.709 limited range, 320 × 180 unless asked), 30 frames a second.
struct SolidTake {
    QTemporaryDir dir;
    std::filesystem::path folder;
    SolidTake(const std::string& name, double seconds, const QString& colour = QStringLiteral("0x2F6FD0"),
              int fps = 30)
        : folder(std::filesystem::path(dir.path().toStdString()) / name)
    {
        std::filesystem::create_directories(folder);
        ffmpeg({"-f", "lavfi", "-i", QString("color=c=%1:s=320x180:r=%2:d=%3").arg(colour).arg(fps).arg(seconds),
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
                q(folder / "screen.mov")});
    }
    Recording recording() const { return Recording {folder}; }
};

// An editor model and a view of it, torn down in that order.
template <typename View>
struct Opened {
    DialogAnswers answers;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<View> view;

    ~Opened()
    {
        view.reset();
        if (model)
            model->teardown();
    }
    EditorModel& m() { return *model; }
    // One change of the document, as a control makes it.
    void set(const std::function<void(EditSettings&)>& change)
    {
        EditSettings s = m().settings();
        change(s);
        m().setSettings(s);
    }
};

// The editor window over a model of `recording`, 1280 × 800, on screen.
struct Window : Opened<EditorView> {
    int closed = 0;
    int newRecordings = 0;

    explicit Window(const Recording& recording, bool waitForLoad = true)
    {
        Theme::apply(*qApp);
        model = std::make_shared<EditorModel>(recording);
        view = std::make_unique<EditorView>(model, EditorViewActions {[this] { ++closed; }, [this] { ++newRecordings; }});
        view->resize(1280, 800);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        if (waitForLoad) {
            EXPECT_TRUE(waitLoaded(*model));
            model->player().setMuted(true);
        }
    }
};

// The deepest widget of `root` under `point` that takes the pointer.
// The application window with the editor's hooks, as the application makes
// it, 1280 × 860 and shown.
struct AppWindow {
    ShellHooks hooks;
    std::unique_ptr<Router> router;
    std::unique_ptr<MainWindow> window;

    AppWindow()
    {
        hooks.editor = makeEditorHooks({[this] { router->closeEditor(); }, {},
                                        [this](const Recording& r) { router->deleteRecording(r); }});
        router = std::make_unique<Router>(hooks.editor);
        Theme::apply(*qApp);
        window = std::make_unique<MainWindow>(*router, hooks);
        window->resize(1280, 860);
        window->show();
    }
};

inline QWidget* under(QWidget* root, QPoint point)
{
    QWidget* w = root->childAt(point);
    return w ? w : root;
}

// Presses at `from` (in `root`), moves by `by` in `steps` steps and releases,
// on the widget under the press (it keeps the pointer, as an implicit grab).
// With modifiers the movements carry them, as the window system's do.
inline void dragOn(QWidget* root, QPoint from, QPoint by, int steps = 8, Qt::KeyboardModifiers modifiers = {})
{
    QPointer<QWidget> target = under(root, from);
    const QPoint start = root->mapToGlobal(from);
    QTest::mousePress(target, Qt::LeftButton, modifiers, target->mapFromGlobal(start));
    for (int i = 1; i <= steps && target; ++i) {
        const QPoint g = start + by * i / steps;
        const QPoint local = target->mapFromGlobal(g);
        if (!modifiers) {
            QTest::mouseMove(target, local);
        } else {
            QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(g), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(target, &move);
        }
    }
    if (target)
        QTest::mouseRelease(target, Qt::LeftButton, modifiers, target->mapFromGlobal(start + by));
}

inline void clickOn(QWidget* root, QPoint at, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* target = under(root, at);
    QTest::mouseClick(target, Qt::LeftButton, modifiers, target->mapFrom(root, at));
}

// Where `w` lies in `root`.
inline QRect rectIn(QWidget* root, const QWidget* w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }

// Colour distance as a fraction of full scale, the largest of the three channels.
inline double colourDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.redF() - b.redF()), std::abs(a.greenF() - b.greenF()),
                     std::abs(a.blueF() - b.blueF())});
}

inline void saveShot(const QImage& image, const std::string& name)
{
    image.save(QString::fromStdString((screenshotDir("editor") / name).string()));
}

} // namespace quorbel::test
