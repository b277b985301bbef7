#pragma once
// The editor of one open take: it reads the take's records, loads its media,
// answers every change of the edit document (the automatic re-plans, the
// covers, a refreshed preview), plays the edited take in the preview player
// and offers the operations the window and the panels call.
//
// Confined to the GUI thread. Published fields are properties with change
// signals that fire on every assignment; the playhead and the word under it
// are published by the two companion objects `clock()` and `wordTracker()`.
// The document with its history, selection and autosave is `document()`;
// work that takes long runs as a job of `jobs()`, which hands nothing back
// after teardown(); after teardown() nothing more is installed, rebuilt or
// played.

#include "app/shell_hooks.h"
#include "editor/model/edit_document.h"
#include "editor/model/editor_jobs.h"
#include "editor/model/playback_clock.h"
#include "editor/model/shared_result.h"
#include "editor/model/word_tracker.h"
#include "export/mp4_export.h"
#include "media/face_scanner.h"
#include "media/music_media.h"
#include "media/privacy_leak_check.h"
#include "media/screen_activity.h"
#include "media/text_scanner.h"
#include "media/source_media.h"
#include "model/edit_settings.h"
#include "model/geometry.h"
#include "model/recording.h"
#include "model/recording_meta.h"
#include "model/time_map.h"
#include "model/transcript.h"
#include "pipeline/composition_builder.h"
#include "pipeline/compositor.h"
#include "platform/av/audio_mix.h"
#include "platform/av/player.h"
#include "platform/desktop/local_key_monitor.h"
#include "render/frame_renderer.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <stop_token>
#include <vector>

class QTimer;

namespace quorbel {

// How points of the preview view and of the screen picture map onto each
// other for one view size, with the values of the moment it was made.
struct PreviewMapping {
    double scale = 1;          // output pixels to view points
    double offsetX = 0, offsetY = 0;
    double outHeight = 0;      // output frame height, pixels
    RectD screenRect;          // where the screen picture lies, output pixels, y up
    RectD crop;                // the part of the screen picture shown there, screen pixels, y up
    SizeD screenSize;

    // A view point (y down from the view's top) to a normalised screen point
    // (x from the left, y from the top), not limited to 0…1.
    PointD toScreen(PointD view) const;
    // The inverse.
    PointD toView(PointD screen) const;
};

class EditorModel : public QObject, public std::enable_shared_from_this<EditorModel> {
    Q_OBJECT
    Q_PROPERTY(EditSettings settings READ settings WRITE setSettings NOTIFY settingsAssigned)
    Q_PROPERTY(QSet<QString> expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double outputDuration READ outputDuration NOTIFY outputDurationChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY isLoadedChanged)
    Q_PROPERTY(bool hasCamera READ hasCamera NOTIFY hasCameraChanged)
    Q_PROPERTY(QSizeF screenSize READ screenSize NOTIFY screenSizeChanged)
    Q_PROPERTY(QList<QImage> thumbnails READ thumbnails NOTIFY thumbnailsChanged)
    Q_PROPERTY(std::optional<QUuid> selectedZoom READ selectedZoom WRITE setSelectedZoom NOTIFY selectedZoomChanged)
    Q_PROPERTY(std::optional<QUuid> selectedText READ selectedText WRITE setSelectedText NOTIFY selectedTextChanged)
    Q_PROPERTY(std::optional<QUuid> selectedCut READ selectedCut WRITE setSelectedCut NOTIFY selectedCutChanged)
    Q_PROPERTY(std::optional<Span> selectedRange READ selectedRange WRITE setSelectedRange NOTIFY selectedRangeChanged)
    Q_PROPERTY(std::optional<double> cutMark READ cutMark WRITE setCutMark NOTIFY cutMarkChanged)
    Q_PROPERTY(std::optional<QUuid> selectedCaption READ selectedCaption WRITE setSelectedCaption NOTIFY selectedCaptionChanged)
    Q_PROPERTY(std::optional<QUuid> selectedBlur READ selectedBlur WRITE setSelectedBlur NOTIFY selectedBlurChanged)
    Q_PROPERTY(std::optional<QUuid> selectedMoment READ selectedMoment WRITE setSelectedMoment NOTIFY selectedMomentChanged)
    Q_PROPERTY(std::optional<QUuid> selectedSection READ selectedSection WRITE setSelectedSection NOTIFY selectedSectionChanged)
    Q_PROPERTY(std::optional<QString> cameraMessage READ cameraMessage NOTIFY cameraMessageChanged)
    Q_PROPERTY(bool hasMic READ hasMic NOTIFY hasMicChanged)
    Q_PROPERTY(ReelPlatform reelOverlay READ reelOverlay WRITE setReelOverlay NOTIFY reelOverlayChanged)
    Q_PROPERTY(std::optional<double> cleaningAudio READ cleaningAudio NOTIFY cleaningAudioChanged)
    Q_PROPERTY(std::optional<double> scanningText READ scanningText NOTIFY scanningTextChanged)
    Q_PROPERTY(std::optional<double> scanningFaces READ scanningFaces NOTIFY scanningFacesChanged)
    Q_PROPERTY(std::optional<QString> privacyMessage READ privacyMessage NOTIFY privacyMessageChanged)
    Q_PROPERTY(std::optional<QString> audioMessage READ audioMessage NOTIFY audioMessageChanged)
    Q_PROPERTY(std::optional<QString> captionMessage READ captionMessage WRITE setCaptionMessage NOTIFY captionMessageChanged)
    Q_PROPERTY(std::optional<double> exportProgress READ exportProgress NOTIFY exportProgressChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage WRITE setErrorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool showScript READ showScript WRITE setShowScript NOTIFY showScriptChanged)
    Q_PROPERTY(bool showExportOptions READ showExportOptions WRITE setShowExportOptions NOTIFY showExportOptionsChanged)
    Q_PROPERTY(std::optional<Transcript> transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(std::vector<std::vector<TranscriptWord>> paragraphs READ paragraphs NOTIFY paragraphsChanged)
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY transcribingChanged)
    Q_PROPERTY(std::optional<QString> transcriptError READ transcriptError NOTIFY transcriptErrorChanged)
    Q_PROPERTY(std::optional<QString> layoutMessage READ layoutMessage NOTIFY layoutMessageChanged)
    Q_PROPERTY(bool selectedMusic READ selectedMusic WRITE setSelectedMusic NOTIFY selectedMusicChanged)
    Q_PROPERTY(std::optional<QString> musicMessage READ musicMessage NOTIFY musicMessageChanged)
    Q_PROPERTY(std::optional<QString> facesMessage READ facesMessage NOTIFY facesMessageChanged)
    Q_PROPERTY(QHash<QString, QImage> faceThumbnails READ faceThumbnails NOTIFY faceThumbnailsChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)

public:
    // Opens a take: reads "meta.json", "edits.json" and "transcript.json" and
    // starts loading; returns at once.
    explicit EditorModel(Recording recording, QObject* parent = nullptr);
    ~EditorModel() override;

    // Asked before the editor is left by `exit`: writes the edits not yet
    // saved at once. When they can't be written, says why and asks whether
    // to leave anyway; false when the person stays in the editor.
    bool mayClose(EditorExit exit = EditorExit::close);
    // Closes the editor: writes "edits.json" at once, stops the player and
    // removes its observers. Called by the router before it drops the model.
    void teardown();

    const Recording& recording() const { return recording_; }
    const RecordingMeta& meta() const { return meta_; }
    // How "edits.json" read at opening ("ok", "missing", "notJson", …).
    const EditDecodeResult& openedEdits() const { return openedEdits_; }

    // The edit document. Every assignment is one change: it is recorded for
    // undo, saved 0.4 s after the last change and refreshes the preview.
    // Controls write through document()'s typed edits.
    const EditSettings& settings() const { return document_->value(); }
    void setSettings(EditSettings settings) { document_->assign(std::move(settings)); }
    // The document itself: typed edits, moves of blocks, the selection and
    // notices of what changed.
    EditDocument& document() { return *document_; }
    const EditDocument& document() const { return *document_; }

    const QSet<QString>& expanded() const { return expanded_; }
    double duration() const { return duration_; }
    double outputDuration() const { return outputDuration_; }
    bool isPlaying() const { return isPlaying_; }
    bool isLoaded() const { return isLoaded_; }
    bool hasCamera() const { return hasCamera_; }
    const QSizeF& screenSize() const { return screenSize_; }
    const QList<QImage>& thumbnails() const { return thumbnails_; }
    std::optional<QUuid> selectedZoom() const { return selectedId<SelectedZoom>(document_->selection()); }
    std::optional<QUuid> selectedText() const { return selectedId<SelectedText>(document_->selection()); }
    std::optional<QUuid> selectedCut() const { return selectedId<SelectedCut>(document_->selection()); }
    std::optional<Span> selectedRange() const;
    const std::optional<double>& cutMark() const { return cutMark_; }
    std::optional<QUuid> selectedCaption() const { return selectedId<SelectedCaption>(document_->selection()); }
    std::optional<QUuid> selectedBlur() const { return selectedId<SelectedBlur>(document_->selection()); }
    std::optional<QUuid> selectedMoment() const { return selectedId<SelectedMoment>(document_->selection()); }
    std::optional<QUuid> selectedSection() const { return selectedId<SelectedSection>(document_->selection()); }
    const std::optional<QString>& cameraMessage() const { return cameraMessage_; }
    bool hasMic() const { return hasMic_; }
    ReelPlatform reelOverlay() const { return reelOverlay_; }
    const std::optional<double>& cleaningAudio() const { return cleaningAudio_; }
    const std::optional<double>& scanningText() const { return scanningText_; }
    const std::optional<double>& scanningFaces() const { return scanningFaces_; }
    const std::optional<QString>& privacyMessage() const { return privacyMessage_; }
    const std::optional<QString>& audioMessage() const { return audioMessage_; }
    const std::optional<QString>& captionMessage() const { return captionMessage_; }
    const std::optional<double>& exportProgress() const { return exportProgress_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool showScript() const { return showScript_; }
    bool showExportOptions() const { return showExportOptions_; }
    const std::optional<Transcript>& transcript() const { return transcript_; }
    const std::vector<std::vector<TranscriptWord>>& paragraphs() const { return paragraphs_; }
    bool transcribing() const { return transcribing_; }
    const std::optional<QString>& transcriptError() const { return transcriptError_; }
    const std::optional<QString>& layoutMessage() const { return layoutMessage_; }
    bool selectedMusic() const { return std::holds_alternative<SelectedMusic>(document_->selection()); }
    const std::optional<QString>& musicMessage() const { return musicMessage_; }
    const std::optional<QString>& facesMessage() const { return facesMessage_; }
    const QHash<QString, QImage>& faceThumbnails() const { return faceThumbnails_; }
    bool canUndo() const { return document_->canUndo(); }
    bool canRedo() const { return document_->canRedo(); }

    void setExpanded(QSet<QString> v) { publish(expanded_, std::move(v), &EditorModel::expandedChanged); }
    void setSelectedZoom(std::optional<QUuid> v) { setSelected<SelectedZoom>(v); }
    void setSelectedText(std::optional<QUuid> v) { setSelected<SelectedText>(v); }
    void setSelectedCut(std::optional<QUuid> v) { setSelected<SelectedCut>(v); }
    void setSelectedRange(std::optional<Span> v);
    void setCutMark(std::optional<double> v) { publish(cutMark_, std::move(v), &EditorModel::cutMarkChanged); }
    void setSelectedCaption(std::optional<QUuid> v) { setSelected<SelectedCaption>(v); }
    void setSelectedBlur(std::optional<QUuid> v) { setSelected<SelectedBlur>(v); }
    void setSelectedMoment(std::optional<QUuid> v) { setSelected<SelectedMoment>(v); }
    void setSelectedSection(std::optional<QUuid> v) { setSelected<SelectedSection>(v); }
    void setReelOverlay(ReelPlatform v) { publish(reelOverlay_, std::move(v), &EditorModel::reelOverlayChanged); }
    void setCaptionMessage(std::optional<QString> v) { publish(captionMessage_, std::move(v), &EditorModel::captionMessageChanged); }
    void setErrorMessage(std::optional<QString> v) { publish(errorMessage_, std::move(v), &EditorModel::errorMessageChanged); }
    void setShowScript(bool v) { publish(showScript_, std::move(v), &EditorModel::showScriptChanged); }
    void setShowExportOptions(bool v) { publish(showExportOptions_, std::move(v), &EditorModel::showExportOptionsChanged); }
    void setSelectedMusic(bool v);

    // The background work under way, by name.
    const EditorJobs& jobs() const { return jobs_; }

    PlaybackClock& clock() { return *clock_; }
    WordTracker& wordTracker() { return *wordTracker_; }
    av::Player& player() { return *player_; }

    // The filmstrip's pictures: how many, the source times they are taken at
    // (ticks of 1/600 s, evenly over the take) and how far from those times a
    // picture may lie.
    static constexpr int thumbnailCount = 24;
    static constexpr int64_t thumbnailTolerance = 300;
    static std::vector<int64_t> thumbnailTimes(double duration);
    // Reads those pictures of `movie` (turned upright, at most 240 × 150) in
    // the order of `times`, each within `tolerance` ticks of its time, handing
    // each one made to `picture`; a time without a picture is skipped.
    // Stops early when `wanted` turns false. Any thread; throws when the movie
    // cannot be opened.
    static void readThumbnails(const std::filesystem::path& movie, const std::vector<int64_t>& times,
                               int64_t tolerance, const std::atomic<bool>& wanted,
                               const std::function<void(QImage)>& picture);

    // Undo history.
    void undo();
    void redo();

    // Playback and the two timelines.
    void seek(double sourceSeconds);
    void togglePlay();
    // Stops playing where it is (nothing when paused).
    void pause();
    // The playhead in output seconds.
    double outputTime() const;
    // The time map of the current composition (one span over the whole take
    // before the first is built).
    TimeMap timeMap() const;
    // The audio mix of the music track, when there is one to shape.
    std::optional<av::AudioMix> currentAudioMix() const;
    // The size of the player view in device pixels. The preview draws its
    // pictures at the size they are shown there (fitted inside it, never above
    // the preview size); an empty size draws them at the preview size.
    void setPreviewViewSize(QSize devicePixels);
    // The size the preview's pictures are drawn at.
    QSize previewPictureSize() const;

    // Trims, cuts and the selection, in source seconds. An operation that does
    // not apply does nothing. At most one of the nine selections is set: each
    // select… sets its own and clears the other eight.
    bool isTrimmed() const;
    void startHere();  // the start trim at the playhead
    void endHere();    // the end trim at the playhead
    void resetTrim();
    void selectRange(Span range);
    void selectCut(QUuid id);
    // The first cut (in list order) whose span holds `t`, ends included.
    std::optional<CutRange> cutAt(double t) const;
    // Cuts the span out (no overlap with other cuts is left) and seeks to its
    // start; refused for 0.05 s or less and when nothing of the take would stay.
    void remove(Span range);
    // Restores the span: cuts over it shrink or split, pieces get new ids.
    void putBack(Span range);
    // `putBack` on a document: the new cut list, in place.
    static void putBack(const Span& range, EditSettings& in);
    // The two-press cut key: a mark, then the stretch between mark and playhead.
    void cutHere();
    void deleteSelection();
    // The lane packing of the timeline: the row of each (start, end), in order.
    static std::vector<int> rows(const std::vector<std::pair<double, double>>& intervals);
    std::vector<int> zoomRows() const;
    std::vector<int> textRows() const;
    std::vector<int> blurRows() const;
    std::vector<int> momentRows() const;
    std::vector<int> sectionRows() const;
    // Rows the timeline needs beyond its base height.
    int extraTimelineRows() const;

    // Edits on the preview picture. Points and sizes are the preview view's.
    void addZoom();
    // Replaces every zoom by the zoom planner's, from the recorded clicks,
    // pointer and typing, and selects the first.
    void autoZoomFromClicks();
    void selectZoom(QUuid id);
    // Clicks on the preview pick the selected zoom's focus point.
    bool pickingFocus() const;
    void pickFocus(QPointF click, QSizeF viewSize);
    void addBlur();
    void selectBlur(QUuid id);
    // Where the selected blur box lies in the view.
    std::optional<QRectF> selectedBlurFrame(QSizeF viewSize);
    // Sets the selected box to the dragged rectangle (clipped to the picture).
    void drawBlur(QPointF from, QPointF to, QSizeF viewSize);
    // Moves a box, as it was when the drag began, by the drag; it stays inside.
    void moveBlur(const BlurRegion& atDragStart, QPointF from, QPointF to, QSizeF viewSize);
    void addText();
    void selectText(QUuid id);
    // Asks for a picture file and makes it the background.
    void chooseBackgroundImage();

    // The transcript and the edits made by words. Assigning the transcript
    // recomputes its paragraphs.
    void setTranscript(std::optional<Transcript> transcript);
    // Words grouped for the script panel: a pause over 1.2 s starts a
    // paragraph, and so does a sentence end once the paragraph holds 31 words.
    static std::vector<std::vector<TranscriptWord>> makeParagraphs(const std::optional<Transcript>& transcript);
    // Starts transcribing the take unless a transcription runs. It goes on
    // after the editor closes and then still writes "transcript.json".
    void transcribe();
    // Starts the one speech detection of the take; the music's ducking then
    // follows it.
    void detectVoiceIfNeeded();
    const std::vector<Span>& voice() const { return voice_; }
    // Word cuts. A cut that would leave nothing of the take is refused and
    // said in the script panel.
    void cutWords(const std::vector<TranscriptWord>& words);
    void cutFillers();
    void tightenPauses();
    void restoreWord(const TranscriptWord& word);
    void addTitle(const std::vector<TranscriptWord>& words);

    // Captions: made from the transcript, imported from a subtitle file or a
    // script, exported as SRT; selected; their timeline rows.
    void generateCaptions();
    void importCaptions();
    void exportSRT();
    void selectCaption(QUuid id);
    std::vector<int> captionRows() const;

    // Export ("export" is a keyword): asks where to write, then writes the
    // edited take, as it is now, as MP4 or GIF on the thread pool. Progress
    // shows in exportProgress, a failure in errorMessage, the finished file in
    // the file manager. The export keeps the model alive until it has ended:
    // closing the editor does not stop it.
    void exportTake();
    // Stops a running export; the destination stays as it was.
    void cancelExport();
    // Music: asks for a sound file and copies it into the take folder as the
    // take's music (keeping the earlier music's placement and levels).
    void importMusic();
    // Selects the timeline's music block (and nothing else).
    void selectMusic(bool music = true);

    // Camera spotlights: the automatic planner. Places spotlights where the
    // take is quiet on screen (before the first click, key or zoom, after the
    // last one, and wherever two seconds or more pass without one or a move of
    // the pointer); with a transcript a spotlight survives only where the
    // speaker talks and is fitted to the words. Pure, any thread.
    static std::vector<CameraMoment> spotlightMoments(const RecordingMeta& meta,
                                                      const std::optional<Transcript>& transcript,
                                                      const std::vector<ZoomSegment>& zooms, double duration);
    // In automatic mode, replaces the spotlights by the plan unless no start
    // or end moved by 0.01 s or more, and says what it did in cameraMessage.
    void refreshAutoSpotlights();
    // Automatic spotlights on (automatic layout off first) or off (every
    // spotlight removed, hand-made ones too).
    void setAutoSpotlight(bool on);
    // A 3 s spotlight at the playhead, made by hand.
    void addSpotlight();
    // Ends automatic spotlights before a hand edit of one.
    void spotlightsEditedByHand();
    void selectMoment(QUuid id);

    // Layout sections. Plans in automatic mode, in the background: a newer
    // call cancels the planning under way. The plan answers the change
    // `answering` (by default the change being followed), joining its undo step.
    void refreshAutoLayout(std::optional<std::uint64_t> answering = std::nullopt);
    // Automatic layout on (automatic spotlights off first) or off (only the
    // automatic sections removed).
    void setAutoLayout(bool on);
    // Gives the section under `at` (the playhead when none) that kind and
    // makes it the user's, or adds a section of that kind there.
    void addSection(SectionKind kind, std::optional<double> at = std::nullopt);
    // Makes a section the user's own; automatic layout plans around it.
    void sectionEditedByHand(QUuid id);
    void selectSection(QUuid id);

    // The take's speech stretches from the microphone, detected at most once
    // per open editor; nothing before the media are loaded.
    void speech(std::function<void(const std::vector<Span>&)> then);

    // Privacy: the text and face scans in use, the items found and the
    // user's phrases.
    struct FoundItem {
        std::vector<std::string> keys; // the keys of the item's covers, in the order they joined; never empty
        SensitiveKind kind = SensitiveKind::email;
        std::string label;             // of the first cover
        double first = 0;              // start of the first cover, source seconds
        const std::string& id() const { return keys.front(); }
        bool operator==(const FoundItem&) const = default;
    };
    const std::optional<TextScan>& textScan() const { return textScan_; }
    const std::optional<FaceScan>& faceScan() const { return faceScan_; }
    // The text covers grouped by kind and by equal or nearly equal text, by
    // the start of their first cover; and one item per face cover.
    std::vector<FoundItem> foundItems() const;
    std::vector<FoundItem> foundFaces() const;
    static std::vector<FoundItem> groupCovers(const std::vector<PrivacyCover>& covers);
    // Shown: every key of the item is left visible.
    bool isShown(const FoundItem& item) const;
    void toggleShown(const FoundItem& item);
    void addPhrase(const QString& text);
    void removePhrase(const QString& text);
    // The warning after an export in which items are still readable: its
    // message and its informative text.
    static std::pair<QString, QString> leakAlertText(const std::vector<PrivacyLeakCheck::Leak>& leaks);
    // "Read the screen again" and "Look for faces again".
    void rescanText();
    void rescanFaces();

signals:
    void settingsAssigned();
    void expandedChanged();
    void durationChanged();
    void outputDurationChanged();
    void isPlayingChanged();
    void isLoadedChanged();
    void hasCameraChanged();
    void screenSizeChanged();
    void thumbnailsChanged();
    void selectedZoomChanged();
    void selectedTextChanged();
    void selectedCutChanged();
    void selectedRangeChanged();
    void cutMarkChanged();
    void selectedCaptionChanged();
    void selectedBlurChanged();
    void selectedMomentChanged();
    void selectedSectionChanged();
    void cameraMessageChanged();
    void hasMicChanged();
    void reelOverlayChanged();
    void cleaningAudioChanged();
    void scanningTextChanged();
    void scanningFacesChanged();
    void privacyMessageChanged();
    void audioMessageChanged();
    void captionMessageChanged();
    void exportProgressChanged();
    void errorMessageChanged();
    void showScriptChanged();
    void showExportOptionsChanged();
    void transcriptChanged();
    void paragraphsChanged();
    void transcribingChanged();
    void transcriptErrorChanged();
    void layoutMessageChanged();
    void selectedMusicChanged();
    void musicMessageChanged();
    void facesMessageChanged();
    void faceThumbnailsChanged();
    void canUndoChanged();
    void canRedoChanged();

private:
    friend struct EditorModelTestAccess;

    // Assigns a published field and notifies its observers (on every assignment).
    template <typename T, typename V>
    void publish(T& field, V&& value, void (EditorModel::*changed)())
    {
        field = std::forward<V>(value);
        emit(this->*changed)();
    }

    // Opening and closing.
    void load();
    void loaded(SourceMedia media);
    void loadedWithMusic();
    // Loads the take's media off the GUI thread, then runs `then` with them,
    // or shows `failurePrefix` + the reason.
    void loadSource(std::function<void(SourceMedia)> then, const std::string& failurePrefix);
    void makeProxyIfNeeded();
    // The planning run `task`, answering the change `cause` (0: none), once
    // its speech is known.
    void planLayout(std::uint64_t task, std::uint64_t cause, const std::vector<Span>& speech);
    void finishLayout(std::uint64_t task, std::uint64_t cause, const std::vector<Span>& speech);
    void setSpotlightsTakenMessage();
    void setCameraMessage(std::optional<QString> v) { publish(cameraMessage_, std::move(v), &EditorModel::cameraMessageChanged); }
    void setLayoutMessage(std::optional<QString> v) { publish(layoutMessage_, std::move(v), &EditorModel::layoutMessageChanged); }
    void reloadSource();
    void installTimeObserver();
    void loadThumbnails();

    // Privacy scans and covers.
    void loadOrScanText();
    void loadOrScanFaces();
    void scanText();
    void scanFaces();
    void refreshCovers();
    void refreshFaceCovers();
    // The covers of textScan_ for these kinds and phrases, and of faceScan_ (each scan present).
    const std::vector<PrivacyCover>& textCoversFor(const PrivacySettings& privacy);
    const std::vector<PrivacyCover>& faceCoversFromScan();
    // Puts new face covers in the document (as a history snapshot when
    // `asHistory`): a key whose cover changed names another face now, so its
    // picture is made again and it is covered again.
    void assignFaceCovers(std::vector<PrivacyCover> covers, bool asHistory);
    void makeFaceThumbnails(const std::vector<PrivacyCover>& covers);
    // The change hub's steps for the covers.
    void privacyFollows(const EditSettings& old);
    void setPrivacyMessage(std::optional<QString> v) { publish(privacyMessage_, std::move(v), &EditorModel::privacyMessageChanged); }
    void setFacesMessage(std::optional<QString> v) { publish(facesMessage_, std::move(v), &EditorModel::facesMessageChanged); }

    // The change hub: the editor's answers to every change of the document.
    void settingsObserver(const EditSettings& old);
    // The per-kind notices of a change of the selection.
    void selectionChanged(const EditSelection& old);
    void settingsChanged();
    void refresh();

    // Noise reduction of the voice and the music (editor_model_audio.cpp).
    void noiseReductionChanged();
    void makeCleanAudio();
    void importMusicFile(const std::filesystem::path& chosen);
    void loadMusic(std::function<void()> then);
    void musicChanged(const std::optional<MusicSettings>& old);

    // Playback.
    void rebuildComposition();
    void applyVideoComposition();
    std::shared_ptr<av::VideoCompositing> previewComposition(const BaseComposition& base);
    void chaseSeek(double outputSeconds);
    void startPendingSeek();
    void timeObserved();
    void updateCurrentWord();
    // The source time of the picture the preview shows: while paused the
    // last picture drawn, which can be a little before the playhead (playing
    // stops between pictures), or the one a running seek brings; while
    // playing the playhead.
    double shownPictureTime() const;
    std::vector<ZoomSegment> resolvedZooms();
    RectD visibleCrop(const RectD& rect);
    std::optional<PreviewMapping> previewMapping(QSizeF viewSize);

    // The selection.
    template <typename Selected>
    void setSelected(std::optional<QUuid> id)
    {
        if (id)
            document_->select(Selected {*id});
        else if (std::holds_alternative<Selected>(document_->selection()))
            document_->select(std::monostate {});
    }
    void addExpanded(const QString& key);
    // Lets `change` edit a copy of the document and assigns it.
    template <typename Change>
    void edit(Change&& change)
    {
        document_->transaction(std::forward<Change>(change));
    }
    // One field of the blur box with `id`, as one assignment.
    void editBlur(const QUuid& id, double BlurRegion::*field, double value);

    // Word cuts: assigns the copy unless nothing of the take would be kept.
    bool assignWordCut(EditSettings copy);
    // The end of a transcription, on the GUI thread.
    void transcriptionEnded(const std::optional<Transcript>& transcript, const std::string& error,
                            const std::string& saveError);
    // The transcript's words whose middle lies in a kept span of the current map.
    std::vector<TranscriptWord> keptWords() const;

    // Export.
    struct ExportJob;
    struct ExportOutcome;
    static ExportOutcome runExport(const ExportJob& job, std::stop_token stop, const ExportProgress& progress);
    ExportProgress exportProgressPoster();
    // `exported`: the privacy settings of the document the file was made from;
    // `gif`: whether it is a GIF.
    void exportEnded(const std::filesystem::path& destination, const ExportOutcome& outcome,
                     const PrivacySettings& exported, bool gif);
    // Reads the exported file again for sensitive text still readable; returns at once.
    void checkExportForLeaks(const std::filesystem::path& file, const PrivacySettings& privacy);

    // The editor's keys.
    void installKeyMonitor();
    bool keyDown(const desktop::KeyDown& key);

    // 1–2: the take and its record, never changed.
    Recording recording_;
    RecordingMeta meta_;
    // 3: how the edit document read at opening, and the document.
    EditDecodeResult openedEdits_;
    EditDocument* document_ = nullptr;

    // Published fields, in declaration order.
    QSet<QString> expanded_{{QStringLiteral("background"), QStringLiteral("zoom")}}; // names of the sidebar sections shown open
    double duration_{1.0}; // length of the take's media, source seconds
    double outputDuration_{1.0}; // length of the edited output, seconds, never below 0.1
    bool isPlaying_{false}; // the player is running
    bool isLoaded_{false}; // the load sequence completed
    bool hasCamera_{false}; // the take has camera video
    QSizeF screenSize_{QSizeF(1920, 1080)}; // pixel size of the screen recording
    QList<QImage> thumbnails_; // filmstrip frames
    std::optional<double> cutMark_; // source time of the first press of the two-press cut key
    std::optional<QString> cameraMessage_; // note shown in the camera panel
    bool hasMic_{false}; // the take has at least one microphone track
    ReelPlatform reelOverlay_{ReelPlatform::off}; // platform whose on-screen controls the preview shows
    std::optional<double> cleaningAudio_; // progress of noise reduction, none when idle
    std::optional<double> scanningText_; // progress of the on-screen text scan
    std::optional<double> scanningFaces_; // progress of the face scan
    std::optional<QString> privacyMessage_; // note shown in the privacy panel
    std::optional<QString> audioMessage_; // note shown in the audio panel
    std::optional<QString> captionMessage_; // note shown in the captions panel
    std::optional<double> exportProgress_; // export progress 0 to 1, none when no export runs
    std::optional<QString> errorMessage_; // message of the editor's alert (the window clears it)
    bool showScript_{false}; // the script panel is open
    bool showExportOptions_{false}; // the export options are shown
    std::optional<Transcript> transcript_; // the recognised words of the take
    std::vector<std::vector<TranscriptWord>> paragraphs_; // the transcript grouped for the script panel
    bool transcribing_{false}; // transcription runs
    std::optional<QString> transcriptError_; // why transcription failed
    std::optional<QString> layoutMessage_; // note about automatic layout
    std::optional<QString> musicMessage_; // note shown in the music panel
    std::optional<QString> facesMessage_; // note about faces
    QHash<QString, QImage> faceThumbnails_; // small pictures of found faces by cover key

    // 7–8, 40–41: the playhead, the word under it, the player and the renderer.
    PlaybackClock* clock_ = nullptr;
    WordTracker* wordTracker_ = nullptr;
    av::Player* player_ = nullptr;
    std::shared_ptr<FrameRenderer> renderer_;
    std::shared_ptr<QuorbelCompositor> compositor_; // the player's custom compositor

    // 42–50: media, composition and the work that fills them.
    std::optional<SourceMedia> source_;
    std::optional<BaseComposition> base_;
    std::optional<MusicMedia> music_;
    std::vector<Span> voice_;
    bool voiceDetected_ = false;
    SharedResult<std::vector<Span>> voiceTask_;
    // 51–53: the layout planning and the screen measure it waits for.
    std::optional<ScreenActivity> activity_;
    SharedResult<std::optional<ScreenActivity>> activityTask_;
    std::uint64_t layoutTask_ = 0; // the current planning run; a newer one cancels it
    // 54–61
    std::vector<Span> spans_;          // kept spans the current composition was built from
    QSize previewViewSize_;            // the player view's device pixels; empty before it tells
    QTimer* timeObserver_ = nullptr;   // the 1/30 s observer of the player's time
    QMetaObject::Connection endObserver_;
    QPointer<QObject> keyMonitor_;     // the editor's key-down monitor, when installed
    bool refreshScheduled_ = false;
    double lastRefresh_ = 0;           // steady-clock seconds of the last refresh
    QTimer* musicRebuild_ = nullptr;  // the rebuild 200 ms after the music's last start or end change
    // 62–69: scans, noise reduction and the editing copy.
    bool textScanBusy_ = false; // a stored scan is read or the take is scanned
    bool faceScanBusy_ = false;
    std::optional<TextScan> textScan_;
    std::optional<FaceScan> faceScan_;
    // The covers that follow from each scan, worked out once per scan (and,
    // for text, per choice of kinds and phrases): an undo reuses them instead
    // of matching every line again on the GUI thread. Reset with their scan.
    struct TextCoversMemo {
        std::vector<SensitiveKind> kinds;
        std::vector<std::string> phrases;
        std::vector<PrivacyCover> covers;
    };
    std::optional<TextCoversMemo> textCovers_;
    std::optional<std::vector<PrivacyCover>> faceCovers_;
    std::optional<QFuture<void>> cleanTask_;
    bool proxyTried_ = false; // one attempt per opening
    // 70–73: zooms with their focus paths, and the seek chase.
    struct FocusEntry {
        ZoomSegment zoom;
        double ramp = 0;
        std::size_t length = 0; // samples of its full path
        std::size_t stride = 1; // the document's stride `resolved` was made with
        ZoomSegment resolved;
    };
    QHash<QUuid, FocusEntry> focusCache_;
    bool seekInFlight_ = false;
    std::optional<double> pendingSeek_; // output seconds
    std::optional<QFuture<void>> exportTask_;
    std::stop_source exportStop_;               // stops the running export
    std::shared_ptr<EditorModel> exportHolds_;  // the model, while its export runs

    QTimer* refreshTimer_ = nullptr;
    int refreshes_ = 0;
    bool tornDown_ = false;
    int rebuilds_ = 0;       // compositions built, for the tests
    int reloads_ = 0;        // media reloads started, for the tests
    int voiceDetections_ = 0; // speech detections started, for the tests
    // Last, so that its jobs end before any other member goes.
    EditorJobs jobs_ {this};
};

} // namespace quorbel
