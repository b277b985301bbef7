#include "services/feedback.h"

#include "services/build_info.h"
#include "services/service_desk.h"

#include <QSysInfo>

namespace quorbel::Feedback {
namespace {

// One alert for both forms: the address is a setting of the build.
void alertNotSetUp()
{
    serviceDesk().alert({QStringLiteral("Feedback isn't set up yet"),
                         QStringLiteral("The feedback form address hasn't been added to this version of Quorbel.")});
}

void addItem(QByteArray& query, const QString& field, const QString& value)
{
    // QUrl's own query encoding keeps "+" and "=" as they are; the forms
    // service reads a bare "+" as a space.
    query += '&';
    query += QUrl::toPercentEncoding(field);
    query += '=';
    query += QUrl::toPercentEncoding(value);
}

} // namespace

Form builtForm()
{
    return {QString::fromUtf8(build::kFeedbackForm), QString::fromUtf8(build::kFormCrashField),
            QString::fromUtf8(build::kFormAppField), QString::fromUtf8(build::kFormOSField)};
}

bool isSetUp(const QString& address)
{
    if (address.trimmed().isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.isRelative();
}

std::optional<QUrl> formUrl(const Form& form, const std::optional<QString>& crash, const QString& app,
                            const QString& os)
{
    if (!isSetUp(form.address))
        return std::nullopt;
    QUrl url(form.address, QUrl::StrictMode);
    QByteArray query = "usp=pp_url";
    if (crash && !form.crashField.isEmpty())
        addItem(query, form.crashField, *crash);
    if (!form.appField.isEmpty())
        addItem(query, form.appField, app);
    if (!form.osField.isEmpty())
        addItem(query, form.osField, os);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void open(const Form& form, std::optional<FeedbackKind>, const std::optional<QString>& crash)
{
    const std::optional<QUrl> url = formUrl(form, crash, appVersion(), osVersion());
    if (!url) {
        alertNotSetUp();
        return;
    }
    if (url->isValid())
        serviceDesk().openUrl(*url);
}

void open(std::optional<FeedbackKind> kind, const std::optional<QString>& crash)
{
    open(builtForm(), kind, crash);
}

void openReview(const QString& address)
{
    if (!isSetUp(address)) {
        alertNotSetUp();
        return;
    }
    serviceDesk().openUrl(QUrl(address, QUrl::StrictMode));
}

void openReview() { openReview(QString::fromUtf8(build::kReviewForm)); }

QString versionText(const QString& shortVersion, const QString& build)
{
    const QString version = shortVersion.isEmpty() ? QStringLiteral("?") : shortVersion;
    if (build.isEmpty() || build == version)
        return version;
    return QStringLiteral("%1 (%2)").arg(version, build);
}

QString appVersion() { return versionText(QString::fromUtf8(build::kVersion), QString::fromUtf8(build::kBuildNumber)); }

QString osVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture();
}

} // namespace quorbel::Feedback
