#pragma once
// Takes for the sidebar and panel tests, the sidebar over a model of one,
// and the gestures a person makes on the panels' controls.

#include "editor/model/editor_test_support.h"
#include "editor/panels/editor_sidebar.h"
#include "editor/panels/install_editor_panels.h"
#include "editor/panels/panel.h"

#include "app/ui/color_well.h"
#include "app/ui/segmented_picker.h"
#include "app/ui/switch_row.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "app/ui/value_slider.h"
#include "model/recording_meta.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel::test {

// A take folder "Take 1" (or `name`) with a gray screen movie of `seconds`,
// a camera movie with a voice when `camera`, the record `meta` and, when
// given, an edit document.
struct PanelTake {
    std::optional<TempHome> home; // when the take lives among the takes (Recording::root())
    QTemporaryDir dir;
    std::filesystem::path folder;

    PanelTake(double seconds, bool camera, const RecordingMeta& meta = {},
              const std::optional<EditSettings>& edits = std::nullopt, bool amongTakes = false)
    {
        if (amongTakes) {
            home.emplace();
            folder = Recording::root() / "Take 1";
        } else {
            folder = std::filesystem::path(dir.path().toStdString()) / "Take 1";
        }
        std::filesystem::create_directories(folder);
        const QString d = QString::number(seconds);
        ffmpeg({"-f", "lavfi", "-i", "color=c=0x404850:s=320x180:r=10:d=" + d, "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", q(folder / "screen.mov")});
        if (camera)
            ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=10:d=" + d, "-f", "lavfi", "-i", "sine=d=" + d,
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                    q(folder / "capture.mov")});
        meta.write(folder);
        if (edits)
            writeEditSettings(folder, *edits);
    }
    Recording recording() const { return Recording {folder}; }
};

// A record whose pointer was kept out of the picture, with `clicks` clicks
// and `keys` shortcuts.
inline RecordingMeta drawnPointer(int clicks = 0, int keys = 0)
{
    RecordingMeta meta;
    meta.cursorHidden = true;
    for (int i = 0; i < clicks; ++i)
        meta.clicks.push_back({0.5 + i, 0.5, 0.5});
    for (int i = 0; i < keys; ++i)
        meta.keys.push_back({0.4 + i, "⌘S"});
    return meta;
}

// The sidebar over a loaded model of `recording`, 270 wide, on screen.
struct SidebarFixture {
    DialogAnswers answers;
    std::shared_ptr<EditorModel> model;
    std::unique_ptr<EditorSidebar> sidebar;
    int closed = 0;
    std::vector<Recording> deleted;

    explicit SidebarFixture(const Recording& recording, QSize size = {270, 1200})
    {
        Theme::apply(*qApp);
        installEditorPanels();
        model = std::make_shared<EditorModel>(recording);
        EXPECT_TRUE(waitLoaded(*model));
        model->player().setMuted(true);
        sidebar = std::make_unique<EditorSidebar>(
            *model, EditorViewActions {[this] { ++closed; }, {}, [this](const Recording& r) { deleted.push_back(r); }});
        sidebar->resize(size);
        sidebar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sidebar.get()));
    }
    ~SidebarFixture()
    {
        sidebar.reset();
        model->teardown();
    }
    EditorModel& m() { return *model; }
    const EditSettings& s() { return model->settings(); }
    // Only section `id` open.
    void openOnly(const QString& id)
    {
        model->setExpanded({id});
        QCoreApplication::processEvents();
    }
    // The panel of the open section `id`.
    QWidget* panel(const QString& id) { return sidebar->section(id)->panel(); }
    // Steps of the undo history, the open one included.
    std::size_t steps() const { return model->document().undoDepth() + (model->document().stepOpen() ? 1 : 0); }
    QImage grab() { return sidebar->grab().toImage(); }
};

// The visible child of `root` of type W whose text (or title) is `text`.
template <typename W>
W* findShown(QWidget* root, const QString& text)
{
    for (W* w : root->findChildren<W*>()) {
        if (!w->isVisibleTo(root))
            continue;
        if constexpr (std::is_base_of_v<QAbstractButton, W>) {
            if (w->text() == text)
                return w;
        } else if constexpr (std::is_same_v<W, SwitchRow>) {
            if (w->title() == text)
                return w;
        } else if constexpr (std::is_same_v<W, QLabel>) {
            if (w->text() == text)
                return w;
        }
    }
    return nullptr;
}

// The slider row titled `title` shown in `root`.
inline ValueSlider* sliderTitled(QWidget* root, const QString& title)
{
    for (ValueSlider* s : root->findChildren<ValueSlider*>())
        if (s->isVisibleTo(root))
            for (QLabel* l : s->findChildren<QLabel*>())
                if (l->text() == title)
                    return s;
    return nullptr;
}

// The menu picker (or colour well) in the row titled `title`.
template <typename W>
W* inRowTitled(QWidget* root, const QString& title)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == title && l->isVisibleTo(root))
            if (W* w = l->parentWidget()->findChild<W*>())
                return w;
    return nullptr;
}

// Where the centre of the slider's handle lies at `fraction` of its range.
inline QPoint handleAt(QSlider* slider, double fraction)
{
    const int length = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int position = QStyle::sliderPositionFromValue(
        slider->minimum(), slider->maximum(),
        slider->minimum() + int(std::lround(std::clamp(fraction, 0.0, 1.0) * (slider->maximum() - slider->minimum()))),
        slider->width() - length);
    return {position + length / 2, slider->height() / 2};
}

// Drags the slider's handle from where it is to `fraction` of its range in
// `steps` moves, as the pointer does.
inline void dragSlider(ValueSlider* row, double fraction, int steps = 10)
{
    QSlider* slider = row->findChild<QSlider*>();
    const double from = double(slider->value() - slider->minimum()) / (slider->maximum() - slider->minimum());
    QTest::mousePress(slider, Qt::LeftButton, {}, handleAt(slider, from));
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(slider, handleAt(slider, from + (fraction - from) * i / steps));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handleAt(slider, fraction));
}

inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Whether `w` is there and shown in `root`.
inline bool shownIn(QWidget* root, QWidget* w) { return w && w->isVisibleTo(root); }

// The texts of the hints shown in `root`, top to bottom.
inline QStringList hintsShown(QWidget* root)
{
    QStringList out;
    for (HintText* h : root->findChildren<HintText*>())
        if (h->isVisibleTo(root))
            out << h->text();
    return out;
}

// The labels of a grid's tiles, row by row as laid out.
template <typename Tile>
std::vector<QStringList> rowsOf(const std::vector<Tile*>& tiles)
{
    std::map<int, QStringList> rows;
    for (Tile* t : tiles)
        rows[t->geometry().y()] << t->text();
    std::vector<QStringList> out;
    for (auto& [y, row] : rows)
        out.push_back(row);
    return out;
}

// The tiles drawn as the current choice.
template <typename Tile>
std::vector<Tile*> chosenOf(const std::vector<Tile*>& tiles)
{
    std::vector<Tile*> out;
    for (Tile* t : tiles)
        if (t->isChosen())
            out.push_back(t);
    return out;
}

// The segmented picker shown in `root` that offers `label`.
inline SegmentedPicker* pickerOffering(QWidget* root, const QString& label)
{
    for (SegmentedPicker* p : root->findChildren<SegmentedPicker*>())
        if (p->isVisibleTo(root) && p->labels().contains(label))
            return p;
    return nullptr;
}

// Every slider row titled `title` shown in `root`, in the order the panel
// made them (two panels have two "Size" sliders).
inline std::vector<ValueSlider*> slidersTitled(QWidget* root, const QString& title)
{
    std::vector<ValueSlider*> out;
    for (ValueSlider* s : root->findChildren<ValueSlider*>())
        if (s->isVisibleTo(root))
            for (QLabel* l : s->findChildren<QLabel*>())
                if (l->text() == title) {
                    out.push_back(s);
                    break;
                }
    return out;
}

// The tiles of the grid `tile` lies in, in grid order.
template <typename Tile>
std::vector<Tile*> tilesBeside(Tile* tile)
{
    if (!tile)
        return {};
    const QList<Tile*> all = tile->parentWidget()->template findChildren<Tile*>(Qt::FindDirectChildrenOnly);
    return {all.begin(), all.end()};
}

// The pixel at `at` of the widget as it paints once the rows shown or hidden
// by the last change are laid out again (the event loop does that before any
// paint).
inline QColor pixelOf(QWidget* w, QPoint at)
{
    QCoreApplication::processEvents();
    return w->grab().toImage().pixelColor(at);
}

inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A slider dragged to one end of its track: the value it then holds in the
// document and the text it shows. `nth` picks among sliders of one title.
struct SliderEnd {
    const char* title;
    double (*stored)(const EditSettings&);
    double fraction;
    double value;
    const char* text;
    std::size_t nth = 0;
};

// Drags each slider to its end as a person does: the drag is one undo step
// that leaves the value stored and shown, and one undo puts back everything
// it changed.
inline void checkSliderEnds(SidebarFixture& f, QWidget* panel, std::initializer_list<SliderEnd> ends)
{
    for (const SliderEnd& e : ends) {
        SCOPED_TRACE(std::string(e.title) + " to " + std::to_string(e.fraction));
        const std::vector<ValueSlider*> sliders = slidersTitled(panel, QString::fromUtf8(e.title));
        ASSERT_GT(sliders.size(), e.nth);
        ValueSlider* slider = sliders[e.nth];
        const EditSettings before = f.s();
        const QString textBefore = slider->valueText();
        const std::size_t steps = f.steps();
        dragSlider(slider, e.fraction);
        EXPECT_EQ(f.steps(), steps + 1);
        EXPECT_NEAR(e.stored(f.s()), e.value, 1e-9);
        EXPECT_EQ(slider->valueText(), QString::fromUtf8(e.text));
        f.m().undo();
        EXPECT_TRUE(f.s() == before);
        EXPECT_EQ(slider->valueText(), textBefore);
    }
}

// Clicks segment `index` of a picker.
inline void clickSegment(SegmentedPicker* picker, int index)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

// Chooses entry `text` of a menu picker as a person does: opens its menu and
// picks the entry with the arrow keys and Return (the open menu takes a
// click only once a double-click's time has passed).
inline void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(i, 0) << text.toStdString();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    for (int guard = 0; view->currentIndex().row() != i && guard < box->count(); ++guard)
        QTest::keyClick(view, view->currentIndex().row() < i ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(view->currentIndex().row(), i);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_FALSE(view->window()->isVisible());
}

} // namespace quorbel::test
