#pragma once
// The product's two web forms, opened in the default browser: the feedback
// form (general feedback, problem reports, crash reports), pre-filled with
// what the application knows, and the review form. Nothing is sent by the
// application itself; the browser opens the address.

#include "app/shell_hooks.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace quorbel::Feedback {

// A feedback form and the identifiers of its pre-filled fields; a field with
// no identifier is not sent.
struct Form {
    QString address;
    QString crashField;
    QString appField;
    QString osField;
};

// The form this build names (its settings, empty by default).
Form builtForm();

// Whether `address` can be opened as a form: not empty, and a whole URL.
bool isSetUp(const QString& address);

// The form's address with its query replaced by "usp=pp_url", then the crash
// text (when there is one), `app` and `os`, each under its field's identifier
// when that is set. Values are percent-encoded except for unreserved
// characters, so "+" reaches the form as itself, not as a space. Nothing when
// the form isn't set up.
std::optional<QUrl> formUrl(const Form& form, const std::optional<QString>& crash, const QString& app,
                            const QString& os);

// Opens `form` pre-filled with this build's versions, or shows the not-set-up
// alert. The category isn't carried into the form.
void open(const Form& form, std::optional<FeedbackKind> kind, const std::optional<QString>& crash);
// The same with this build's form.
void open(std::optional<FeedbackKind> kind, const std::optional<QString>& crash);

// Opens the review form unchanged, or shows the not-set-up alert.
void openReview(const QString& address);
void openReview();

// "<short> (<build>)", or just the short version when the build is empty or
// the same; "?" in place of an empty short version.
QString versionText(const QString& shortVersion, const QString& build);
// This build's: "1.0 (1)".
QString appVersion();
// The system's name and version, and the processor: "Ubuntu 24.04.1 LTS, x86_64".
QString osVersion();

} // namespace quorbel::Feedback
