#pragma once
// Typed reads of the user's preferences (QSettings). A value written in one run
// comes back as text in the next, so a Boolean is read by its meaning, not by
// the type QSettings happens to hand back.

#include <QSettings>
#include <QString>
#include <optional>

namespace quorbel::desktop {

// true for a stored true or "true", false for false or "false" (any case);
// nothing when the key is absent or holds anything else.
std::optional<bool> readBool(const QSettings& settings, const QString& key);

} // namespace quorbel::desktop
