// The editor's sound: the noise-reduced copy of the voice, made once per take
// and used in place of the recorded microphone while noise reduction is on,
// and the background music copied into the take and mixed under the voice.

#include "editor/model/editor_model.h"
#include "editor/model/editor_services.h"

#include "editor/model/noise_reducer.h"
#include "editor/model/steady_seconds.h"
#include "editor/model/utility_work.h"
#include "platform/av/pending_file.h"
#include "platform/av/asset.h"
#include "platform/desktop/system_log.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <chrono>
#include <cstdio>
#include <system_error>

namespace quorbel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCleanName = "mic-clean.m4a";
constexpr const char* kPartialName = "mic-clean.partial.m4a";

struct CleanOutcome {
    enum class Kind { noAudio, cleaned, failed } kind = Kind::failed;
    std::string error;
};

// A clean running in this process, by take folder. It outlives the editor
// that started it; the editor showing its progress may change (a take closed
// and opened again while it runs). Used on the GUI thread only.
struct RunningClean {
    QFuture<CleanOutcome> future;
    QPointer<EditorModel> shownBy;
};

QHash<QString, std::shared_ptr<RunningClean>>& runningCleans()
{
    static QHash<QString, std::shared_ptr<RunningClean>> cleans;
    return cleans;
}

std::string describe(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const QuorbelError*>(&e))
        return own->message();
    return e.what();
}

// The whole clean of one take, off the GUI thread: it ends with the file in
// place and the log line written even when no editor is left to hear of it.
CleanOutcome cleanTake(const fs::path& folder, const NoiseReducer::Progress& progress)
{
    const fs::path partial = folder / kPartialName;
    CleanOutcome out;
    try {
        const auto capture = av::Asset::open(folder / "capture.mov");
        const auto tracks = capture->tracks(av::MediaKind::audio);
        if (tracks.empty()) {
            out.kind = CleanOutcome::Kind::noAudio;
            return out;
        }
        const double started = steadySeconds();
        NoiseReducer::clean(capture, tracks.front(), partial, 1.0, progress);
        // One rename replaces an earlier copy: there is never a moment
        // without a usable file.
        std::error_code ec;
        fs::rename(partial, folder / kCleanName, ec);
        if (ec)
            throw QuorbelError("Couldn't put \"" + std::string(kCleanName) + "\" in place: " + ec.message() + ".");
        char line[512];
        std::snprintf(line, sizeof line, "Noise reduction: cleaned %s in %.1fs", folder.filename().string().c_str(),
                      steadySeconds() - started);
        desktop::systemLog(line);
        out.kind = CleanOutcome::Kind::cleaned;
    } catch (const std::exception& e) {
        out.error = describe(e);
    } catch (...) {
        out.error = "an unexpected error";
    }
    std::error_code ignored;
    fs::remove(partial, ignored);
    if (out.kind == CleanOutcome::Kind::failed)
        desktop::systemLog("Noise reduction failed: " + out.error);
    return out;
}

// "Audio (*.mp3 *.m4a …)": every file name pattern of the audio types the
// system knows. Whether a file really holds sound is the loader's question.
QStringList audioPatterns()
{
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes())
        if (type.name().startsWith("audio/"))
            for (const QString& glob : type.globPatterns())
                if (!patterns.contains(glob))
                    patterns << glob;
    patterns.sort();
    return patterns;
}

struct MusicOpened {
    std::optional<MusicMedia> media;
    std::string error;
};

} // namespace

void EditorModel::noiseReductionChanged()
{
    if (!hasMic_)
        return;
    publish(audioMessage_, std::nullopt, &EditorModel::audioMessageChanged);
    std::error_code ec;
    const bool cleaned = fs::is_regular_file(recording_.folder / kCleanName, ec);
    if (!settings().noiseReduction || cleaned) {
        reloadSource();
        return;
    }
    if (cleanTask_)
        return; // the running clean reloads when it ends
    makeCleanAudio();
}

void EditorModel::makeCleanAudio()
{
    publish(cleaningAudio_, 0.0, &EditorModel::cleaningAudioChanged);
    const QString key = QString::fromStdString(recording_.folder.string());
    auto& cleans = runningCleans();
    std::shared_ptr<RunningClean> running = cleans.value(key);
    if (!running || running->future.isFinished()) {
        // Progress goes to whichever editor shows this clean at the time, and
        // only while it still shows one.
        running = std::make_shared<RunningClean>();
        const std::weak_ptr<RunningClean> weak = running;
        auto progress = [weak](double fraction) {
            QMetaObject::invokeMethod(qApp, [weak, fraction] {
                const auto entry = weak.lock();
                EditorModel* model = entry ? entry->shownBy.data() : nullptr;
                if (model && model->cleaningAudio_)
                    model->publish(model->cleaningAudio_, fraction, &EditorModel::cleaningAudioChanged);
            }, Qt::QueuedConnection);
        };
        // It goes on when the editor closes: the clean copy is kept for the next opening.
        running->future = jobs_.start("noise clean", JobLane::background,
                                      [folder = recording_.folder, progress] { return cleanTake(folder, progress); },
                                      EditorJobs::Lifetime::beyondEditor);
        cleans.insert(key, running);
        running->future.then(qApp, [key, weak](const CleanOutcome&) {
            auto& all = runningCleans();
            if (const auto entry = weak.lock(); entry && all.value(key) == entry)
                all.remove(key);
        });
    }
    // A take reopened while its clean runs waits for that clean, then reloads.
    running->shownBy = this;
    cleanTask_ = running->future.then(this, [this](const CleanOutcome& outcome) {
        cleanTask_.reset();
        publish(cleaningAudio_, std::nullopt, &EditorModel::cleaningAudioChanged);
        if (outcome.kind == CleanOutcome::Kind::failed)
            publish(audioMessage_, QString::fromStdString("Couldn't clean up the audio: " + outcome.error),
                    &EditorModel::audioMessageChanged);
        else if (outcome.kind == CleanOutcome::Kind::cleaned && settings().noiseReduction)
            reloadSource();
    });
}

void EditorModel::importMusic()
{
    desktop::OpenPanel panel;
    panel.prompt = QStringLiteral("Choose music for this take");
    panel.typeName = QStringLiteral("Audio");
    panel.patterns = audioPatterns();
    const auto& choose = editorServices().chooseOpenFile;
    if (const auto file = choose ? choose(panel) : std::nullopt)
        importMusicFile(*file);
}

void EditorModel::importMusicFile(const fs::path& chosen)
{
    publish(musicMessage_, std::nullopt, &EditorModel::musicMessageChanged);
    QString extension = QString::fromStdString(chosen.extension().string()).mid(1).toLower();
    if (extension.isEmpty())
        extension = "m4a";
    const std::string name = "music-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper().toStdString()
        + "." + extension.toStdString();
    const fs::path destination = recording_.folder / name;
    const std::string title = chosen.stem().string();
    jobs_.run("music copy", JobLane::interactive, [chosen, destination]() -> std::optional<std::string> {
        try {
            (void)MusicMedia::load(chosen); // only to know that it plays
            // A byte copy, complete before it carries its name.
            av::PendingFile copy(destination);
            fs::copy_file(chosen, copy.path(), fs::copy_options::overwrite_existing);
            if (!copy.commit())
                return "Couldn't save \"" + destination.filename().string() + "\".";
            return std::nullopt;
        } catch (const fs::filesystem_error& e) {
            return e.code().message();
        } catch (const std::system_error& e) {
            return e.code().message();
        } catch (const std::exception& e) {
            return describe(e);
        }
    }, [this, name, title, destination](const std::optional<std::string>& failure) {
        // After teardown this is not called: the copy stays, as earlier copies do.
        if (failure) {
            std::error_code ignored;
            fs::remove(destination, ignored);
            publish(musicMessage_, QString::fromStdString("Couldn't use that file: " + *failure),
                    &EditorModel::musicMessageChanged);
            return;
        }
        MusicSettings music;
        if (settings().music) {
            music = *settings().music;
        } else {
            music.start = settings().trimStart;
            music.end = std::nullopt;
            music.volume = 0.3;
            music.duck = true;
            music.fade = true;
        }
        music.file = name;
        music.title = title;
        if (!(music.start < settings().trimEnd.value_or(duration_)))
            music.start = settings().trimStart;
        EditSettings next = settings();
        next.music = music;
        setSettings(std::move(next));
        QSet<QString> open = expanded_;
        open.insert(QStringLiteral("music"));
        setExpanded(std::move(open));
    });
}

void EditorModel::loadMusic(std::function<void()> then)
{
    if (!settings().music) {
        music_.reset();
        then();
        return;
    }
    const MusicSettings wanted = *settings().music;
    const fs::path url = recording_.folder / wanted.file;
    if (music_ && music_->url == url) {
        then();
        return;
    }
    jobs_.run("music", JobLane::interactive, [recording = recording_, file = wanted.file] {
        MusicOpened out;
        try {
            out.media = MusicMedia::loadFromTake(recording, file);
        } catch (const std::exception& e) {
            out.error = describe(e);
        }
        return out;
    }, [this, wanted, url, then = std::move(then)](MusicOpened opened) {
        // A newer choice of file (or none) is being opened: this one is stale.
        if (settings().music && settings().music->file == wanted.file) {
            if (opened.media) {
                music_ = std::move(opened.media);
                publish(musicMessage_, std::nullopt, &EditorModel::musicMessageChanged);
                if (wanted.duck)
                    detectVoiceIfNeeded();
            } else {
                music_.reset();
                std::error_code ec;
                publish(musicMessage_,
                        QString::fromStdString(fs::exists(url, ec)
                                                   ? "Couldn't play the music: " + opened.error
                                                   : "The music file is missing from this take's folder. Add it again."),
                        &EditorModel::musicMessageChanged);
            }
        }
        then();
    });
}

void EditorModel::musicChanged(const std::optional<MusicSettings>& old)
{
    const std::optional<MusicSettings>& now = settings().music;
    if (old.has_value() != now.has_value() || (old && now && old->file != now->file)) {
        loadMusic([this] { rebuildComposition(); });
        return;
    }
    if (!old || !now)
        return;
    if (old->start != now->start || old->end != now->end) {
        // A drag of the block's edge rebuilds once, after it rests.
        if (!musicRebuild_) {
            musicRebuild_ = new QTimer(this);
            musicRebuild_->setSingleShot(true);
            musicRebuild_->setTimerType(Qt::PreciseTimer);
            musicRebuild_->setInterval(200);
            connect(musicRebuild_, &QTimer::timeout, this, &EditorModel::rebuildComposition);
        }
        musicRebuild_->start();
        return;
    }
    // Volume, ducking, fades or the title: only a new mix for what plays.
    if (now->duck)
        detectVoiceIfNeeded();
    if (const auto item = player_->currentItem())
        item->setAudioMix(currentAudioMix());
}

void EditorModel::detectVoiceIfNeeded()
{
    if (voiceDetected_ || !source_ || tornDown_)
        return;
    voiceDetected_ = true;
    // The one detection of the take, shared with automatic layout.
    speech([this](const std::vector<Span>&) {
        if (tornDown_)
            return;
        if (const auto item = player_->currentItem())
            item->setAudioMix(currentAudioMix());
    });
}

void EditorModel::selectMusic(bool)
{
    setSelectedMusic(true);
    setSelectedZoom(std::nullopt);
    setSelectedText(std::nullopt);
    setSelectedCut(std::nullopt);
    setSelectedRange(std::nullopt);
    setSelectedCaption(std::nullopt);
    setSelectedMoment(std::nullopt);
    setSelectedSection(std::nullopt);
    setSelectedBlur(std::nullopt);
    QSet<QString> open = expanded_;
    open.insert(QStringLiteral("music"));
    setExpanded(std::move(open));
}

} // namespace quorbel
