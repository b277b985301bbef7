#include "media/privacy_leak_check.h"

#include "media/sensitive_matcher.h"
#include "media/text_scanner.h"
#include "model/raw_enum.h"

#include <QString>

#include <unordered_set>

namespace quorbel::PrivacyLeakCheck {

namespace {

// So many leading characters of a covered item tell it away: a key by its
// service and first digits, an address by its name, a number by its area.
constexpr size_t kReadableBeginning = 6;

// The first characters of a covered item, to be looked for in the lines read.
struct Beginning {
    QString text; // normalised
    const PrivacyCover* cover;
};

// The beginnings of the covered items, one per key. A phrase is left out:
// its first word is an ordinary word, readable anywhere.
std::vector<Beginning> beginnings(const std::vector<PrivacyCover>& covers)
{
    std::vector<Beginning> out;
    std::unordered_set<std::string> keys;
    for (const PrivacyCover& cover : covers) {
        const size_t colon = cover.key.find(':');
        if (cover.kind == SensitiveKind::phrase || colon == std::string::npos || !keys.insert(cover.key).second)
            continue;
        const QString text = QString::fromStdString(cover.key.substr(colon + 1));
        const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(text);
        if (bounds.size() > kReadableBeginning)
            out.push_back({text.left(bounds[kReadableBeginning]), &cover});
    }
    return out;
}

} // namespace

std::vector<Leak> find(const std::filesystem::path& url, const PrivacySettings& privacy, double step, double maxGap,
                       const std::function<void(double)>& progress, int concurrent, std::stop_token stop)
{
    const TextScan reading = TextScanner::scan(url, step, maxGap, concurrent, progress, std::move(stop));
    const std::unordered_set<std::string> ignored(privacy.ignored.begin(), privacy.ignored.end());
    const std::vector<PrivacyCover> covered = privacy.activeTextCovers();
    const std::vector<Beginning> begun = beginnings(covered);
    std::unordered_set<std::string> seen;
    std::vector<Leak> leaks;
    for (const TextScan::Sample& sample : reading.samples)
        for (const TextScan::Line& line : sample.lines) {
            for (const SensitiveMatcher::Hit& hit : SensitiveMatcher::hits(line, privacy.kinds, privacy.phrases)) {
                std::string key = std::string(rawValue(hit.kind)) + ":" + hit.text;
                if (ignored.contains(key))
                    continue;
                if (seen.insert(std::move(key)).second)
                    leaks.push_back({hit.kind, hit.label, sample.t});
            }
            if (begun.empty())
                continue;
            const QString read = QString::fromStdString(SensitiveMatcher::normalize(QString::fromStdString(line.s)));
            for (const Beginning& b : begun)
                if (read.contains(b.text) && seen.insert(b.cover->key).second)
                    leaks.push_back({b.cover->kind, b.cover->label, sample.t});
        }
    return leaks;
}

} // namespace quorbel::PrivacyLeakCheck
