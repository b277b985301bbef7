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

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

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

// Clicks segment `index` of a picker.
inline void clickSegment(SegmentedPicker* picker, int index)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

// Chooses entry `text` of a menu picker as a person does: opens its menu and
// clicks the entry.
inline void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ASSERT_GE(i, 0) << text.toStdString();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QModelIndex index = box->model()->index(i, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->window()->isVisible(); }, 5000));
}

} // namespace quorbel::test
