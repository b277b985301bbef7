#pragma once
// Typed reads of the user's preferences (QSettings). A value written in one run
// comes back as text in the next, so a Boolean is read by its meaning, not by
// the type QSettings happens to hand back.

#include <QSettings>
#include <QString>
#include <optional>
#include <vector>

namespace quorbel::desktop {

// true for a stored true or "true", false for false or "false" (any case);
// nothing when the key is absent or holds anything else.
std::optional<bool> readBool(const QSettings& settings, const QString& key);

// A list of numbers: each element a stored number or a text that reads wholly
// as a finite number; nothing when the key is absent, is not a list, or holds
// anything else.
std::optional<std::vector<double>> readNumbers(const QSettings& settings, const QString& key);

} // namespace quorbel::desktop
