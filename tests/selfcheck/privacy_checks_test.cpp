// The privacy, face and scan-time checks on takes made at test time: what
// they cover, what can still be read or found in the two exports, and the
// pictures of the covered one.

#include "run_quorbel.h"
#include "selfcheck/privacy_checks.h"
#include "platform/av/media_test_support.h"
#include "support/privacy_page.h"
#include "support/test_support.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

// A take whose screen movie is `frames` pictures at `fps` frames a second,
// encoded with H.264 at constant quality `crf` (x264's own default is 23).
fs::path writeTake(const QTemporaryDir& dir, const std::vector<QImage>& frames, int fps = 10, int crf = 12)
{
    const fs::path take = fs::path(dir.path().toStdString()) / "Take 1";
    fs::create_directories(take / "frames");
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].save(q(take / "frames" / QString("f%1.png").arg(i, 3, 10, QChar('0')).toStdString()));
    ffmpeg({"-framerate", QString::number(fps), "-i", q(take / "frames" / "f%03d.png"), "-c:v", "libx264", "-preset", "ultrafast",
            "-crf", QString::number(crf), "-pix_fmt", "yuv420p", q(take / "screen.mov")});
    fs::remove_all(take / "frames");
    return take;
}

// A document window with the planted items, scrolled by `offset` pixels.
QImage documentFrame(int offset)
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 246));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 640, 28), QColor(52, 56, 64));
    p.setClipRect(QRect(0, 28, 640, 332));
    QFont font("DejaVu Sans");
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(QColor(25, 25, 25));
    const char* const lines[] = {
        "Account settings",
        "Email: jane.doe@example.com",
        "Phone: +1 (555) 123-4567",
        "Card: 4111 1111 1111 1111",
        "Token: ghp_4Rt7Xw2Zq9Kp3Mv8Nb6Hc5Fd",
        "Codename Bluebird ships in May",
        "Notes for the review meeting",
    };
    int y = 70 - offset;
    for (const char* line : lines) {
        p.drawText(QPoint(40, y), QString::fromUtf8(line));
        y += 44;
    }
    return image;
}

// A screen with the portrait in a tile sliding from left to right.
QImage faceFrame(const QImage& portrait, int i, int count)
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 241));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 640, 28), QColor(52, 56, 64));
    const int x = 120 + 120 * i / std::max(count - 1, 1);
    p.drawImage(QRect(x, 80, 200, 200), portrait);
    return image;
}

std::vector<std::string> matching(const RunResult& run, const std::string& pattern)
{
    std::vector<std::string> out;
    const std::regex re(pattern);
    for (const auto& line : run.lines())
        if (std::regex_search(line, re))
            out.push_back(line);
    return out;
}

// The leak lines printed after the export line of `label`.
std::vector<std::string> leaksAfter(const RunResult& run, const std::string& label)
{
    std::vector<std::string> out;
    bool in = false;
    for (const auto& line : run.lines()) {
        if (line.starts_with("privacycheck: "))
            in = line.starts_with("privacycheck: " + label + " export: ");
        else if (in && line.starts_with("  "))
            out.push_back(line);
    }
    return out;
}

} // namespace

TEST(PrivacyChecks, PictureNamesAndTimes)
{
    EXPECT_EQ(Bench::hiddenPictureName(0.5), "hidden-00.5.png");
    EXPECT_EQ(Bench::hiddenPictureName(12.5), "hidden-12.5.png");
    EXPECT_EQ(Bench::hiddenPictureName(100.5), "hidden-100.5.png");
    EXPECT_EQ(Bench::hiddenPictureTimes(3.2), (std::vector<double> {0.5, 1.5, 2.5}));
    EXPECT_EQ(Bench::hiddenPictureTimes(2.5), (std::vector<double> {0.5, 1.5}));
    EXPECT_TRUE(Bench::hiddenPictureTimes(0.5).empty());
}

TEST(PrivacyChecks, CoversEveryPlantedKindAndLeavesNothingReadable)
{
    // A settings page at the codec's default quality: still for a second,
    // scrolled at 150 px/s for a second and at 600 px/s for half a second,
    // then still; the top lines pass under the title bar.
    QTemporaryDir dir;
    std::vector<QImage> frames;
    int scroll = 0;
    for (int i = 0; i < 105; ++i) {
        frames.push_back(privacyPage(1280, 720, scroll));
        scroll += i < 30 ? 0 : i < 60 ? 5 : i < 75 ? 20 : 0;
    }
    const fs::path take = writeTake(dir, frames, 30, 23);
    for (const char* dense : {"0", "1"}) {
        SCOPED_TRACE(dense);
        const fs::path out = artifactDir("privacycheck") / (std::string("dense-") + dense);
        const RunResult run = runQuorbel({}, {{"QUORBEL_PRIVACYCHECK", take.string() + ":" + out.string() + ":project falcon"},
                                              {"QUORBEL_PRIVACYDENSE", dense}},
                                         600000);
        ASSERT_TRUE(run.finished) << run.out;
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(matching(run, "^privacycheck: scanned 3\\.5 s of video in [0-9.]+ s: [0-9]+ frames read, [0-9]+ lines$").size(), 1u)
            << run.out;
        EXPECT_EQ(matching(run, "^privacycheck: text-scan.json is [0-9]+ KB$").size(), 1u);
        for (const char* kind : {"Email ", "Phone ", "Card  ", "Key   ", "Phrase"}) {
            EXPECT_FALSE(matching(run, std::string("^  ") + kind + " .* s, seen [0-9]+ times$").empty()) << kind << run.out;
            const auto plain = leaksAfter(run, "plain");
            EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [&](const std::string& l) { return l.starts_with(std::string("  ") + kind); }))
                << kind << run.out;
        }
        EXPECT_EQ(matching(run, "^privacycheck: hidden export: 0 readable \\(checked in [0-9.]+ s\\)$").size(), 1u) << run.out;
        EXPECT_TRUE(fs::exists(out / "plain.mp4"));
        const QImage picture(q(out / "hidden-00.5.png"));
        EXPECT_EQ(picture.size(), QSize(1920, 1080));
        EXPECT_FALSE(picture.hasAlphaChannel()) << picture.format();
        EXPECT_TRUE(fs::exists(out / "hidden-02.5.png"));
        EXPECT_FALSE(fs::exists(out / "hidden-03.5.png"));
    }
    EXPECT_TRUE(fs::exists(take / "text-scan.json"));
}

TEST(PrivacyChecks, FaceCheckFindsTheMovingFaceOnlyInThePlainExport)
{
    const QImage portrait = test::fixtureImage("face-portrait.png");
    ASSERT_FALSE(portrait.isNull()) << test::fixturePath("face-portrait.png");
    QTemporaryDir dir;
    std::vector<QImage> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(faceFrame(portrait, i, 10));
    const fs::path take = writeTake(dir, frames);
    const fs::path out = artifactDir("facecheck");
    const RunResult run = runQuorbel({}, {{"QUORBEL_FACECHECK", take.string() + ":" + out.string()}}, 600000);
    ASSERT_TRUE(run.finished) << run.out;
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(matching(run, "^facecheck: scanned 1\\.0 s of video in [0-9.]+ s: 10 frames read, [0-9]+ faces seen$").size(), 1u)
        << run.out;
    EXPECT_FALSE(matching(run, "^  Face 1  .* s, seen [0-9]+ times$").empty()) << run.out;
    std::smatch m;
    // Any detection in the hidden export counts; beside a blurred face the
    // detector may fire weakly, but never finds a face of the plain export.
    const std::regex exportLine("^facecheck: (plain|hidden) export: faces in ([0-9]+) of ([0-9]+) frames"
                                "(, ([0-9]+) over a face of the plain export)? \\(checked in [0-9.]+ s\\)$");
    std::map<std::string, std::pair<int, int>> counts;
    int overFaces = -1;
    for (const auto& line : run.lines())
        if (std::regex_match(line, m, exportLine)) {
            counts[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
            if (m[1] == "hidden" && m[5].matched)
                overFaces = std::stoi(m[5]);
        }
    ASSERT_EQ(counts.size(), 2u) << run.out;
    EXPECT_GE(counts["plain"].second, 55);
    EXPECT_GE(counts["plain"].first, 0.9 * counts["plain"].second) << run.out;
    EXPECT_EQ(overFaces, 0) << run.out;
    EXPECT_EQ(matching(run, "^  face at ").size(), static_cast<size_t>(std::min(counts["hidden"].first, 12) + std::max(overFaces, 0)))
        << run.out;
    EXPECT_TRUE(fs::exists(take / "face-scan.json"));
    EXPECT_TRUE(fs::exists(out / "hidden-00.5.png"));
}

TEST(PrivacyChecks, ScanTimeGivesOneFrameCountForEveryWorkerCount)
{
    QTemporaryDir dir;
    std::vector<QImage> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(documentFrame(i * 10));
    const fs::path take = writeTake(dir, frames);
    const RunResult run = runQuorbel({}, {{"QUORBEL_SCANTIME", (take / "screen.mov").string()}}, 300000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::regex line("^scantime: ([0-9]) at a time: [0-9.]+ s for ([0-9]+) frames$");
    std::vector<int> workers;
    std::set<std::string> counts;
    std::smatch m;
    for (const auto& l : run.lines())
        if (std::regex_match(l, m, line)) {
            workers.push_back(std::stoi(m[1]));
            counts.insert(m[2]);
        }
    EXPECT_EQ(workers, (std::vector<int> {3, 1, 2, 4})) << run.out;
    ASSERT_EQ(counts.size(), 1u) << run.out;
    EXPECT_EQ(*counts.begin(), "5");

    // Not a movie: four lines of 0 frames.
    const RunResult none = runQuorbel({}, {{"QUORBEL_SCANTIME", (take / "nothing.mov").string()}}, 60000);
    EXPECT_EQ(matching(none, "^scantime: [1-4] at a time: [0-9.]+ s for 0 frames$").size(), 4u) << none.out;
}
