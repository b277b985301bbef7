// The export options panel on loaded takes: the format picker's two
// assignments, the size and quality choices, the estimate and length lines,
// Return as the default action, and pictures of the panel.

#include "editor/model/editor_test_support.h"
#include "editor/window/export_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/segmented_picker.h"
#include "app/ui/theme.h"
#include "pipeline/video_composition.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

struct PanelTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<ExportPanel> panel;
    DialogAnswers answers;

    // `openable` false: a screen file without video, which never loads.
    explicit PanelTake(double seconds, bool openable = true)
    {
        Theme::apply(*qApp); // the application's look, as the pictures show it
        if (openable)
            writePatternScreen(take, 320, 180, seconds);
        else
            ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", q(take.file("screen.mov"))});
        model = std::make_unique<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        EXPECT_EQ(model->isLoaded(), openable);
        model->player().setMuted(true);
        panel = std::make_unique<ExportPanel>(*model);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    ~PanelTake()
    {
        panel.reset();
        model->teardown();
    }
    EditorModel& m() { return *model; }
    void set(const std::function<void(EditSettings&)>& change)
    {
        EditSettings s = m().settings();
        change(s);
        m().setSettings(s);
    }
    void save(const std::string& name)
    {
        // Sections shown or hidden ask for a new layout by posted events.
        QTest::qWait(20);
        panel->adjustSize();
        panel->grab().save(QString::fromStdString((screenshotDir("editor") / name).string()));
    }
    // Picks the entry of the format picker as a person does.
    void chooseFormat(int index)
    {
        QComboBox* picker = panel->formatPicker();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
};

void clickSegment(SegmentedPicker* picker, int index)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
}

} // namespace

TEST(ExportPanel, TheFormatPickerReadsAndWritesTwoFields)
{
    PanelTake t(2);
    struct Case {
        bool gif, hevc;      // before
        int shown;           // what the picker shows
        int chosen;          // the entry picked
        bool wantGif, wantHevc;
        int assignments;
    };
    const Case cases[] = {
        {true, true, 2, 0, false, false, 2},   // GIF over HEVC shows GIF; H.264 clears both
        {false, false, 0, 1, false, true, 2},
        {false, true, 1, 2, true, true, 1},    // a GIF keeps the codec it does not use
        {true, false, 2, 1, false, true, 2},
        {false, true, 1, 1, false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.shown) + " → " + std::to_string(c.chosen));
        t.set([&](EditSettings& s) {
            s.exportGIF = c.gif;
            s.exportHEVC = c.hevc;
        });
        EXPECT_EQ(t.panel->formatPicker()->currentIndex(), c.shown);
        std::vector<std::pair<bool, bool>> seen;
        const auto connection = QObject::connect(&t.m(), &EditorModel::settingsAssigned, [&] {
            seen.emplace_back(t.m().settings().exportGIF, t.m().settings().exportHEVC);
        });
        t.chooseFormat(c.chosen);
        QObject::disconnect(connection);
        EXPECT_EQ(static_cast<int>(seen.size()), c.assignments);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front().first, c.wantGif) << "the format first";
        EXPECT_EQ(t.m().settings().exportGIF, c.wantGif);
        EXPECT_EQ(t.m().settings().exportHEVC, c.wantHevc);
        EXPECT_EQ(t.panel->formatPicker()->currentIndex(), c.chosen);
    }
    EXPECT_EQ(t.panel->formatPicker()->toolTip(),
              "HEVC files are smaller, but some older players can't open them. GIFs loop and have no sound.");
}

TEST(ExportPanel, AGifHasAFixedSizeNoQualityAndItsOwnButton)
{
    PanelTake t(2);
    t.set([](EditSettings& s) { s.exportGIF = true; });
    EXPECT_FALSE(t.panel->sizePicker()->isVisible());
    EXPECT_FALSE(t.panel->qualityPicker()->isVisible());
    EXPECT_FALSE(t.panel->estimateLine()->isVisible());
    const auto labels = t.panel->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == "480p · 15 fps · no sound";
    }));
    EXPECT_FALSE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == "Quality";
    }));
    EXPECT_EQ(t.panel->exportButton()->text(), "Export GIF");
    // Shorter without the quality section, and still a size a popover can take.
    const QSize gifSize = t.panel->sizeHint();
    EXPECT_EQ(gifSize.width(), 320);
    EXPECT_GT(gifSize.height(), 100);
    t.save("export-panel-gif.png");
    t.chooseFormat(0);
    EXPECT_TRUE(t.panel->qualityPicker()->isVisible());
    EXPECT_GT(t.panel->sizeHint().height(), gifSize.height());
    EXPECT_EQ(t.panel->exportButton()->text(), "Export MP4");
}

TEST(ExportPanel, SizeAndQualitySegmentsWriteTheDocument)
{
    PanelTake t(2);
    const std::int64_t heights[] = {720, 1080, 1440, 2160};
    for (int i = 3; i >= 0; --i) {
        clickSegment(t.panel->sizePicker(), i);
        EXPECT_EQ(t.m().settings().exportHeight, heights[i]);
        EXPECT_EQ(t.panel->sizePicker()->current(), i);
    }
    const ExportQuality qualities[] = {ExportQuality::best, ExportQuality::balanced, ExportQuality::small};
    for (int i = 0; i < 3; ++i) {
        clickSegment(t.panel->qualityPicker(), i);
        EXPECT_EQ(t.m().settings().exportQuality, qualities[i]);
    }
    // A stored height that is none of the four: no segment, the estimate uses it.
    t.set([](EditSettings& s) { s.exportHeight = 900; });
    EXPECT_EQ(t.panel->sizePicker()->current(), -1);
    EXPECT_EQ(t.m().settings().exportHeight, 900);
}

TEST(ExportPanel, TheEstimateFollowsTheFrameSizeRule)
{
    // Frame sizes: the aspect's base scaled so its short side is the height,
    // both sides even.
    struct Case {
        OutputAspect aspect;
        std::int64_t height;
        double width, tall;
    };
    const Case cases[] = {
        {OutputAspect::wide, 720, 1280, 720},      {OutputAspect::classic, 1080, 1440, 1080},
        {OutputAspect::vertical, 720, 720, 1280},  {OutputAspect::square, 2160, 2160, 2160},
        {OutputAspect::wide, 2160, 3840, 2160},    {OutputAspect::vertical, 2160, 2160, 3840},
        {OutputAspect::wide, 900, 1600, 900},      {OutputAspect::classic, 721, 962, 722},
    };
    for (const auto& c : cases) {
        for (const bool hevc : {false, true})
            for (const auto quality : {ExportQuality::best, ExportQuality::balanced, ExportQuality::small}) {
                EditSettings s;
                s.aspect = c.aspect;
                s.exportHeight = c.height;
                s.exportHEVC = hevc;
                s.exportQuality = quality;
                const double rate = static_cast<double>(videoBitrate(quality, c.width, c.tall, 60, hevc)) + 160000;
                EXPECT_DOUBLE_EQ(CompositionBuilder::estimatedExportBytes(s, 10), rate * 10 / 8)
                    << c.height << " " << hevc;
            }
    }
    EXPECT_EQ(CompositionBuilder::estimatedExportBytes(EditSettings {}, 0), 0) << "nothing to export";
}

TEST(ExportPanel, TheEstimateAndLengthLines)
{
    PanelTake t(60);
    ASSERT_NEAR(t.m().outputDuration(), 60, 1e-9);
    struct Case {
        bool hevc;
        ExportQuality quality;
        std::int64_t height;
        const char* line;
    };
    // 60 × (1920 × 1080 × 60 × 0.04 × 1.6 + 160,000) ÷ 8 = 60,919,680 bytes.
    const Case cases[] = {
        {false, ExportQuality::balanced, 1080, "Sharp, for most sharing · up to about 60.9 MB"},
        {true, ExportQuality::balanced, 1080, "Sharp, for most sharing · up to about 38.5 MB"},
        {false, ExportQuality::best, 1080, "For YouTube and keeping · up to about 120.6 MB"},
        {false, ExportQuality::small, 720, "For Slack, email and chat · up to about 11.8 MB"},
        // A stored height no choice offers, far too large for any encoder: a
        // large estimate, never a wrapped one.
        {false, ExportQuality::best, 9'000'000'000'000'000'000, nullptr},
    };
    for (const auto& c : cases) {
        t.set([&](EditSettings& s) {
            s.exportHEVC = c.hevc;
            s.exportQuality = c.quality;
            s.exportHeight = c.height;
        });
        // The size keeps its unit on its line.
        const QString line = t.panel->estimateLine()->text().replace(QChar(0x00A0), QLatin1Char(' '));
        if (c.line)
            EXPECT_EQ(line, c.line);
        else
            EXPECT_TRUE(line.startsWith("For YouTube and keeping · up to about ") && line.endsWith(" EB")) << line.toStdString();
    }
    EXPECT_EQ(t.panel->lengthLine()->text(), "Length 1:00");
    t.set([](EditSettings& s) {
        s.exportHEVC = false;
        s.exportQuality = ExportQuality::balanced;
        s.exportHeight = 1080;
    });
    t.save("export-panel-mp4.png");
    // Cuts shorten the length the line shows.
    t.set([](EditSettings& s) { s.cuts = {CutRange {QUuid::createUuid(), 10, 15.5}}; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.panel->lengthLine()->text() == "Length 54.5s"; }, 10000))
        << t.panel->lengthLine()->text().toStdString();
}

TEST(ExportPanel, ReturnStartsTheExportOnlyWhenAllowed)
{
    {
        // Not loaded: nothing happens and the panel stays open.
        PanelTake t(2, false);
        t.m().setShowExportOptions(true);
        EXPECT_FALSE(t.panel->exportButton()->isEnabled());
        QTest::keyClick(t.panel.get(), Qt::Key_Return);
        EXPECT_TRUE(t.m().showExportOptions());
        EXPECT_TRUE(t.answers.saves.empty());
    }
    PanelTake t(20);
    t.m().setShowExportOptions(true);
    QTest::keyClick(t.panel.get(), Qt::Key_Return);
    EXPECT_FALSE(t.m().showExportOptions()) << "the popover closes first";
    ASSERT_EQ(t.answers.saves.size(), 1u) << "then the export asks where";
    EXPECT_FALSE(t.m().exportProgress()) << "the save panel was cancelled";

    // While an export runs the button is off and Return does nothing.
    t.answers.saveAnswer = t.take.file("Take 1.mp4");
    QTest::mouseClick(t.panel->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(t.m().exportProgress());
    EXPECT_FALSE(t.panel->exportButton()->isEnabled());
    t.save("export-panel-exporting.png");
    t.m().setShowExportOptions(true);
    QTest::keyClick(t.panel.get(), Qt::Key_Return);
    EXPECT_TRUE(t.m().showExportOptions());
    EXPECT_EQ(t.answers.saves.size(), 2u);
    t.m().cancelExport();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.panel->exportButton()->isEnabled(); }, 120000));
    EXPECT_FALSE(fs::exists(t.take.file("Take 1.mp4")));
}

TEST(ExportPanel, PicturesOfItsStates)
{
    PanelTake t(95);
    t.set([](EditSettings& s) {
        s.exportHEVC = true;
        s.exportHeight = 2160;
        s.exportQuality = ExportQuality::best;
    });
    t.save("export-panel-hevc-4k.png");
    const QImage picture = t.panel->grab().toImage();
    EXPECT_EQ(picture.width(), 320 * picture.devicePixelRatio());
    // The button's yellow capsule is drawn at the bottom right.
    const QRect button = t.panel->exportButton()->geometry();
    EXPECT_EQ(picture.pixelColor(button.left() + 8, button.center().y()).rgb(), Theme::yellow.rgb());
    EXPECT_GT(button.right(), 320 - 16 - 2);
    EXPECT_EQ(t.panel->lengthLine()->text(), "Length 1:35");
}
