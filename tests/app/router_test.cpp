#include "app/ui/symbol_button.h"
#include "support/desktop_fakes.h"
#include "shell_fixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>

// The editor is built elsewhere; here a model is a name the fake hooks keep.
namespace quorbel {
class EditorModel {
public:
    std::string take;
};
} // namespace quorbel

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

// Editor hooks that write down what the router asks of them.
struct FakeEditor {
    std::vector<std::string> calls;
    void install(ShellHooks& hooks)
    {
        hooks.editor.make = [this](const Recording& r) {
            calls.push_back("make " + r.folder.filename().string());
            auto model = std::make_shared<EditorModel>();
            model->take = r.folder.filename().string();
            return model;
        };
        hooks.editor.teardown = [this](EditorModel& m) { calls.push_back("teardown " + m.take); };
        hooks.editor.undo = [this](EditorModel& m) { calls.push_back("undo " + m.take); };
        hooks.editor.redo = [this](EditorModel& m) { calls.push_back("redo " + m.take); };
        hooks.editor.makeView = [](const std::shared_ptr<EditorModel>& m, QWidget* parent) -> QWidget* {
            auto* view = new QLabel(QString::fromStdString("Editing " + m->take), parent);
            view->setObjectName("editor");
            return view;
        };
    }
};

// The shell with the fake editor plugged in. The editor outlives the shell,
// whose router tears the open take down last.
struct EditorShell {
    FakeEditor editor;
    test::Shell shell;
    EditorShell() { editor.install(shell.hooks); }
};

// Answers the next modal dialog by pressing the button titled `title`.
void answerNextDialog(const QString& title, QString* seenText = nullptr, QString* seenInfo = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextDialog(title, seenText, seenInfo);
            return;
        }
        if (seenText)
            *seenText = box->text();
        if (seenInfo)
            *seenInfo = box->informativeText();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                b->click();
    });
}

// Picks `title` from the next context menu.
void chooseFromNextMenu(const QString& title)
{
    QTimer::singleShot(0, [=] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            chooseFromNextMenu(title);
            return;
        }
        for (QAction* a : menu->actions())
            if (a->text() == title) {
                menu->close();
                a->trigger();
                return;
            }
    });
}

void openContextMenu(QWidget* card)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), card->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(card, &event);
}

QAction* menuAction(QMainWindow& window, const QString& title)
{
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
        if (a->text() == title)
            return a;
    return nullptr;
}

} // namespace

// The trash button asks first; "Cancel" changes nothing, "Delete" moves the
// folder to the Trash, even in a home without ~/.local/share.
TEST(Router, DeleteFromTheCard)
{
    EditorShell fixture;
    auto& [editor, shell] = fixture;
    test::WorkingDirectory cwd;
    const fs::path take3 = test::makeTake("Take 3", 2, "color=c=gray:s=160x100:r=10");
    test::makeTake("Take 1", 1, "color=c=gray:s=160x100:r=10");
    ASSERT_FALSE(fs::exists(shell.home.home() / ".local" / "share"));
    shell.open(1180);
    TakeCard* card = shell.grid().cardFor(Recording{take3});
    ASSERT_TRUE(card);
    QTest::mouseMove(card, QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->trashButton()->isVisible(); }, 5000));

    QString text, info;
    answerNextDialog("Cancel", &text, &info);
    QTest::mouseClick(card->trashButton(), Qt::LeftButton);
    EXPECT_EQ(text, QStringLiteral("Delete Take 3?"));
    EXPECT_EQ(info, QStringLiteral("The take is moved to the Trash."));
    EXPECT_TRUE(fs::exists(take3 / "screen.mov"));
    EXPECT_EQ(shell.router->recordings().size(), 2u);
    EXPECT_TRUE(editor.calls.empty()) << "the trash button does not open the take";

    answerNextDialog("Delete");
    QTest::mouseClick(card->trashButton(), Qt::LeftButton);
    const fs::path trash = shell.home.home() / ".local" / "share" / "Trash";
    EXPECT_FALSE(fs::exists(take3));
    EXPECT_TRUE(fs::exists(trash / "files" / "Take 3" / "screen.mov"));
    EXPECT_TRUE(fs::exists(trash / "info" / "Take 3.trashinfo"));
    EXPECT_TRUE(cwd.empty());
    ASSERT_EQ(shell.router->recordings().size(), 1u);
    EXPECT_EQ(shell.homeScreen().countLabel()->text(), QStringLiteral("1 ON THIS COMPUTER"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shell.grid().cardFor(Recording{take3}));
    EXPECT_TRUE(editor.calls.empty());

    // Deleting a take whose folder is gone already only lists the takes again.
    const fs::path take1 = Recording::root() / "Take 1";
    fs::remove_all(take1);
    shell.router->deleteRecording(Recording{take1});
    EXPECT_TRUE(shell.router->recordings().empty());
    EXPECT_TRUE(shell.homeScreen().emptyState()->isVisible());
    EXPECT_TRUE(cwd.empty());
}

TEST(Router, ContextMenu)
{
    EditorShell fixture;
    auto& [editor, shell] = fixture;
    const fs::path take = test::makeTake("Take 2", 1, "color=c=gray:s=160x100:r=10");
    shell.open(1180);
    TakeCard* card = shell.grid().cardFor(Recording{take});
    ASSERT_TRUE(card);

    test::FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.registered()) << "no session bus";
    chooseFromNextMenu("Show in File Manager");
    openContextMenu(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown().isEmpty(); }, 20000));
    EXPECT_EQ(fileManager.shown().value(0),
              QStringList{QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(take.string())).toEncoded())});
    EXPECT_TRUE(fileManager.shown().value(0).value(0).endsWith("/Quorbel/Take%202"));

    chooseFromNextMenu("Open");
    openContextMenu(card);
    EXPECT_EQ(editor.calls, std::vector<std::string>{"make Take 2"});
    QCoreApplication::processEvents();
    ASSERT_TRUE(shell.root().editorView());
    EXPECT_TRUE(shell.root().editorView()->isVisible());
    EXPECT_FALSE(shell.homeScreen().isVisible());
}

// Opening, reopening and closing: the old model is torn down before the new
// one is made; a finished recording reloads the list and opens its take.
TEST(Router, OpenAndClose)
{
    std::function<void(const Recording&)> finished;
    EditorShell fixture;
    auto& [editor, shell] = fixture;
    shell.hooks.recorder.setOnFinished = [&](std::function<void(const Recording&)> f) { finished = std::move(f); };
    const fs::path a = test::makeTake("Take 1", 1, "color=c=gray:s=160x100:r=10");
    const fs::path b = test::makeTake("Take 2", 2, "color=c=gray:s=160x100:r=10");
    shell.open(1180);
    ASSERT_EQ(QuorbelApp::router(), shell.router.get());
    ASSERT_TRUE(finished);

    // A click anywhere on the card opens it.
    TakeCard* card = shell.grid().cardFor(Recording{a});
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 4));
    shell.router->open(Recording{b});
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"make Take 1", "teardown Take 1", "make Take 2"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLabel*>(shell.root().editorView())->text(), QStringLiteral("Editing Take 2"));

    const fs::path c = test::makeTake("Take 3", 3, "color=c=gray:s=160x100:r=10");
    finished(Recording{c});
    EXPECT_EQ(shell.router->recordings().size(), 3u);
    EXPECT_EQ(editor.calls.back(), "make Take 3");
    EXPECT_EQ(editor.calls[editor.calls.size() - 2], "teardown Take 2");

    shell.router->closeEditor();
    EXPECT_EQ(editor.calls.back(), "teardown Take 3");
    EXPECT_FALSE(shell.router->editor());
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell.homeScreen().isVisible());
    EXPECT_FALSE(shell.root().editorView());

    // Without an editor, opening leaves the home screen as it is.
    ShellHooks none;
    Router bare(none.editor);
    bare.open(Recording{a});
    EXPECT_FALSE(bare.editor());
}

TEST(Router, TakesFolderButtonMakesTheFolderAgain)
{
    test::Shell shell;
    shell.open(1180);
    test::UrlCatcher opened;
    const fs::path root = shell.home.videosDir() / "Quorbel";
    fs::remove_all(root);
    QTest::mouseClick(shell.homeScreen().folderButton(), Qt::LeftButton);
    ASSERT_EQ(opened.opened.size(), 1);
    EXPECT_EQ(opened.opened[0], QUrl::fromLocalFile(QString::fromStdString(root.string())));
    EXPECT_TRUE(fs::is_directory(root));
    EXPECT_EQ(shell.homeScreen().folderButton()->toolTip(), QStringLiteral("Open the folder with your takes"));
    EXPECT_EQ(shell.homeScreen().feedbackButton()->toolTip(), QStringLiteral("Send feedback or report a problem"));
}

// Undo goes to a focused text field first, then to the open take.
TEST(Menus, UndoAndRedo)
{
    EditorShell fixture;
    auto& [editor, shell] = fixture;
    const fs::path take = test::makeTake("Take 1", 1, "color=c=gray:s=160x100:r=10");
    shell.open(1180);
    QAction* undo = menuAction(*shell.window, "Undo");
    QAction* redo = menuAction(*shell.window, "Redo");
    ASSERT_TRUE(undo && redo);
    EXPECT_EQ(undo->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(redo->shortcut(), QKeySequence("Ctrl+Shift+Z"));

    undo->trigger(); // nothing open, nothing focused: nothing happens
    EXPECT_TRUE(editor.calls.empty());

    shell.router->open(Recording{take});
    auto* field = new QLineEdit(&shell.root());
    field->setText("start");
    field->show();
    shell.window->activateWindow();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
    QTest::keyClicks(field, " more");
    ASSERT_EQ(field->text(), QStringLiteral("start more"));
    undo->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("start"));
    redo->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("start more"));
    EXPECT_EQ(editor.calls, std::vector<std::string>{"make Take 1"});

    field->clearFocus();
    delete field;
    undo->trigger();
    redo->trigger();
    EXPECT_EQ(editor.calls, (std::vector<std::string>{"make Take 1", "undo Take 1", "redo Take 1"}));
}

TEST(Menus, AutomaticUpdateCheckPreference)
{
    test::Shell shell;
    shell.open(1180);
    QAction* automatic = menuAction(*shell.window, "Check for Updates Automatically");
    ASSERT_TRUE(automatic);
    EXPECT_TRUE(automatic->isCheckable());
    EXPECT_TRUE(automatic->isChecked()); // absent reads as on
    automatic->trigger();
    EXPECT_FALSE(automatic->isChecked());
    // Stored on disk as the next run reads it.
    std::ifstream file(shell.home.home() / ".config" / "Quorbel" / "Quorbel.conf");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("update.auto=false"), std::string::npos) << text;
    EXPECT_FALSE(QuorbelApp::autoUpdate());
}

TEST(Menus, CommandsAndTheTour)
{
    std::vector<bool> tours;
    bool idle = true;
    int setups = 0, toggles = 0;
    EditorShell fixture;
    auto& [editor, shell] = fixture;
    shell.hooks.services.replayTour = [&](bool inEditor) { tours.push_back(inEditor); };
    shell.hooks.recorder.isIdle = [&] { return idle; };
    shell.hooks.recorder.beginSetup = [&] { ++setups; };
    shell.hooks.recorder.toggleFromShortcut = [&] { ++toggles; };
    const fs::path take = test::makeTake("Take 1", 1, "color=c=gray:s=160x100:r=10");
    shell.open(1180);

    const std::vector<std::pair<QString, QStringList>> menus = {
        {"Quorbel", {"Check for Updates…", "Check for Updates Automatically", "", "Quit"}},
        {"File", {"New Recording", "Start or Stop Recording"}},
        {"Edit", {"Undo", "Redo"}},
        {"Help", {"Send Feedback…", "Report a Problem…", "Write a Review…", "", "Show the Tour"}},
    };
    const auto bar = shell.window->menuBar()->actions();
    ASSERT_EQ(bar.size(), static_cast<qsizetype>(menus.size()));
    for (size_t i = 0; i < menus.size(); ++i) {
        EXPECT_EQ(bar[static_cast<qsizetype>(i)]->text(), menus[i].first);
        QStringList titles;
        for (QAction* a : bar[static_cast<qsizetype>(i)]->menu()->actions()) {
            titles << a->text();
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        }
        EXPECT_EQ(titles, menus[i].second);
    }
    EXPECT_EQ(menuAction(*shell.window, "Quit")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(menuAction(*shell.window, "Start or Stop Recording")->shortcut(), QKeySequence("Ctrl+Shift+2"));
    EXPECT_FALSE(menuAction(*shell.window, "Start or Stop Recording")->autoRepeat()) << "a held key is one step";

    menuAction(*shell.window, "New Recording")->trigger();
    QTest::mouseClick(shell.homeScreen().newRecordingButton(), Qt::LeftButton);
    menuAction(*shell.window, "Start or Stop Recording")->trigger();
    EXPECT_EQ(setups, 2);
    EXPECT_EQ(toggles, 1);

    QAction* tour = menuAction(*shell.window, "Show the Tour");
    tour->trigger();
    shell.router->open(Recording{take});
    tour->trigger();
    idle = false;
    tour->trigger();
    EXPECT_EQ(tours, (std::vector<bool>{false, true}));
}
