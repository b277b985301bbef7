// What is said in the take: the transcript with its paragraphs, the stretches
// of speech, and the edits made by words (cutting words, fillers and pauses,
// putting a word back, a paragraph as a title).

#include "editor/model/editor_model.h"

#include "editor/model/utility_work.h"
#include "media/transcriber.h"
#include "media/voice_activity.h"
#include "platform/desktop/system_log.h"

#include <QtConcurrent>

#include <algorithm>

namespace quorbel {

namespace {

constexpr double kParagraphPause = 1.2;
constexpr std::size_t kParagraphWords = 31;
constexpr double kCutMargin = 0.05;
constexpr double kSameCut = 0.05;
constexpr double kLongPause = 1.0;
constexpr double kPauseKept = 0.25;
constexpr double kLeadingSilence = 1.0;
constexpr double kLeadKept = 0.4;
constexpr double kTrailingSilence = 1.2;
constexpr double kTailKept = 0.6;
constexpr double kShortestTitle = 1.0;

const char* const kNoSpeech = "No speech was found in this take.";
const char* const kNothingLeft = "Cutting that would leave nothing of this take.";

bool endsSentence(const std::string& text)
{
    return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!');
}

bool hasCutNear(const std::vector<CutRange>& cuts, double start, double end)
{
    return std::any_of(cuts.begin(), cuts.end(), [&](const CutRange& c) {
        return std::abs(c.start - start) < kSameCut && std::abs(c.end - end) < kSameCut;
    });
}

bool inKeptSpan(const std::vector<Span>& spans, double t)
{
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return s.start <= t && t <= s.end; });
}

// What a transcription hands back to the GUI thread.
struct TranscriptionOutcome {
    std::optional<Transcript> transcript;
    std::string error;      // the failure's description, when it failed
    std::string saveError;  // why "transcript.json" could not be written
};

} // namespace

// ---- the transcript

void EditorModel::setTranscript(std::optional<Transcript> transcript)
{
    publish(transcript_, std::move(transcript), &EditorModel::transcriptChanged);
    publish(paragraphs_, makeParagraphs(transcript_), &EditorModel::paragraphsChanged);
}

std::vector<std::vector<TranscriptWord>> EditorModel::makeParagraphs(const std::optional<Transcript>& transcript)
{
    std::vector<std::vector<TranscriptWord>> out;
    if (!transcript || transcript->words.empty())
        return out;
    out.emplace_back();
    const auto& words = transcript->words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            const auto& previous = words[i - 1];
            const bool pause = words[i].start - previous.end > kParagraphPause;
            const bool longSentence = endsSentence(previous.text) && out.back().size() >= kParagraphWords;
            if (pause || longSentence)
                out.emplace_back();
        }
        out.back().push_back(words[i]);
    }
    return out;
}

void EditorModel::transcribe()
{
    if (transcribing_)
        return;
    publish(transcribing_, true, &EditorModel::transcribingChanged);
    publish(transcriptError_, std::optional<QString>(), &EditorModel::transcriptErrorChanged);
    // The work holds the take itself, never the model: it runs to its end and
    // saves "transcript.json" even when the editor has closed meanwhile.
    const Recording recording = recording_;
    const RecordingMeta meta = meta_;
    jobs_.run("transcription", JobLane::analysis, [recording, meta] {
        TranscriptionOutcome out;
        try {
            out.transcript = Transcriber::transcribe(recording, meta);
        } catch (const QuorbelError& e) {
            out.error = e.message();
            return out;
        } catch (const std::exception& e) {
            out.error = e.what();
            return out;
        }
        try {
            out.transcript->write(recording.folder);
        } catch (const FileWriteError& e) {
            out.saveError = e.reason().empty() ? e.message() : e.reason();
        } catch (const std::exception& e) {
            out.saveError = e.what();
        }
        return out;
    }, [this](const TranscriptionOutcome& out) {
        transcriptionEnded(out.transcript, out.error, out.saveError);
    }, EditorJobs::Lifetime::beyondEditor);
}

void EditorModel::transcriptionEnded(const std::optional<Transcript>& transcript, const std::string& error,
                                     const std::string& saveError)
{
    if (!transcript) {
        // The previous transcript stays.
        publish(transcriptError_, std::optional(QString::fromStdString(error)), &EditorModel::transcriptErrorChanged);
        publish(transcribing_, false, &EditorModel::transcribingChanged);
        return;
    }
    const bool empty = transcript->words.empty();
    setTranscript(transcript);
    // Automatic spotlights and layout take the words into account; an editor
    // already closed plans nothing more.
    if (!tornDown_) {
        refreshAutoSpotlights();
        refreshAutoLayout();
    }
    if (!saveError.empty()) {
        // Kept in use, but it would be gone when the take opens again: say so.
        desktop::systemLog("Editor: transcript not saved: " + saveError);
        publish(transcriptError_, std::optional(QStringLiteral("Couldn't save the transcript: ")
                                                + QString::fromStdString(saveError)),
                &EditorModel::transcriptErrorChanged);
    } else if (empty) {
        publish(transcriptError_, std::optional(QString::fromLatin1(kNoSpeech)), &EditorModel::transcriptErrorChanged);
    }
    publish(transcribing_, false, &EditorModel::transcribingChanged);
}

// ---- word cuts

bool EditorModel::assignWordCut(EditSettings copy)
{
    if (keptSpans(copy, duration_).empty()) {
        publish(transcriptError_, std::optional(QString::fromLatin1(kNothingLeft)), &EditorModel::transcriptErrorChanged);
        return false;
    }
    if (transcriptError_ == QString::fromLatin1(kNothingLeft))
        publish(transcriptError_, std::optional<QString>(), &EditorModel::transcriptErrorChanged);
    setSettings(std::move(copy));
    return true;
}

void EditorModel::cutWords(const std::vector<TranscriptWord>& words)
{
    if (words.empty())
        return;
    EditSettings copy = settings();
    const double start = std::max(words.front().start - kCutMargin, 0.0);
    const double end = std::min(words.back().end + kCutMargin, duration_);
    copy.cuts.push_back(CutRange {QUuid::createUuid(), start, end});
    assignWordCut(std::move(copy));
}

void EditorModel::cutFillers()
{
    if (!transcript_)
        return;
    EditSettings copy = settings();
    const TimeMap map = timeMap();
    for (const auto& w : transcript_->words) {
        if (!w.isFiller())
            continue;
        if (!inKeptSpan(map.spans(), (w.start + w.end) * 0.5))
            continue; // already cut
        const double start = std::max(w.start - kCutMargin, 0.0);
        const double end = std::min(w.end + kCutMargin, duration_);
        if (end - start <= kCutMargin || hasCutNear(copy.cuts, start, end))
            continue;
        copy.cuts.push_back(CutRange {QUuid::createUuid(), start, end});
    }
    assignWordCut(std::move(copy));
}

void EditorModel::tightenPauses()
{
    if (!transcript_ || transcript_->words.empty())
        return;
    const auto& words = transcript_->words;
    EditSettings copy = settings();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto& p = words[i - 1];
        const auto& w = words[i];
        if (!(w.start - p.end > kLongPause))
            continue;
        const double start = p.end + kPauseKept;
        const double end = w.start - kPauseKept;
        if (!hasCutNear(copy.cuts, start, end))
            copy.cuts.push_back(CutRange {QUuid::createUuid(), start, end});
    }
    if (copy.trimStart == 0 && words.front().start > kLeadingSilence)
        copy.trimStart = words.front().start - kLeadKept;
    if (!copy.trimEnd && duration_ - words.back().end > kTrailingSilence)
        copy.trimEnd = words.back().end + kTailKept;
    assignWordCut(std::move(copy));
}

void EditorModel::restoreWord(const TranscriptWord& word)
{
    const double mid = (word.start + word.end) * 0.5;
    edit([&](EditSettings& s) { std::erase_if(s.cuts, [&](const CutRange& c) { return c.start <= mid && mid <= c.end; }); });
}

void EditorModel::addTitle(const std::vector<TranscriptWord>& words)
{
    if (words.empty())
        return;
    // The overlay's own defaults are the title's look (centred near the top,
    // white bold on a dark pill, rising in) but for its size.
    TextOverlay title;
    title.start = words.front().start;
    title.end = words.back().end <= title.start + kShortestTitle ? title.start + kShortestTitle : words.back().end;
    title.text.clear();
    for (const auto& w : words)
        title.text += (title.text.empty() ? "" : " ") + w.text;
    title.fontSize = 48;
    const QUuid id = title.id;
    edit([&](EditSettings& s) { s.texts.push_back(title); });
    selectText(id);
}

std::vector<TranscriptWord> EditorModel::keptWords() const
{
    std::vector<TranscriptWord> out;
    if (!transcript_)
        return out;
    const TimeMap map = timeMap();
    for (const auto& w : transcript_->words)
        if (inKeptSpan(map.spans(), (w.start + w.end) * 0.5))
            out.push_back(w);
    return out;
}

} // namespace quorbel
