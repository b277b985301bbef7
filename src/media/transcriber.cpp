#include "media/transcriber.h"

#include "model/json_support.h"
#include "model/quorbel_error.h"
#include "platform/av/asset.h"
#include "platform/av/audio_reader.h"
#include "platform/av/media_writer.h"
#include "platform/speech/speech_recognizer.h"

#include <QSettings>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorbel::Transcriber {

namespace {

constexpr double kPieceLength = 50;
constexpr double kOverlap = 2;
constexpr double kSeamMargin = 1;
constexpr double kSentencePause = 0.6;
constexpr int kPieceRate = 48000;
constexpr int kChunk = 4800; // 0.1 s at the piece's rate

const char* const kUnavailable = "Speech recognition isn't available right now.";
const char* const kNoAudio = "This take has no audio to transcribe.";
const char* const kUnreadable = "Couldn't read the audio of this take.";
const char* const kNoSpeech = "No speech was found in this take.";

double onTicks(double seconds)
{
    return av::secondsFromTicks(std::llround(seconds * double(av::kTimescale)));
}

// The piece file of one piece: named when made, removed when it goes, on
// every way out (a failure to remove is ignored).
class PieceFile {
public:
    PieceFile()
        : path_(std::filesystem::temp_directory_path()
                / (json::uuidString(QUuid::createUuid()) + ".m4a"))
    {
    }
    ~PieceFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    PieceFile(const PieceFile&) = delete;
    PieceFile& operator=(const PieceFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes [start, end) of the track as AAC, checking for a cancel between
// chunks. Throws QuorbelError when the file cannot be written.
void writePiece(const std::shared_ptr<const av::AssetTrack>& track, const Span& piece,
                const std::filesystem::path& path, std::stop_token cancel)
{
    av::AudioTrackReader reader(track, av::AudioTrackReader::Options{kPieceRate, 1});
    av::MediaWriter writer(path, av::MediaWriter::Container::mp4);
    try {
        const int input = writer.addAudioInput(av::AudioEncoderSettings{kPieceRate, 1, 96000});
        writer.start();
        const auto first = std::llround(piece.start * kPieceRate);
        const auto last = std::llround(piece.end * kPieceRate);
        std::vector<float> chunk(kChunk);
        for (auto pos = first; pos < last; pos += kChunk) {
            if (cancel.stop_requested()) {
                writer.cancel();
                throw CancellationError();
            }
            const int n = int(std::min<long long>(kChunk, last - pos));
            reader.read(pos, n, chunk.data());
            if (!writer.appendAudio(input, chunk.data(), n))
                throw QuorbelError(kUnreadable);
        }
        writer.markAsFinished(input);
        writer.finish();
    } catch (const av::MediaError&) {
        writer.cancel();
        throw QuorbelError(kUnreadable);
    }
}

// The piece file's sound as 16 kHz mono samples, `seconds` long.
std::vector<std::int16_t> readPiece(const std::filesystem::path& path, double seconds)
{
    const auto asset = av::Asset::open(path);
    const auto tracks = asset->tracks(av::MediaKind::audio);
    if (tracks.empty())
        throw QuorbelError(kUnreadable);
    av::AudioTrackReader reader(tracks.front(), av::AudioTrackReader::Options{speech::kSampleRate, 1});
    const int count = int(std::lround(seconds * speech::kSampleRate));
    std::vector<float> samples(size_t(std::max(count, 0)));
    if (count > 0)
        reader.read(0, count, samples.data());
    std::vector<std::int16_t> out(samples.size());
    std::transform(samples.begin(), samples.end(), out.begin(), [](float s) {
        return std::int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    return out;
}

bool isFormOfI(const std::string& text)
{
    return text == "i" || text.starts_with("i'");
}

void capitalise(std::string& text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
}

std::shared_ptr<const av::AssetTrack> firstAudioTrack(const std::shared_ptr<const av::Asset>& asset)
{
    const auto tracks = asset->tracks(av::MediaKind::audio);
    return tracks.empty() ? nullptr : tracks.front();
}

} // namespace

std::vector<Span> pieces(double duration)
{
    std::vector<Span> out;
    if (!std::isfinite(duration) || duration <= 0)
        return out;
    const double end = onTicks(duration);
    for (double s = 0;;) {
        const double e = std::min(onTicks(s + kPieceLength), end);
        out.push_back({s, e});
        if (e >= end)
            break;
        s = onTicks(e - kOverlap);
        if (s >= end)
            break;
    }
    return out;
}

void punctuate(std::vector<TranscriptWord>& words)
{
    bool sentenceStart = true;
    for (size_t i = 0; i < words.size(); ++i) {
        auto& w = words[i];
        if (isFormOfI(w.text) || sentenceStart)
            capitalise(w.text);
        const bool last = i + 1 == words.size();
        sentenceStart = last || words[i + 1].start - w.end >= kSentencePause;
        if (sentenceStart && !w.text.empty() && w.text.back() != '.')
            w.text += '.';
    }
}

namespace {

// The words of recognize(), and whether any piece held speech at all.
struct Recognized {
    std::vector<TranscriptWord> words;
    bool speechFound = false;
};

Recognized recognizeWords(const std::filesystem::path& source, double offset, const std::optional<std::string>& script,
                          std::stop_token cancel, av::InputFormat format)
{
    std::unique_ptr<speech::Recognizer> recognizer;
    try {
        recognizer = std::make_unique<speech::Recognizer>(script);
    } catch (const speech::SpeechUnavailable&) {
        throw QuorbelError(kUnavailable);
    }
    const auto asset = av::Asset::open(source, format);
    const double duration = av::secondsFromTicks(asset->duration().duration);
    if (!std::isfinite(duration) || duration <= 0)
        throw QuorbelError(kNoAudio);
    const auto track = firstAudioTrack(asset);

    const auto plan = pieces(duration);
    std::vector<TranscriptWord> words;
    bool noSpeech = true;
    for (size_t i = 0; i < plan.size(); ++i) {
        const Span piece = plan[i];
        const bool last = i + 1 == plan.size();
        if (cancel.stop_requested())
            throw CancellationError();
        PieceFile file;
        if (!track)
            throw QuorbelError(kUnreadable);
        writePiece(track, piece, file.path(), cancel);
        const auto found = recognizer->recognize(readPiece(file.path(), piece.end - piece.start));
        if (!found.empty())
            noSpeech = false;
        const double lower = piece.start == 0 ? -std::numeric_limits<double>::infinity() : piece.start + kSeamMargin;
        const double upper = last ? std::numeric_limits<double>::infinity() : piece.end - kSeamMargin;
        for (const auto& segment : found) {
            const double t = piece.start + segment.start;
            if (t >= lower && t < upper)
                words.push_back({0, segment.text, t + offset, t + segment.duration + offset});
        }
    }
    punctuate(words);
    for (size_t i = 0; i < words.size(); ++i)
        words[i].id = std::int64_t(i);
    return {std::move(words), !noSpeech};
}

} // namespace

std::vector<TranscriptWord> recognize(const std::filesystem::path& source, double offset,
                                      const std::optional<std::string>& script,
                                      std::stop_token cancel, av::InputFormat format)
{
    Recognized found = recognizeWords(source, offset, script, std::move(cancel), format);
    if (!found.speechFound)
        throw QuorbelError(kNoSpeech);
    return std::move(found.words);
}

std::optional<std::string> storedScript()
{
    const auto script = QSettings().value(QStringLiteral("prompter.script")).toString();
    if (script.isEmpty())
        return std::nullopt;
    return script.toStdString();
}

Transcript transcribe(const Recording& recording, const RecordingMeta& meta,
                      std::stop_token cancel)
{
    std::filesystem::path source;
    double offset = 0;
    const auto camera = recording.folder / "capture.mov";
    if (std::filesystem::exists(camera) && firstAudioTrack(av::Asset::open(camera))) {
        source = camera;
        offset = meta.captureOffset;
    } else {
        const auto screen = recording.folder / "screen.mov";
        if (!firstAudioTrack(av::Asset::open(screen)))
            throw QuorbelError(kNoAudio);
        source = screen;
    }
    // A take in which nothing was said has a transcript too: an empty one,
    // which tells it apart from a take never transcribed.
    return Transcript {recognizeWords(source, offset, storedScript(), std::move(cancel), av::InputFormat::movie).words};
}

} // namespace quorbel::Transcriber
