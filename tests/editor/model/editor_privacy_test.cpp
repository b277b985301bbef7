// The editor's privacy scans and found items: reusing stored scans, scanning
// when they are stale, the status lines, the found-items list, the phrases,
// and face pictures on a take with a real face in it.

#include "editor_test_support.h"

#include "media/scan_fixtures.h"
#include "media/sensitive_matcher.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QFont>
#include <QPainter>

#include <cstdlib>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

void writeTextScan(const TakeFolder& take, int version, double duration)
{
    const TextScan::Line mail = evenLine("mail jane@example.com");
    TextScan scan {version, duration, {{0, 0, {mail}}, {1, 0.8, {mail}}}};
    writeFileAtomically(take.file("text-scan.json"), json::dump(encodeJson(scan)));
}

void writeEdits(const TakeFolder& take, const std::function<void(EditSettings&)>& change)
{
    EditSettings s;
    change(s);
    writeFileAtomically(take.file("edits.json"), encode(s));
}

PrivacyCover cover(SensitiveKind kind, const std::string& text, double start, const std::string& label = "L")
{
    PrivacyCover c;
    c.kind = kind;
    c.key = std::string(rawValue(kind)) + ":" + text;
    c.id = c.key + "#0";
    c.label = label;
    c.start = start;
    c.end = start + 1;
    c.frames = {float(start), 0.1f, 0.1f, 0.1f, 0.1f};
    return c;
}

bool waitScans(EditorModel& m, int ms = 90000)
{
    return QTest::qWaitFor([&] { return !m.scanningText() && !m.scanningFaces(); }, ms);
}

} // namespace

TEST(EditorPrivacy, AStoredScanIsReusedWithinHalfASecondOfTheTake)
{
    TakeFolder take;
    writeIndexScreen(take, 2);
    writeTextScan(take, 1, 2.3);
    writeEdits(take, [](EditSettings& s) { s.privacy.hideSensitive = true; });
    const std::string before = readBytes(take.file("text-scan.json"));
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    // Read and matched off the GUI thread: it arrives a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.textScan().has_value(); }, 10000));
    EXPECT_FALSE(m.scanningText());
    ASSERT_EQ(m.settings().privacy.covers.size(), 1u);
    EXPECT_EQ(m.settings().privacy.covers[0].key, "email:jane@example.com");
    EXPECT_EQ(readBytes(take.file("text-scan.json")), before);
    EXPECT_FALSE(m.canUndo()); // covers from a scan are no edit of the user's
    m.teardown();
}

TEST(EditorPrivacy, ABigStoredScanIsReadWithoutStallingTheWindow)
{
    // A ten-minute busy take's scan: a sample every 0.2 s, 40 lines each,
    // an address on every tenth line (about 20 MB).
    TakeFolder take;
    writeIndexScreen(take, 2);
    TextScan scan {1, 2.0, {}};
    for (int i = 0; i < 3000; ++i) {
        TextScan::Sample sample {i * 0.2 / 300, i * 0.2 / 300 - 0.001, {}};
        for (int l = 0; l < 40; ++l)
            sample.lines.push_back(evenLine(l % 10 ? "an ordinary line of the document, nothing in it "
                                                   : "write to jane" + std::to_string(l) + "@example.com today",
                                            0.1, 0.02 * l + 0.001 * (i % 7)));
        scan.samples.push_back(std::move(sample));
    }
    writeFileAtomically(take.file("text-scan.json"), json::dump(encodeJson(scan)));
    ASSERT_GT(std::filesystem::file_size(take.file("text-scan.json")), 15u << 20);
    writeEdits(take, [](EditSettings& s) { s.privacy.hideSensitive = true; });

    // The GUI thread's longest gap between the ticks of a 5 ms timer while the
    // take opens and its scan is read and matched.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start(5);
    EditorModel m(take.recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.settings().privacy.covers.empty(); }, 60000));
    probe.stop();
    RecordProperty("longestGapMs", int(longest));
    EXPECT_EQ(m.settings().privacy.covers.size(), 4u) << "one per address";
    // Reading it on the GUI thread stalled it 1.4 s; a busy test machine may
    // hold a tick back by a few tens of milliseconds on its own.
    EXPECT_LT(longest, 200) << "ms without a tick";
    m.teardown();
}

TEST(EditorPrivacy, AStaleScanIsMadeAgainAndTheStatusLineSaysWhatChanged)
{
    struct Case {
        int version;
        double duration;
        bool hadCovers;
    };
    for (const Case& c : {Case {2, 2.0, false}, Case {1, 2.5, true}}) {
        SCOPED_TRACE(c.version);
        TakeFolder take;
        writeIndexScreen(take, 2);
        writeTextScan(take, c.version, c.duration);
        writeEdits(take, [&](EditSettings& s) {
            s.privacy.hideSensitive = true;
            if (c.hadCovers)
                s.privacy.covers = {cover(SensitiveKind::email, "old@example.com", 0)};
        });
        LogCapture log;
        EditorModel m(take.recording());
        ASSERT_TRUE(waitLoaded(m));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m.textScan().has_value(); }, 120000));
        ASSERT_TRUE(waitScans(m));
        const auto stored = TextScan::read(take.folder());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->version, 1);
        EXPECT_NEAR(stored->duration, 2.0, 0.1);
        EXPECT_TRUE(m.settings().privacy.covers.empty());
        if (c.hadCovers)
            EXPECT_EQ(m.privacyMessage(), QStringLiteral("Nothing sensitive found on the screen."));
        else
            EXPECT_FALSE(m.privacyMessage());
        EXPECT_NE(log.text().find("Privacy: read " + std::to_string(stored->samples.size()) + " frames of Take 1 in "),
                  std::string::npos);
        m.teardown();
    }
}

TEST(EditorPrivacy, ARecogniserThatCannotStartIsAFailureNotACleanScreen)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    writeEdits(take, [](EditSettings& s) { s.privacy.hideSensitive = true; });
    const std::string old = std::getenv("TESSDATA_PREFIX") ? std::getenv("TESSDATA_PREFIX") : "";
    setenv("TESSDATA_PREFIX", take.file("nothing here").c_str(), 1);
    LogCapture log;
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.privacyMessage().has_value(); }, 60000));
    old.empty() ? unsetenv("TESSDATA_PREFIX") : setenv("TESSDATA_PREFIX", old.c_str(), 1);
    EXPECT_TRUE(m.privacyMessage()->startsWith("Couldn't read the screen: Text recognition isn't available: "))
        << m.privacyMessage()->toStdString();
    EXPECT_NE(log.text().find("Privacy: scan failed: Text recognition isn't available: "), std::string::npos);
    EXPECT_FALSE(m.textScan());
    EXPECT_FALSE(fs::exists(take.file("text-scan.json")));
    m.teardown();
}

TEST(EditorPrivacy, FoundItemsGroupNearlyEqualTextsOfOneKind)
{
    struct Case {
        const char* what;
        std::vector<PrivacyCover> covers;
        size_t items;
    };
    using K = SensitiveKind;
    const std::vector<Case> cases {
        {"15 and 14 characters, one missing", {cover(K::key, "abcdefghijklmno", 1, "first"), cover(K::key, "abcdefghijklmn", 2)}, 1},
        {"8 characters differing twice", {cover(K::key, "abcdefgh", 1), cover(K::key, "abXdeYgh", 2)}, 2},
        {"12 or more join with two edits", {cover(K::key, "abcdefghijkl", 1), cover(K::key, "abXdefghijYl", 2)}, 1},
        {"11 never joins 14", {cover(K::key, "abcdefghijk", 1), cover(K::key, "abcdefghijklmn", 2)}, 2},
        {"empty text only with the same key", {cover(K::key, "", 1), cover(K::key, "", 2), cover(K::key, "a", 3)}, 2},
        {"kinds never mix", {cover(K::email, "a@b.cd", 1), cover(K::phrase, "a@b.cd", 2)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto items = EditorModel::groupCovers(c.covers);
        EXPECT_EQ(items.size(), c.items);
    }
    // The earlier cover names the item; later starts come after.
    const auto items = EditorModel::groupCovers({cover(K::key, "abcdefghijklmn", 2, "second"),
                                                 cover(K::key, "abcdefghijklmno", 1, "first")});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "first");
    EXPECT_DOUBLE_EQ(items[0].first, 1);
    EXPECT_EQ(items[0].keys, (std::vector<std::string> {"key:abcdefghijklmno", "key:abcdefghijklmn"}));
}

TEST(EditorPrivacy, ShownItemsAndPhrases)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    EditSettings s = m.settings();
    s.privacy.covers = {cover(SensitiveKind::key, "abcdefghijklmno", 1), cover(SensitiveKind::key, "abcdefghijklmn", 2)};
    s.privacy.ignored = {"key:abcdefghijklmn"};
    m.setSettings(s);
    const auto items = m.foundItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(m.isShown(items[0]));
    m.toggleShown(items[0]);
    EXPECT_TRUE(m.isShown(items[0]));
    EXPECT_EQ(m.settings().privacy.ignored, (std::vector<std::string> {"key:abcdefghijklmn", "key:abcdefghijklmno"}));
    m.toggleShown(items[0]);
    EXPECT_TRUE(m.settings().privacy.ignored.empty());
    EXPECT_TRUE(m.isShown(EditorModel::FoundItem {})); // an item without keys counts as shown

    m.addPhrase("  Project Falcon \n");
    m.addPhrase("project FALCON");
    m.addPhrase(" x ");
    m.addPhrase(" \t ");
    EXPECT_EQ(m.settings().privacy.phrases, (std::vector<std::string> {"Project Falcon"}));
    m.removePhrase("project falcon"); // exact comparison
    EXPECT_EQ(m.settings().privacy.phrases.size(), 1u);
    m.removePhrase("Project Falcon");
    EXPECT_TRUE(m.settings().privacy.phrases.empty());
    m.teardown();
}

TEST(EditorPrivacy, RescanningTwiceQuicklyRunsOneScanAndClosingLeavesNoFile)
{
    TakeFolder take;
    writeIndexScreen(take, 2);
    writeTextScan(take, 1, 2.0);
    LogCapture log;
    {
        EditorModel m(take.recording());
        ASSERT_TRUE(waitLoaded(m));
        m.rescanText();
        EXPECT_FALSE(fs::exists(take.file("text-scan.json")));
        m.rescanText();
        ASSERT_TRUE(waitScans(m));
        const std::string text = log.text();
        const auto first = text.find("Privacy: read ");
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.find("Privacy: read ", first + 1), std::string::npos);
        EXPECT_TRUE(fs::exists(take.file("text-scan.json")));
        m.teardown();
    }
    fs::remove(take.file("text-scan.json"));
    {
        EditorModel m(take.recording());
        ASSERT_TRUE(waitLoaded(m));
        m.rescanText();
        ASSERT_TRUE(EditorModelTestAccess::scanningTextTask(m));
        m.teardown();
    }
    QTest::qWait(1500);
    EXPECT_FALSE(fs::exists(take.file("text-scan.json")));
}

TEST(EditorPrivacy, FacesGetPicturesAndAKeyThatNamesAnotherFaceIsCoveredAgain)
{
    const QImage portrait = test::fixtureImage("face-portrait.png");
    ASSERT_FALSE(portrait.isNull()) << test::fixturePath("face-portrait.png");
    TakeFolder take;
    // A 640 × 360 screen with the portrait on its left half for 2 s.
    QImage screen(640, 360, QImage::Format_RGB32);
    screen.fill(QColor(236, 238, 241));
    {
        QPainter p(&screen);
        p.drawImage(QRect(20, 40, 300, 300), portrait);
    }
    const fs::path png = take.folder() / "still.png";
    screen.save(QString::fromStdString(png.string()));
    ffmpeg({"-loop", "1", "-framerate", "10", "-t", "2", "-i", q(png), "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    // The document remembers a face 1 from an earlier scan, left visible.
    PrivacyCover earlier = cover(SensitiveKind::face, "", 0);
    earlier.key = "face:1";
    earlier.frames = {0.5f, 0.7f, 0.1f, 0.1f, 0.1f};
    writeEdits(take, [&](EditSettings& s) {
        s.privacy.hideFaces = true;
        s.privacy.faceCovers = {earlier};
        s.privacy.ignored = {"face:1"};
    });
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.faceScan().has_value(); }, 120000));
    ASSERT_TRUE(waitScans(m));
    ASSERT_EQ(m.settings().privacy.faceCovers.size(), 1u);
    const PrivacyCover& face = m.settings().privacy.faceCovers[0];
    EXPECT_EQ(face.key, "face:1");
    EXPECT_TRUE(m.settings().privacy.ignored.empty()); // the new face 1 is covered
    EXPECT_FALSE(m.facesMessage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.faceThumbnails().contains("face:1"); }, 30000));
    const QImage picture = m.faceThumbnails().value("face:1");
    EXPECT_LE(std::abs(picture.width() - picture.height()), 1); // a square widened out to whole pixels
    // The portrait's face is about 56 px wide here; its grown box about 87.
    EXPECT_GT(picture.width(), 60);
    EXPECT_LT(picture.width(), 130);
    picture.save(QString::fromStdString((artifactDir("editor-privacy") / "face-1.png").string()));
    EXPECT_TRUE(FaceScan::read(take.folder()));
    m.teardown();
}

TEST(EditorPrivacy, AFaceScanFindingNothingSaysSoOnEveryRefresh)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    writeEdits(take, [](EditSettings& s) { s.privacy.hideFaces = true; });
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.faceScan().has_value(); }, 60000));
    ASSERT_TRUE(waitScans(m));
    EXPECT_EQ(m.facesMessage(), QStringLiteral("No faces found on the screen."));
    EXPECT_TRUE(m.settings().privacy.faceCovers.empty());
    m.teardown();
}

TEST(EditorPrivacy, TheLeakWarningListsSixItemsAndTheAdvice)
{
    using L = PrivacyLeakCheck::Leak;
    auto [one, oneText] = EditorModel::leakAlertText({L {SensitiveKind::email, "j\u2022\u2022\u2022@example.com", 3.5}});
    EXPECT_EQ(one, "1 item is still readable in the export");
    EXPECT_EQ(oneText, QString::fromUtf8("Email j\u2022\u2022\u2022@example.com at 00:03:15\n\nCover them with Blur in the "
                                         "sidebar, or try Read the screen again, then export again."));
    std::vector<L> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back({SensitiveKind::card, "\u2022\u2022\u2022\u2022 111" + std::to_string(i), i == 0 ? 75.2 : -1.0});
    auto [many, manyText] = EditorModel::leakAlertText(eight);
    EXPECT_EQ(many, "8 items are still readable in the export");
    const QStringList lines = manyText.split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QString::fromUtf8("Card \u2022\u2022\u2022\u2022 1110 at 01:15:06"));
    EXPECT_EQ(lines[5], QString::fromUtf8("Card \u2022\u2022\u2022\u2022 1115 at 00:00:00"));
    EXPECT_EQ(lines[6], QString::fromUtf8("\u2026and 2 more"));
    EXPECT_EQ(lines[7], "");
    EXPECT_TRUE(lines[8].startsWith("Cover them with Blur"));
}

namespace {

// A take whose screen shows an e-mail address for 1 s.
void writeMailScreen(const TakeFolder& take)
{
    QImage screen(640, 360, QImage::Format_RGB32);
    screen.fill(QColor(248, 248, 248));
    {
        QPainter p(&screen);
        QFont font("DejaVu Sans");
        font.setPixelSize(20);
        p.setFont(font);
        p.setPen(QColor(25, 25, 25));
        p.drawText(QPoint(40, 120), "Mail jane.doe@example.com");
    }
    const fs::path png = take.folder() / "still.png";
    screen.save(QString::fromStdString(png.string()));
    ffmpeg({"-loop", "1", "-framerate", "10", "-t", "1", "-i", q(png), "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", q(take.file("screen.mov"))});
    fs::remove(png);
}

} // namespace

TEST(EditorPrivacy, AnExportWithTextCoversIsCheckedAndWhatIsReadableIsShown)
{
    struct Case {
        const char* what;
        bool coverElsewhere; // the cover misses the address
    };
    for (const Case& c : {Case {"covered", false}, Case {"missed", true}}) {
        SCOPED_TRACE(c.what);
        TakeFolder take;
        writeMailScreen(take);
        writeEdits(take, [](EditSettings& s) { s.privacy.hideSensitive = true; });
        DialogAnswers answers;
        answers.saveAnswer = take.folder() / "out.mp4";
        LogCapture log;
        auto m = std::make_shared<EditorModel>(take.recording());
        ASSERT_TRUE(waitLoaded(*m));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->textScan().has_value(); }, 120000));
        ASSERT_EQ(m->settings().privacy.covers.size(), 1u);
        if (c.coverElsewhere) {
            EditSettings s = m->settings();
            for (size_t i = 0; i < s.privacy.covers[0].sampleCount(); ++i)
                s.privacy.covers[0].frames[i * 5 + 2] = 0.85f; // y: near the bottom, away from the text
            m->setSettings(s);
        }
        m->exportTake();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !answers.alerts.empty()
                    || m->privacyMessage() == QStringLiteral("Checked the export: nothing sensitive is readable.");
            },
            180000));
        EXPECT_TRUE(fs::exists(take.folder() / "out.mp4"));
        if (c.coverElsewhere) {
            ASSERT_EQ(answers.alerts.size(), 1u);
            EXPECT_EQ(answers.alerts[0].message, "1 item is still readable in the export");
            EXPECT_TRUE(answers.alerts[0].informativeText.startsWith(QString::fromUtf8("Email j\u2022\u2022\u2022@example.com at 00:00:")))
                << answers.alerts[0].informativeText.toStdString();
            EXPECT_TRUE(answers.alerts[0].warning);
            EXPECT_FALSE(m->privacyMessage());
            EXPECT_NE(log.text().find("Privacy: export check found 1 readable"), std::string::npos);
        } else {
            EXPECT_TRUE(answers.alerts.empty());
            EXPECT_NE(log.text().find("Privacy: export check found 0 readable"), std::string::npos);
        }
        m->teardown();
    }
}

TEST(EditorPrivacy, AnExportThatCannotBeReadIsNoCleanExport)
{
    TakeFolder take;
    writeIndexScreen(take, 1);
    LogCapture log;
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    PrivacySettings privacy;
    privacy.hideSensitive = true;
    EditorModelTestAccess::checkExportForLeaks(m, take.file("gone.mp4"), privacy);
    EXPECT_EQ(m.privacyMessage(), QStringLiteral("Checking the export for anything still readable\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.privacyMessage() && m.privacyMessage()->startsWith("Couldn't"); }, 60000));
    EXPECT_TRUE(m.privacyMessage()->startsWith("Couldn't check the export: ")) << m.privacyMessage()->toStdString();
    EXPECT_NE(log.text().find("Privacy: export check failed: "), std::string::npos);
    m.teardown();
}
