// The change hub: what the editor does on every change of the edit document
// (the automatic re-plans, the covers, the preview's refresh), the selection's
// notices and the refresh throttle. The document keeps the history and saves.

#include "editor/model/editor_model.h"

#include "editor/model/steady_seconds.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quorbel {

namespace {

constexpr double kRefreshInterval = 1.0 / 30.0;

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

void EditorModel::settingsObserver(const EditSettings& old)
{
    const EditSettings& now = settings();
    // 1–2: automatic spotlights and layout follow what they are planned from;
    // a state restored by undo or redo keeps its own.
    if (!document_->restoring()) {
        if (now.autoSpotlight && (!(now.zooms == old.zooms) || !old.autoSpotlight))
            refreshAutoSpotlights();
        if (now.autoLayout
            && (!(now.zooms == old.zooms) || !sameTrim(now.trimStart, old.trimStart)
                || !sameTrim(now.trimEnd, old.trimEnd)))
            refreshAutoLayout();
    }
    // 3–4: the face and text covers follow the document.
    privacyFollows(old);
    settingsChanged(); // 5–6: the document records the step and saves
    if (tornDown_)
        return;
    // 7–8: undo and redo pass through here too.
    if (old.noiseReduction != now.noiseReduction)
        noiseReductionChanged();
    if (!(old.music == now.music))
        musicChanged(old.music);
}

void EditorModel::selectionChanged(const EditSelection& old)
{
    const EditSelection& now = document_->selection();
    const auto notify = [&]<typename S>(void (EditorModel::*changed)()) {
        if (std::holds_alternative<S>(old) || std::holds_alternative<S>(now))
            emit(this->*changed)();
    };
    notify.operator()<SelectedRange>(&EditorModel::selectedRangeChanged);
    notify.operator()<SelectedCut>(&EditorModel::selectedCutChanged);
    notify.operator()<SelectedZoom>(&EditorModel::selectedZoomChanged);
    notify.operator()<SelectedText>(&EditorModel::selectedTextChanged);
    notify.operator()<SelectedCaption>(&EditorModel::selectedCaptionChanged);
    notify.operator()<SelectedMoment>(&EditorModel::selectedMomentChanged);
    notify.operator()<SelectedSection>(&EditorModel::selectedSectionChanged);
    notify.operator()<SelectedMusic>(&EditorModel::selectedMusicChanged);
    notify.operator()<SelectedBlur>(&EditorModel::selectedBlurChanged);
}

std::optional<Span> EditorModel::selectedRange() const
{
    if (const auto* r = std::get_if<SelectedRange>(&document_->selection()))
        return r->range;
    return std::nullopt;
}

void EditorModel::setSelectedRange(std::optional<Span> v)
{
    if (v)
        document_->select(SelectedRange {*v});
    else if (std::holds_alternative<SelectedRange>(document_->selection()))
        document_->select(std::monostate {});
}

void EditorModel::setSelectedMusic(bool v)
{
    if (v)
        document_->select(SelectedMusic {});
    else if (selectedMusic())
        document_->select(std::monostate {});
}

void EditorModel::undo()
{
    document_->undo();
}

void EditorModel::redo()
{
    document_->redo();
}

void EditorModel::settingsChanged()
{
    if (tornDown_ || refreshScheduled_)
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
    if (keptSpans(settings(), duration_) == spans_)
        applyVideoComposition();
    else
        rebuildComposition();
}

} // namespace quorbel
