#include "editor/model/editor_model.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

constexpr double kMove = 0.03;        // a pointer move this far counts as activity
constexpr double kQuiet = 2;          // a pause this long is a place for a spotlight
constexpr double kLeadOut = 0.6;      // room left before the first and after the last action
constexpr double kLongest = 4;        // the opening and closing spotlights at most
constexpr double kAfterAction = 0.4;
constexpr double kBeforeAction = 0.3;
constexpr double kSpoken = 0.8;       // words needed inside a spotlight
constexpr double kBeforeWords = 0.25;
constexpr double kAfterWords = 0.35;
constexpr double kShortest = 1.5;
constexpr double kApart = 1;          // spotlights closer than this merge
constexpr double kMoved = 0.01;       // a re-plan that moves nothing this far leaves the list alone
constexpr double kAdded = 3;          // a spotlight added by hand

// The words that overlap s … e, in transcript order. On words whose starts and
// ends both run in time order they are one run, found by bisection; otherwise
// every word is looked at.
class WordWindow {
public:
    explicit WordWindow(const std::vector<TranscriptWord>& words)
        : words_(words)
        , ordered_(std::is_sorted(words.begin(), words.end(),
                                  [](const auto& a, const auto& b) { return a.start < b.start; })
                   && std::is_sorted(words.begin(), words.end(),
                                     [](const auto& a, const auto& b) { return a.end < b.end; }))
    {
    }

    template <typename Visit>
    void overlapping(double s, double e, Visit visit) const
    {
        auto first = words_.begin();
        auto last = words_.end();
        if (ordered_) {
            first = std::upper_bound(words_.begin(), words_.end(), s,
                                     [](double v, const TranscriptWord& w) { return v < w.end; });
            last = std::lower_bound(first, words_.end(), e,
                                    [](const TranscriptWord& w, double v) { return w.start < v; });
        }
        for (auto it = first; it < last; ++it)
            if (it->end > s && it->start < e)
                visit(*it);
    }

private:
    const std::vector<TranscriptWord>& words_;
    bool ordered_;
};

} // namespace

std::vector<CameraMoment> EditorModel::spotlightMoments(const RecordingMeta& meta,
                                                        const std::optional<Transcript>& transcript,
                                                        const std::vector<ZoomSegment>& zooms, double duration)
{
    if (meta.cursor.empty() || !(duration > 0))
        return {};

    // When the user did something: clicks, keys, and the moments the pointer
    // moved more than a little from where it last rested.
    std::vector<double> activity;
    for (const ClickEvent& c : meta.clicks)
        activity.push_back(c.t);
    for (const KeyPress& k : meta.keys)
        activity.push_back(k.t);
    {
        const std::vector<CursorSample>* samples = &meta.cursor;
        std::vector<CursorSample> sorted;
        auto byTime = [](const CursorSample& a, const CursorSample& b) { return a.t < b.t; };
        if (!std::is_sorted(meta.cursor.begin(), meta.cursor.end(), byTime)) {
            sorted = meta.cursor;
            std::stable_sort(sorted.begin(), sorted.end(), byTime);
            samples = &sorted;
        }
        double ax = samples->front().x, ay = samples->front().y;
        for (size_t i = 1; i < samples->size(); ++i) {
            const CursorSample& s = (*samples)[i];
            const double dx = s.x - ax, dy = s.y - ay;
            if (std::sqrt(dx * dx + dy * dy) > kMove) {
                activity.push_back(s.t);
                ax = s.x;
                ay = s.y;
            }
        }
    }
    std::sort(activity.begin(), activity.end());

    std::vector<Span> candidates;
    {
        double earliest = INFINITY;
        double latest = -INFINITY;
        for (const ClickEvent& c : meta.clicks) {
            earliest = std::min(earliest, c.t);
            latest = std::max(latest, c.t);
        }
        for (const KeyPress& k : meta.keys) {
            earliest = std::min(earliest, k.t);
            latest = std::max(latest, k.t);
        }
        for (const ZoomSegment& z : zooms) {
            earliest = std::min(earliest, z.start);
            latest = std::max(latest, z.end);
        }
        if (earliest == INFINITY)
            earliest = duration;
        if (earliest >= kQuiet)
            candidates.push_back({0, std::min(earliest - kLeadOut, kLongest)});
        if (latest != -INFINITY && duration - latest >= kQuiet)
            candidates.push_back({std::max(latest + kLeadOut, duration - kLongest), duration});
        double a = 0;
        auto pause = [&](double b) {
            if (b - a >= kQuiet)
                candidates.push_back({a == 0 ? 0 : a + kAfterAction, b == duration ? duration : b - kBeforeAction});
            a = b;
        };
        for (double t : activity)
            pause(t);
        pause(duration);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Span& x, const Span& y) { return x.start < y.start; });

    const bool hasWords = transcript && !transcript->words.empty();
    const std::vector<TranscriptWord> none;
    const WordWindow words(hasWords ? transcript->words : none);
    std::vector<CameraMoment> moments;
    for (Span c : candidates) {
        if (hasWords) {
            const TranscriptWord* first = nullptr;
            const TranscriptWord* last = nullptr;
            double spoken = 0;
            words.overlapping(c.start, c.end, [&](const TranscriptWord& w) {
                if (!first)
                    first = &w;
                last = &w;
                spoken += std::min(c.end, w.end) - std::max(c.start, w.start);
            });
            if (!first || spoken < kSpoken)
                continue;
            c = {std::max(c.start, first->start - kBeforeWords), std::min(last->end + kAfterWords, c.end)};
        }
        const double length = c.end - c.start;
        if (length < kShortest)
            continue;
        double zoomed = 0;
        for (const ZoomSegment& z : zooms)
            zoomed += std::max(0.0, std::min(c.end, z.end) - std::max(c.start, z.start));
        if (zoomed > length / 2)
            continue;
        if (!moments.empty() && c.start - moments.back().end < kApart) {
            moments.back().end = std::max(moments.back().end, c.end);
            continue;
        }
        CameraMoment m;
        m.start = c.start;
        m.end = c.end;
        moments.push_back(m);
    }
    return moments;
}

void EditorModel::refreshAutoSpotlights()
{
    if (!settings().autoSpotlight || !hasCamera_)
        return;
    std::vector<CameraMoment> plan = spotlightMoments(meta_, transcript_, settings().zooms, duration_);
    const auto& current = settings().cameraMoments;
    const bool moved = plan.size() != current.size()
        || !std::equal(plan.begin(), plan.end(), current.begin(), [](const CameraMoment& a, const CameraMoment& b) {
               return std::abs(a.start - b.start) < kMoved && std::abs(a.end - b.end) < kMoved;
           });
    // An unmoved plan keeps the stored ids and costs no undo step, save or rebuild.
    if (moved) {
        EditSettings copy = settings();
        copy.cameraMoments = std::move(plan);
        setSettings(std::move(copy));
    }
    const size_t n = settings().cameraMoments.size();
    QString message;
    if (meta_.cursor.empty())
        message = QStringLiteral("This take has no pointer data, so Quorbel can't tell when you're talking. "
                                 "Add spotlights by hand.");
    else if (n == 0)
        message = QStringLiteral("No spotlights in this take: it starts and ends with clicks or zooms, and the "
                                 "pointer never rests. Add one by hand where you'd like the stage.");
    else {
        message = QString::number(n) + QStringLiteral(" spotlight") + (n == 1 ? "" : "s")
            + QStringLiteral(": at the start and end, and wherever you pause on screen.");
        if (!transcript_)
            message += QStringLiteral(" Make a transcript (Script) and they'll follow your words more closely.");
    }
    setCameraMessage(message);
}

void EditorModel::setAutoSpotlight(bool on)
{
    if (on) {
        if (settings().autoLayout)
            setAutoLayout(false);
        EditSettings copy = settings();
        copy.autoSpotlight = true;
        setSettings(std::move(copy)); // the change hub plans once already
        refreshAutoSpotlights();
        return;
    }
    EditSettings copy = settings();
    copy.autoSpotlight = false;
    setSettings(copy);
    copy.cameraMoments.clear();
    setSettings(std::move(copy));
    setSelectedMoment(std::nullopt);
    setCameraMessage(std::nullopt);
}

void EditorModel::addSpotlight()
{
    spotlightsEditedByHand();
    CameraMoment moment;
    moment.start = std::min(std::max(duration_ - 1, 0.0), clock_->time());
    moment.end = std::min(moment.start + kAdded, duration_);
    const QUuid id = moment.id;
    EditSettings copy = settings();
    copy.cameraMoments.push_back(moment);
    setSettings(copy);
    std::stable_sort(copy.cameraMoments.begin(), copy.cameraMoments.end(),
                     [](const CameraMoment& a, const CameraMoment& b) { return a.start < b.start; });
    setSettings(std::move(copy));
    selectMoment(id);
}

void EditorModel::spotlightsEditedByHand()
{
    if (!settings().autoSpotlight)
        return;
    document_->set(field<&EditSettings::autoSpotlight>, false);
    setSpotlightsTakenMessage();
}

void EditorModel::setSpotlightsTakenMessage()
{
    setCameraMessage(QStringLiteral("Spotlights are now yours to place: Quorbel won't move them again."));
}

void EditorModel::selectMoment(QUuid id)
{
    setSelectedMoment(id);
    addExpanded(QStringLiteral("camera"));
}

} // namespace quorbel
