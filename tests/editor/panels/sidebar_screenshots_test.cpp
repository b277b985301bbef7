// Pictures of the sidebar and of each panel for a person to look at, under
// <build>/screenshots/sidebar/.

#include "panel_test_support.h"

#include "editor/window/window_test_support.h"
#include "media/scan_fixtures.h"
#include "model/json_support.h"

using namespace quorbel;
using namespace quorbel::test;

namespace {

void save(const QImage& image, const char* name)
{
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString((screenshotDir("sidebar") / name).string()));
}

TextOverlay titled(const char* words, double start)
{
    TextOverlay t;
    t.text = words;
    t.start = start;
    t.end = start + 2;
    return t;
}

// Only section `id` open, 270 × 1200.
void shootPanel(const EditSettings& edits, const RecordingMeta& meta, const char* id, const char* file,
                const std::function<void(SidebarFixture&)>& then = {})
{
    PanelTake take(6, true, meta, edits);
    SidebarFixture f(take.recording(), {270, 1200});
    f.openOnly(QString::fromLatin1(id));
    if (then)
        then(f);
    QCoreApplication::processEvents();
    save(f.grab(), file);
}

} // namespace

TEST(EditorSidebarScreenshots, TheWindowWithItsSidebar)
{
    PanelTake take(6, true, drawnPointer(2, 1));
    installEditorPanels();
    Window w(take.recording());
    QCoreApplication::processEvents();
    save(w.view->grab().toImage(), "window-sidebar.png");
}

TEST(EditorSidebarScreenshots, TheSummariesOfATakeWithEverything)
{
    EditSettings s;
    s.background.gradientID = "ocean";
    s.camera.layout = CameraLayout::sideBySide;
    ZoomSegment zoom;
    zoom.start = 1;
    zoom.end = 3;
    s.zooms = {zoom, zoom};
    s.zooms[1].id = QUuid::createUuid();
    s.zooms[1].start = 8;
    s.zooms[1].end = 10;
    s.cursor.style = CursorStyle::dot;
    s.cursor.clickStyle = ClickStyle::circle;
    s.texts = {titled("One", 0.5), titled("Two", 4), titled("Three", 9)};
    Caption caption;
    caption.start = 1;
    caption.end = 2;
    caption.text = "Hello";
    s.captions = {caption};
    s.captionStyle.enabled = false;
    BlurRegion blur;
    blur.end = 4;
    s.blurs = {blur};
    s.cuts = {CutRange {QUuid::createUuid(), 2, 4}, CutRange {QUuid::createUuid(), 6, 8.75}};
    PanelTake take(12, true, drawnPointer(2, 1), s);
    SidebarFixture f(take.recording(), {270, 560});
    f.m().setExpanded({});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(f.m().outputDuration() - 7.25) < 1e-6; }, 10000));
    QCoreApplication::processEvents();
    save(f.grab(), "sidebar-summaries.png");
}

TEST(EditorSidebarScreenshots, EachPanel)
{
    {
        EditSettings s;
        s.background.gradientID = "ocean";
        s.aspect = OutputAspect::vertical;
        s.zoomStyle = ZoomStyle::lens;
        s.smartVertical = true;
        shootPanel(s, drawnPointer(2, 1), "background", "background-panel.png",
                   [](SidebarFixture& f) { f.m().setReelOverlay(ReelPlatform::tiktok); });
    }
    {
        EditSettings s;
        s.camera.layout = CameraLayout::topLeft;
        s.autoSpotlight = false;
        LayoutSection section;
        section.start = 1;
        section.end = 4;
        section.kind = SectionKind::split;
        s.sections = {section};
        shootPanel(s, drawnPointer(2, 1), "camera", "camera-panel.png",
                   [id = section.id](SidebarFixture& f) { f.m().selectSection(id); f.openOnly("camera"); });
    }
    {
        EditSettings s;
        s.cursor.style = CursorStyle::ring;
        s.cursor.clickStyle = ClickStyle::circle;
        s.cursor.clickColor = {0.9, 0.1, 0.1, 1};
        shootPanel(s, drawnPointer(), "cursor", "cursor-panel.png");
    }
    {
        EditSettings s;
        s.zoomStyle = ZoomStyle::lens;
        s.zoomRamp = 1.2;
        s.motionBlur = 0.25;
        ZoomSegment zoom;
        zoom.start = 1;
        zoom.end = 3;
        zoom.scale = 2.5;
        zoom.followCursor = false;
        s.zooms = {zoom};
        shootPanel(s, drawnPointer(), "zoom", "zoom-panel.png",
                   [id = zoom.id](SidebarFixture& f) { f.m().selectZoom(id); f.openOnly("zoom"); });
    }
    {
        EditSettings s;
        s.texts = {titled("Welcome back", 1), titled("Chapter two", 3.57)};
        s.texts[0].style = TextStyle::colorPill;
        s.texts[0].accent = {0.12, 0.7, 0.3, 1};
        shootPanel(s, drawnPointer(2, 1), "text", "text-panel.png",
                   [id = s.texts[0].id](SidebarFixture& f) { f.m().selectText(id); f.openOnly("text"); });
    }
}

// The panels of the take's sound, its cuts, blur boxes and captions, 270 × 1600.
TEST(EditorSidebarScreenshots, MorePanels)
{
    const auto shoot = [](const EditSettings& edits, bool camera, const char* id, const char* file,
                          const std::function<void(SidebarFixture&)>& then) {
        PanelTake take(10, camera, drawnPointer(), edits);
        if (edits.music) // the song, in the take's folder
            ffmpeg({"-f", "lavfi", "-i", "sine=d=3", "-c:a", "aac", q(take.folder / edits.music->file)});
        if (edits.privacy.hideSensitive) // what the screen showed
            writeFileAtomically(take.folder / TextScan::fileName,
                                json::dump(encodeJson(TextScan {TextScan {}.version, 10,
                                                                {{2, 1, {evenLine("mail jane@example.com")}}}})));
        SidebarFixture f(take.recording(), {270, 1600});
        f.openOnly(QString::fromLatin1(id));
        then(f);
        QTest::qWait(50);
        save(f.grab(), file);
    };
    {
        EditSettings s;
        s.captionStyle.style = TextStyle::highlight;
        shoot(s, false, "captions", "captions-panel.png", [](SidebarFixture& f) {
            QTemporaryDir dir;
            const std::filesystem::path script = std::filesystem::path(dir.path().toStdString()) / "script.txt";
            writeFileAtomically(script, "Welcome to the demo\nHere is the dashboard\nThanks for watching\n");
            f.answers.openAnswer = script;
            f.m().importCaptions();
            f.m().selectCaption(f.s().captions.at(1).id);
        });
    }
    {
        EditSettings s;
        s.music = MusicSettings {"music-1.m4a", "A very long song title that goes on and on forever"};
        shoot(s, false, "music", "music-panel.png", [](SidebarFixture&) {});
    }
    shoot({}, true, "audio", "audio-panel.png",
          [](SidebarFixture& f) { EditorModelTestAccess::setCleaningAudio(f.m(), 0.999); });
    {
        EditSettings s;
        s.trimStart = 2.5;
        s.trimEnd = 8;
        s.cuts = {CutRange {QUuid::createUuid(), 6, 6.5}};
        shoot(s, false, "cuts", "cuts-panel.png", [](SidebarFixture& f) { f.m().selectRange({4, 5}); });
    }
    {
        EditSettings s;
        s.privacy.hideSensitive = true;
        s.privacy.hideFaces = true;
        s.privacy.phrases = {"Project Falcon"};
        s.privacy.style = BlurStyle::pixelate;
        s.privacy.strength = 0.7;
        shoot(s, false, "privacy", "privacy-panel.png", [](SidebarFixture& f) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.m().foundItems().size() == 1 && f.m().facesMessage(); }, 30000));
        });
    }
    {
        EditSettings s;
        BlurRegion blur;
        blur.end = 10;
        blur.style = BlurStyle::pixelate;
        blur.strength = 0.45;
        s.blurs = {blur};
        shoot(s, false, "blur", "blur-panel.png", [id = blur.id](SidebarFixture& f) { f.m().selectBlur(id); });
    }
}

// The script beside the preview: ready, with a word cut and one spoken; and
// the error of a take without sound.
TEST(EditorSidebarScreenshots, TheScript)
{
    installEditorPanels();
    {
        PanelTake take(16, true, drawnPointer());
        Transcript t;
        std::int64_t id = 0;
        double at = 0.5;
        for (const char* paragraph : {"Welcome back to the quarterly review of our numbers.",
                                      "Here is the dashboard with every region on one page.",
                                      "Thanks for watching and see you next time."}) {
            for (const QString& w : QString::fromLatin1(paragraph).split(' ')) {
                t.words.push_back({id++, w.toStdString(), at, at + 0.3});
                at += 0.35;
            }
            at += 1.5;
        }
        t.write(take.folder);
        Window w(take.recording());
        w.m().setShowScript(true);
        for (const auto& word : t.words)
            if (word.text == "quarterly")
                w.m().cutWords({word});
        for (const auto& word : t.words)
            if (word.text == "dashboard")
                w.m().seek(word.start + 0.1);
        QTest::qWait(300);
        save(w.view->grab().toImage(), "script-ready.png");
    }
    {
        PanelTake take(4, false, drawnPointer());
        Window w(take.recording());
        w.m().setShowScript(true);
        w.m().transcribe();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.m().transcribing(); }, 30000));
        QTest::qWait(50);
        save(w.view->grab().toImage(), "script-empty.png");
    }
}
