// The editor's keys with real key events, on a window holding a text field and
// a plain widget that takes the focus and records the keys that reach it.

#include "editor_test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A widget that takes the focus and keeps every key that reaches it.
class KeyTaker : public QWidget {
public:
    KeyTaker() { setFocusPolicy(Qt::StrongFocus); }
    std::vector<std::pair<int, Qt::KeyboardModifiers>> got;

protected:
    void keyPressEvent(QKeyEvent* e) override { got.emplace_back(e->key(), e->modifiers()); }
};

struct KeyTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;
    QWidget window;
    QLineEdit* field = nullptr;
    KeyTaker* taker = nullptr;
    DialogAnswers answers;

    explicit KeyTake(double seconds = 20, bool load = true)
    {
        writePatternScreen(take, 320, 180, seconds);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit;
        taker = new KeyTaker;
        layout->addWidget(field);
        layout->addWidget(taker);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        model = std::make_unique<EditorModel>(take.recording());
        if (load) {
            EXPECT_TRUE(waitLoaded(*model));
            model->player().setMuted(true);
        }
        focusTaker();
    }
    ~KeyTake() { model->teardown(); }
    EditorModel& m() { return *model; }
    void focusTaker()
    {
        taker->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), taker);
        taker->got.clear();
    }
    // The key reached the focused widget.
    bool passedOn(int key)
    {
        return std::any_of(taker->got.begin(), taker->got.end(), [&](const auto& k) { return k.first == key; });
    }
};

} // namespace

TEST(EditorKeys, TextFieldsGetTheirTyping)
{
    KeyTake t;
    t.field->setFocus();
    QTest::keyClicks(t.field, "z t");
    EXPECT_EQ(t.field->text(), "z t");
    EXPECT_TRUE(t.m().settings().zooms.empty());
    EXPECT_TRUE(t.m().settings().texts.empty());
    EXPECT_FALSE(t.m().isPlaying());
}

TEST(EditorKeys, ShortcutsWithCtrlAltOrSuperGoOnAndShiftDoesNot)
{
    KeyTake t;
    for (const auto modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
        QTest::keyClick(t.taker, Qt::Key_Z, modifier);
        EXPECT_TRUE(t.passedOn(Qt::Key_Z)) << modifier;
        t.taker->got.clear();
    }
    EXPECT_TRUE(t.m().settings().zooms.empty());
    QTest::keyClick(t.taker, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_FALSE(t.passedOn(Qt::Key_Z));
    EXPECT_EQ(t.m().settings().zooms.size(), 1u);
    // Caps Lock types a capital: the same letter.
    QTest::sendKeyEvent(QTest::Click, t.taker, Qt::Key_T, QStringLiteral("T"), Qt::NoModifier);
    EXPECT_EQ(t.m().settings().texts.size(), 1u);
    EXPECT_FALSE(t.passedOn(Qt::Key_T));
    // A key with no meaning here goes on.
    QTest::keyClick(t.taker, Qt::Key_Q);
    EXPECT_TRUE(t.passedOn(Qt::Key_Q));
}

TEST(EditorKeys, EachKeyCallsItsOperation)
{
    KeyTake t;
    t.m().seek(10);
    QTest::keyClick(t.taker, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(t.m().clock().time(), 11.0);
    t.m().seek(10);
    QTest::keyClick(t.taker, Qt::Key_Right);
    EXPECT_NEAR(t.m().clock().time(), 10.0333, 1e-4);
    QTest::keyClick(t.taker, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(t.m().clock().time(), 9.0333, 1e-4);
    // A held key repeats its action.
    t.m().seek(10);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(t.taker, &repeat);
    }
    EXPECT_NEAR(t.m().clock().time(), 10.1, 1e-9);
    EXPECT_FALSE(t.passedOn(Qt::Key_Right));

    // i and o trim, x marks and selects, b adds a blur box, Backspace and
    // Delete remove the selection.
    t.m().seek(2);
    QTest::keyClick(t.taker, Qt::Key_I);
    t.m().seek(15);
    QTest::keyClick(t.taker, Qt::Key_O);
    EXPECT_EQ(t.m().settings().trimStart, 2);
    EXPECT_EQ(t.m().settings().trimEnd, 15.0);
    t.m().seek(4);
    QTest::keyClick(t.taker, Qt::Key_X);
    t.m().seek(6);
    QTest::keyClick(t.taker, Qt::Key_X);
    EXPECT_EQ(t.m().selectedRange(), (Span {4, 6}));
    QTest::keyClick(t.taker, Qt::Key_Backspace);
    ASSERT_EQ(t.m().settings().cuts.size(), 1u);
    QTest::keyClick(t.taker, Qt::Key_B);
    ASSERT_EQ(t.m().settings().blurs.size(), 1u);
    QTest::keyClick(t.taker, Qt::Key_Delete);
    EXPECT_TRUE(t.m().settings().blurs.empty());
    for (const auto key : {Qt::Key_I, Qt::Key_O, Qt::Key_X, Qt::Key_Backspace, Qt::Key_B, Qt::Key_Delete})
        EXPECT_FALSE(t.passedOn(key)) << "swallowed: " << key;

    // Space plays and pauses.
    QTest::keyClick(t.taker, Qt::Key_Space);
    EXPECT_TRUE(t.m().isPlaying());
    QTest::keyClick(t.taker, Qt::Key_Space);
    EXPECT_FALSE(t.m().isPlaying());
}

TEST(EditorKeys, EscClearsTheMarkThenGoesOn)
{
    KeyTake t;
    t.m().seek(3);
    QTest::keyClick(t.taker, Qt::Key_X);
    ASSERT_TRUE(t.m().cutMark());
    QTest::keyClick(t.taker, Qt::Key_Escape);
    EXPECT_FALSE(t.m().cutMark());
    EXPECT_FALSE(t.passedOn(Qt::Key_Escape));
    t.m().selectRange(Span {1, 2});
    QTest::keyClick(t.taker, Qt::Key_Escape);
    EXPECT_FALSE(t.m().selectedRange());
    EXPECT_FALSE(t.passedOn(Qt::Key_Escape));
    QTest::keyClick(t.taker, Qt::Key_Escape);
    EXPECT_TRUE(t.passedOn(Qt::Key_Escape)) << "nothing marked or selected";
}

TEST(EditorKeys, NoKeyWorksDuringATourOrBeforeLoading)
{
    {
        KeyTake t;
        t.answers.tour = true;
        for (const auto key : {Qt::Key_Space, Qt::Key_Z, Qt::Key_Right})
            QTest::keyClick(t.taker, key);
        EXPECT_TRUE(t.passedOn(Qt::Key_Space) && t.passedOn(Qt::Key_Z) && t.passedOn(Qt::Key_Right));
        EXPECT_FALSE(t.m().isPlaying());
        EXPECT_TRUE(t.m().settings().zooms.empty());
    }
    KeyTake t(20, false);
    ASSERT_FALSE(t.m().isLoaded());
    QTest::keyClick(t.taker, Qt::Key_Z);
    EXPECT_TRUE(t.passedOn(Qt::Key_Z));
    EXPECT_TRUE(waitLoaded(t.m()));
    EXPECT_TRUE(t.m().settings().zooms.empty());
}

TEST(EditorKeys, EscDuringAnExportCancelsItFromATextField)
{
    KeyTake t;
    const fs::path destination = t.take.file("Take 1.mp4");
    t.answers.saveAnswer = destination;
    t.m().exportTake();
    ASSERT_TRUE(t.m().exportProgress());
    t.field->setFocus();
    // While it runs, no other key works.
    QTest::keyClick(t.field, Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_TRUE(t.m().settings().zooms.empty());
    QTest::keyClick(t.field, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !EditorModelTestAccess::exportRunning(t.m()); }, 120000));
    EXPECT_FALSE(t.m().exportProgress());
    EXPECT_FALSE(t.m().errorMessage());
    EXPECT_FALSE(fs::exists(destination));
    // After it: Esc with a cut mark clears the mark.
    t.focusTaker();
    QTest::keyClick(t.taker, Qt::Key_X);
    QTest::keyClick(t.taker, Qt::Key_Escape);
    EXPECT_FALSE(t.m().cutMark());
}

TEST(EditorKeys, SpaceInADialogReachesTheDialog)
{
    KeyTake t;
    // The editor's own alert, as the desktop shows it.
    editorServices().alert = desktop::runAlert;
    EditorModelTestAccess::setCleaningAudio(t.m(), 0.5);
    bool sawAlert = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        sawAlert = true;
        EXPECT_EQ(box->text(), "Still cleaning up the audio");
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Space);
    });
    t.m().exportTake(); // returns once the alert is answered
    EXPECT_TRUE(sawAlert);
    EXPECT_FALSE(t.m().isPlaying());
    EXPECT_TRUE(t.answers.saves.empty());

    // A dialog of the window: Space presses its button, Return its default.
    QDialog dialog(&t.window);
    auto* button = new QPushButton("OK", &dialog);
    QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
    QTimer::singleShot(0, [&] {
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(t.m().isPlaying());
}
