#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"
#include "editor/model/steady_seconds.h"
#include "editor/model/utility_work.h"
#include "media/proxy.h"
#include "platform/av/asset.h"
#include "platform/av/cpu_count.h"
#include "platform/av/image_generator.h"
#include "platform/av/pending_file.h"
#include "platform/desktop/system_log.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quorbel {

namespace {

// The larger side above which a take is previewed from an editing copy.
constexpr double kProxyAbove = 2200;

struct MediaLoad {
    std::optional<SourceMedia> media;
    std::string error;
};

MediaLoad loadMedia(const Recording& recording, const RecordingMeta& meta, bool cleanMic)
{
    MediaLoad out;
    try {
        out.media = SourceMedia::load(recording, meta, cleanMic, true);
    } catch (const QuorbelError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A whole number for a log line; a size that is not finite reads as 0.
long long whole(double v)
{
    return std::isfinite(v) && std::abs(v) < 1e15 ? std::llround(v) : 0;
}

// A damaged "edits.json" kept aside by a write made as the editor closes,
// when no alert can tell it any more.
void logKeptOriginal(const EditsStore::Outcome& outcome)
{
    if (outcome.keptAs)
        desktop::systemLog("Editor: Some edits of this take couldn't be read. The original was kept as "
                           + *outcome.keptAs + ".");
}

// What leaving by `exit` costs, and the button that leaves all the same.
std::pair<QString, QString> leavingWithoutSaving(EditorExit exit)
{
    switch (exit) {
    case EditorExit::quit:
        return {QStringLiteral("If you quit now, the edits made since the last save are lost. Stay in the editor "
                               "to keep them, and quit again once they can be saved (on a full disk, once some "
                               "space is free)."),
                QStringLiteral("Quit Without Saving")};
    case EditorExit::openTake:
        return {QStringLiteral("Your new take is saved with your takes. If it opens now, the edits made here since "
                               "the last save are lost. Stay in the editor to keep them, and open the new take from "
                               "your takes once they can be saved (on a full disk, once some space is free)."),
                QStringLiteral("Open Without Saving")};
    case EditorExit::close:
        break;
    }
    return {QStringLiteral("If you close the editor now, the edits made since the last save are lost. Stay in the "
                           "editor to keep them, and close it again once they can be saved (on a full disk, once "
                           "some space is free)."),
            QStringLiteral("Close Without Saving")};
}

} // namespace

EditorModel::EditorModel(Recording recording, QObject* parent)
    : QObject(parent), recording_(std::move(recording)), openedEdits_(readEditSettings(recording_.folder))
{
    // 1: every field at its initial value; the player, renderer and companions made.
    clock_ = new PlaybackClock(this);
    wordTracker_ = new WordTracker(this);
    player_ = new av::Player(this);
    renderer_ = std::make_shared<FrameRenderer>();
    compositor_ = std::make_shared<QuorbelCompositor>();
    // 2: the take's record, or a default one. Room still set aside for its
    // record that no recording holds was left by a recording that was killed
    // before it could write it; a take another Quorbel is recording keeps it.
    av::PendingFile::removeLeftovers(recording_.folder / RecordingMeta::fileName);
    meta_ = RecordingMeta::read(recording_.folder).value_or(RecordingMeta {});
    // 3: the edit document as it read (defaults when it did not), without a change.
    document_ = new EditDocument(recording_.folder, openedEdits_, this);
    document_->setTakeDuration(duration_);
    document_->setFollower([this](const EditSettings& old) { settingsObserver(old); });
    connect(document_, &EditDocument::assigned, this, &EditorModel::settingsAssigned);
    connect(document_, &EditDocument::selectionChanged, this, &EditorModel::selectionChanged);
    connect(document_, &EditDocument::canUndoChanged, this, &EditorModel::canUndoChanged);
    connect(document_, &EditDocument::canRedoChanged, this, &EditorModel::canRedoChanged);
    connect(document_, &EditDocument::saveMessage, this, [this](const QString& m) { setErrorMessage(m); });
    connect(document_, &EditDocument::spotlightsTakenByHand, this, [this] { setSpotlightsTakenMessage(); });
    // 4: the transcript, when there is one, with its paragraphs.
    setTranscript(Transcript::read(recording_.folder));

    refreshTimer_ = new QTimer(this);
    refreshTimer_->setSingleShot(true);
    refreshTimer_->setTimerType(Qt::PreciseTimer);
    connect(refreshTimer_, &QTimer::timeout, this, &EditorModel::refresh);

    // 5: loading starts on the next turn of the event loop.
    QTimer::singleShot(0, this, &EditorModel::load);
}

EditorModel::~EditorModel() = default;

void EditorModel::load()
{
    if (tornDown_)
        return;
    // 1–2
    FrameRenderer::warmUp(false);
    desktop::systemLog("Editor: loading " + recording_.folder.filename().string());
    // 3: the media, off the GUI thread.
    loadSource([this](SourceMedia media) { loaded(std::move(media)); }, "Couldn't open this take: ");
}

void EditorModel::loadSource(std::function<void(SourceMedia)> then, const std::string& failurePrefix)
{
    // The microphone as the document asks for it now; the editing copy when there is one.
    jobs_.run("media", JobLane::interactive,
              [recording = recording_, meta = meta_, cleanMic = settings().noiseReduction] {
                  return loadMedia(recording, meta, cleanMic);
              },
              [this, then = std::move(then), failurePrefix](MediaLoad result) {
        if (!result.media) {
            setErrorMessage(QString::fromStdString(failurePrefix + result.error));
            return;
        }
        then(std::move(*result.media));
    });
}

void EditorModel::loaded(SourceMedia media)
{
    // 4–5
    desktop::systemLog("Editor: media loaded, " + std::to_string(whole(media.screenSize.width)) + "\u00D7"
              + std::to_string(whole(media.screenSize.height)) + ", " + formatted("%.1f", media.duration) + "s");
    source_ = std::move(media);
    publish(duration_, source_->duration, &EditorModel::durationChanged);
    document_->setTakeDuration(duration_);
    publish(hasCamera_, source_->cameraVideo.has_value(), &EditorModel::hasCameraChanged);
    publish(hasMic_, !source_->micAudio.empty(), &EditorModel::hasMicChanged);
    publish(screenSize_, QSizeF(source_->screenSize.width, source_->screenSize.height),
            &EditorModel::screenSizeChanged);
    // 6: a stored music file is on the composition from the start.
    loadMusic([this] { loadedWithMusic(); });
}

void EditorModel::loadedWithMusic()
{
    // 7: the player gets its first item.
    rebuildComposition();
    // 8
    makeProxyIfNeeded();
    // 9: the voice is cleaned once per take; a copy made earlier is used as it is.
    std::error_code ec;
    if (settings().noiseReduction && hasMic_ && !std::filesystem::is_regular_file(recording_.folder / "mic-clean.m4a", ec))
        noiseReductionChanged();
    // 10
    installTimeObserver();
    // 11
    installKeyMonitor();
    // 12–13
    if (settings().privacy.hideSensitive)
        loadOrScanText();
    if (settings().privacy.hideFaces)
        loadOrScanFaces();
    // 14
    refreshAutoSpotlights();
    // 15: a document that already holds automatic sections opens with them as stored.
    if (std::none_of(settings().sections.begin(), settings().sections.end(),
                     [](const LayoutSection& s) { return s.isAuto; }))
        refreshAutoLayout();
    // 16: from here on a change is an undo step.
    document_->startHistory();
    publish(isLoaded_, true, &EditorModel::isLoadedChanged);
    desktop::systemLog("Editor: ready");
    // 17
    loadThumbnails();
}

std::vector<int64_t> EditorModel::thumbnailTimes(double duration)
{
    std::vector<int64_t> out;
    out.reserve(thumbnailCount);
    for (int i = 0; i < thumbnailCount; ++i)
        out.push_back(av::ticksOrZero((i + 0.5) * duration / thumbnailCount));
    return out;
}

void EditorModel::loadThumbnails()
{
    // Closed while "ready" was being announced: nobody will see them.
    if (tornDown_)
        return;
    // Always the full-size recording, never the editing copy.
    const std::filesystem::path movie = recording_.folder / "screen.mov";
    const std::vector<int64_t> times = thumbnailTimes(duration_);
    // Handed over in batches of eight, so the strip fills as it is read.
    auto post = jobs_.poster<std::pair<QList<QImage>, bool>>([this](std::pair<QList<QImage>, bool> batch) {
        publish(thumbnails_, std::move(batch.first), &EditorModel::thumbnailsChanged);
        if (batch.second)
            desktop::systemLog("Editor: thumbnails done");
    });
    jobs_.start("filmstrip", JobLane::interactive, [movie, times, post](std::stop_token stop) {
        std::atomic<bool> wanted = true;
        const std::stop_callback unwanted(stop, [&] { wanted = false; });
        QList<QImage> images;
        try {
            readThumbnails(movie, times, thumbnailTolerance, wanted, [&](QImage image) {
                images.push_back(std::move(image));
                if (images.size() % 8 == 0)
                    post({images, false});
            });
        } catch (const std::exception& e) {
            desktop::systemLog(std::string("Editor: thumbnails stopped: ") + e.what());
        }
        if (wanted)
            post({images, true});
    });
}

void EditorModel::readThumbnails(const std::filesystem::path& movie, const std::vector<int64_t>& times,
                                 int64_t tolerance, const std::atomic<bool>& wanted,
                                 const std::function<void(QImage)>& picture)
{
    const auto asset = av::Asset::open(movie);
    const auto tracks = asset->tracks(av::MediaKind::video);
    if (tracks.empty())
        return;
    av::ImageGenerator::Options options;
    options.maxWidth = 240;
    options.maxHeight = 150;
    options.applyTransform = true;
    options.tolerance = tolerance;
    options.decoderThreads = std::clamp(av::availableCpuCount(), 1, 4);
    av::ImageGenerator generator(tracks.front(), options);
    for (const int64_t t : times) {
        if (!wanted.load())
            return;
        av::VideoFramePtr frame;
        try {
            frame = generator.imageAt(t);
        } catch (const std::exception&) {
            // A frame that cannot be made is left out.
        }
        if (!frame)
            continue;
        const QImage view(frame->plane(0), frame->width(), frame->height(), frame->stride(0),
                          QImage::Format_ARGB32_Premultiplied);
        picture(view.copy());
    }
}

void EditorModel::makeProxyIfNeeded()
{
    if (proxyTried_ || !source_ || source_->usesProxy
        || !(std::max(source_->screenSize.width, source_->screenSize.height) > kProxyAbove))
        return;
    const Recording recording = recording_;
    proxyTried_ = true;
    // It runs to its end when the editor closes: the next opening uses it.
    jobs_.run("preview copy", JobLane::background, [recording] {
                     const double started = steadySeconds();
                     try {
                         Proxy::make(recording);
                     } catch (const QuorbelError& e) {
                         return "Preview copy failed: " + e.message();
                     } catch (const std::exception& e) {
                         return "Preview copy failed: " + std::string(e.what());
                     }
                     char line[512];
                     std::snprintf(line, sizeof line, "Preview copy: made for %s in %.1fs",
                                   recording.folder.filename().string().c_str(), steadySeconds() - started);
                     return std::string(line);
                 }, [this](const std::string& line) {
        // Logged here, on the GUI thread, in the order of the editor's other lines.
        desktop::systemLog(line);
        if (line.starts_with("Preview copy: "))
            reloadSource();
    }, EditorJobs::Lifetime::beyondEditor);
}

void EditorModel::reloadSource()
{
    if (tornDown_)
        return;
    ++reloads_;
    // On failure the previous media stay.
    loadSource([this](SourceMedia media) {
        source_ = std::move(media);
        rebuildComposition();
    }, "");
}

bool EditorModel::mayClose(EditorExit exit)
{
    if (tornDown_ || !document_->hasUnsavedChanges())
        return true;
    const EditsStore::Outcome outcome = document_->saveAtOnce();
    logKeptOriginal(outcome);
    if (!outcome.failure)
        return true;
    desktop::systemLog("Editor: Couldn't save your edits before closing: " + *outcome.failure);
    const auto [consequence, leave] = leavingWithoutSaving(exit);
    const desktop::Choice question {
        {QString::fromStdString("Couldn't save your edits: " + *outcome.failure), consequence, true},
        {QStringLiteral("Stay in Editor"), leave},
        0,
    };
    return editorServices().choose(question) == 1;
}

void EditorModel::teardown()
{
    if (tornDown_)
        return;
    tornDown_ = true;
    // 1: the jobs that end with the editor (the privacy scans, the filmstrip,
    // media and stored scans being read) stop and deliver nothing more; the
    // export, the editing copy, the clean and transcription run on.
    jobs_.stop();
    refreshTimer_->stop();
    // 2–4: written at once, after any save still running and before none that follows.
    const EditsStore::Outcome outcome = document_->close();
    logKeptOriginal(outcome);
    if (outcome.failure)
        desktop::systemLog("Editor: Couldn't save your edits: " + *outcome.failure);
    // 5–10
    player_->pause();
    delete timeObserver_;
    timeObserver_ = nullptr;
    disconnect(endObserver_);
    endObserver_ = {};
    delete keyMonitor_.data();
    keyMonitor_ = nullptr;
    player_->replaceCurrentItem(nullptr);
}

} // namespace quorbel
