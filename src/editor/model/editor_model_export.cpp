// Export: the destination asked for, the take's state captured once, the file
// written on the thread pool from those values alone (edits made meanwhile do
// not reach it), progress posted back, and the end handled in one GUI-thread
// step: reveal, message, or, for a cancel seen only after the file was
// complete, its removal.
//
// The writers work under a temporary name and rename only a complete file, so
// a cancelled or failed export leaves whatever was at the destination as it was.

#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"
#include "export/export_errors.h"
#include "export/gif_export.h"
#include "platform/desktop/system_log.h"
#include "platform/desktop/workspace.h"
#include "pipeline/music_mix.h"


namespace quorbel {

// Everything the export reads, taken on the GUI thread when it starts.
struct EditorModel::ExportJob {
    BaseComposition base;
    std::optional<av::AudioMix> audioMix;
    bool usesProxy = false;
    Recording recording;
    RecordingMeta meta;
    bool cleanMic = false;
    std::vector<Span> spans;
    std::optional<MusicMedia> music;
    std::optional<MusicSettings> musicSettings;
    double duration = 0;
    std::vector<Span> voice;
    bool gif = false;
    EditSettings settings;
    std::filesystem::path destination;
};

struct EditorModel::ExportOutcome {
    enum class Kind { written, cancelled, failed } kind = Kind::failed;
    std::string message; // why it failed
};

void EditorModel::exportTake()
{
    if (!base_ || exportProgress_)
        return;
    pause();
    if (cleaningAudio_) {
        if (const auto& alert = editorServices().alert)
            alert(desktop::Alert {QStringLiteral("Still cleaning up the audio"),
                                  QStringLiteral("Quorbel is removing background noise from this take. Export again "
                                                 "in a moment, when it's done.")});
        return;
    }
    const bool gif = settings().exportGIF;
    const QString take = QString::fromStdString(recording_.folder.filename().string());
    const desktop::SavePanel panel {QString::fromStdString(recording_.folder.string()),
                                    take + (gif ? QStringLiteral(".gif") : QStringLiteral(".mp4")),
                                    gif ? QStringLiteral("GIF image") : QStringLiteral("MPEG-4 movie"),
                                    gif ? QStringLiteral("gif") : QStringLiteral("mp4")};
    const auto& choose = editorServices().chooseSaveFile;
    const auto destination = choose ? choose(panel) : std::nullopt;
    if (!destination || destination->empty() || exportProgress_ || !base_)
        return;
    publish(exportProgress_, std::optional(0.0), &EditorModel::exportProgressChanged);

    ExportJob job;
    job.base = *base_;
    // A copy of its own: nothing done to the preview's composition later can
    // reach the export's.
    job.base.composition = std::make_shared<av::Composition>(*base_->composition);
    job.audioMix = currentAudioMix();
    job.usesProxy = source_ && source_->usesProxy;
    job.recording = recording_;
    job.meta = meta_;
    job.cleanMic = settings().noiseReduction;
    job.spans = spans_;
    job.music = music_;
    job.musicSettings = settings().music;
    job.duration = duration_;
    job.voice = voice_;
    job.gif = gif;
    job.settings = settings();
    job.destination = *destination;

    exportStop_ = std::stop_source();
    // Held until the export's last step, so that closing the editor does not
    // stop it (empty for a model no shared pointer owns).
    exportHolds_ = weak_from_this().lock();
    const PrivacySettings exported = job.settings.privacy;
    exportTask_ = jobs_.start("export", JobLane::interactive,
                              [job = std::move(job), stop = exportStop_.get_token(), progress = exportProgressPoster()] {
                                  return runExport(job, stop, progress);
                              }, EditorJobs::Lifetime::beyondEditor)
                      .then(this, [this, destination = *destination, exported, gif](const ExportOutcome& outcome) {
                          exportEnded(destination, outcome, exported, gif);
                      });
}

void EditorModel::cancelExport()
{
    if (exportTask_)
        exportStop_.request_stop();
}

EditorModel::ExportOutcome EditorModel::runExport(const ExportJob& job, std::stop_token stop,
                                                  const ExportProgress& progress)
{
    try {
        BaseComposition base = job.base;
        std::optional<av::AudioMix> audioMix = job.audioMix;
        if (job.usesProxy) {
            // The preview plays a smaller copy; the file gets the full-size
            // screen video, with the music and its mix made again over it.
            const SourceMedia media = SourceMedia::load(job.recording, job.meta, job.cleanMic, false);
            base = CompositionBuilder::build(media, job.spans);
            if (job.music && job.musicSettings)
                CompositionBuilder::addMusic(*job.music, *job.musicSettings, job.duration, base);
            audioMix = CompositionBuilder::audioMix(base, job.musicSettings, job.duration, job.voice);
        }
        if (job.gif)
            CompositionBuilder::exportGIF(base, job.settings, job.destination, progress, stop);
        else
            CompositionBuilder::exportMP4(base, job.settings, job.destination, audioMix, progress, stop);
        return {ExportOutcome::Kind::written, {}};
    } catch (const CancellationError&) {
        return {ExportOutcome::Kind::cancelled, {}};
    } catch (const QuorbelError& e) {
        return {ExportOutcome::Kind::failed, e.message()};
    } catch (const std::exception& e) {
        return {ExportOutcome::Kind::failed, e.what()};
    }
}

ExportProgress EditorModel::exportProgressPoster()
{
    return jobs_.progress([this](double p) {
        // A report that arrives after the export ended is dropped.
        if (exportProgress_)
            publish(exportProgress_, std::optional(p), &EditorModel::exportProgressChanged);
    });
}

void EditorModel::exportEnded(const std::filesystem::path& destination, const ExportOutcome& outcome,
                              const PrivacySettings& exported, bool gif)
{
    // Released as this step ends: the model may go with it.
    const std::shared_ptr<EditorModel> holds = std::move(exportHolds_);
    const bool cancelled = exportStop_.stop_requested() || outcome.kind == ExportOutcome::Kind::cancelled;
    publish(exportProgress_, std::optional<double>(), &EditorModel::exportProgressChanged);
    if (outcome.kind == ExportOutcome::Kind::written && !cancelled) {
        desktop::showInFileManager(destination);
        if (!gif && !exported.activeTextCovers().empty())
            checkExportForLeaks(destination, exported);
    } else if (outcome.kind == ExportOutcome::Kind::written) {
        // Cancelled after the writer had finished: the file it just wrote goes.
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
    } else if (!cancelled) {
        setErrorMessage(QStringLiteral("Export failed: ") + QString::fromStdString(outcome.message));
    }
    exportTask_.reset();
}

} // namespace quorbel
