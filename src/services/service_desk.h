#pragma once
// What the services hand to the desktop: alerts, the answers of alerts with a
// choice, web addresses and items shown in the file manager. One table, so
// tests answer them in place of the desktop.

#include "platform/desktop/file_panels.h"

#include <QUrl>

#include <filesystem>
#include <functional>

namespace quorbel {

struct ServiceDesk {
    std::function<void(const desktop::Alert&)> alert;
    std::function<int(const desktop::Choice&)> choose;
    std::function<bool(const QUrl&)> openUrl;
    std::function<void(const std::filesystem::path&)> showInFileManager;
};

// The desktop's own, until a test replaces them.
ServiceDesk& serviceDesk();

} // namespace quorbel
