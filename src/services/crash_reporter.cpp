#include "services/crash_reporter.h"

#include "platform/desktop/crash_handler.h"
#include "platform/desktop/system_log.h"
#include "services/feedback.h"
#include "services/service_desk.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace quorbel {
namespace {

const QString kLastSeenKey = QStringLiteral("crash.lastSeen");
constexpr int kSummaryLimit = 1400;
// Reports are a few kilobytes; anything far larger is read only this far.
constexpr qint64 kReadLimit = 4 << 20;

struct Report {
    std::filesystem::path file;
    qint64 modifiedMs = 0;
};

// A stored millisecond time: a number, or a text that reads wholly as an
// integer (values come back as text in the next run).
std::optional<qint64> readMillis(const QSettings& settings)
{
    const QVariant v = settings.value(kLastSeenKey);
    bool ok = false;
    qint64 ms = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        ms = v.toLongLong(&ok);
        break;
    case QMetaType::QString:
        ms = v.toString().trimmed().toLongLong(&ok);
        break;
    default:
        break;
    }
    return ok ? std::optional(ms) : std::nullopt;
}

void storeMillis(qint64 ms)
{
    QSettings settings;
    settings.setValue(kLastSeenKey, ms);
    // Before anything is shown: a start killed at the alert never offers the same report again.
    settings.sync();
}

std::optional<Report> newestReport(qint64 afterMs)
{
    // Hidden entries (a report still being written) are left out.
    const QDir folder(QString::fromStdString(crashReportsFolder().string()));
    if (!folder.exists())
        return std::nullopt;
    std::optional<Report> newest;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(QLatin1String("Quorbel")))
            continue;
        const QString suffix = entry.suffix();
        if (suffix != QLatin1String("ips") && suffix != QLatin1String("crash"))
            continue;
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            continue;
        const qint64 ms = modified.toMSecsSinceEpoch();
        if (ms > afterMs && (!newest || ms > newest->modifiedMs))
            newest = Report {entry.filesystemFilePath(), ms};
    }
    return newest;
}

std::optional<qint64> integer(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

QStringList jsonLines(const QJsonObject& d)
{
    QStringList lines;
    if (d.value(QLatin1String("exception")).isObject()) {
        const QJsonObject e = d.value(QLatin1String("exception")).toObject();
        const QJsonValue type = e.value(QLatin1String("type"));
        const QJsonValue signal = e.value(QLatin1String("signal"));
        const QJsonValue subtype = e.value(QLatin1String("subtype"));
        const QString line = QStringLiteral("Exception: ") + (type.isString() ? type.toString() : QStringLiteral("?"))
                             + u' ' + (signal.isString() ? signal.toString() : QString()) + u' '
                             + (subtype.isString() ? subtype.toString() : QString());
        qsizetype end = line.size();
        while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
            --end;
        lines << line.left(end);
    }
    if (d.value(QLatin1String("termination")).isObject()) {
        const QJsonValue indicator = d.value(QLatin1String("termination")).toObject().value(QLatin1String("indicator"));
        if (indicator.isString())
            lines << QStringLiteral("Termination: ") + indicator.toString();
    }
    if (d.value(QLatin1String("asi")).isObject()) {
        const QJsonObject asi = d.value(QLatin1String("asi")).toObject();
        for (auto it = asi.begin(); it != asi.end(); ++it) {
            if (!it.value().isArray())
                continue;
            const QJsonArray notes = it.value().toArray();
            if (!std::all_of(notes.begin(), notes.end(), [](const QJsonValue& v) { return v.isString(); }))
                continue;
            for (qsizetype i = 0; i < notes.size() && i < 2; ++i)
                lines << QStringLiteral("Note: ") + notes[i].toString();
        }
    }
    QJsonArray images;
    const QJsonValue usedImages = d.value(QLatin1String("usedImages"));
    if (usedImages.isArray()) {
        const QJsonArray list = usedImages.toArray();
        if (std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); }))
            images = list;
    }
    const QJsonValue threadsValue = d.value(QLatin1String("threads"));
    if (!threadsValue.isArray())
        return lines;
    const QJsonArray threads = threadsValue.toArray();
    if (!std::all_of(threads.begin(), threads.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return lines;
    const qint64 n = integer(d.value(QLatin1String("faultingThread"))).value_or(0);
    if (n < 0 || n >= threads.size())
        return lines;
    const QJsonValue framesValue = threads[n].toObject().value(QLatin1String("frames"));
    if (!framesValue.isArray())
        return lines;
    const QJsonArray frames = framesValue.toArray();
    if (!std::all_of(frames.begin(), frames.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return lines;
    lines << QStringLiteral("Crashed thread %1:").arg(n);
    for (qsizetype i = 0; i < frames.size() && i < 12; ++i) {
        const QJsonObject frame = frames[i].toObject();
        QString image = QStringLiteral("?");
        if (const std::optional<qint64> index = integer(frame.value(QLatin1String("imageIndex")));
            index && *index >= 0 && *index < images.size()) {
            const QJsonValue name = images[*index].toObject().value(QLatin1String("name"));
            if (name.isString())
                image = name.toString();
        }
        const QJsonValue symbolValue = frame.value(QLatin1String("symbol"));
        QString symbol;
        if (symbolValue.isString()) {
            symbol = symbolValue.toString();
        } else {
            const qint64 offset = integer(frame.value(QLatin1String("imageOffset"))).value_or(0);
            symbol = QStringLiteral("0x") + QString::number(quint64(offset), 16);
        }
        lines << QStringLiteral("%1 %2 %3").arg(i).arg(image, symbol);
    }
    return lines;
}

// The first `limit` user-perceived characters, then "\n…" when there were more.
QString cut(const QString& text, int limit)
{
    if (limit <= 0)
        return text.isEmpty() ? text : QStringLiteral("\n…");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary()) {
        if (++count == limit)
            return at < text.size() ? text.left(at) + QStringLiteral("\n…") : text;
    }
    return text;
}

} // namespace

std::filesystem::path crashReportsFolder()
{
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString())
           / "DiagnosticReports";
}

void installCrashHandler()
{
    if (QCoreApplication::organizationName().isEmpty())
        QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
    if (QCoreApplication::applicationName().isEmpty())
        QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
    const std::filesystem::path folder = crashReportsFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        desktop::systemLog("Crash report: can't create " + folder.string() + ": " + error.message());
    // Installed even so: the process still ends by its signal.
    desktop::installCrashHandler(folder, Feedback::appVersion().toStdString());
}

namespace CrashReporter {

void checkOnLaunch() { checkOnLaunch(Feedback::builtForm()); }

void checkOnLaunch(const Feedback::Form& form)
{
    const std::optional<qint64> lastSeen = readMillis(QSettings());
    if (!lastSeen) {
        // Reports from before the first start are never offered.
        storeMillis(QDateTime::currentMSecsSinceEpoch());
        return;
    }
    const std::optional<Report> report = newestReport(*lastSeen);
    if (!report)
        return;
    storeMillis(report->modifiedMs);
    const desktop::Choice choice {
        {QStringLiteral("Quorbel quit unexpectedly last time"),
         QStringLiteral("Sending the crash report helps fix it. It opens a short form in your browser, filled in "
                        "with what went wrong and your app and Linux versions, which the form's site receives as "
                        "it opens. No recordings are included.")},
        {QStringLiteral("Send Report…"), QStringLiteral("Show Report"), QStringLiteral("Not Now")},
        2,
    };
    switch (serviceDesk().choose(choice)) {
    case 0:
        Feedback::open(form, FeedbackKind::crashReport, summary(report->file, kSummaryLimit));
        break;
    case 1:
        serviceDesk().showInFileManager(report->file);
        break;
    default:
        break;
    }
}

QString summary(const std::filesystem::path& file, int limit)
{
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.read(kReadLimit + 1);
    if (bytes.size() > kReadLimit) {
        // Whole lines only, so the cut never splits a character.
        bytes.truncate(kReadLimit);
        bytes.truncate(std::max<qsizetype>(bytes.lastIndexOf('\n'), 0));
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};

    QStringList lines;
    if (const qsizetype lineBreak = text.indexOf(u'\n'); lineBreak >= 0) {
        // An .ips report: a JSON header line, then the JSON body.
        const QJsonDocument body = QJsonDocument::fromJson(text.mid(lineBreak).toUtf8());
        if (body.isObject())
            lines = jsonLines(body.object());
    }
    if (lines.isEmpty()) {
        const QStringList all = text.split(u'\n');
        for (const QString& line : all) {
            if (lines.size() == 30)
                break;
            if (!line.isEmpty())
                lines << line;
        }
    }
    return cut(lines.join(u'\n'), limit);
}

} // namespace CrashReporter
} // namespace quorbel
