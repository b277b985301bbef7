#pragma once
// The crash reporter and feedback links as the tests drive them: a home of
// the test's own for settings and reports, and a desk that answers alerts and
// keeps what would have reached the desktop.

#include "platform/desktop/file_panels.h"
#include "services/service_desk.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <vector>

namespace quorbel::test {

// Settings under the home's .config, the application's data under its
// .local/share, both named as Quorbel's own.
class ReportHome {
public:
    ReportHome()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((home_.home() / ".config").string()));
    }
    std::filesystem::path path() const { return home_.home(); }
    // The settings file as the next start reads it from disk.
    std::filesystem::path settingsFile() const { return path() / ".config" / "Quorbel" / "Quorbel.conf"; }

private:
    TempHome home_;
};

class FakeDesk {
public:
    FakeDesk()
    {
        serviceDesk() = {
            [this](const desktop::Alert& alert) { alerts.push_back(alert); },
            [this](const desktop::Choice& choice) {
                choices.push_back(choice);
                return choose ? choose(choice) : answer;
            },
            [this](const QUrl& url) {
                opened.push_back(url);
                return true;
            },
            [this](const std::filesystem::path& item) { shown.push_back(item); },
        };
    }
    ~FakeDesk() { serviceDesk() = saved_; }
    FakeDesk(const FakeDesk&) = delete;
    FakeDesk& operator=(const FakeDesk&) = delete;

    int answer = 2; // the button chosen in every choice alert…
    std::function<int(const desktop::Choice&)> choose; // …unless this answers it
    std::vector<desktop::Alert> alerts;
    std::vector<desktop::Choice> choices;
    std::vector<QUrl> opened;
    std::vector<std::filesystem::path> shown;

private:
    ServiceDesk saved_ = serviceDesk();
};

} // namespace quorbel::test
