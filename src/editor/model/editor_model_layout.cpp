// Layout sections: automatic layout planned in the background from the
// take's speech, its screen activity and what the user did, merged with the
// sections the user made; and the hand edits of sections.

#include "editor/model/editor_model.h"

#include "editor/model/utility_work.h"
#include "media/auto_layout.h"
#include "media/voice_activity.h"
#include "platform/desktop/system_log.h"

#include <algorithm>

namespace quorbel {

namespace {

constexpr double kActivityStep = 0.25;
constexpr double kNearStart = 0.3;   // a section added this close to the trim start starts there
constexpr double kAddedLength = 5;
constexpr double kShortestAdded = 0.2;

bool names(const std::vector<LayoutSection>& sections, const std::optional<QUuid>& id)
{
    return id && std::any_of(sections.begin(), sections.end(), [&](const LayoutSection& s) { return s.id == *id; });
}

} // namespace

void EditorModel::speech(std::function<void(const std::vector<Span>&)> then)
{
    if (!voiceTask_.started()) {
        if (!source_) {
            then({});
            return;
        }
        ++voiceDetections_;
        voiceTask_.start(jobs_.start("speech measure", JobLane::background,
                                     [media = *source_] { return VoiceActivity::detect(media); },
                                     EditorJobs::Lifetime::beyondEditor),
                         this);
        voiceTask_.whenDone([this](const std::vector<Span>& spans) {
            voice_ = spans;
            desktop::systemLog("Editor: found " + std::to_string(spans.size()) + " stretches of speech");
        });
    }
    voiceTask_.whenDone(std::move(then));
}

void EditorModel::refreshAutoLayout(std::optional<std::uint64_t> answering)
{
    if (!settings().autoLayout || !hasCamera_ || !source_ || tornDown_)
        return;
    const std::uint64_t task = ++layoutTask_; // any earlier run now stops when it resumes
    // The plan joins the undo step of the change it answers, however long it
    // takes, unless another change comes first.
    const std::uint64_t cause = answering.value_or(document_->changeBeingFollowed());
    if (!activity_)
        setLayoutMessage(QStringLiteral("Looking at your take\u2026"));
    // A task of its own, after the change that called for it.
    QMetaObject::invokeMethod(this, [this, task, cause] {
        if (task != layoutTask_ || tornDown_)
            return; // a newer run has started
        if (transcript_ && !transcript_->words.empty()) {
            std::vector<Span> words;
            words.reserve(transcript_->words.size());
            for (const TranscriptWord& w : transcript_->words)
                words.push_back({w.start, w.end});
            planLayout(task, cause, words);
            return;
        }
        speech([this, task, cause](const std::vector<Span>& spans) { planLayout(task, cause, spans); });
    }, Qt::QueuedConnection);
}

void EditorModel::planLayout(std::uint64_t task, std::uint64_t cause, const std::vector<Span>& speech)
{
    if (activity_) {
        finishLayout(task, cause, speech);
        return;
    }
    if (auto stored = ScreenActivity::read(recording_.folder)) {
        activity_ = std::move(stored);
        finishLayout(task, cause, speech);
        return;
    }
    // Measured once per open editor; a run that comes while it measures, or
    // after, waits for the same measure (which may have found nothing).
    if (!activityTask_.started())
        activityTask_.start(jobs_.start("activity measure", JobLane::background,
                                        [media = *source_] { return ScreenActivity::detect(media, kActivityStep); },
                                        EditorJobs::Lifetime::beyondEditor),
                            this);
    activityTask_.whenDone([this, task, cause, speech](const std::optional<ScreenActivity>& measured) {
        if (tornDown_)
            return; // a closed editor changes nothing, not even the take's cache
        if (!activity_ && measured) {
            activity_ = measured;
            try {
                activity_->write(recording_.folder);
            } catch (const std::exception&) {
                // Kept in memory; the next opening measures again.
            }
        }
        finishLayout(task, cause, speech);
    });
}

void EditorModel::finishLayout(std::uint64_t task, std::uint64_t cause, const std::vector<Span>& speech)
{
    // A newer run, teardown, or the mode switched off while this one waited.
    if (tornDown_ || task != layoutTask_ || !settings().autoLayout)
        return;
    const AutoLayout::Input input = AutoLayout::inputFor(meta_, settings(), duration_, speech, activity_);
    std::vector<LayoutSection> merged = AutoLayout::merge(AutoLayout::plan(input), settings().sections);
    if (merged != settings().sections) {
        EditSettings copy = settings();
        copy.sections = std::move(merged);
        document_->answer(cause, std::move(copy));
    }
    if (selectedSection() && !names(settings().sections, selectedSection()))
        setSelectedSection(std::nullopt);
    const auto n = std::count_if(settings().sections.begin(), settings().sections.end(),
                                 [](const LayoutSection& s) { return s.isAuto; });
    if (n > 0)
        setLayoutMessage(QString::number(n) + QStringLiteral(" layout change") + (n == 1 ? "" : "s")
                         + QStringLiteral(": the camera while you talk to it, side by side while you talk about "
                                          "the screen, and just the screen while you're busy on it. Drag one or "
                                          "change it and it's yours."));
    else
        setLayoutMessage(QStringLiteral("Nothing to change in this take: the layout above fits all of it."));
}

void EditorModel::setAutoLayout(bool on)
{
    if (on) {
        if (settings().autoSpotlight)
            setAutoSpotlight(false);
        EditSettings copy = settings();
        copy.autoLayout = true;
        setSettings(std::move(copy));
        refreshAutoLayout(document_->lastChange()); // one undo takes back the switch and its plan
        return;
    }
    EditSettings copy = settings();
    copy.autoLayout = false;
    setSettings(copy);
    ++layoutTask_;
    std::erase_if(copy.sections, [](const LayoutSection& s) { return s.isAuto; });
    setSettings(std::move(copy));
    if (selectedSection() && !names(settings().sections, selectedSection()))
        setSelectedSection(std::nullopt);
    setLayoutMessage(std::nullopt);
}

void EditorModel::addSection(SectionKind kind, std::optional<double> at)
{
    const double t = at.value_or(clock_->time());
    const auto& sections = settings().sections;
    const auto under = std::find_if(sections.begin(), sections.end(),
                                    [&](const LayoutSection& s) { return s.start <= t && t < s.end; });
    if (under != sections.end()) {
        const auto index = under - sections.begin();
        const QUuid id = under->id;
        EditSettings copy = settings();
        copy.sections[static_cast<size_t>(index)].kind = kind;
        setSettings(copy);
        copy.sections[static_cast<size_t>(index)].isAuto = false;
        setSettings(std::move(copy));
        selectSection(id);
        return;
    }
    const double start = t - settings().trimStart < kNearStart ? settings().trimStart
                                                               : std::min(t, std::max(duration_ - 1, 0.0));
    double next = duration_;
    bool found = false;
    for (const LayoutSection& s : sections)
        if (s.start > start && (!found || s.start < next)) {
            next = s.start;
            found = true;
        }
    const double end = std::min(start + kAddedLength, std::min(duration_, next));
    if (!(end - start > kShortestAdded))
        return;
    LayoutSection added;
    added.start = start;
    added.end = end;
    added.kind = kind;
    added.isAuto = false;
    EditSettings copy = settings();
    copy.sections.push_back(added);
    setSettings(copy);
    std::stable_sort(copy.sections.begin(), copy.sections.end(),
                     [](const LayoutSection& a, const LayoutSection& b) { return a.start < b.start; });
    setSettings(std::move(copy));
    selectSection(added.id);
}

void EditorModel::sectionEditedByHand(QUuid id)
{
    const auto& sections = settings().sections;
    const auto it = std::find_if(sections.begin(), sections.end(), [&](const LayoutSection& s) { return s.id == id; });
    if (it == sections.end() || !it->isAuto)
        return;
    EditSettings copy = settings();
    copy.sections[static_cast<size_t>(it - sections.begin())].isAuto = false;
    setSettings(std::move(copy));
}

void EditorModel::selectSection(QUuid id)
{
    setSelectedSection(id);
    addExpanded(QStringLiteral("camera"));
}

} // namespace quorbel
