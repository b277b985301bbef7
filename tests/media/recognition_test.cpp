// Text and face recognition on pictures drawn at test time, the scans over
// movies made from them, and what happens when an engine cannot start.

#include "media/face_scanner.h"
#include "media/frame_sampler.h"
#include "media/privacy_leak_check.h"
#include "media/sensitive_matcher.h"
#include "media/text_scanner.h"
#include "scan_fixtures.h"
#include "platform/av/media_test_support.h"
#include "platform/vision/face_detector.h"
#include "platform/vision/text_recognizer.h"
#include "platform/vision/vision_error.h"
#include "support/privacy_page.h"
#include "support/test_support.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

struct Drawn {
    std::string text;
    QRect ink; // the drawn pixels' bounds
};

// Lines of text drawn one under the other, with the bounds of each line's ink.
QImage page(const std::vector<std::pair<std::string, int>>& lines, QColor paper, QColor ink, std::vector<Drawn>* drawn,
            QSize size = {960, 540})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    int y = 40;
    for (const auto& [text, px] : lines) {
        QImage before = image.copy();
        {
            QPainter p(&image);
            QFont font("DejaVu Sans");
            font.setPixelSize(px);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QPoint(60, y + px), QString::fromStdString(text));
        }
        QRect bounds;
        for (int yy = y; yy < std::min(y + 3 * px, image.height()); ++yy)
            for (int xx = 0; xx < image.width(); ++xx)
                if (image.pixel(xx, yy) != before.pixel(xx, yy))
                    bounds |= QRect(xx, yy, 1, 1);
        if (drawn)
            drawn->push_back({text, bounds});
        y += 3 * px;
    }
    return image;
}

std::string squeeze(std::string s)
{
    std::erase_if(s, [](char c) { return c == ' '; });
    return s;
}

void writeMovie(const fs::path& path, const std::vector<QImage>& stills, double secondsEach)
{
    QStringList args {"-y"};
    for (size_t i = 0; i < stills.size(); ++i) {
        const fs::path png = path.parent_path() / ("still" + std::to_string(i) + ".png");
        stills[i].save(q(png));
        args << "-loop" << "1" << "-framerate" << "10" << "-t" << QString::number(secondsEach) << "-i" << q(png);
    }
    QString filter;
    for (size_t i = 0; i < stills.size(); ++i)
        filter += QString("[%1:v]").arg(i);
    filter += QString("concat=n=%1:v=1[v]").arg(stills.size());
    args << "-filter_complex" << filter << "-map" << "[v]" << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-crf"
         << "12" << "-pix_fmt" << "yuv420p" << q(path);
    ffmpeg(args);
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The pictures of `stills` as a recording holds them: through H.264 at x264's
// usual quality and back, one decoded frame each.
std::vector<std::shared_ptr<av::VideoFrame>> throughH264(const std::vector<QImage>& stills)
{
    QTemporaryDir dir;
    const fs::path movie = fs::path(dir.path().toStdString()) / "stills.mov";
    QStringList args {"-y"};
    for (size_t i = 0; i < stills.size(); ++i) {
        const QString png = dir.filePath(QString("still%1.png").arg(i));
        stills[i].save(png);
        args << "-loop" << "1" << "-framerate" << "10" << "-t" << "0.3" << "-i" << png;
    }
    QString filter;
    for (size_t i = 0; i < stills.size(); ++i)
        filter += QString("[%1:v]").arg(i);
    filter += QString("concat=n=%1:v=1[v]").arg(stills.size());
    args << "-filter_complex" << filter << "-map" << "[v]" << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << q(movie);
    ffmpeg(args);
    // The middle frame of each still's three.
    std::vector<std::shared_ptr<av::VideoFrame>> frames;
    int index = 0;
    FrameSampler::read(movie, 0, 0, 1, {}, [&frames, &index](const av::VideoFrame& f) {
        if (index++ % 3 != 1)
            return 0;
        auto copy = av::VideoFrame::allocate(av::PixelFormat::gray8, f.width(), f.height());
        for (int y = 0; y < f.height(); ++y)
            std::memcpy(copy->plane(0) + ptrdiff_t(y) * copy->stride(0), f.plane(0) + ptrdiff_t(y) * f.stride(0),
                        size_t(f.width()));
        frames.push_back(std::move(copy));
        return 0;
    });
    return frames;
}

QImage portraitScreen(const QImage& portrait, int portraitSide, QPoint at, QRect* face)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(236, 238, 241));
    {
        QPainter p(&screen);
        p.fillRect(QRect(0, 0, 1920, 40), QColor(50, 54, 60));
        p.drawImage(QRect(at, QSize(portraitSide, portraitSide)), portrait);
    }
    const double s = portraitSide / 512.0;
    // Where the cascade finds the face in the portrait at its own size.
    *face = QRect(at.x() + int(177 * s), at.y() + int(66 * s), int(95 * s), int(95 * s));
    return screen;
}

} // namespace

TEST(TextRecognition, ReadsPlantedLinesWithBoxesAroundTheInk)
{
    const std::vector<std::pair<std::string, int>> planted {
        {"Contact: jane.doe@example.com", 16},
        {"Phone +1 (555) 123-4567", 18},
        {"Card 4111 1111 1111 1111", 20},
    };
    struct Look {
        const char* name;
        QColor paper, ink;
    };
    for (const Look& look : {Look {"dark on light", QColor(248, 248, 248), QColor(30, 30, 30)},
                             Look {"light on dark", QColor(30, 32, 36), QColor(225, 225, 225)}}) {
        SCOPED_TRACE(look.name);
        std::vector<Drawn> drawn;
        const QImage image = page(planted, look.paper, look.ink, &drawn);
        image.save(q(artifactDir("recognition") / (std::string(look.name) + ".png")));
        const auto lines = TextScanner::recognize(*greyFrame(image));
        for (const Drawn& d : drawn) {
            SCOPED_TRACE(d.text);
            auto it = std::find_if(lines.begin(), lines.end(),
                                   [&](const TextScan::Line& l) { return squeeze(l.s) == squeeze(d.text); });
            std::string read;
            for (const auto& l : lines)
                read += "\n  " + l.s;
            ASSERT_NE(it, lines.end()) << "read:" << read;
            ASSERT_EQ(it->b.size(), 4u);
            EXPECT_NEAR(it->b[0], d.ink.left() / 960.0, 0.01);
            EXPECT_NEAR(it->b[1], d.ink.top() / 540.0, 0.01);
            EXPECT_NEAR(it->b[0] + it->b[2], (d.ink.right() + 1) / 960.0, 0.01);
            EXPECT_NEAR(it->b[1] + it->b[3], (d.ink.bottom() + 1) / 540.0, 0.01);
            const auto words = TextScanner::wordRanges(QString::fromStdString(it->s));
            ASSERT_EQ(it->w.size(), 2 * words.size());
            for (size_t i = 0; i + 1 < it->w.size(); ++i)
                EXPECT_LE(it->w[i], it->w[i + 1] + 1e-6); // left to right, each word inside the line
            EXPECT_GE(it->w.front(), it->b[0] - 0.002);
            EXPECT_LE(it->w.back(), it->b[0] + it->b[2] + 0.002);
        }
        // Every planted kind is found in what was read.
        std::vector<SensitiveKind> kinds;
        for (const auto& l : lines)
            for (const auto& h : SensitiveMatcher::hits(l, PrivacySettings::defaultKinds(), {}))
                kinds.push_back(h.kind);
        EXPECT_EQ(kinds, (std::vector {SensitiveKind::email, SensitiveKind::phone, SensitiveKind::card}));
    }
}

TEST(TextRecognition, ReadsEveryPlantedKindOffAVideoFrame)
{
    // As a recording holds it: H.264 at its usual quality, whose flat
    // background is no longer flat.
    QTemporaryDir dir;
    const fs::path png = fs::path(dir.path().toStdString()) / "page.png";
    const fs::path movie = fs::path(dir.path().toStdString()) / "screen.mov";
    privacyPage(1920, 1080, 0).save(q(png));
    ffmpeg({"-loop", "1", "-framerate", "30", "-t", "0.2", "-i", q(png), "-c:v", "libx264", "-pix_fmt", "yuv420p",
            q(movie)});
    const auto reading = FrameSampler::read(movie, 0, 100, 1, {}, TextScanner::recognize);
    ASSERT_EQ(reading.results.size(), 1u);
    std::map<SensitiveKind, int> found;
    std::string read;
    for (const auto& line : reading.results[0].value) {
        read += "\n  " + line.s;
        for (const auto& hit : SensitiveMatcher::hits(line, PrivacySettings::defaultKinds(), {"project falcon"}))
            found[hit.kind] += 1;
    }
    EXPECT_EQ(found[SensitiveKind::email], 2) << "one on the card, one in the dark panel; read:" << read;
    EXPECT_EQ(found[SensitiveKind::phone], 1) << read;
    EXPECT_EQ(found[SensitiveKind::card], 1) << read;
    EXPECT_EQ(found[SensitiveKind::key], 2) << read;
    EXPECT_EQ(found[SensitiveKind::phrase], 1) << read;
}

TEST(TextRecognition, InkLinesFindEveryItemThePageLayoutFindsWithBoxesOverTheSameText)
{
    // The settings page as recorded, scrolled two ways, and planted lines of
    // small type in both fonts on a dark, a light and a shaded ground (a
    // gradient across the screen, as slides and web pages have).
    std::vector<QImage> stills {privacyPage(1920, 1080, 0), privacyPage(1920, 1080, 37)};
    std::vector<bool> shaded(stills.size(), false);
    enum class Ground { dark, light, shaded };
    for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"})
        for (Ground ground : {Ground::dark, Ground::light, Ground::shaded}) {
            const bool dark = ground == Ground::dark;
            QImage image(1920, 1080, QImage::Format_RGB32);
            image.fill(dark ? QColor(30, 31, 34) : QColor(248, 248, 248));
            QPainter p(&image);
            if (ground == Ground::shaded) {
                QLinearGradient shade(0, 0, 1920, 0);
                shade.setColorAt(0, QColor(150, 160, 190));
                shade.setColorAt(1, QColor(250, 250, 250));
                p.fillRect(image.rect(), shade);
            }
            QFont font(family);
            font.setPixelSize(14);
            p.setFont(font);
            p.setPen(dark ? QColor(220, 220, 215) : QColor(25, 25, 25));
            const char* lines[] = {"Email: jane.doe@example.com   Inbox (3)", "Mobile: 020 7946 0958",
                                   "Visa 4012-8888-8888-1881 exp 09/27", "AWS_ACCESS_KEY_ID=AKIAQ7XK3WJ5MZP2RT4N",
                                   "Project Nightjar launch plan"};
            for (int i = 0; i < 5; ++i)
                p.drawText(QPoint(80 + 300 * (i % 2), 60 + 45 * i), lines[i]);
            stills.push_back(image);
            shaded.push_back(ground == Ground::shaded);
        }
    const auto frames = throughH264(stills);
    ASSERT_EQ(frames.size(), stills.size());
    using vision::TextRecognizer::Layout;
    int shared = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        auto hitsOf = [&](Layout layout, std::string* read) {
            std::vector<SensitiveMatcher::Hit> out;
            for (const auto& line : TextScanner::recognizeAs(*frames[f], layout)) {
                *read += "\n  " + line.s;
                for (auto& h : SensitiveMatcher::hits(line, PrivacySettings::defaultKinds(), {"project falcon", "nightjar"}))
                    out.push_back(std::move(h));
            }
            return out;
        };
        std::string pageRead, inkRead;
        const auto byPage = hitsOf(Layout::wholePage, &pageRead);
        const auto byInk = hitsOf(Layout::inkLines, &inkRead);
        if (shaded[f])
            // The page layout reads nothing on the shaded ground; the ink
            // lines read every planted item there.
            EXPECT_EQ(byInk.size(), 5u) << inkRead;
        else
            EXPECT_FALSE(byPage.empty()) << pageRead;
        for (const auto& want : byPage) {
            SCOPED_TRACE(want.label);
            // The same item where the page layout put it: the boxes share
            // most of the smaller one.
            const bool found = std::any_of(byInk.begin(), byInk.end(), [&](const SensitiveMatcher::Hit& h) {
                const auto common = intersection(h.rect, want.rect);
                return h.kind == want.kind && common && area(*common) > 0.5 * std::min(area(h.rect), area(want.rect));
            });
            EXPECT_TRUE(found) << "page layout read:" << pageRead << "\nink lines read:" << inkRead;
            shared += found;
        }
    }
    EXPECT_GE(shared, 20);
}

TEST(TextRecognition, ALineReadBeforeIsTakenFromMemoryOnlyWhereItsPixelsMatch)
{
    // A code page, then the same page scrolled by two lines on which three
    // lines changed by one mark each: a digit, a period added, a comma for a
    // period.
    auto codePage = [](int first, const std::map<int, std::string>& changed) {
        std::vector<QString> lines;
        for (int n = first; n < first + 14; ++n) {
            const auto it = changed.find(n);
            lines.push_back(QString::fromStdString(
                it != changed.end() ? it->second
                                    : "let total_" + std::to_string(n) + " = sum(items, " + std::to_string(n * 7 % 13) + ");"));
        }
        return darkCodePage({1280, 720}, 15, 22, lines, 30, 30);
    };
    const std::map<int, std::string> edits {{5, "let total_5 = sum(items, 9);"},
                                            {8, "let total_8 = sum(items, 4);."},
                                            {10, "let total_10, = sum(items, 5);"}};
    const auto frames = throughH264({codePage(0, {}), codePage(2, edits)});
    ASSERT_EQ(frames.size(), 2u);
    using vision::TextRecognizer::Layout;
    vision::TextRecognizer::LineMemory memory;
    TextScanner::recognizeAs(*frames[0], Layout::inkLines, &memory);
    const auto remembered = TextScanner::recognizeAs(*frames[1], Layout::inkLines, &memory);
    const auto fresh = TextScanner::recognizeAs(*frames[1], Layout::inkLines);
    std::string read;
    for (const auto& l : remembered)
        read += "\n  " + l.s;
    ASSERT_EQ(remembered.size(), fresh.size()) << read;
    for (size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(fresh[i].s);
        // Where the line is now, whichever frame's reading it carries.
        ASSERT_EQ(remembered[i].b.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(remembered[i].b[k], fresh[i].b[k], 2.0 / 1280);
        ASSERT_EQ(remembered[i].w.size(), fresh[i].w.size());
    }
    // The changed lines were read again, not taken for the lines they resemble.
    for (const auto& [n, text] : edits) {
        SCOPED_TRACE(text);
        const auto it = std::find_if(remembered.begin(), remembered.end(),
                                     [&](const TextScan::Line& l) { return squeeze(l.s) == squeeze(text); });
        EXPECT_NE(it, remembered.end()) << read;
    }
}

TEST(TextRecognition, ScanStoresEveryAnalysedFrameAndALeakCheckFindsWhatIsReadable)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    QImage blank(640, 360, QImage::Format_RGB32);
    blank.fill(QColor(248, 248, 248));
    const QImage text = page({{"Mail jane.doe@example.com", 20}, {"Call +1 (555) 123-4567", 20}}, QColor(248, 248, 248),
                             QColor(30, 30, 30), nullptr, {640, 360});
    QImage covered = text;
    {
        QPainter p(&covered);
        p.fillRect(QRect(0, 30, 640, 160), QColor(200, 200, 200));
    }
    const fs::path movie = folder / "screen.mov";
    writeMovie(movie, {blank, text}, 1.0);
    const TextScan scan = TextScanner::scan(movie, 0.2, 2.0, 2, {});
    ASSERT_GE(scan.samples.size(), 2u);
    EXPECT_NEAR(scan.duration, 2.0, 0.15);
    EXPECT_TRUE(scan.samples.front().lines.empty());
    EXPECT_LT(scan.samples.front().t, 0.5);
    EXPECT_FALSE(scan.samples.back().lines.empty());

    PrivacySettings privacy;
    privacy.hideSensitive = true;
    auto leaks = PrivacyLeakCheck::find(movie, privacy, 0.25, 2.0, {});
    ASSERT_EQ(leaks.size(), 2u);
    EXPECT_EQ(leaks[0].kind, SensitiveKind::email);
    EXPECT_EQ(leaks[1].kind, SensitiveKind::phone);
    EXPECT_NEAR(leaks[0].t, 1.0, 0.3); // the first analysed frame that showed it
    EXPECT_EQ(leaks[1].label, "\u2022\u2022\u2022 67");

    privacy.ignored = {"email:jane.doe@example.com"};
    leaks = PrivacyLeakCheck::find(movie, privacy, 0.25, 2.0, {});
    ASSERT_EQ(leaks.size(), 1u);
    EXPECT_EQ(leaks[0].kind, SensitiveKind::phone);

    const fs::path hidden = folder / "hidden.mov";
    writeMovie(hidden, {blank, covered}, 1.0);
    EXPECT_TRUE(PrivacyLeakCheck::find(hidden, privacy, 0.25, 2.0, {}).empty());
}

TEST(TextRecognition, AnEngineThatCannotStartFailsTheScanInsteadOfFindingNothing)
{
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    QImage blank(320, 180, QImage::Format_RGB32);
    blank.fill(Qt::white);
    writeMovie(folder / "screen.mov", {blank}, 0.5);
    {
        ScopedEnv noData("TESSDATA_PREFIX", (folder / "empty").string());
        try {
            TextScanner::scan(folder / "screen.mov", 0.2, 2.0, 1, {});
            ADD_FAILURE() << "the scan did not fail";
        } catch (const vision::EngineUnavailable& e) {
            EXPECT_TRUE(e.message().starts_with("Text recognition isn't available: ")) << e.message();
        }
        EXPECT_THROW(PrivacyLeakCheck::find(folder / "screen.mov", PrivacySettings {}, 0.25, 2.0, {}),
                     vision::EngineUnavailable);
    }
    const fs::path cascade = vision::FaceDetector::cascadeFile();
    vision::FaceDetector::setCascadeFile(folder / "missing.xml");
    try {
        FaceScanner::scan(folder / "screen.mov", 0.1, 1.0, 2, {});
        ADD_FAILURE() << "the face scan did not fail";
    } catch (const vision::EngineUnavailable& e) {
        EXPECT_TRUE(e.message().starts_with("Face detection isn't available: ")) << e.message();
    }
    vision::FaceDetector::setCascadeFile(cascade);
    EXPECT_NO_THROW(FaceScanner::scan(folder / "screen.mov", 0.1, 1.0, 2, {}));
}

TEST(FaceRecognition, FindsThePortraitWherePlacedAtThreeSizes)
{
    const QImage portrait = test::fixtureImage("face-portrait.png");
    ASSERT_FALSE(portrait.isNull()) << test::fixturePath("face-portrait.png");
    struct Case {
        int side;
        QPoint at;
        double least; // lowest confidence expected
    };
    for (const Case& c : {Case {256, {1500, 700}, 0.3}, Case {512, {300, 200}, 0.7}, Case {768, {900, 150}, 0.3}}) {
        SCOPED_TRACE(c.side);
        QRect face;
        const QImage screen = portraitScreen(portrait, c.side, c.at, &face);
        const auto f = FaceScanner::detect(*greyFrame(screen));
        ASSERT_EQ(f.size(), 5u);
        const QRectF found(f[0] * 1920, f[1] * 1080, f[2] * 1920, f[3] * 1080);
        const QRectF common = found.intersected(QRectF(face));
        EXPECT_GT(common.width() * common.height(), 0.5 * face.width() * face.height());
        EXPECT_GE(f[4], c.least);
        EXPECT_LE(f[4], 1.0f);
    }
}

TEST(FaceRecognition, AFacelessScreenHasNone)
{
    std::vector<Drawn> drawn;
    QImage ui = page({{"File  Edit  View  Window  Help", 18}, {"Project settings", 20}, {"Save changes", 16}},
                     QColor(240, 240, 240), QColor(20, 20, 20), &drawn, {1920, 1080});
    {
        QPainter p(&ui);
        p.setPen(QColor(120, 120, 120));
        for (int i = 0; i < 6; ++i) {
            p.setBrush(QColor(200 - 20 * i, 210, 230));
            p.drawRoundedRect(QRect(400 + 220 * i, 500, 180, 120), 12, 12);
            p.drawEllipse(QRect(440 + 220 * i, 700, 60, 60));
        }
    }
    EXPECT_TRUE(FaceScanner::detect(*greyFrame(ui)).empty());
}
