// Privacy scans and found items: reusing or making the text and face scans,
// the covers that follow from them, the faces' pictures, the found-items list
// and the phrases.

#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"
#include "editor/model/steady_seconds.h"
#include "editor/model/utility_work.h"
#include "media/sensitive_matcher.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/image_generator.h"
#include "platform/desktop/system_log.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quorbel {

namespace {

// A stored scan is reused while its length is this close to the take's.
constexpr double kReuseWithin = 0.5;
// Largest side of the picture the faces' pictures are cut from.
constexpr int kFacePictureSource = 1600;

// Which frames the sampler picks, and what it finds in them, do not depend on
// how many analyses run at once; recognition is slow enough that one at a
// time would take hours over a long busy take.
int scanWorkers(int least)
{
    return std::max(av::availableCpuCount(), least);
}

template <typename Scan>
struct ScanOutcome {
    std::optional<Scan> scan;
    std::string error;
    bool cancelled = false;
};

template <typename Scan, typename Read>
ScanOutcome<Scan> runScan(Read&& read)
{
    ScanOutcome<Scan> out;
    try {
        out.scan = read();
    } catch (const CancellationError&) {
        out.cancelled = true;
    } catch (const QuorbelError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// Reads a stored scan and works out the covers that follow from it: about a
// second for a long busy take, which the GUI thread must not wait. Nothing
// when the file is missing, of another version or of a take of another
// length: the scan is then made again.
template <typename Scan, typename Covers>
auto storedScanReader(const std::filesystem::path& folder, double duration, Covers covers)
{
    return [folder, duration, covers = std::move(covers)] {
        std::optional<std::pair<Scan, std::invoke_result_t<Covers&, const Scan&>>> loaded;
        if (auto stored = Scan::read(folder);
            stored && stored->version == 1 && std::abs(stored->duration - duration) < kReuseWithin) {
            auto found = covers(*stored);
            loaded.emplace(std::move(*stored), std::move(found));
        }
        return loaded;
    };
}

std::string logLine(const char* format, int frames, const std::string& take, double seconds)
{
    char line[512];
    std::snprintf(line, sizeof line, format, frames, take.c_str(), seconds);
    return line;
}

// The text of a key after its first ":"; empty without one.
QString keyText(const std::string& key)
{
    const auto colon = key.find(':');
    return colon == std::string::npos ? QString() : QString::fromStdString(key.substr(colon + 1));
}

std::vector<QString> characters(const QString& text)
{
    std::vector<QString> out;
    const auto bounds = TextScanner::characterBoundaries(text);
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
        out.push_back(text.mid(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

// Whether two item texts are the same item read slightly differently: at most
// one edit apart under 12 characters, two from 12 on.
bool nearlyEqual(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const std::vector<QString> x = characters(a), y = characters(b);
    const size_t shorter = std::min(x.size(), y.size());
    const size_t limit = shorter < 12 ? 1 : 2;
    const size_t longer = std::max(x.size(), y.size());
    if (longer - shorter > limit)
        return false;
    std::vector<size_t> row(y.size() + 1), next(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        next[0] = i;
        size_t least = next[0];
        for (size_t j = 1; j <= y.size(); ++j) {
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
            least = std::min(least, next[j]);
        }
        if (least > limit)
            return false;
        std::swap(row, next);
    }
    return row[y.size()] <= limit;
}

} // namespace

std::pair<QString, QString> EditorModel::leakAlertText(const std::vector<PrivacyLeakCheck::Leak>& leaks)
{
    const size_t n = leaks.size();
    const QString message = n == 1 ? QStringLiteral("1 item is still readable in the export")
                                   : QString::number(n) + QStringLiteral(" items are still readable in the export");
    QStringList lines;
    for (size_t i = 0; i < n && i < 6; ++i) {
        const double t = std::isfinite(leaks[i].t) ? std::max(leaks[i].t, 0.0) : 0.0;
        const long long whole = static_cast<long long>(std::min(t, 1e12));
        const int frames = static_cast<int>((t - std::floor(t)) * 30);
        const std::string_view title = kindTitle(leaks[i].kind);
        lines << QString::fromUtf8(title.data(), qsizetype(title.size())) + u' ' + QString::fromStdString(leaks[i].label)
                + QStringLiteral(" at ")
                + QString::asprintf("%02lld:%02lld:%02d", whole / 60, whole % 60, frames);
    }
    QString text = lines.join(u'\n');
    if (n >= 7)
        text += QStringLiteral("\n\u2026and ") + QString::number(n - 6) + QStringLiteral(" more");
    text += QStringLiteral("\n\nCover them with Blur in the sidebar, or try Read the screen again, then export again.");
    return {message, text};
}

void EditorModel::checkExportForLeaks(const std::filesystem::path& file, const PrivacySettings& privacy)
{
    setPrivacyMessage(QStringLiteral("Checking the export for anything still readable\u2026"));
    // Not tied to the export: its Cancel leaves this running, and the task
    // keeps the model until it has told the user.
    const std::shared_ptr<EditorModel> holds = weak_from_this().lock();
    jobs_.run("export check", JobLane::background, [file, privacy] {
        return runScan<std::vector<PrivacyLeakCheck::Leak>>(
            [&] { return PrivacyLeakCheck::find(file, privacy, 0.25, 2.0, [](double) {}, scanWorkers(1)); });
    }, [this, holds](ScanOutcome<std::vector<PrivacyLeakCheck::Leak>> outcome) {
        if (outcome.cancelled)
            return;
        if (!outcome.scan) {
            desktop::systemLog("Privacy: export check failed: " + outcome.error);
            setPrivacyMessage(QStringLiteral("Couldn't check the export: ") + QString::fromStdString(outcome.error));
            return;
        }
        const auto& leaks = *outcome.scan;
        desktop::systemLog("Privacy: export check found " + std::to_string(leaks.size()) + " readable");
        if (leaks.empty()) {
            setPrivacyMessage(QStringLiteral("Checked the export: nothing sensitive is readable."));
            return;
        }
        setPrivacyMessage(std::nullopt);
        const auto [message, text] = leakAlertText(leaks);
        if (const auto& alert = editorServices().alert)
            alert(desktop::Alert {message, text, true});
    }, EditorJobs::Lifetime::beyondEditor);
}

void EditorModel::loadOrScanText()
{
    if (textScan_ || textScanBusy_)
        return;
    textScanBusy_ = true;
    jobs_.run("stored text scan", JobLane::interactive,
              storedScanReader<TextScan>(recording_.folder, duration_, [privacy = settings().privacy](const TextScan& scan) {
                  return TextCoversMemo {privacy.kinds, privacy.phrases, SensitiveMatcher::covers(scan, privacy)};
              }),
              [this](std::optional<std::pair<TextScan, TextCoversMemo>> loaded) {
        textScanBusy_ = false;
        if (textScan_)
            return;
        if (!loaded)
            return scanText();
        textScan_ = std::move(loaded->first);
        textCovers_ = std::move(loaded->second);
        refreshCovers();
    });
}

void EditorModel::loadOrScanFaces()
{
    if (faceScan_ || faceScanBusy_)
        return;
    faceScanBusy_ = true;
    jobs_.run("stored face scan", JobLane::interactive,
              storedScanReader<FaceScan>(recording_.folder, duration_,
                                         [](const FaceScan& scan) { return FaceTracker::covers(scan); }),
              [this](std::optional<std::pair<FaceScan, std::vector<PrivacyCover>>> loaded) {
        faceScanBusy_ = false;
        if (faceScan_)
            return;
        if (!loaded)
            return scanFaces();
        faceScan_ = std::move(loaded->first);
        faceCovers_ = std::move(loaded->second);
        refreshFaceCovers();
    });
}

void EditorModel::scanText()
{
    publish(scanningText_, std::optional(0.0), &EditorModel::scanningTextChanged);
    setPrivacyMessage(std::nullopt);
    const double started = steadySeconds();
    const auto progress = jobs_.progress([this](double p) {
        if (scanningText_)
            publish(scanningText_, std::optional(std::min(p, 0.99)), &EditorModel::scanningTextChanged);
    });
    const std::filesystem::path movie = recording_.folder / "screen.mov";
    textScanBusy_ = true;
    jobs_.run("text scan", JobLane::analysis,
        [movie, progress](std::stop_token stop) {
            return runScan<TextScan>([&] { return TextScanner::scan(movie, 0.2, 2.0, scanWorkers(1), progress, stop); });
        },
        [this, started](ScanOutcome<TextScan> outcome) {
            if (outcome.scan) {
                outcome.scan->save(recording_);
                textScan_ = std::move(outcome.scan);
                textCovers_.reset();
                desktop::systemLog(logLine("Privacy: read %d frames of %s in %.1fs", int(textScan_->samples.size()),
                                           recording_.folder.filename().string(), steadySeconds() - started));
                refreshCovers();
            } else if (!outcome.cancelled) {
                desktop::systemLog("Privacy: scan failed: " + outcome.error);
                setPrivacyMessage(QStringLiteral("Couldn't read the screen: ") + QString::fromStdString(outcome.error));
            }
            textScanBusy_ = false;
            publish(scanningText_, std::optional<double>(), &EditorModel::scanningTextChanged);
        });
}

void EditorModel::scanFaces()
{
    publish(scanningFaces_, std::optional(0.0), &EditorModel::scanningFacesChanged);
    setFacesMessage(std::nullopt);
    const double started = steadySeconds();
    const auto progress = jobs_.progress([this](double p) {
        if (scanningFaces_)
            publish(scanningFaces_, std::optional(std::min(p, 0.99)), &EditorModel::scanningFacesChanged);
    });
    const std::filesystem::path movie = recording_.folder / "screen.mov";
    faceScanBusy_ = true;
    jobs_.run("face scan", JobLane::analysis,
        [movie, progress](std::stop_token stop) {
            return runScan<FaceScan>([&] { return FaceScanner::scan(movie, 0.1, 1.0, scanWorkers(2), progress, stop); });
        },
        [this, started](ScanOutcome<FaceScan> outcome) {
            if (outcome.scan) {
                outcome.scan->save(recording_);
                faceScan_ = std::move(outcome.scan);
                faceCovers_.reset();
                desktop::systemLog(logLine("Privacy: looked for faces in %d frames of %s in %.1fs",
                                           int(faceScan_->samples.size()), recording_.folder.filename().string(),
                                           steadySeconds() - started));
                refreshFaceCovers();
            } else if (!outcome.cancelled) {
                desktop::systemLog("Privacy: face scan failed: " + outcome.error);
                setFacesMessage(QStringLiteral("Couldn't look for faces: ") + QString::fromStdString(outcome.error));
            }
            faceScanBusy_ = false;
            publish(scanningFaces_, std::optional<double>(), &EditorModel::scanningFacesChanged);
        });
}

void EditorModel::refreshCovers()
{
    if (!textScan_ || !settings().privacy.hideSensitive)
        return;
    std::vector<PrivacyCover> covers = textCoversFor(settings().privacy);
    if (covers == settings().privacy.covers)
        return;
    const bool none = covers.empty();
    EditSettings next = settings();
    next.privacy.covers = std::move(covers);
    document_->follow(std::move(next));
    setPrivacyMessage(none ? std::optional(QStringLiteral("Nothing sensitive found on the screen.")) : std::nullopt);
}

const std::vector<PrivacyCover>& EditorModel::textCoversFor(const PrivacySettings& privacy)
{
    if (!textCovers_ || !(textCovers_->kinds == privacy.kinds) || !(textCovers_->phrases == privacy.phrases))
        textCovers_ = TextCoversMemo {privacy.kinds, privacy.phrases, SensitiveMatcher::covers(*textScan_, privacy)};
    return textCovers_->covers;
}

const std::vector<PrivacyCover>& EditorModel::faceCoversFromScan()
{
    if (!faceCovers_)
        faceCovers_ = FaceTracker::covers(*faceScan_);
    return *faceCovers_;
}

void EditorModel::refreshFaceCovers()
{
    if (!faceScan_ || !settings().privacy.hideFaces)
        return;
    std::vector<PrivacyCover> covers = faceCoversFromScan();
    setFacesMessage(covers.empty() ? std::optional(QStringLiteral("No faces found on the screen.")) : std::nullopt);
    assignFaceCovers(std::move(covers), true);
}

void EditorModel::assignFaceCovers(std::vector<PrivacyCover> covers, bool asHistory)
{
    const std::vector<PrivacyCover>& old = settings().privacy.faceCovers;
    // Face keys are numbers in order of appearance: after a new scan a number
    // may stand for another person. Such a key gets its picture made again and
    // is covered again, rather than leaving the new face visible.
    std::vector<std::string> renamed;
    for (const PrivacyCover& c : covers) {
        const auto same = std::find_if(old.begin(), old.end(), [&](const PrivacyCover& o) { return o.key == c.key; });
        if (same == old.end() || !(*same == c))
            renamed.push_back(c.key);
    }
    bool picturesDropped = false;
    for (const std::string& key : renamed)
        picturesDropped = faceThumbnails_.remove(QString::fromStdString(key)) > 0 || picturesDropped;
    if (picturesDropped)
        emit faceThumbnailsChanged();
    makeFaceThumbnails(covers);
    std::vector<std::string> ignored = settings().privacy.ignored;
    std::erase_if(ignored, [&](const std::string& k) { return std::find(renamed.begin(), renamed.end(), k) != renamed.end(); });
    if (covers == old && ignored == settings().privacy.ignored)
        return;
    EditSettings next = settings();
    next.privacy.faceCovers = std::move(covers);
    next.privacy.ignored = std::move(ignored);
    if (asHistory)
        document_->follow(std::move(next));
    else
        setSettings(std::move(next));
}

void EditorModel::makeFaceThumbnails(const std::vector<PrivacyCover>& covers)
{
    struct Wanted {
        QString key;
        double t;
        CoverSample box;
    };
    std::vector<Wanted> wanted;
    for (const PrivacyCover& c : covers) {
        const QString key = QString::fromStdString(c.key);
        if (faceThumbnails_.contains(key))
            continue;
        const size_t n = c.sampleCount();
        if (n == 0)
            continue;
        const CoverSample s = *c.frame(n / 2);
        wanted.push_back({key, s.t, s});
    }
    if (wanted.empty())
        return;
    const std::filesystem::path movie = recording_.folder / "screen.mov";
    jobs_.run("face pictures", JobLane::interactive, [movie, wanted] {
        std::vector<std::pair<QString, QImage>> made;
        try {
            const auto asset = av::Asset::open(movie);
            const auto tracks = asset->tracks(av::MediaKind::video);
            if (tracks.empty())
                return made;
            av::ImageGenerator::Options options;
            options.maxWidth = kFacePictureSource;
            options.maxHeight = kFacePictureSource;
            options.applyTransform = true;
            av::ImageGenerator generator(tracks.front(), options);
            for (const Wanted& w : wanted) {
                av::VideoFramePtr frame;
                try {
                    frame = generator.imageAt(av::ticksOrZero(w.t));
                } catch (const std::exception&) {
                }
                if (!frame)
                    continue;
                const QImage picture(frame->plane(0), frame->width(), frame->height(), frame->stride(0),
                                     QImage::Format_ARGB32_Premultiplied);
                const double W = picture.width(), H = picture.height();
                const double x = w.box.x * W, y = w.box.y * H, bw = w.box.w * W, bh = w.box.h * H;
                const double side = std::max(bw, bh);
                const double cx = x + bw / 2, cy = y + bh / 2;
                if (!std::isfinite(side) || !(side > 0))
                    continue;
                // A square around the box's centre, widened out to whole pixels
                // and kept on the picture.
                const QRect square = QRect(QPoint(int(std::floor(cx - side / 2)), int(std::floor(cy - side / 2))),
                                           QPoint(int(std::ceil(cx + side / 2)) - 1, int(std::ceil(cy + side / 2)) - 1))
                                         .intersected(picture.rect());
                if (square.isEmpty())
                    continue;
                made.push_back({w.key, picture.copy(square)});
            }
        } catch (const std::exception&) {
            // Faces without a picture are shown without one.
        }
        return made;
    }, [this](std::vector<std::pair<QString, QImage>> made) {
        if (made.empty())
            return;
        for (auto& [key, image] : made)
            faceThumbnails_.insert(key, std::move(image));
        emit faceThumbnailsChanged();
    });
}

void EditorModel::rescanText()
{
    if (textScanBusy_)
        return;
    textScan_.reset();
    textCovers_.reset();
    std::error_code ignored;
    std::filesystem::remove(recording_.folder / TextScan::fileName, ignored);
    scanText();
}

void EditorModel::rescanFaces()
{
    if (faceScanBusy_)
        return;
    faceScan_.reset();
    faceCovers_.reset();
    std::error_code ignored;
    std::filesystem::remove(recording_.folder / FaceScan::fileName, ignored);
    scanFaces();
}

void EditorModel::privacyFollows(const EditSettings& old)
{
    const PrivacySettings& now = settings().privacy;
    const PrivacySettings& before = old.privacy;
    if (now.hideFaces && (!before.hideFaces || (document_->restoring() && now.faceCovers.empty()))) {
        if (faceScan_) {
            std::vector<PrivacyCover> covers = faceCoversFromScan();
            if (!(covers == now.faceCovers))
                assignFaceCovers(std::move(covers), false);
        } else if (isLoaded_) {
            loadOrScanFaces();
        }
    }
    const PrivacySettings& current = settings().privacy; // a nested run may have replaced it
    if (current.hideSensitive
        && (!before.hideSensitive || !(current.kinds == before.kinds) || !(current.phrases == before.phrases)
            || (document_->restoring() && current.covers.empty()))) {
        if (textScan_) {
            std::vector<PrivacyCover> covers = textCoversFor(current);
            if (!(covers == current.covers)) {
                EditSettings next = settings();
                next.privacy.covers = std::move(covers);
                setSettings(std::move(next));
            }
        } else if (isLoaded_) {
            loadOrScanText();
        }
    }
}

std::vector<EditorModel::FoundItem> EditorModel::groupCovers(const std::vector<PrivacyCover>& covers)
{
    std::vector<const PrivacyCover*> order;
    for (const PrivacyCover& c : covers)
        order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [](const PrivacyCover* a, const PrivacyCover* b) { return a->start < b->start; });
    std::vector<FoundItem> items;
    for (const PrivacyCover* c : order) {
        const QString text = keyText(c->key);
        auto item = std::find_if(items.begin(), items.end(), [&](const FoundItem& it) {
            if (it.kind != c->kind)
                return false;
            return std::any_of(it.keys.begin(), it.keys.end(),
                               [&](const std::string& k) { return k == c->key || nearlyEqual(keyText(k), text); });
        });
        if (item == items.end()) {
            items.push_back({{c->key}, c->kind, c->label, c->start});
        } else if (std::find(item->keys.begin(), item->keys.end(), c->key) == item->keys.end()) {
            item->keys.push_back(c->key);
        }
    }
    return items;
}

std::vector<EditorModel::FoundItem> EditorModel::foundItems() const
{
    return groupCovers(settings().privacy.covers);
}

std::vector<EditorModel::FoundItem> EditorModel::foundFaces() const
{
    std::vector<FoundItem> items;
    for (const PrivacyCover& c : settings().privacy.faceCovers)
        items.push_back({{c.key}, SensitiveKind::face, c.label, c.start});
    return items;
}

bool EditorModel::isShown(const FoundItem& item) const
{
    const auto& ignored = settings().privacy.ignored;
    return std::all_of(item.keys.begin(), item.keys.end(),
                       [&](const std::string& k) { return std::find(ignored.begin(), ignored.end(), k) != ignored.end(); });
}

void EditorModel::toggleShown(const FoundItem& item)
{
    EditSettings next = settings();
    auto& ignored = next.privacy.ignored;
    if (isShown(item)) {
        std::erase_if(ignored, [&](const std::string& k) {
            return std::find(item.keys.begin(), item.keys.end(), k) != item.keys.end();
        });
    } else {
        for (const std::string& k : item.keys)
            if (std::find(ignored.begin(), ignored.end(), k) == ignored.end())
                ignored.push_back(k);
    }
    setSettings(std::move(next));
}

void EditorModel::addPhrase(const QString& text)
{
    const QString phrase = text.trimmed();
    if (TextScanner::characterBoundaries(phrase).size() - 1 < 2)
        return;
    for (const std::string& p : settings().privacy.phrases)
        if (QString::fromStdString(p).compare(phrase, Qt::CaseInsensitive) == 0)
            return;
    EditSettings next = settings();
    next.privacy.phrases.push_back(phrase.toStdString());
    setSettings(std::move(next));
}

void EditorModel::removePhrase(const QString& text)
{
    EditSettings next = settings();
    std::erase(next.privacy.phrases, text.toStdString());
    setSettings(std::move(next));
}

} // namespace quorbel
