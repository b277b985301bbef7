// The undo history driven by real input: QTest presses, drags, clicks, keys
// and wheel turns on widgets whose handlers edit the document, delivered
// through an application object that marks the current input event.

#include "editor_test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

using namespace quorbel;
using namespace quorbel::test;

namespace {

// Edits the document from mouse, key and wheel input, as a slider or a
// canvas of the editor would.
class EditPad : public QWidget {
public:
    explicit EditPad(EditorModel& model) : model_(model) { setFixedSize(200, 100); }
    bool pressEdits = true; // as a canvas does; a slider's handle changes nothing when pressed

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        if (pressEdits)
            change([](EditSettings& s) { s.padding += 0.01; });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            change([](EditSettings& s) { s.padding += 0.001; });
    }
    void keyPressEvent(QKeyEvent*) override { change([](EditSettings& s) { s.shadow += 0.01; }); }
    void wheelEvent(QWheelEvent*) override { change([](EditSettings& s) { s.cornerRadius += 0.001; }); }

private:
    template <typename F>
    void change(F f)
    {
        EditSettings s = model_.settings();
        f(s);
        model_.setSettings(s);
    }
    EditorModel& model_;
};

struct Editor {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;
    QWidget window;
    EditPad* pad = nullptr;
    QPushButton* once = nullptr;  // one change per click
    QPushButton* twice = nullptr; // two changes in one click
    QSpinBox* spin = nullptr;     // the export height, one change per value

    Editor()
    {
        writeIndexScreen(take, 1);
        model = std::make_unique<EditorModel>(take.recording());
        auto* layout = new QVBoxLayout(&window);
        pad = new EditPad(*model);
        once = new QPushButton("once");
        twice = new QPushButton("twice");
        spin = new QSpinBox;
        spin->setRange(0, 100000);
        spin->setValue(1080);
        for (QWidget* w : std::initializer_list<QWidget*> {pad, once, twice, spin})
            layout->addWidget(w);
        QObject::connect(once, &QPushButton::clicked, [this] {
            EditSettings s = model->settings();
            s.exportHeight += 2;
            model->setSettings(s);
        });
        QObject::connect(twice, &QPushButton::clicked, [this] {
            EditSettings s = model->settings();
            s.showKeys = !s.showKeys;
            model->setSettings(s);
            s.exportGIF = !s.exportGIF;
            model->setSettings(s);
        });
        QObject::connect(spin, &QSpinBox::valueChanged, [this](int v) {
            EditSettings s = model->settings();
            s.exportHeight = v;
            model->setSettings(s);
        });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(waitLoaded(*model));
    }
    ~Editor() { model->teardown(); }

    EditorModel& m() { return *model; }
    std::size_t depth() const { return model->document().undoDepth(); }
    void settle() { QTest::qWait(700); } // past the step timer
    void wheel(QWidget* w)
    {
        QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
};

} // namespace

// A press, its moves and its release are one gesture: one step, even when
// the button is held still longer than a step stays open, and the next drag
// a fraction of a second later is a step of its own.
TEST(EditorHistory, EachDragIsOneStepFromItsPressToItsRelease)
{
    Editor e;
    const EditSettings original = e.m().settings();
    const auto drag = [&](int pauseMs) {
        QTest::mousePress(e.pad, Qt::LeftButton, {}, QPoint(10, 50));
        for (int x = 20; x <= 60; x += 10) {
            QTest::mouseMove(e.pad, QPoint(x, 50));
            if (x == 40 && pauseMs)
                QTest::qWait(pauseMs);
        }
        QTest::mouseRelease(e.pad, Qt::LeftButton, {}, QPoint(60, 50));
    };
    drag(0); // its press edits too
    const EditSettings afterFirst = e.m().settings();
    ASSERT_NE(afterFirst.padding, original.padding);
    QTest::qWait(300);
    e.pad->pressEdits = false;
    drag(700);
    const EditSettings afterSecond = e.m().settings();
    ASSERT_NE(afterSecond.padding, afterFirst.padding);
    QTest::mouseClick(e.once, Qt::LeftButton);
    EXPECT_TRUE(e.m().canUndo());
    e.settle();
    EXPECT_EQ(e.depth(), 3u) << "two drags 0.3 s apart, then a click";

    e.m().undo();
    EXPECT_EQ(e.m().settings(), afterSecond);
    e.m().undo();
    EXPECT_EQ(e.m().settings(), afterFirst);
    e.m().undo();
    EXPECT_EQ(e.m().settings(), original);
    EXPECT_FALSE(e.m().canUndo());
    EXPECT_TRUE(e.m().canRedo());
}

TEST(EditorHistory, ClicksAreStepsAndOneClickIsOneStep)
{
    Editor e;
    const EditSettings original = e.m().settings();
    QTest::mouseClick(e.twice, Qt::LeftButton); // two changes, one click
    const EditSettings afterTwice = e.m().settings();
    e.settle();
    QTest::mouseClick(e.once, Qt::LeftButton);
    e.settle();
    EXPECT_EQ(e.depth(), 2u);
    e.m().undo();
    EXPECT_EQ(e.m().settings(), afterTwice);
    e.m().undo();
    EXPECT_EQ(e.m().settings(), original) << "both changes of the one click undone together";
}

TEST(EditorHistory, KeysAndWheelTurnsMergeAndAChangeBackRecordsNothing)
{
    Editor e;
    e.spin->setFocus();
    // Up then down: a step that ends where it began.
    QTest::keyClick(e.spin, Qt::Key_Up);
    EXPECT_TRUE(e.m().canUndo()) << "a step is open";
    QTest::keyClick(e.spin, Qt::Key_Down);
    e.settle();
    EXPECT_EQ(e.depth(), 0u);
    EXPECT_FALSE(e.m().canUndo()) << "nothing to undo once the step closed empty";

    const EditSettings original = e.m().settings();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(e.spin, Qt::Key_Up);
    e.settle();
    const EditSettings afterKeys = e.m().settings();
    for (int i = 0; i < 3; ++i)
        e.wheel(e.pad);
    e.settle();
    EXPECT_EQ(e.depth(), 2u) << "five key presses, then three wheel turns";
    e.m().undo();
    EXPECT_EQ(e.m().settings(), afterKeys);
    e.m().undo();
    EXPECT_EQ(e.m().settings(), original);
}

TEST(EditorHistory, TheHistoryKeepsTwoHundredSteps)
{
    Editor e;
    const int64_t start = e.m().settings().exportHeight;
    for (int i = 0; i < 201; ++i)
        QTest::mouseClick(e.once, Qt::LeftButton);
    e.settle();
    EXPECT_EQ(e.depth(), 200u);
    int undone = 0;
    while (e.m().canUndo() && undone < 300) {
        e.m().undo();
        ++undone;
    }
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(e.m().settings().exportHeight, start + 2) << "the first step fell out of the history";
}

TEST(EditorHistory, UndoRightAfterAnEditAndRedoAfterANewOne)
{
    Editor e;
    const EditSettings original = e.m().settings();
    QTest::mouseClick(e.once, Qt::LeftButton);
    e.m().undo(); // before the step timer
    EXPECT_EQ(e.m().settings(), original);
    EXPECT_TRUE(e.m().canRedo());
    QTest::mouseClick(e.twice, Qt::LeftButton);
    const EditSettings edited = e.m().settings();
    e.m().redo();
    EXPECT_EQ(e.m().settings(), edited) << "the new edit emptied the redo list";
    EXPECT_FALSE(e.m().canRedo());
}

TEST(EditorHistory, UndoClearsSelectionsOfItemsThatAreGone)
{
    Editor e;
    ZoomSegment zoom;
    zoom.start = 0.2;
    zoom.end = 0.8;
    CutRange cut {QUuid::createUuid(), 0.1, 0.2};
    EditSettings s = e.m().settings();
    s.cuts = {cut};
    e.m().setSettings(s); // no input event: a step of its own
    s.zooms = {zoom};
    e.m().setSettings(s);
    const EditSettings withZoom = e.m().settings();
    // Each selection in turn, with the zoom's edit undone and redone.
    e.m().setSelectedCut(cut.id);
    e.m().undo();
    EXPECT_TRUE(e.m().settings().zooms.empty());
    EXPECT_EQ(e.m().selectedCut(), cut.id) << "the cut is still there";
    e.m().redo();
    e.m().setSelectedRange(Span {0.3, 0.4});
    e.m().undo();
    EXPECT_EQ(e.m().selectedRange(), (Span {0.3, 0.4})) << "a range stays";
    e.m().redo();
    ASSERT_EQ(e.m().settings(), withZoom);
    e.m().setSelectedZoom(zoom.id);
    EXPECT_FALSE(e.m().selectedRange()) << "one thing is selected at a time";
    e.m().undo();
    EXPECT_FALSE(e.m().selectedZoom().has_value()) << "the zoom is gone";
}

TEST(EditorHistory, ChangesBeforeLoadingAreSavedButNotUndoable)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    EditorModel model(take.recording());
    EditSettings s = model.settings();
    s.padding = 0.3;
    model.setSettings(s);
    ASSERT_TRUE(waitLoaded(model));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readEditSettings(take.folder()).settings.padding == 0.3; }, 10000));
    EXPECT_FALSE(model.canUndo());
    // Teardown with a step open does not record it.
    s.padding = 0.4;
    model.setSettings(s);
    EXPECT_TRUE(model.document().stepOpen());
    model.teardown();
    EXPECT_EQ(model.document().undoDepth(), 0u);
    EXPECT_EQ(readEditSettings(take.folder()).settings.padding, 0.4);
}
