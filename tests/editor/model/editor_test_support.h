#pragma once
// Takes made at test time and the editor model's private state for the
// tests.

#include "editor/model/editor_model.h"
#include "editor/model/editor_services.h"
#include "platform/av/media_test_support.h"
#include "support/full_disk.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <string>

namespace quorbel {

// What the tests read of the model beyond its public face.
struct EditorModelTestAccess {
    static int refreshes(const EditorModel& m) { return m.refreshes_; }
    static bool proxyTried(const EditorModel& m) { return m.proxyTried_; }
    static bool timeObserverInstalled(const EditorModel& m) { return m.timeObserver_ != nullptr; }
    // The player's periodic time report, at once.
    static void observeTime(EditorModel& m) { m.timeObserved(); }
    static bool seekInFlight(const EditorModel& m) { return m.seekInFlight_; }
    static void makeProxyIfNeeded(EditorModel& m) { m.makeProxyIfNeeded(); }
    static std::vector<ZoomSegment> resolvedZooms(EditorModel& m) { return m.resolvedZooms(); }
    static QList<QUuid> focusCacheIds(const EditorModel& m) { return m.focusCache_.keys(); }
    static std::optional<PreviewMapping> previewMapping(EditorModel& m, QSizeF size) { return m.previewMapping(size); }
    static const std::vector<Span>& spans(const EditorModel& m) { return m.spans_; }
    static bool scanningTextTask(const EditorModel& m) { return m.textScanBusy_; }
    static void checkExportForLeaks(EditorModel& m, const std::filesystem::path& file, const PrivacySettings& p)
    {
        m.checkExportForLeaks(file, p);
    }
    static void setCleaningAudio(EditorModel& m, std::optional<double> v)
    {
        m.publish(m.cleaningAudio_, v, &EditorModel::cleaningAudioChanged);
    }
    static void setAudioMessage(EditorModel& m, std::optional<QString> v)
    {
        m.publish(m.audioMessage_, v, &EditorModel::audioMessageChanged);
    }
    static void setScanningText(EditorModel& m, std::optional<double> v)
    {
        m.publish(m.scanningText_, v, &EditorModel::scanningTextChanged);
    }
    static void setScanningFaces(EditorModel& m, std::optional<double> v)
    {
        m.publish(m.scanningFaces_, v, &EditorModel::scanningFacesChanged);
    }
    static bool exportRunning(const EditorModel& m) { return m.exportTask_.has_value(); }
    // The export's progress as the window shows it, without an export.
    static void setExportProgress(EditorModel& m, std::optional<double> v)
    {
        m.publish(m.exportProgress_, v, &EditorModel::exportProgressChanged);
    }
    static bool usesProxy(const EditorModel& m) { return m.source_ && m.source_->usesProxy; }
    // The music opened, as the load sequence opens it, and played.
    static void setMusic(EditorModel& m, MusicMedia music)
    {
        m.music_ = std::move(music);
        m.rebuildComposition();
    }
    static ExportProgress exportProgressPoster(EditorModel& m) { return m.exportProgressPoster(); }
    static int rebuilds(const EditorModel& m) { return m.rebuilds_; }
    static int reloads(const EditorModel& m) { return m.reloads_; }
    static int voiceDetections(const EditorModel& m) { return m.voiceDetections_; }
    static bool cleanRunning(const EditorModel& m) { return m.cleanTask_.has_value(); }
    static const std::vector<Span>& voice(const EditorModel& m) { return m.voice_; }
    static bool hasMusic(const EditorModel& m) { return m.music_.has_value(); }
    // The pointer the preview's focus paths follow.
    static PointerDataPtr pointer(const EditorModel& m) { return m.source_ ? m.source_->pointer : nullptr; }
    static const std::optional<BaseComposition>& base(const EditorModel& m) { return m.base_; }
    // The file the loaded media take the microphone from; empty without one.
    static std::filesystem::path micFile(const EditorModel& m)
    {
        return m.source_ && !m.source_->micAudio.empty() ? m.source_->micAudio.front().track->path
                                                        : std::filesystem::path();
    }
};

namespace test {

// A folder holding "Take 1" with a screen movie made by `make`.
struct TakeFolder {
    QTemporaryDir dir;
    std::filesystem::path folder() const { return std::filesystem::path(dir.path().toStdString()) / "Take 1"; }
    Recording recording() const { return Recording {folder()}; }
    std::filesystem::path file(const std::string& name) const { return folder() / name; }
    TakeFolder() { std::filesystem::create_directories(folder()); }
};

// A screen movie of `seconds` at 30 fps whose frame i shows i as bit blocks.
inline void writeIndexScreen(const TakeFolder& take, double seconds)
{
    writeIndexMovie(take.file("screen.mov"), evenTimes(static_cast<int>(seconds * 30), 30));
}

// A plain test-pattern screen movie of any size (PNG frames, so odd sizes work).
inline void writePatternScreen(const TakeFolder& take, int width, int height, double seconds)
{
    // The pattern source rounds odd sizes down; the scaler does not.
    ffmpeg({"-f", "lavfi", "-i", QString("testsrc2=s=320x180:r=10:d=%1").arg(seconds), "-vf",
            QString("scale=%1:%2").arg(width).arg(height), "-c:v", "png", q(take.file("screen.mov"))});
}

// "Take 1" with a screen movie of one second, on a small file system of its
// own that the test fills. Check `disk.error()` first.
struct FullDiskTake {
    FullDisk disk {std::size_t(4) << 20};
    std::filesystem::path folder = disk.root() / "Take 1";
    FullDiskTake()
    {
        if (!disk.error().empty())
            return;
        std::filesystem::create_directories(folder);
        writeIndexMovie(folder / "screen.mov", evenTimes(30, 30));
    }
};

// Answers the editor's dialogs while it lives: the save and open panels with
// the answers set (none: cancelled), alerts by OK, questions by
// `confirmAnswer`, choices by the button `choiceAnswer`; every request is kept.
// `tourActive` answers whether a tour runs.
struct DialogAnswers {
    std::vector<desktop::SavePanel> saves;
    std::vector<desktop::OpenPanel> opens;
    std::vector<desktop::Alert> alerts;
    std::vector<desktop::Confirm> confirms;
    std::vector<desktop::Choice> choices;
    bool confirmAnswer = false;
    int choiceAnswer = 0;
    std::optional<std::filesystem::path> saveAnswer;
    std::optional<std::filesystem::path> openAnswer;
    bool tour = false;
    EditorServices saved = editorServices();

    DialogAnswers()
    {
        auto& services = editorServices();
        services.chooseSaveFile = [this](const desktop::SavePanel& p) {
            saves.push_back(p);
            return saveAnswer;
        };
        services.chooseOpenFile = [this](const desktop::OpenPanel& p) {
            opens.push_back(p);
            return openAnswer;
        };
        services.alert = [this](const desktop::Alert& a) { alerts.push_back(a); };
        services.confirm = [this](const desktop::Confirm& c) {
            confirms.push_back(c);
            return confirmAnswer;
        };
        services.choose = [this](const desktop::Choice& c) {
            choices.push_back(c);
            return choiceAnswer;
        };
        services.tourActive = [this] { return tour; };
    }
    ~DialogAnswers() { editorServices() = saved; }
};

// Waits for the model to finish loading (or to fail).
inline bool waitLoaded(EditorModel& m, int ms = 60000)
{
    return QTest::qWaitFor([&] { return m.isLoaded() || m.errorMessage().has_value(); }, ms);
}

} // namespace test
} // namespace quorbel
