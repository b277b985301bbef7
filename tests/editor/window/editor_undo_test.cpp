// Undo and redo of whole gestures, pressed as keys on the application window:
// each gesture is one step, whatever automatic plans it set off.

#include "window_test_support.h"

#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "editor/window/editor_timeline.h"
#include "editor/window/editor_view.h"
#include "editor/window/segment_bar.h"
#include "editor/window/trim_handle.h"
#include "media/scan_fixtures.h"
#include "model/json_support.h"
#include "model/transcript.h"
#include "support/still_pointer.h"
#include "support/test_support.h"

#include <QApplication>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

TEST(EditorWindowUndo, EachGestureIsOneStepThatOneUndoAndOneRedoTakeBackExactly)
{
    TempHome home;
    // A take with a camera, clicks, words and a stored text scan: every
    // automatic plan has what it needs.
    const fs::path folder = Recording::root() / "Take 1";
    fs::create_directories(folder);
    for (const auto& [source, file] : {std::pair("color=c=gray:", "screen.mov"), std::pair("testsrc2=", "capture.mov")})
        ffmpeg({"-f", "lavfi", "-i", QString(source) + "s=160x90:r=10:d=12", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", q(folder / file)});
    stillPointer(12, {4, 6}).write(folder);
    Transcript words;
    words.words = {{0, "talk", 1, 5}, {1, "more", 7, 11}};
    words.write(folder);
    const TextScan::Line mail = evenLine("mail jane@example.com");
    writeFileAtomically(folder / "text-scan.json",
                        json::dump(encodeJson(TextScan {TextScan {}.version, 12, {{0, 0, {mail}}, {1, 4, {mail}}}})));

    AppWindow app;
    Router& router = *app.router;
    MainWindow& window = *app.window;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QuorbelApp::setRouter(&router);
    router.open(Recording {folder});
    auto* view = qobject_cast<EditorView*>(window.rootView()->editorView());
    ASSERT_NE(view, nullptr);
    std::shared_ptr<EditorModel> model = router.editor();
    ASSERT_TRUE(waitLoaded(*model));
    model->player().setMuted(true);
    auto* timeline = view->findChild<EditorTimeline*>();
    ASSERT_NE(timeline, nullptr);
    ASSERT_TRUE(model->settings().autoSpotlight) << "on by default";
    ASSERT_FALSE(model->settings().cameraMoments.empty());

    const EditDocument& document = model->document();
    const auto steps = [&] { return document.undoDepth() + (document.stepOpen() ? 1 : 0); };
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    };
    const auto zoomBar = [&] { return timeline->lane("zooms")->bars().front(); };
    struct Row {
        const char* name;
        std::function<void()> gesture;
        // The automatic work the gesture set off has ended.
        std::function<bool(const EditSettings& before)> settled;
    };
    const auto always = [](const EditSettings&) { return true; };
    const Row rows[] = {
        {"add a zoom", [&] { press(Qt::Key_Z); }, always},
        {"drag a zoom", [&] { dragOn(timeline, rectIn(timeline, zoomBar()).center(), QPoint(60, 0), 12); }, always},
        {"delete a zoom",
         [&] {
             model->selectZoom(model->settings().zooms.front().id);
             press(Qt::Key_Delete);
         },
         always},
        {"change the trim end with automatic layout on",
         [&] {
             TrimHandle* end = timeline->trimHandle(false);
             dragOn(timeline, rectIn(timeline, end).center(), QPoint(-80, 0), 10);
         },
         // The plan, a task of its own, has followed the new end.
         [&](const EditSettings& before) { return model->settings().sections != before.sections; }},
        {"switch hiding on",
         [&] { model->document().set(field<&EditSettings::privacy, &PrivacySettings::hideSensitive>, true); },
         [&](const EditSettings&) { return !model->settings().privacy.covers.empty(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name).find("layout") != std::string::npos) {
            model->setAutoLayout(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->layoutMessage()->contains("layout change"); }, 60000));
        }
        QTest::qWait(700); // the steps before close
        const EditSettings before = model->settings();
        const std::size_t stepsBefore = steps();
        row.gesture();
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.settled(before); }, 30000));
        const EditSettings after = model->settings();
        ASSERT_NE(after, before) << "the gesture changed the document";
        EXPECT_EQ(steps(), stepsBefore + 1);
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(model->settings(), before) << "one undo";
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(model->settings(), after) << "one redo";
    }
    QuorbelApp::setRouter(nullptr);
    router.closeEditor();
}
