// Secrets typed on a terminal, a character at a time: the covers of the take's
// text scan hide every readable beginning of them in an export, and the check
// of an exported file tells when such a beginning is still readable.

#include "platform/av/media_test_support.h"

#include "export/mp4_export.h"
#include "media/frame_sampler.h"
#include "media/privacy_leak_check.h"
#include "media/scan_fixtures.h"
#include "media/sensitive_matcher.h"
#include "media/source_media.h"
#include "media/text_scanner.h"
#include "model/recording_meta.h"
#include "pipeline/composition_builder.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <map>
#include <set>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
constexpr int kFramesPerCharacter = 2; // one character every 80 ms

struct Typed {
    QString command; // shown from the start
    QString secret;  // typed after it
};

const std::vector<Typed>& typedLines()
{
    static const std::vector<Typed> lines {
        {"export KEY=", "AKIAIOSFODNN7EXAMPLE"},
        {"mail to:", "doe@example.com"},
        {"call tel:", "(415) 555-0167"},
    };
    return lines;
}

// The terminal once `count` characters of the secrets have been typed, the
// first secret's first.
QImage terminal(int count)
{
    std::vector<QString> shown;
    for (const Typed& line : typedLines()) {
        const int n = std::min<int>(count, static_cast<int>(line.secret.size()));
        shown.push_back("$ " + line.command + line.secret.left(n));
        count -= n;
    }
    return darkCodePage({480, 270}, 20, 44, shown, 16, 50);
}

// A take folder whose screen shows the three secrets being typed, with a
// still half second before and after.
fs::path typingTake(const QTemporaryDir& dir)
{
    const fs::path take = fs::path(dir.path().toStdString()) / "Take 1";
    fs::create_directories(take / "frames");
    int total = 0;
    for (const Typed& line : typedLines())
        total += static_cast<int>(line.secret.size());
    std::vector<QImage> frames(kFps / 2, terminal(0));
    for (int typed = 1; typed <= total; ++typed)
        frames.insert(frames.end(), kFramesPerCharacter, terminal(typed));
    frames.insert(frames.end(), kFps / 2, terminal(total));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i].save(q(take / "frames" / QString("f%1.png").arg(i, 3, 10, QChar('0')).toStdString()));
    ffmpeg({"-framerate", QString::number(kFps), "-i", q(take / "frames" / "f%03d.png"), "-c:v", "libx264", "-preset",
            "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p", q(take / "screen.mov")});
    fs::remove_all(take / "frames");
    return take;
}

// The whole take exported at its own size, the screen filling the picture.
void exportCovered(const fs::path& take, const PrivacySettings& privacy, const fs::path& to)
{
    const SourceMedia media = SourceMedia::load(Recording {take}, RecordingMeta {}, false, false);
    EditSettings settings;
    settings.padding = 0;
    settings.cornerRadius = 0;
    settings.shadow = 0;
    settings.exportHeight = 270;
    settings.privacy = privacy;
    CompositionBuilder::exportMP4(CompositionBuilder::build(media, {Span {0, media.duration}}), settings, to,
                                  std::nullopt, {});
}

// For each secret, the longest beginning of 6 or more characters read in
// any frame of `movie`, and when; empty when none is readable.
std::string readableBeginnings(const fs::path& movie)
{
    std::map<std::string, std::pair<std::string, double>> longest; // by secret
    const auto reading = FrameSampler::read(movie, 0, 0, 1, {}, [](const av::VideoFrame& f) {
        return TextScanner::recognizeOrNothing(f);
    });
    for (const auto& frame : reading.results)
        for (const TextScan::Line& line : frame.value) {
            const std::string read = SensitiveMatcher::normalize(QString::fromStdString(line.s));
            for (const Typed& typed : typedLines()) {
                const std::string secret = SensitiveMatcher::normalize(typed.secret);
                size_t n = secret.size();
                while (n >= 6 && read.find(secret.substr(0, n)) == std::string::npos)
                    --n;
                if (n >= 6 && n > longest[secret].first.size())
                    longest[secret] = {secret.substr(0, n), frame.t};
            }
        }
    std::string out;
    for (const auto& [secret, at] : longest)
        if (!at.first.empty())
            out += "\n  \"" + at.first + "\" of " + secret + " at " + std::to_string(at.second) + " s";
    return out;
}

} // namespace

TEST(TypedSecrets, NoBeginningOfASecretIsReadableInACoveredExport)
{
    QTemporaryDir dir;
    const fs::path take = typingTake(dir);
    const TextScan scan = TextScanner::scan(take / "screen.mov", 0.2, 2.0, 1, {});
    PrivacySettings privacy;
    privacy.hideSensitive = true;
    privacy.covers = SensitiveMatcher::covers(scan, privacy);
    std::set<SensitiveKind> kinds;
    for (const PrivacyCover& c : privacy.covers)
        kinds.insert(c.kind);
    ASSERT_EQ(kinds, (std::set {SensitiveKind::email, SensitiveKind::phone, SensitiveKind::key}));

    const fs::path out = artifactDir("typed-secrets");
    exportCovered(take, privacy, out / "covered.mp4");
    EXPECT_EQ(readableBeginnings(out / "covered.mp4"), "");

    // Covers made as if only the lines that hold a whole secret had been read:
    // each secret's beginning shows while it is typed, and the check says so.
    TextScan wholeOnly = scan;
    for (TextScan::Sample& s : wholeOnly.samples)
        std::erase_if(s.lines, [&](const TextScan::Line& l) { return SensitiveMatcher::hits(l, privacy.kinds, {}).empty(); });
    PrivacySettings late = privacy;
    late.covers = SensitiveMatcher::covers(wholeOnly, late);
    exportCovered(take, late, out / "late.mp4");
    std::set<std::string> leaked;
    std::string told;
    for (const auto& leak : PrivacyLeakCheck::find(out / "late.mp4", late, 0.04, 0, {})) {
        leaked.insert(leak.label);
        told += "\n  " + leak.label + " at " + std::to_string(leak.t) + " s";
    }
    for (const PrivacyCover& c : late.covers)
        EXPECT_TRUE(leaked.contains(c.label)) << c.label << " not told; the check told:" << told;
}

