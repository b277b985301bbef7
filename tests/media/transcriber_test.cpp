#include "platform/av/media_test_support.h"
#include "support/speech_samples.h"

#include "media/transcriber.h"
#include "model/quorbel_error.h"
#include "platform/av/av_support.h"

#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

using namespace quorbel;
using namespace quorbel::test;
using namespace quorbel::testing;

namespace {

// Piece files go to a temporary folder of the test's own, so that what is
// left there after a run can be seen.
class TranscriberTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(media.isValid() && pieceFolder.isValid());
        previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", pieceFolder.path().toUtf8());
        QSettings().remove("prompter.script");
    }
    void TearDown() override
    {
        if (previousTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previousTmp);
    }
    std::filesystem::path file(const std::string& name) const { return std::filesystem::path(media.path().toStdString()) / name; }
    size_t piecesLeft() const
    {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(pieceFolder.path().toStdString()))
            n += e.path().extension() == ".m4a";
        return n;
    }

    // A movie with a small picture and the samples as 48 kHz AAC sound.
    std::filesystem::path speechMovie(const std::string& name, const std::vector<std::int16_t>& samples, bool picture = true)
    {
        const auto wav = file(name + ".wav");
        writeWav(wav, samples);
        const double seconds = double(samples.size()) / 16000;
        QStringList args;
        if (picture)
            args << "-f" << "lavfi" << "-i" << QString("color=c=gray:s=64x36:r=5:d=%1").arg(seconds);
        args << "-i" << q(wav);
        if (picture)
            args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
        args << "-c:a" << "aac" << "-ar" << "48000" << "-t" << QString::number(seconds) << q(file(name));
        ffmpeg(args);
        return file(name);
    }

    std::filesystem::path pictureOnly(const std::string& name, double seconds)
    {
        ffmpeg({"-f", "lavfi", "-i", QString("color=c=gray:s=64x36:r=5:d=%1").arg(seconds), "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", q(file(name))});
        return file(name);
    }

    QTemporaryDir media;
    QTemporaryDir pieceFolder;
    QByteArray previousTmp;
};

std::string messageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const av::MediaError& e) {
        return std::string("media: ") + e.what();
    } catch (const QuorbelError& e) {
        return e.message();
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

std::vector<std::string> texts(const std::vector<TranscriptWord>& words)
{
    std::vector<std::string> out;
    for (const auto& w : words)
        out.push_back(w.text);
    return out;
}

} // namespace

TEST(TranscriberPieces, FiftySecondPiecesOverlapByTwo)
{
    const std::vector<std::pair<double, std::vector<Span>>> table {
        {120, {{0, 50}, {48, 98}, {96, 120}}},
        {50.5, {{0, 50}, {48, 50.5}}},
        {50, {{0, 50}}},
        {3, {{0, 3}}},
        {98, {{0, 50}, {48, 98}}},
        {0, {}},
        {-1, {}},
        {std::nan(""), {}},
    };
    for (const auto& [duration, expected] : table)
        EXPECT_EQ(Transcriber::pieces(duration), expected) << duration;
}

TEST(TranscriberPunctuation, PausesEndSentencesAndIIsACapital)
{
    std::vector<TranscriptWord> words {
        {0, "so", 0.0, 0.3},  {0, "i", 0.4, 0.5},    {0, "think", 0.6, 0.9}, {0, "i'm", 1.5, 1.7},
        {0, "done", 1.8, 2.0}, {0, "here", 2.59, 2.8}, {0, "bye", 3.5, 3.8},
    };
    Transcriber::punctuate(words);
    const std::vector<std::string> expected {"So", "I", "think.", "I'm", "done", "here.", "Bye."};
    EXPECT_EQ(texts(words), expected);
}

TEST_F(TranscriberTest, TwoMinutesOfReadSpeechAcrossTheSeams)
{
    const auto layout = longLayout();
    const auto movie = speechMovie("long.mov", layoutSamples(120, layout));
    const auto started = std::chrono::steady_clock::now();
    const auto words = Transcriber::recognize(movie, 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<std::string> reference;
    for (const auto& p : layout)
        reference.insert(reference.end(), p.clip.words.begin(), p.clip.words.end());
    const size_t errors = wordErrors(reference, texts(words));
    std::printf("120 s layout: %zu words recognised, %zu errors in %zu, WER %.1f %%, %.1f s (%.3f x real time)\n",
                words.size(), errors, reference.size(), 100.0 * double(errors) / double(reference.size()), seconds,
                seconds / 120);
    EXPECT_EQ(reference.size(), 142u);
    EXPECT_LE(double(errors) / double(reference.size()), 0.27);

    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].id, std::int64_t(i));
        if (i > 0) {
            EXPECT_GE(words[i].start, words[i - 1].start) << words[i].text;
        }
        const bool inClip = std::any_of(layout.begin(), layout.end(), [&](const Placement& p) {
            return words[i].start >= p.at - 0.3 && words[i].start <= p.end() + 0.3;
        });
        EXPECT_TRUE(inClip) << words[i].text << " at " << words[i].start;
    }
    for (const auto& p : layout) {
        const auto first = std::find_if(words.begin(), words.end(), [&](const TranscriptWord& w) {
            return w.start >= p.at - 0.3 && w.start <= p.end() + 0.3;
        });
        ASSERT_NE(first, words.end()) << p.clip.name << " at " << p.at;
        EXPECT_NEAR(first->start, p.at, 0.8) << p.clip.name << " at " << p.at;
    }
    EXPECT_EQ(piecesLeft(), 0u);
}

TEST_F(TranscriberTest, FailuresNameTheirCauseAndLeaveNoPieceBehind)
{
    ffmpeg({"-f", "lavfi", "-i", "anoisesrc=a=0.05:r=48000:d=4", "-c:a", "aac", q(file("noise.m4a"))});
    const auto picture = pictureOnly("picture.mov", 2);
    std::filesystem::path garbage = file("garbage.mov");
    std::ofstream(garbage) << "not a movie";
    const std::vector<std::pair<std::filesystem::path, std::string>> table {
        {file("noise.m4a"), "No speech was found in this take."},
        {picture, "Couldn't read the audio of this take."},
        {garbage, "media: "},
        {file("missing.mov"), "media: "},
    };
    for (const auto& [source, expected] : table) {
        const auto got = messageOf([&] { Transcriber::recognize(source, 0); });
        EXPECT_EQ(got.substr(0, expected.size()), expected) << source;
        EXPECT_EQ(piecesLeft(), 0u) << source;
    }
}

TEST_F(TranscriberTest, ACancelStopsBeforeTheNextPieceAndRemovesItsFile)
{
    const auto quiet = speechMovie("quiet.mov", layoutSamples(100, {}), false);
    {
        std::stop_source cancel;
        cancel.request_stop();
        EXPECT_EQ(messageOf([&] { Transcriber::recognize(quiet, 0, std::nullopt, cancel.get_token()); }),
                  "cancelled");
        EXPECT_EQ(piecesLeft(), 0u);
    }
    // Cancelled while the first of three pieces is on disk.
    std::stop_source cancel;
    auto run = std::async(std::launch::async, [&] {
        return messageOf([&] { Transcriber::recognize(quiet, 0, std::nullopt, cancel.get_token()); });
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (piecesLeft() == 0 && run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cancel.request_stop();
    EXPECT_EQ(run.get(), "cancelled");
    EXPECT_EQ(piecesLeft(), 0u);
}

TEST_F(TranscriberTest, TheTakesVoiceComesFromTheCameraFileWhenItHasSound)
{
    const auto clip = speechClips()[1]; // "he was not an ill disposed young man", 3 s
    const auto speech = layoutSamples(4, {{clip, 0.0}});
    const auto noise = layoutSamples(4, {});
    struct Row {
        const char* name;
        enum { speech, noise, picture, garbage, none } capture, screen;
        double offset;
        std::string expected; // first word, the error's start, or empty: no words
    };
    const std::vector<Row> table {
        {"camera with sound, negative offset", Row::speech, Row::picture, -0.25, "He"},
        {"camera without sound: the screen", Row::picture, Row::speech, 5.0, "He"},
        {"camera with sound but no speech: no words", Row::noise, Row::speech, 0, ""},
        {"unreadable camera: its error", Row::garbage, Row::speech, 0, "media: "},
        {"no camera, silent screen", Row::none, Row::picture, 0, "This take has no audio to transcribe."},
    };
    for (const auto& row : table) {
        QTemporaryDir takeDir;
        const std::filesystem::path folder = takeDir.path().toStdString();
        auto place = [&](auto kind, const std::string& name) {
            const auto target = folder / name;
            switch (kind) {
            case Row::speech: std::filesystem::copy(speechMovie(name + "-speech.mov", speech), target); break;
            case Row::noise: std::filesystem::copy(speechMovie(name + "-noise.mov", noise), target); break;
            case Row::picture: std::filesystem::copy(pictureOnly(name + "-picture.mov", 4), target); break;
            case Row::garbage: std::ofstream(target) << "broken"; break;
            case Row::none: break;
            }
            std::filesystem::remove(file(name + "-speech.mov"));
            std::filesystem::remove(file(name + "-noise.mov"));
            std::filesystem::remove(file(name + "-picture.mov"));
        };
        place(row.capture, "capture.mov");
        place(row.screen, "screen.mov");
        RecordingMeta meta;
        meta.captureOffset = row.offset;
        Transcript t;
        const auto message = messageOf([&] { t = Transcriber::transcribe(Recording {folder}, meta); });
        if (row.expected == "He") {
            ASSERT_EQ(message, "no error") << row.name;
            ASSERT_FALSE(t.words.empty()) << row.name;
            EXPECT_EQ(t.words.front().text, "He") << row.name;
            const double offset = row.capture == Row::speech ? row.offset : 0;
            EXPECT_NEAR(t.words.front().start, offset + 0.1, 0.35) << row.name;
            if (row.offset < 0) {
                EXPECT_LT(t.words.front().start, 0) << row.name;
            }
        } else if (row.expected.empty()) {
            EXPECT_EQ(message, "no error") << row.name;
            EXPECT_TRUE(t.words.empty()) << row.name;
        } else {
            EXPECT_EQ(message.substr(0, row.expected.size()), row.expected) << row.name;
        }
        EXPECT_EQ(piecesLeft(), 0u) << row.name;
    }
}
