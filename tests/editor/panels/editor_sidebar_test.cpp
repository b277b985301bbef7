// The sidebar: which sections are open, the one-line summaries, the footer
// and deleting the take.

#include "panel_test_support.h"

#include "editor/window/window_test_support.h"

#include "app/main_window.h"
#include "app/quorbel_app.h"
#include "app/root_view.h"
#include "app/router.h"
#include "app/ui/link_button.h"
#include "editor/window/editor_hooks.h"
#include "editor/window/editor_view.h"
#include "media/scan_fixtures.h"
#include "model/json_support.h"

#include <QScrollBar>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

QSet<QString> openSections(EditorSidebar& sidebar)
{
    QSet<QString> open;
    for (const auto& name : EditorSidebar::sectionNames) {
        SidebarSection* s = sidebar.section(QString::fromLatin1(name.id));
        if (s->header()->isOpen())
            open.insert(s->id());
        // A panel exactly while open (every section of this issue has one).
        if (sidebarPanels().contains(s->id()))
            EXPECT_EQ(s->panel() != nullptr, s->header()->isOpen()) << name.id;
    }
    return open;
}

QString summaryOf(SidebarFixture& f, const char* id) { return f.sidebar->section(QString::fromLatin1(id))->header()->summary(); }

} // namespace

TEST(EditorSidebar, ATakeOpensBackgroundAndZoomAndTheModelOpensWhatIsSelected)
{
    PanelTake take(4, false, drawnPointer(1));
    SidebarFixture f(take.recording(), {270, 900});
    EXPECT_EQ(openSections(*f.sidebar), (QSet<QString> {"background", "zoom"}));

    // The whole header row clicks; opening one closes nothing.
    SectionHeader* camera = f.sidebar->section("camera")->header();
    QTest::mouseClick(camera, Qt::LeftButton, {}, QPoint(camera->width() - 4, camera->height() / 2));
    EXPECT_EQ(openSections(*f.sidebar), (QSet<QString> {"background", "zoom", "camera"}));

    // Closing drops the panel; reopening builds a new one.
    QPointer<QWidget> zoomPanel = f.panel("zoom");
    click(f.sidebar->section("zoom")->header());
    EXPECT_EQ(openSections(*f.sidebar), (QSet<QString> {"background", "camera"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(zoomPanel.isNull());
    click(f.sidebar->section("zoom")->header());
    ASSERT_NE(f.panel("zoom"), nullptr);

    // Selecting a zoom opens Zoom; selecting a cut opens nothing.
    click(f.sidebar->section("zoom")->header());
    f.m().addZoom();
    const QUuid zoom = f.s().zooms.front().id;
    f.m().setExpanded({});
    f.m().selectZoom(zoom);
    EXPECT_EQ(openSections(*f.sidebar), (QSet<QString> {"zoom"}));
    f.m().setExpanded({});
    f.m().remove({1, 2});
    f.m().selectCut(f.s().cuts.front().id);
    EXPECT_TRUE(openSections(*f.sidebar).isEmpty());
    EXPECT_EQ(summaryOf(f, "cuts"), "1");
}

TEST(EditorSidebar, EachSummaryFollowsItsRule)
{
    PanelTake withCamera(4, true, drawnPointer());
    PanelTake bare(4, false); // the pointer is in the picture
    SidebarFixture av(withCamera.recording(), {270, 400});
    SidebarFixture plain(bare.recording(), {270, 400});
    ASSERT_TRUE(av.m().hasCamera() && av.m().hasMic());
    ASSERT_FALSE(plain.m().hasCamera() || plain.m().hasMic());

    const auto timed = [](int n, auto item) {
        std::vector<decltype(item)> list(std::size_t(n), item);
        for (auto& i : list)
            i.id = QUuid::createUuid();
        return list;
    };
    struct Row {
        const char* what;
        bool camera;
        const char* id;
        std::function<void(EditSettings&)> edit;
        QString summary;
    };
    const Row rows[] = {
        {"a gradient reads its name", true, "background", [](EditSettings& s) { s.background.gradientID = "ocean"; }, "Ocean"},
        {"an unknown gradient reads the fallback's", true, "background",
         [](EditSettings& s) { s.background.gradientID = "plaid"; }, "Sunset"},
        {"a colour", true, "background", [](EditSettings& s) { s.background.kind = BackgroundKind::solid; }, "Color"},
        {"a picture", true, "background", [](EditSettings& s) { s.background.kind = BackgroundKind::image; }, "Image"},
        {"the camera's layout", true, "camera", [](EditSettings& s) { s.camera.layout = CameraLayout::sideBySide; },
         "Side by side"},
        {"no camera whatever the layout", false, "camera",
         [](EditSettings& s) { s.camera.layout = CameraLayout::topLeft; }, "None"},
        {"no zooms", true, "zoom", [](EditSettings&) {}, "0"},
        {"two zooms", true, "zoom", [&](EditSettings& s) { s.zooms = timed(2, ZoomSegment {}); }, "2"},
        {"a drawn pointer with the default ripple", true, "cursor", [](EditSettings&) {}, "Arrow · Ripple"},
        {"a drawn pointer without clicks", true, "cursor",
         [](EditSettings& s) {
             s.cursor.style = CursorStyle::ring;
             s.cursor.clickStyle = ClickStyle::none;
         },
         "Highlight"},
        {"a recorded pointer whatever the style", false, "cursor",
         [](EditSettings& s) {
             s.cursor.style = CursorStyle::dot;
             s.cursor.clickStyle = ClickStyle::circle;
         },
         "Recorded · Circle"},
        {"three texts", true, "text", [&](EditSettings& s) { s.texts = timed(3, TextOverlay {}); }, "3"},
        {"no microphone", false, "audio", [](EditSettings& s) { s.noiseReduction = true; }, "None"},
        {"the microphone as recorded", true, "audio", [](EditSettings&) {}, "Original"},
        {"the cleaned microphone", true, "audio", [](EditSettings& s) { s.noiseReduction = true; }, "Clean"},
        {"no music", true, "music", [](EditSettings&) {}, "None"},
        {"music reads its title as typed", true, "music",
         [](EditSettings& s) { s.music = MusicSettings {"music-1.m4a", "<b>Night</b> & day"}; }, "<b>Night</b> & day"},
        {"no captions", true, "captions", [](EditSettings&) {}, "None"},
        {"captions switched off", true, "captions",
         [&](EditSettings& s) {
             s.captions = timed(2, Caption {});
             s.captionStyle.enabled = false;
         },
         "Hidden"},
        {"captions shown", true, "captions",
         [&](EditSettings& s) {
             s.captions = timed(2, Caption {});
             s.captionStyle.enabled = true;
         },
         "2"},
        {"one blur box", true, "blur", [&](EditSettings& s) { s.blurs = timed(1, BlurRegion {}); }, "1"},
        {"privacy off", true, "privacy", [](EditSettings&) {}, "Off"},
        {"two cuts", true, "cuts",
         [](EditSettings& s) { s.cuts = {CutRange {QUuid::createUuid(), 0.5, 1}, CutRange {QUuid::createUuid(), 2, 2.5}}; },
         "2"},
    };
    for (const Row& row : rows) {
        SidebarFixture& f = row.camera ? av : plain;
        EditSettings s = EditSettings {};
        s.smartVertical = f.s().smartVertical;
        row.edit(s);
        f.m().setSettings(s);
        EXPECT_EQ(summaryOf(f, row.id), row.summary) << row.what;
    }
}

// The privacy summary counts the items left covered and says when a scan
// runs, even with hiding off.
TEST(EditorSidebar, ThePrivacySummaryCountsWhatStaysCovered)
{
    PanelTake take(4, false);
    const TextScan::Line mail = evenLine("mail jane@example.com");
    const TextScan::Line phone = evenLine("call +44 20 7946 0958", 0.1, 0.5);
    writeFileAtomically(take.folder / "text-scan.json",
                        json::dump(encodeJson(TextScan {TextScan {}.version, 4, {{0, 0, {mail, phone}}, {2, 0, {mail}}}})));
    SidebarFixture f(take.recording(), {270, 400});
    EXPECT_EQ(summaryOf(f, "privacy"), "Off");
    f.m().document().set(field<&EditSettings::privacy, &PrivacySettings::hideSensitive>, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.m().foundItems().size() == 2; }, 20000));
    QTest::qWait(50);
    EXPECT_EQ(summaryOf(f, "privacy"), "2 hidden");
    const auto items = f.m().foundItems();
    f.m().toggleShown(items[0]);
    EXPECT_EQ(summaryOf(f, "privacy"), "1 hidden");
    f.m().toggleShown(items[1]);
    EXPECT_EQ(summaryOf(f, "privacy"), "0 hidden");

    f.m().document().set(field<&EditSettings::privacy, &PrivacySettings::hideSensitive>, false);
    EXPECT_EQ(summaryOf(f, "privacy"), "Off");
    EditorModelTestAccess::setScanningFaces(f.m(), 0.3);
    EXPECT_EQ(summaryOf(f, "privacy"), "Reading…");
    EditorModelTestAccess::setScanningFaces(f.m(), std::nullopt);
    EXPECT_EQ(summaryOf(f, "privacy"), "Off");
}

// The footer: the edited length and the take's deletion, which asks first.
TEST(EditorSidebar, TheFooterReadsTheEditedLengthAndStaysPutWhileTheListScrolls)
{
    PanelTake take(12, true, drawnPointer(2, 1));
    SidebarFixture f(take.recording(), {270, 560});
    f.m().document().set(field<&EditSettings::cuts>, {CutRange {QUuid::createUuid(), 2, 6.75}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(f.m().outputDuration() - 7.25) < 1e-6; }, 10000));
    EXPECT_EQ(f.sidebar->lengthText()->text(), "00:07:07");

    QSet<QString> all;
    for (const auto& name : EditorSidebar::sectionNames)
        all.insert(QString::fromLatin1(name.id));
    f.m().setExpanded(all);
    QCoreApplication::processEvents();
    const QRect footer = f.sidebar->footer()->geometry();
    QScrollBar* bar = f.sidebar->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the open sections overflow the column";
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.sidebar->footer()->geometry(), footer);
    EXPECT_EQ(footer.bottom(), f.sidebar->height() - 2) << "at the card's foot, inside its outline";
    EXPECT_GE(f.sidebar->scrollArea()->geometry().bottom(), footer.top() - 1);
}

// A hand-edited document with values no control offers opens in every
// section and stays as it is: showing never writes.
TEST(EditorSidebar, ValuesOutsideTheControlsShowAndStayStored)
{
    EditSettings odd;
    odd.padding = 0.5;
    odd.cornerRadius = 0.5;
    odd.shadow = 3;
    odd.camera.size = 2;
    odd.spotlightSize = 0.1;
    odd.cursor.size = 10;
    odd.cursor.clickSize = -1;
    odd.cursor.clickColor = {2, -1, 0.5, 1};
    odd.lensSize = 5;
    odd.zoomStyle = ZoomStyle::lens;
    odd.zoomRamp = 9;
    odd.motionBlur = 4;
    odd.background.blur = 7;
    odd.background.kind = BackgroundKind::image;
    odd.aspect = OutputAspect::vertical;
    ZoomSegment zoom;
    zoom.start = 0.5;
    zoom.end = 2;
    zoom.scale = 12;
    odd.zooms = {zoom};
    TextOverlay text;
    text.start = 1;
    text.end = 3;
    text.fontSize = 500;
    text.fontName = "A Family Nobody Has";
    text.x = -2;
    odd.texts = {text, text};
    odd.texts[1].id = QUuid::createUuid();
    PanelTake take(4, true, drawnPointer(1, 1), odd);
    const auto stored = readFile(take.folder / "edits.json");
    SidebarFixture f(take.recording(), {270, 900});
    const EditSettings opened = f.s();
    ASSERT_EQ(opened.padding, 0.5);

    QSet<QString> all;
    for (const auto& name : EditorSidebar::sectionNames)
        all.insert(QString::fromLatin1(name.id));
    f.m().setExpanded(all);
    f.m().selectZoom(zoom.id);
    f.m().selectText(text.id);
    QCoreApplication::processEvents();
    QTest::qWait(600); // past the autosave
    EXPECT_EQ(f.s(), opened);
    EXPECT_FALSE(f.m().canUndo());
    EXPECT_EQ(readFile(take.folder / "edits.json"), stored);

    // Shown at the slider's end, the value as stored.
    ValueSlider* padding = sliderTitled(f.panel("background"), "Padding");
    ASSERT_TRUE(padding);
    EXPECT_EQ(padding->valueText(), "50%");
    QSlider* track = padding->findChild<QSlider*>();
    EXPECT_EQ(track->value(), track->maximum());
    // The font nobody has is an entry of its own, chosen.
    QComboBox* font = inRowTitled<QComboBox>(f.panel("text"), "Font");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->currentText(), "A Family Nobody Has");
}

// Deleting asks first: Cancel keeps everything; Delete closes the editor,
// which writes the last edit, then moves the folder to the Trash.
TEST(EditorSidebar, DeleteAsksThenClosesAndMovesTheTakeToTheTrash)
{
    PanelTake take(3, false, {}, std::nullopt, true);
    installEditorPanels();
    DialogAnswers answers;
    AppWindow app;
    QuorbelApp::setRouter(app.router.get());
    app.router->open(take.recording());
    auto* view = qobject_cast<EditorView*>(app.window->rootView()->editorView());
    ASSERT_NE(view, nullptr);
    std::shared_ptr<EditorModel> model = app.router->editor();
    ASSERT_TRUE(waitLoaded(*model));
    auto* sidebar = view->findChild<EditorSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    model->document().set(field<&EditSettings::padding>, 0.15);

    click(sidebar->deleteButton());
    ASSERT_EQ(answers.confirms.size(), 1u);
    const desktop::Confirm& asked = answers.confirms.front();
    EXPECT_EQ(asked.alert.message, "Delete Take 1?");
    EXPECT_EQ(asked.alert.informativeText, "The take is moved to the Trash.");
    EXPECT_EQ(asked.confirmTitle, "Delete");
    EXPECT_EQ(asked.cancelTitle, "Cancel");
    EXPECT_EQ(app.router->editor(), model);
    EXPECT_TRUE(fs::exists(take.folder / "screen.mov"));

    answers.confirmAnswer = true;
    click(sidebar->deleteButton());
    EXPECT_EQ(app.router->editor(), nullptr);
    EXPECT_FALSE(fs::exists(take.folder));
    const fs::path trashed = take.home->home() / ".local" / "share" / "Trash" / "files" / "Take 1";
    ASSERT_TRUE(fs::exists(trashed / "screen.mov"));
    const auto saved = readEditSettings(trashed);
    EXPECT_EQ(saved.settings.padding, 0.15);
    QuorbelApp::setRouter(nullptr);
}
