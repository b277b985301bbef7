#include "media/privacy_leak_check.h"

#include "media/sensitive_matcher.h"
#include "media/text_scanner.h"
#include "model/raw_enum.h"

#include <unordered_set>

namespace quorbel::PrivacyLeakCheck {

std::vector<Leak> find(const std::filesystem::path& url, const PrivacySettings& privacy, double step, double maxGap,
                       const std::function<void(double)>& progress, int concurrent, std::stop_token stop)
{
    const TextScan reading = TextScanner::scan(url, step, maxGap, concurrent, progress, std::move(stop));
    const std::unordered_set<std::string> ignored(privacy.ignored.begin(), privacy.ignored.end());
    std::unordered_set<std::string> seen;
    std::vector<Leak> leaks;
    for (const TextScan::Sample& sample : reading.samples)
        for (const TextScan::Line& line : sample.lines)
            for (const SensitiveMatcher::Hit& hit : SensitiveMatcher::hits(line, privacy.kinds, privacy.phrases)) {
                std::string key = std::string(rawValue(hit.kind)) + ":" + hit.text;
                if (ignored.contains(key))
                    continue;
                if (seen.insert(std::move(key)).second)
                    leaks.push_back({hit.kind, hit.label, sample.t});
            }
    return leaks;
}

} // namespace quorbel::PrivacyLeakCheck
