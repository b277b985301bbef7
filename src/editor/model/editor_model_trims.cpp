// Trims, cuts, the one selection, deleting what is selected and the rows of
// the timeline's lanes. Every change copies the document, changes the copy
// and assigns it, so each is saved, undoable and previewed.

#include "editor/model/editor_model.h"

#include <algorithm>
#include <numeric>

namespace quorbel {

namespace {

// Pieces of a cut this short or shorter are not kept when a span is put back.
constexpr double kShortestPiece = 0.02;
// Shorter stretches are not cut out.
constexpr double kShortestCut = 0.05;
// A trim keeps at least this much of the take.
constexpr double kTrimGap = 0.3;
// The end trim this close to the end of the take means no end trim.
constexpr double kEndSnap = 0.02;
// The cut key selects nothing shorter.
constexpr double kShortestMarked = 0.1;
// An interval may begin this much before the last one of its row ends.
constexpr double kRowOverlap = 0.001;

template <typename List>
void removeId(List& list, const QUuid& id)
{
    std::erase_if(list, [&](const auto& item) { return item.id == id; });
}

template <typename List>
std::vector<int> rowsOf(const List& list)
{
    std::vector<std::pair<double, double>> intervals;
    intervals.reserve(list.size());
    for (const auto& item : list)
        intervals.emplace_back(item.start, item.end);
    return EditorModel::rows(intervals);
}

int highest(const std::vector<int>& rows)
{
    return rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
}

} // namespace

// ---- the selection

void EditorModel::addExpanded(const QString& key)
{
    QSet<QString> open = expanded_;
    open.insert(key);
    setExpanded(std::move(open));
}

void EditorModel::selectRange(Span range)
{
    setSelectedRange(range);
    addExpanded(QStringLiteral("cuts"));
}

void EditorModel::selectCut(QUuid id)
{
    setSelectedCut(id);
}

// ---- trims

bool EditorModel::isTrimmed() const
{
    return settings().trimStart > 0 || settings().trimEnd.has_value();
}

void EditorModel::startHere()
{
    const double t = clock_->time();
    const double limit = settings().trimEnd.value_or(duration_);
    if (t < limit - kTrimGap)
        edit([&](EditSettings& s) { s.trimStart = t; });
}

void EditorModel::endHere()
{
    const double t = clock_->time();
    if (!(t > settings().trimStart + kTrimGap))
        return;
    if (t >= duration_ - kEndSnap)
        edit([](EditSettings& s) { s.trimEnd.reset(); });
    else
        edit([&](EditSettings& s) { s.trimEnd = t; });
}

void EditorModel::resetTrim()
{
    edit([](EditSettings& s) { s.trimStart = 0; });
    edit([](EditSettings& s) { s.trimEnd.reset(); });
}

// ---- cuts

std::optional<CutRange> EditorModel::cutAt(double t) const
{
    for (const CutRange& c : settings().cuts)
        if (c.start <= t && t <= c.end)
            return c;
    return std::nullopt;
}

void EditorModel::putBack(const Span& range, EditSettings& in)
{
    const double a = range.start, b = range.end;
    std::vector<CutRange> cuts;
    for (const CutRange& c : in.cuts) {
        if (a >= c.end || c.start >= b) {
            cuts.push_back(c);
            continue;
        }
        if (a - kShortestPiece > c.start)
            cuts.push_back(CutRange {QUuid::createUuid(), c.start, a});
        if (c.end > b + kShortestPiece)
            cuts.push_back(CutRange {QUuid::createUuid(), b, c.end});
    }
    in.cuts = std::move(cuts);
}

void EditorModel::putBack(Span range)
{
    edit([&](EditSettings& s) { putBack(range, s); });
}

void EditorModel::remove(Span range)
{
    // Written so that a span that is not a number is refused too.
    if (!(range.end - range.start > kShortestCut))
        return;
    EditSettings copy = settings();
    putBack(range, copy);
    copy.cuts.push_back(CutRange {QUuid::createUuid(), range.start, range.end});
    if (keptSpans(copy, duration_).empty())
        return; // a cut may not remove the whole take
    setSettings(std::move(copy));
    setSelectedRange(std::nullopt);
    setCutMark(std::nullopt);
    seek(range.start);
}

void EditorModel::cutHere()
{
    const double t = clock_->time();
    if (!cutMark_) {
        setCutMark(t);
        selectRange(Span {t, t}); // clears every other selection and opens the cuts
        setSelectedRange(std::nullopt);
        return;
    }
    const double mark = *cutMark_;
    setCutMark(std::nullopt);
    const double lo = std::min(mark, t), hi = std::max(mark, t);
    if (hi - lo > kShortestMarked)
        selectRange(Span {lo, hi});
}

void EditorModel::deleteSelection()
{
    if (const auto id = selectedZoom()) {
        edit([&](EditSettings& s) { removeId(s.zooms, *id); });
        setSelectedZoom(std::nullopt);
    }
    if (const auto id = selectedText()) {
        edit([&](EditSettings& s) { removeId(s.texts, *id); });
        setSelectedText(std::nullopt);
    }
    if (const auto range = selectedRange())
        remove(*range); // a refused removal leaves the range selected
    if (const auto id = selectedCaption()) {
        edit([&](EditSettings& s) { removeId(s.captions, *id); });
        setSelectedCaption(std::nullopt);
    }
    if (const auto id = selectedBlur()) {
        edit([&](EditSettings& s) { removeId(s.blurs, *id); });
        setSelectedBlur(std::nullopt);
    }
    if (const auto id = selectedMoment()) {
        // Deleting a spotlight is a hand edit: the planner must not put it back.
        spotlightsEditedByHand();
        edit([&](EditSettings& s) { removeId(s.cameraMoments, *id); });
        setSelectedMoment(std::nullopt);
    }
    // Automatic layout stays on: it plans around the gap at its next run.
    if (const auto id = selectedSection()) {
        edit([&](EditSettings& s) { removeId(s.sections, *id); });
        setSelectedSection(std::nullopt);
    }
    // The music block stands for the whole music: deleting it removes the music.
    if (selectedMusic()) {
        edit([](EditSettings& s) { s.music.reset(); });
        setSelectedMusic(false);
    }
}

// ---- lanes

std::vector<int> EditorModel::rows(const std::vector<std::pair<double, double>>& intervals)
{
    std::vector<std::size_t> order(intervals.size());
    std::iota(order.begin(), order.end(), std::size_t {0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return intervals[a].first < intervals[b].first; });
    std::vector<int> out(intervals.size(), 0);
    std::vector<double> rowEnds;
    for (const std::size_t i : order) {
        const auto [start, end] = intervals[i];
        const auto fits = std::find_if(rowEnds.begin(), rowEnds.end(),
                                       [&](double rowEnd) { return start + kRowOverlap >= rowEnd; });
        if (fits != rowEnds.end()) {
            out[i] = static_cast<int>(fits - rowEnds.begin());
            *fits = end;
        } else {
            out[i] = static_cast<int>(rowEnds.size());
            rowEnds.push_back(end);
        }
    }
    return out;
}

std::vector<int> EditorModel::zoomRows() const { return rowsOf(settings().zooms); }
std::vector<int> EditorModel::textRows() const { return rowsOf(settings().texts); }
std::vector<int> EditorModel::blurRows() const { return rowsOf(settings().blurs); }
std::vector<int> EditorModel::captionRows() const { return rowsOf(settings().captions); }
std::vector<int> EditorModel::momentRows() const { return rowsOf(settings().cameraMoments); }
std::vector<int> EditorModel::sectionRows() const { return rowsOf(settings().sections); }

int EditorModel::extraTimelineRows() const
{
    // The zoom and text lanes belong to the base height: only their extra rows
    // count. A lane shown only while it has content counts in full.
    int rows = highest(zoomRows()) + highest(textRows()) + highest(captionRows());
    if (!settings().captions.empty())
        rows += 1;
    if (!settings().sections.empty())
        rows += highest(sectionRows()) + 1;
    if (!settings().cameraMoments.empty())
        rows += highest(momentRows()) + 1;
    if (!settings().blurs.empty())
        rows += highest(blurRows()) + 1;
    if (settings().music)
        rows += 1;
    return rows;
}

} // namespace quorbel
