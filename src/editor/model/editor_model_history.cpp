// The change hub of the edit document: the observer of every assignment, the
// undo history, the refresh throttle and the autosave.

#include "editor/model/editor_model.h"

#include "editor/model/steady_seconds.h"
#include "platform/desktop/current_input_event.h"

#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorbel {

namespace {

constexpr std::size_t kUndoLimit = 200;
constexpr double kRefreshInterval = 1.0 / 30.0;

template <typename List>
bool holds(const List& list, const std::optional<QUuid>& id)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.id == *id; });
}

// Trims compared as values; a NaN read from a damaged document equals itself,
// or every change would plan again.
bool sameTrim(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameTrim(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || sameTrim(*a, *b));
}

} // namespace

void EditorModel::setSettings(EditSettings settings)
{
    EditSettings old = std::exchange(settings_, std::move(settings));
    // Assignments made while this one is observed (the automatic re-plans it
    // causes) belong to its undo step: the outermost change records it.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth {changeDepth_};
    emit settingsAssigned();
    settingsObserver(old);
}

void EditorModel::settingsObserver(const EditSettings& old)
{
    // 1–2: automatic spotlights and layout follow what they are planned from;
    // a state restored by undo or redo keeps its own.
    if (!applyingHistory_) {
        if (settings_.autoSpotlight && (!(settings_.zooms == old.zooms) || !old.autoSpotlight))
            refreshAutoSpotlights();
        if (settings_.autoLayout
            && (!(settings_.zooms == old.zooms) || !sameTrim(settings_.trimStart, old.trimStart)
                || !sameTrim(settings_.trimEnd, old.trimEnd)))
            refreshAutoLayout();
    }
    // 3–4: the face and text covers follow the document.
    privacyFollows(old);
    recordChange(old);  // 5
    settingsChanged();  // 6
    if (tornDown_)
        return;
    // 7–8: undo and redo pass through here too.
    if (old.noiseReduction != settings_.noiseReduction)
        noiseReductionChanged();
    if (!(old.music == settings_.music))
        musicChanged(old.music);
}

void EditorModel::recordChange(const EditSettings& old)
{
    if (!isLoaded_ || applyingHistory_ || changeDepth_ > 1)
        return;
    const auto event = CurrentInputEvent::current();
    const bool continuous = event && event->continuous;
    const bool sameEvent = event && stepEventTime_ && *stepEventTime_ == event->delivery;
    if (stepStart_ && !sameEvent && !(continuous && stepContinuous_))
        closeStep();
    if (!stepStart_) {
        stepStart_ = old;
        stepContinuous_ = continuous;
    }
    stepEventTime_ = event ? std::optional(event->delivery) : std::nullopt;
    stepTimer_->start();
    if (!canUndo_)
        publish(canUndo_, true, &EditorModel::canUndoChanged);
}

void EditorModel::closeStep()
{
    stepTimer_->stop();
    if (!stepStart_)
        return;
    EditSettings start = std::move(*stepStart_);
    stepStart_.reset();
    if (!(start == settings_)) {
        if (undoStack_.size() >= kUndoLimit)
            undoStack_.erase(undoStack_.begin(), undoStack_.begin() + (undoStack_.size() - kUndoLimit + 1));
        undoStack_.push_back(std::move(start));
        redoStack_.clear();
    }
    updateHistoryFlags();
}

void EditorModel::updateHistoryFlags()
{
    const bool undo = !undoStack_.empty() || stepStart_.has_value();
    const bool redo = !redoStack_.empty();
    if (canUndo_ != undo)
        publish(canUndo_, undo, &EditorModel::canUndoChanged);
    if (canRedo_ != redo)
        publish(canRedo_, redo, &EditorModel::canRedoChanged);
}

void EditorModel::undo()
{
    undoOrRedo(false);
}

void EditorModel::redo()
{
    undoOrRedo(true);
}

void EditorModel::undoOrRedo(bool redo)
{
    closeStep();
    auto& from = redo ? redoStack_ : undoStack_;
    auto& to = redo ? undoStack_ : redoStack_;
    if (from.empty())
        return;
    EditSettings snapshot = std::move(from.back());
    from.pop_back();
    to.push_back(settings_);
    applyHistory(std::move(snapshot));
}

void EditorModel::applyHistory(EditSettings snapshot)
{
    applyingHistory_ = true;
    setSettings(std::move(snapshot));
    applyingHistory_ = false;
    // Selections of items the restored document no longer holds.
    const auto clear = [](const auto& list, const std::optional<QUuid>& id, auto setter) {
        if (id && !holds(list, id))
            setter(std::nullopt);
    };
    clear(settings_.zooms, selectedZoom_, [this](auto v) { setSelectedZoom(v); });
    clear(settings_.texts, selectedText_, [this](auto v) { setSelectedText(v); });
    clear(settings_.cuts, selectedCut_, [this](auto v) { setSelectedCut(v); });
    clear(settings_.captions, selectedCaption_, [this](auto v) { setSelectedCaption(v); });
    clear(settings_.blurs, selectedBlur_, [this](auto v) { setSelectedBlur(v); });
    clear(settings_.cameraMoments, selectedMoment_, [this](auto v) { setSelectedMoment(v); });
    clear(settings_.sections, selectedSection_, [this](auto v) { setSelectedSection(v); });
    updateHistoryFlags();
}

void EditorModel::settingsChanged()
{
    if (tornDown_)
        return;
    scheduleSave();
    if (refreshScheduled_)
        return;
    refreshScheduled_ = true;
    const double delay = std::max(0.0, lastRefresh_ + kRefreshInterval - steadySeconds());
    // Whole milliseconds, rounded up: never sooner than 1/30 s after the last.
    refreshTimer_->start(static_cast<int>(std::ceil(delay * 1000)));
}

void EditorModel::refresh()
{
    refreshScheduled_ = false;
    lastRefresh_ = steadySeconds();
    ++refreshes_;
    if (keptSpans(settings_, duration_) == spans_)
        applyVideoComposition();
    else
        rebuildComposition();
}

void EditorModel::scheduleSave()
{
    pendingSaveDocument_ = settings_;
    pendingSaveSequence_ = store_->nextSequence();
    pendingSave_->start();
}

void EditorModel::saveNow()
{
    QtConcurrent::run(&saveWriter_, [store = store_, document = pendingSaveDocument_, sequence = pendingSaveSequence_] {
        return store->write(document, sequence);
    }).then(this, [this](const EditsStore::Outcome& outcome) { saved(outcome); });
}

void EditorModel::saved(const EditsStore::Outcome& outcome)
{
    if (outcome.keptAs)
        setErrorMessage(QString::fromStdString("Some edits of this take couldn't be read. The original was kept as "
                                               + *outcome.keptAs + "."));
    if (outcome.failure) {
        // Said once per run of failures; the next change tries again.
        if (!saveFailing_)
            setErrorMessage(QString::fromStdString("Couldn't save your edits: " + *outcome.failure));
        saveFailing_ = true;
    } else if (outcome.written) {
        saveFailing_ = false;
    }
}

} // namespace quorbel
