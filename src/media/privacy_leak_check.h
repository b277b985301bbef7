#pragma once
// Reads an exported movie again and reports every sensitive item that can
// still be read in it, so the user learns when a cover missed something.

#include "model/privacy.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorbel::PrivacyLeakCheck {

struct Leak {
    SensitiveKind kind = SensitiveKind::email;
    std::string label;
    double t = 0; // first analysed frame in which the item was readable
    bool operator==(const Leak&) const = default;
};

// The items of the settings' kinds and phrases readable in `url`, and the
// covered items (but phrases) whose first 6 characters are, once per key, in
// the order first seen, without the keys the user left visible.
// Throws what the frame sampler throws, vision::EngineUnavailable, and
// CancellationError when `stop` is requested.
std::vector<Leak> find(const std::filesystem::path& url, const PrivacySettings& privacy, double step, double maxGap,
                       const std::function<void(double)>& progress, int concurrent = 1, std::stop_token stop = {});

} // namespace quorbel::PrivacyLeakCheck
