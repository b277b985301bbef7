// Export through the editor on real files: the checks before the save panel,
// the panel's proposal, MP4 and GIF files read back (ffprobe fields, the GIF's
// blocks, decoded frames and sound), cancelling and failing without harm to
// the destination, late progress reports, the full-size video behind a preview
// copy, edits made while it runs, and closing the editor meanwhile. The tests
// answer the save panel; the file manager is a stand-in on a private bus.

#include "editor_test_support.h"

#include "media/music_media.h"
#include "pipeline/compositor.h"
#include "support/desktop_fakes.h"

#include <QImage>
#include <QProcess>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A screen card filling the frame, nothing drawn over it, small output.
EditSettings plain(std::int64_t height = 360)
{
    EditSettings s;
    s.padding = 0;
    s.cornerRadius = 0;
    s.shadow = 0;
    s.motionBlur = 0;
    s.cursor.style = CursorStyle::hidden;
    s.exportHeight = height;
    return s;
}

struct ExportTake {
    TakeFolder take;
    std::shared_ptr<EditorModel> model;
    DialogAnswers answers;
    FakeFileManager fileManager;

    // A 16:9 pattern screen of `seconds`, unless `screen` made one.
    explicit ExportTake(double seconds, const EditSettings& settings = plain(),
                        const std::function<void(const TakeFolder&)>& screen = {})
    {
        EXPECT_TRUE(fileManager.registered()) << "no session bus";
        if (screen)
            screen(take);
        else
            writePatternScreen(take, 320, 180, seconds);
        writeEditSettings(take.folder(), settings);
        model = std::make_shared<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        model->player().setMuted(true);
    }
    ~ExportTake()
    {
        if (model)
            model->teardown();
    }
    EditorModel& m() { return *model; }
    fs::path destination(const char* name = "Take 1.mp4") const { return take.file(name); }
    // Starts an export to `to`.
    void start(const fs::path& to)
    {
        answers.saveAnswer = to;
        m().exportTake();
        EXPECT_TRUE(m().exportProgress()) << "running";
    }
    bool ended() { return QTest::qWaitFor([&] { return !EditorModelTestAccess::exportRunning(m()); }, 300000); }
    // The files of the take folder but the edit document.
    std::set<std::string> files() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(take.folder()))
            if (e.path().filename() != "edits.json")
                out.insert(e.path().filename().string());
        return out;
    }
    QString uri(const fs::path& p) const { return QString::fromUtf8(QUrl::fromLocalFile(q(p)).toEncoded()); }
};

// The picture of a movie at `seconds`, decoded by ffmpeg.
QImage frameOf(const fs::path& movie, double seconds)
{
    QTemporaryDir dir;
    const QString png = dir.filePath("frame.png");
    ffmpeg({"-ss", QString::number(seconds), "-i", q(movie), "-frames:v", "1", png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Mean difference of horizontally neighbouring pixels' green, over the middle.
double neighbourContrast(const QImage& image)
{
    double sum = 0;
    int n = 0;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 7)
        for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x, ++n)
            sum += std::abs(qGreen(image.pixel(x, y)) - qGreen(image.pixel(x + 1, y)));
    return n ? sum / n : 0;
}

} // namespace

TEST(EditorExport, NothingBeforeTheCompositionOrWhileAnExportRuns)
{
    TakeFolder take;
    writePatternScreen(take, 320, 180, 2);
    DialogAnswers answers;
    {
        EditorModel model(take.recording());
        model.exportTake(); // not loaded yet: no composition
        EXPECT_TRUE(answers.saves.empty());
        EXPECT_TRUE(answers.alerts.empty());
        EXPECT_FALSE(model.exportProgress());
        EXPECT_TRUE(waitLoaded(model));
        model.teardown();
    }
    ExportTake t(20, plain(720));
    t.start(t.destination());
    t.m().exportTake();
    EXPECT_EQ(t.answers.saves.size(), 1u) << "no second panel while one runs";
    t.m().cancelExport();
    EXPECT_TRUE(t.ended());
}

TEST(EditorExport, WhileTheVoiceIsCleanedItOnlySaysSo)
{
    ExportTake t(3);
    EditorModelTestAccess::setCleaningAudio(t.m(), 0.3);
    t.m().togglePlay();
    ASSERT_TRUE(t.m().isPlaying());
    t.m().exportTake();
    EXPECT_FALSE(t.m().isPlaying()) << "the preview stops";
    EXPECT_EQ(t.m().player().rate(), 0);
    ASSERT_EQ(t.answers.alerts.size(), 1u);
    EXPECT_EQ(t.answers.alerts[0].message, "Still cleaning up the audio");
    EXPECT_EQ(t.answers.alerts[0].informativeText,
              "Quorbel is removing background noise from this take. Export again in a moment, when it's done.");
    EXPECT_TRUE(t.answers.saves.empty());
    EXPECT_FALSE(t.m().exportProgress());
}

TEST(EditorExport, TheSavePanelProposesTheTakesNameAndType)
{
    ExportTake t(3);
    for (const bool gif : {false, true}) {
        EditSettings s = t.m().settings();
        s.exportGIF = gif;
        t.m().setSettings(s);
        t.m().togglePlay();
        t.m().exportTake(); // dismissed
        EXPECT_FALSE(t.m().exportProgress());
        EXPECT_FALSE(t.m().isPlaying()) << "the player stays paused";
    }
    ASSERT_EQ(t.answers.saves.size(), 2u);
    const QString folder = q(t.take.folder());
    EXPECT_EQ(t.answers.saves[0], (desktop::SavePanel {folder, "Take 1.mp4", "MPEG-4 movie", "mp4"}));
    EXPECT_EQ(t.answers.saves[1], (desktop::SavePanel {folder, "Take 1.gif", "GIF image", "gif"}));
}

TEST(EditorExport, AnMp4OfTheKeptTimeIsWrittenAndShown)
{
    EditSettings s = plain();
    s.cuts = {CutRange {QUuid::createUuid(), 1, 2}};
    ExportTake t(4, s);
    std::vector<double> progress;
    QObject::connect(&t.m(), &EditorModel::exportProgressChanged, [&] {
        if (t.m().exportProgress())
            progress.push_back(*t.m().exportProgress());
    });
    t.start(t.destination());
    ASSERT_TRUE(t.ended());
    EXPECT_FALSE(t.m().exportProgress());
    EXPECT_FALSE(t.m().errorMessage());
    const auto probe = ffprobe(t.destination());
    ASSERT_TRUE(probe.contains("streams")) << "a movie was written";
    const auto& video = probe["streams"][0];
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], 640);
    EXPECT_EQ(video["height"], 360);
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), 3.0, 1.0 / 60) << "4 s less the 1 s cut";
    // Progress went from 0 up to 1.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Shown in the file manager.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.fileManager.shown().isEmpty(); }, 20000));
    EXPECT_EQ(t.fileManager.shown().value(0), QStringList {t.uri(t.destination())});
    // A report that arrives after the end changes nothing.
    EditorModelTestAccess::exportProgressPoster(t.m())(0.5);
    QTest::qWait(50);
    EXPECT_FALSE(t.m().exportProgress());
}

TEST(EditorExport, AGifLoopsAtFifteenFramesASecond)
{
    EditSettings s = plain();
    s.exportGIF = true;
    ExportTake t(2, s);
    const fs::path gif = t.destination("Take 1.gif");
    t.start(gif);
    ASSERT_TRUE(t.ended());
    EXPECT_FALSE(t.m().errorMessage());
    const GifFile g = parseGif(readBytes(gif));
    EXPECT_EQ(g.width, 854);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.loop, 0) << "forever";
    EXPECT_EQ(g.images, 30);
    ASSERT_GE(g.delays.size(), 3u);
    EXPECT_EQ(std::vector<int>(g.delays.begin(), g.delays.begin() + 3), (std::vector<int> {7, 6, 7}));
    EXPECT_TRUE(g.trailer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.fileManager.shown().isEmpty(); }, 20000));
    EXPECT_EQ(t.fileManager.shown().value(0), QStringList {t.uri(gif)});
}

TEST(EditorExport, ACancelLeavesTheDestinationAsItWas)
{
    ExportTake t(20, plain(1080));
    const fs::path destination = t.destination();
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        if (existing)
            std::ofstream(destination) << "an earlier export";
        const auto before = t.files();
        t.start(destination);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.m().exportProgress().value_or(1) > 0.02; }, 120000));
        ASSERT_TRUE(t.m().exportProgress()) << "still running";
        t.m().cancelExport();
        ASSERT_TRUE(t.ended());
        EXPECT_FALSE(t.m().exportProgress());
        EXPECT_FALSE(t.m().errorMessage()) << "a cancel says nothing";
        EXPECT_EQ(t.files(), before) << "no temporary file";
        if (existing)
            EXPECT_TRUE(readBytes(destination) == "an earlier export");
        else
            EXPECT_FALSE(fs::exists(destination));
        // A report that arrives after the cancel changes nothing.
        EditorModelTestAccess::exportProgressPoster(t.m())(0.5);
        QTest::qWait(50);
        EXPECT_FALSE(t.m().exportProgress());
    }
    QTest::qWait(100);
    EXPECT_TRUE(t.fileManager.shown().isEmpty());
}

TEST(EditorExport, ACancelSeenOnlyAfterTheWriterFinishedRemovesTheNewFile)
{
    ExportTake t(2);
    const fs::path destination = t.destination();
    std::ofstream(destination) << "an earlier export";
    // The writer's last report comes before its end is handled: a cancel made
    // then finds the file already written over the earlier one.
    QObject::connect(&t.m(), &EditorModel::exportProgressChanged, [&] {
        if (t.m().exportProgress() == 1.0)
            t.m().cancelExport();
    });
    t.start(destination);
    ASSERT_TRUE(t.ended());
    EXPECT_FALSE(fs::exists(destination)) << "the file just written goes";
    EXPECT_FALSE(t.m().errorMessage());
    EXPECT_EQ(t.files(), std::set<std::string> {"screen.mov"}) << "no temporary file";
    QTest::qWait(100);
    EXPECT_TRUE(t.fileManager.shown().isEmpty()) << "nothing to show";
}

TEST(EditorExport, AFailedReadSaysSoAndKeepsTheEarlierFile)
{
    ExportTake t(3);
    const fs::path destination = t.destination();
    std::ofstream(destination) << "an earlier export";
    const auto before = t.files();
    // The movie loses its second half under the open editor: the export
    // cannot read the pictures it needs.
    const fs::path screen = t.take.file("screen.mov");
    fs::resize_file(screen, fs::file_size(screen) / 2);
    t.start(destination);
    ASSERT_TRUE(t.ended());
    ASSERT_TRUE(t.m().errorMessage());
    EXPECT_TRUE(t.m().errorMessage()->startsWith("Export failed: ")) << t.m().errorMessage()->toStdString();
    EXPECT_FALSE(t.m().exportProgress());
    EXPECT_TRUE(readBytes(destination) == "an earlier export");
    EXPECT_EQ(t.files(), before) << "no temporary file";
    QTest::qWait(100);
    EXPECT_TRUE(t.fileManager.shown().isEmpty());
}

TEST(EditorExport, EditsMadeWhileItRunsAreNotInTheFile)
{
    ExportTake t(3);
    t.start(t.destination());
    // A red ground around a small card, made right after the start.
    EditSettings edited = t.m().settings();
    edited.padding = 0.3;
    edited.background.kind = BackgroundKind::solid;
    edited.background.solid = RGBA {1, 0, 0, 1};
    t.m().setSettings(edited);
    ASSERT_TRUE(t.ended());
    const QImage first = frameOf(t.destination(), 1.0);
    ASSERT_FALSE(first.isNull());
    const auto red = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; };
    // Near the top edge, over the pattern's yellow bar: the card reaches it.
    EXPECT_FALSE(red(first.pixel(300, 20)));
    // The next export has them.
    const fs::path second = t.destination("Take 1 again.mp4");
    t.start(second);
    ASSERT_TRUE(t.ended());
    const QImage next = frameOf(second, 1.0);
    EXPECT_TRUE(red(next.pixel(300, 20)));
}

TEST(EditorExport, APreviewCopyTakeExportsTheFullSizeVideoWithItsMusic)
{
    // 1-pixel stripes, which a 2240 → 1920 copy blurs away.
    ExportTake t(0, plain(1260), [](const TakeFolder& take) {
        ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=2240x1260:r=10:d=2,geq=lum='if(mod(X\\,2)\\,235\\,16)':cb=128:cr=128",
                "-c:v", "png", q(take.file("screen.mov"))});
        ffmpeg({"-f", "lavfi", "-i", "sine=f=330:d=4", "-c:a", "aac", q(take.file("music-0a1b2c3d.m4a"))});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return EditorModelTestAccess::usesProxy(t.m()); }, 300000))
        << "the preview plays the copy";
    EditSettings s = t.m().settings();
    s.exportQuality = ExportQuality::best;
    s.music = MusicSettings {"music-0a1b2c3d.m4a", "Tone", 0, std::nullopt, 0.8, false, false};
    t.m().setSettings(s);
    // The music opened as the editor opens it.
    EditorModelTestAccess::setMusic(t.m(), MusicMedia::loadFromTake(t.take.recording(), "music-0a1b2c3d.m4a"));
    t.start(t.destination());
    ASSERT_TRUE(t.ended());
    EXPECT_FALSE(t.m().errorMessage());
    const auto probe = ffprobe(t.destination());
    ASSERT_EQ(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["width"], 2240);
    EXPECT_EQ(probe["streams"][1]["codec_type"], "audio");
    const QImage frame = frameOf(t.destination(), 1.0);
    EXPECT_GT(neighbourContrast(frame), 100) << "the stripes are still there";
    const auto sound = soundOf(t.destination());
    EXPECT_GT(rms(sound, 1, 4000, 12000), 0.03) << "the music plays";
    EXPECT_TRUE(EditorModelTestAccess::usesProxy(t.m())) << "the preview keeps its copy";
}

TEST(EditorExport, ClosingTheEditorLetsTheExportFinish)
{
    ExportTake t(3);
    const fs::path destination = t.destination();
    t.start(destination);
    QPointer<EditorModel> watch(t.model.get());
    t.model->teardown();
    t.model.reset(); // the router lets go of it
    ASSERT_TRUE(watch) << "the export holds it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch; }, 300000)) << "let go once the export has ended";
    ASSERT_TRUE(fs::exists(destination));
    EXPECT_NEAR(std::stod(ffprobe(destination)["format"]["duration"].get<std::string>()), 3.0, 0.05);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.fileManager.shown().isEmpty(); }, 20000));
    EXPECT_EQ(t.fileManager.shown().value(0), QStringList {t.uri(destination)});
}
