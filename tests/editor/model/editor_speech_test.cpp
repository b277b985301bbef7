// The transcript in the editor: transcribing, paragraphs, word cuts and their
// refusal, a paragraph as a title; captions made, imported, exported and
// selected.

#include "editor_test_support.h"
#include "support/speech_samples.h"

#include "media/caption_builder.h"

#include <QStringEncoder>

using namespace quorbel;
using namespace quorbel::test;
namespace fs = std::filesystem;

namespace {

TranscriptWord word(std::int64_t id, const std::string& text, double start, double end)
{
    return TranscriptWord {id, text, start, end};
}

// A take of `seconds` (5 index pictures a second) whose transcript is given.
struct SpeechTake {
    TakeFolder take;
    std::unique_ptr<EditorModel> model;

    explicit SpeechTake(double seconds, const std::optional<Transcript>& transcript = std::nullopt)
    {
        // The last picture starts at `seconds`: the take is that long.
        writeIndexMovie(take.file("screen.mov"), evenTimes(static_cast<int>(std::lround(seconds * 5)) + 1, 5));
        if (transcript) {
            transcript->write(take.folder());
            EXPECT_EQ(Transcript::read(take.folder()), transcript);
        }
        model = std::make_unique<EditorModel>(take.recording());
        EXPECT_TRUE(waitLoaded(*model));
        model->player().setMuted(true);
    }
    ~SpeechTake() { model->teardown(); }
    EditorModel& m() { return *model; }
    // Waits until the preview's composition keeps these spans.
    bool rebuiltTo(const std::vector<Span>& spans)
    {
        return QTest::qWaitFor([&] { return m().timeMap().spans() == spans; }, 20000);
    }
};

// Eleven words over 12 s: fillers in several spellings, a long pause, and a
// filler at each end.
Transcript fixture()
{
    return Transcript {{
        word(0, "Um,", 0.0, 0.4),       word(1, "Welcome", 0.6, 1.0),  word(2, "to", 1.05, 1.2),
        word(3, "the", 1.25, 1.4),      word(4, "show.", 1.45, 2.0),   word(5, "UH.", 3.0, 3.3),
        word(6, "umbrella", 3.4, 4.0),  word(7, "weather", 4.1, 4.6),  word(8, "today", 5.61, 6.0),
        word(9, "is", 6.1, 6.3),        word(10, "mm", 11.7, 12.0),
    }};
}

std::vector<Span> spansOf(const std::vector<CutRange>& cuts)
{
    std::vector<Span> out;
    for (const auto& c : cuts)
        out.push_back(Span {c.start, c.end});
    return out;
}

void expectSpans(const std::vector<Span>& got, const std::vector<Span>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start, expected[i].start, 1e-9) << what << " #" << i;
        EXPECT_NEAR(got[i].end, expected[i].end, 1e-9) << what << " #" << i;
    }
}

std::string fileText(const fs::path& path)
{
    return readFile(path).value_or("<missing>");
}

} // namespace

TEST(EditorParagraphs, PausesOverOnePointTwoSecondsAndLongSentencesBreak)
{
    EXPECT_TRUE(EditorModel::makeParagraphs(std::nullopt).empty());
    EXPECT_TRUE(EditorModel::makeParagraphs(Transcript {}).empty());
    auto sizes = [](const Transcript& t) {
        std::vector<size_t> out;
        for (const auto& p : EditorModel::makeParagraphs(t))
            out.push_back(p.size());
        return out;
    };
    // 1.2 s apart joins, 1.21 s apart breaks (the times are exact in binary).
    EXPECT_EQ(sizes(Transcript {{word(0, "a", 0, 0.5), word(1, "b", 1.7, 2), word(2, "c", 3.21, 3.5)}}),
              (std::vector<size_t> {2, 1}));
    // A sentence end breaks only a paragraph of 31 words or more.
    auto run = [](int count) {
        Transcript t;
        for (int i = 0; i < count; ++i)
            t.words.push_back(word(i, i + 1 == count ? "end." : "w", i * 0.5, i * 0.5 + 0.3));
        t.words.push_back(word(count, "next", count * 0.5, count * 0.5 + 0.3));
        return t;
    };
    EXPECT_EQ(sizes(run(30)), (std::vector<size_t> {31}));
    EXPECT_EQ(sizes(run(31)), (std::vector<size_t> {31, 1}));
}

TEST(EditorWordCuts, FillersAreCutOnceWhateverTheirSpelling)
{
    SpeechTake take(12, fixture());
    auto& m = take.m();
    ASSERT_EQ(m.paragraphs().size(), 2u); // opened with its paragraphs
    m.cutFillers();
    // "Um," at the start from 0; "UH."; "mm" at the end up to the take's end.
    expectSpans(spansOf(m.settings().cuts), {{0, 0.45}, {2.95, 3.35}, {11.65, m.duration()}}, "fillers");
    ASSERT_TRUE(take.rebuiltTo(keptSpans(m.settings(), m.duration())));
    m.cutFillers();
    EXPECT_EQ(m.settings().cuts.size(), 3u);
    // A filler inside a cut made by hand is not cut again.
    EditSettings s;
    s.cuts = {CutRange {QUuid::createUuid(), 2.5, 3.8}};
    m.setSettings(s);
    ASSERT_TRUE(take.rebuiltTo(keptSpans(s, m.duration())));
    m.cutFillers();
    expectSpans(spansOf(m.settings().cuts), {{2.5, 3.8}, {0, 0.45}, {11.65, m.duration()}}, "with a hand cut");
}

TEST(EditorWordCuts, LongPausesAreTightenedAndSilentEndsTrimmed)
{
    // 1.0 s apart: no cut; 1.01 s: a cut of 0.51 s; speech from 2 s to 8 s of 12.
    const Transcript t {{word(0, "a", 2.0, 2.5), word(1, "b", 3.5, 4.0), word(2, "c", 5.01, 5.5),
                         word(3, "d", 7.5, 8.0)}};
    SpeechTake take(12, t);
    auto& m = take.m();
    m.tightenPauses();
    const auto cuts = spansOf(m.settings().cuts);
    expectSpans(cuts, {{4.25, 4.76}, {5.75, 7.25}}, "pauses");
    EXPECT_NEAR(cuts[0].end - cuts[0].start, 0.51, 1e-9);
    EXPECT_DOUBLE_EQ(m.settings().trimStart, 1.6);
    ASSERT_TRUE(m.settings().trimEnd);
    EXPECT_DOUBLE_EQ(*m.settings().trimEnd, 8.6);
    m.tightenPauses();
    EXPECT_EQ(m.settings().cuts.size(), 2u);
    // Trims already set are left alone.
    EditSettings s;
    s.trimStart = 0.5;
    s.trimEnd = 11.0;
    m.setSettings(s);
    m.tightenPauses();
    EXPECT_DOUBLE_EQ(m.settings().trimStart, 0.5);
    EXPECT_DOUBLE_EQ(*m.settings().trimEnd, 11.0);
}

TEST(EditorWordCuts, AParagraphCutComesBackWholeAndATitleLastsASecond)
{
    SpeechTake take(12, fixture());
    auto& m = take.m();
    ASSERT_TRUE(m.transcript());
    EXPECT_EQ(EditorModel::makeParagraphs(m.transcript()).size(), 2u);
    ASSERT_FALSE(m.paragraphs().empty());
    const auto paragraph = m.paragraphs().front();
    m.cutWords(paragraph);
    expectSpans(spansOf(m.settings().cuts), {{0, 6.35}}, "paragraph");
    m.cutWords({});
    EXPECT_EQ(m.settings().cuts.size(), 1u);
    m.restoreWord(paragraph[2]);
    EXPECT_TRUE(m.settings().cuts.empty());

    m.addTitle({word(0, "Hello", 2.0, 2.3)});
    ASSERT_EQ(m.settings().texts.size(), 1u);
    const auto& title = m.settings().texts.front();
    EXPECT_EQ(title.text, "Hello");
    EXPECT_DOUBLE_EQ(title.start, 2.0);
    EXPECT_DOUBLE_EQ(title.end, 3.0);
    EXPECT_EQ(title.fontSize, 48);
    EXPECT_EQ(title.style, TextStyle::darkPill);
    EXPECT_EQ(m.selectedText(), title.id);
    m.addTitle({word(0, "From", 4.0, 4.5), word(1, "here", 4.6, 6.5)});
    EXPECT_EQ(m.settings().texts.back().text, "From here");
    EXPECT_DOUBLE_EQ(m.settings().texts.back().end, 6.5);
}

TEST(EditorWordCuts, ACutThatWouldLeaveNothingIsRefused)
{
    const Transcript all {{word(0, "um", 0.0, 5.9), word(1, "uh", 6.0, 12.0)}};
    SpeechTake take(12, all);
    auto& m = take.m();
    EditSettings start;
    start.trimStart = 0.5;
    m.setSettings(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(take.take.file("edits.json")); }, 10000));
    QTest::qWait(600); // the autosave of the assignment above has run
    const auto before = fileText(take.take.file("edits.json"));

    m.cutWords(all.words);
    EXPECT_EQ(m.settings(), start);
    EXPECT_EQ(m.transcriptError(), QString("Cutting that would leave nothing of this take."));
    m.cutFillers();
    EXPECT_EQ(m.settings(), start);
    QTest::qWait(600);
    EXPECT_EQ(fileText(take.take.file("edits.json")), before);

    // A cut that keeps something is made, and the note goes.
    m.cutWords({all.words[0]});
    EXPECT_EQ(m.settings().cuts.size(), 1u);
    EXPECT_FALSE(m.transcriptError());
}

TEST(EditorCaptions, MadeFromKeptWordsOnly)
{
    SpeechTake take(12, fixture());
    auto& m = take.m();
    m.generateCaptions();
    EXPECT_EQ(m.captionMessage(), QString("Made 4 captions from the script."));
    ASSERT_EQ(m.settings().captions.size(), 4u);
    EXPECT_EQ(m.settings().captions.front().text, "Um, Welcome to the show.");
    EXPECT_TRUE(m.expanded().contains("captions"));

    // Every word in a cut: no captions, and still switched on.
    EditSettings s = m.settings();
    s.cuts = {CutRange {QUuid::createUuid(), 0, 6.5}, CutRange {QUuid::createUuid(), 11.5, 12}};
    s.captionStyle.enabled = false;
    m.setSettings(s);
    ASSERT_TRUE(take.rebuiltTo(keptSpans(s, m.duration())));
    m.generateCaptions();
    EXPECT_EQ(m.captionMessage(), QString("Made 0 captions from the script."));
    EXPECT_TRUE(m.settings().captions.empty());
    EXPECT_TRUE(m.settings().captionStyle.enabled);

    SpeechTake bare(4);
    bare.m().generateCaptions();
    EXPECT_EQ(bare.m().captionMessage(), QString("Transcribe this take first (Script button, top right)."));
}

TEST(EditorCaptions, ImportsTimedFilesScriptsAndEveryEncoding)
{
    DialogAnswers answers;
    QTemporaryDir files;
    const fs::path dir = files.path().toStdString();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nCafé crème\n\n2\n00:00:03,000 --> 00:00:04,500\nSecond\n";
    auto utf16 = [](const std::string& text, QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        const QByteArray bytes = encoder.encode(QString::fromStdString(text));
        return bytes.toStdString();
    };
    struct Row {
        const char* name;
        fs::path file;
        bool transcript;
        std::string message;
        std::string firstText;
    };
    const std::vector<Row> table {
        {"timed srt", write("a.srt", srt), false, "Imported 2 timed captions.", "Café crème"},
        {"utf-8 with a mark", write("b.srt", "\xEF\xBB\xBF" + srt), false, "Imported 2 timed captions.", "Café crème"},
        {"latin-1", write("c.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9 cr\xE8me\n"), false,
         "Imported 1 timed captions.", "Café crème"},
        {"utf-16 little end", write("d.srt", utf16(srt, QStringConverter::Utf16LE)), false,
         "Imported 2 timed captions.", "Café crème"},
        {"utf-16 big end", write("e.srt", utf16(srt, QStringConverter::Utf16BE)), false, "Imported 2 timed captions.",
         "Café crème"},
        {"txt with arrows", write("f.txt", srt), false, "Imported 2 timed captions.", "Café crème"},
        {"empty srt", write("g.srt", "WEBVTT\n\nno cues here\n"), false, "No captions found in that file.", ""},
        {"script spread", write("h.txt", "Hello there. How are you today?\n"), false,
         "Spread 2 lines across the video. Transcribe the take to line them up with your voice.", "Hello there."},
        {"script lined up", write("i.txt", "Um welcome to the show.\nUh umbrella weather today is mm"), true,
         "Lined up 2 lines with your voice. Drag any that are a little off.", "Um welcome to the show."},
        {"unreadable", dir / "missing.srt", false, "Couldn't read that file.", ""},
    };
    SpeechTake plain(12);
    SpeechTake spoken(12, fixture());
    for (const auto& row : table) {
        auto& m = row.transcript ? spoken.m() : plain.m();
        EditSettings before;
        before.captions = {Caption {}};
        before.captions.front().text = "old";
        m.setSettings(before);
        answers.openAnswer = row.file;
        m.importCaptions();
        EXPECT_EQ(m.captionMessage(), QString::fromStdString(row.message)) << row.name;
        if (row.firstText.empty()) {
            EXPECT_EQ(m.settings(), before) << row.name;
            continue;
        }
        ASSERT_FALSE(m.settings().captions.empty()) << row.name;
        EXPECT_EQ(m.settings().captions.front().text, row.firstText) << row.name;
        EXPECT_TRUE(m.settings().captions.front().words.empty()) << row.name;
    }
    ASSERT_FALSE(answers.opens.empty());
    EXPECT_EQ(answers.opens.front().prompt, QString("Choose subtitles (.srt, .vtt) or a script (.txt)"));
    // A cancelled panel changes nothing.
    answers.openAnswer.reset();
    plain.m().setCaptionMessage(std::nullopt);
    plain.m().importCaptions();
    EXPECT_FALSE(plain.m().captionMessage());
}

TEST(EditorCaptions, ExportedSubtitlesComeBackOnTheSameWordsAfterACut)
{
    DialogAnswers answers;
    SpeechTake take(12, fixture());
    auto& m = take.m();
    m.generateCaptions();
    const auto made = m.settings().captions;
    EditSettings s = m.settings();
    // Cuts between captions: every caption keeps its words.
    s.cuts = {CutRange {QUuid::createUuid(), 2.4, 2.9}, CutRange {QUuid::createUuid(), 7.0, 11.0}};
    m.setSettings(s);
    ASSERT_TRUE(take.rebuiltTo(keptSpans(s, m.duration())));

    answers.saveAnswer = take.take.file("out.srt");
    m.exportSRT();
    ASSERT_EQ(answers.saves.size(), 1u);
    EXPECT_EQ(answers.saves.front().name, QString("Take 1.srt"));
    EXPECT_EQ(answers.saves.front().directory, QString::fromStdString(take.take.folder().string()));
    const auto text = fileText(take.take.file("out.srt"));
    EXPECT_EQ(text, "1\n00:00:00,000 --> 00:00:02,350\nUm, Welcome to the show.\n\n"
                    "2\n00:00:02,500 --> 00:00:04,450\nUH. umbrella weather\n\n"
                    "3\n00:00:05,110 --> 00:00:06,150\ntoday is\n\n"
                    "4\n00:00:07,200 --> 00:00:07,517\nmm\n\n"); // the take lasts 12.0167 s

    EditSettings cleared = m.settings();
    cleared.captions.clear();
    m.setSettings(cleared);
    answers.openAnswer = take.take.file("out.srt");
    m.importCaptions();
    const auto& back = m.settings().captions;
    ASSERT_EQ(back.size(), made.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].text, made[i].text);
        EXPECT_NEAR(back[i].start, made[i].start, 0.001) << i;
        // The last caption's hold ran past the take's end, which the file cannot say.
        EXPECT_NEAR(back[i].end, std::min(made[i].end, m.duration()), 0.001) << i;
    }

    // A folder where the file should be: the alert says why, nothing else changes.
    fs::create_directories(take.take.file("blocked.srt") / "inside");
    answers.saveAnswer = take.take.file("blocked.srt");
    m.setCaptionMessage(QString("kept"));
    m.exportSRT();
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("Couldn't save the subtitles: ")) << m.errorMessage()->toStdString();
    EXPECT_EQ(m.captionMessage(), QString("kept"));
}

TEST(EditorCaptions, SelectingMovesAPausedPlayheadIntoTheCaptionAndRowsStack)
{
    SpeechTake take(12);
    auto& m = take.m();
    Caption a, b, shortOne;
    a.start = 1, a.end = 4, a.text = "a";
    b.start = 3, b.end = 6, b.text = "b";
    shortOne.start = 8, shortOne.end = 8.4, shortOne.text = "short";
    EditSettings s;
    s.captions = {a, b, shortOne};
    m.setSettings(s);
    EXPECT_EQ(m.captionRows(), (std::vector<int> {0, 1, 0}));
    EXPECT_EQ(m.extraTimelineRows(), 2); // one extra row, and the lane itself

    m.selectZoom(QUuid::createUuid());
    m.seek(10);
    m.selectCaption(a.id);
    EXPECT_EQ(m.selectedCaption(), a.id);
    EXPECT_FALSE(m.selectedZoom());
    EXPECT_TRUE(m.expanded().contains("captions"));
    EXPECT_NEAR(m.clock().time(), 1.3, 1e-6);
    m.selectCaption(shortOne.id);
    EXPECT_NEAR(m.clock().time(), 8.2, 1e-6);
    m.seek(3.5);
    m.selectCaption(b.id);
    EXPECT_NEAR(m.clock().time(), 3.5, 1e-6);

    m.deleteSelection();
    EXPECT_EQ(m.settings().captions.size(), 2u);
    EXPECT_FALSE(m.selectedCaption());
}

TEST(EditorTranscription, StoresTheWordsAndSaysWhatWentWrong)
{
    using namespace quorbel::testing;
    // A take whose screen movie carries read speech.
    TakeFolder take;
    const auto clip = speechClips()[4]; // "he might even have been made amiable himself"
    writeWav(take.file("voice.wav"), layoutSamples(5, {{clip, 1.0}}));
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=5:d=5", "-i", q(take.file("voice.wav")), "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", "5", q(take.file("screen.mov"))});
    fs::remove(take.file("voice.wav"));
    // "transcript.json" cannot be written: a folder stands in its way.
    fs::create_directories(take.file("transcript.json") / "blocked");
    EditorModel m(take.recording());
    ASSERT_TRUE(waitLoaded(m));
    m.transcribe();
    EXPECT_TRUE(m.transcribing());
    m.transcribe(); // a second request while one runs is dropped
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.transcribing(); }, 180000));
    ASSERT_TRUE(m.transcript());
    ASSERT_FALSE(m.transcript()->words.empty());
    EXPECT_EQ(m.transcript()->words.front().text, "He");
    EXPECT_NEAR(m.transcript()->words.front().start, 1.0, 0.8);
    EXPECT_EQ(m.paragraphs().size(), 1u);
    ASSERT_TRUE(m.transcriptError());
    EXPECT_TRUE(m.transcriptError()->startsWith("Couldn't save the transcript: ")) << m.transcriptError()->toStdString();

    // Once the way is clear it is saved.
    fs::remove_all(take.file("transcript.json"));
    m.transcribe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.transcribing(); }, 180000));
    EXPECT_FALSE(m.transcriptError());
    const auto stored = Transcript::read(take.folder());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *m.transcript());
    m.teardown();

    // No sound at all: the transcriber's sentence, the transcript kept.
    SpeechTake silent(3, fixture());
    silent.m().transcribe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.m().transcribing(); }, 60000));
    EXPECT_EQ(silent.m().transcriptError(), QString("This take has no audio to transcribe."));
    EXPECT_EQ(silent.m().transcript(), fixture());
}

TEST(EditorSpeech, DetectedOnceTheMediaAreLoaded)
{
    TakeFolder take;
    writeIndexMovie(take.file("screen.mov"), evenTimes(15, 5));
    ffmpeg({"-f", "lavfi", "-i", "sine=f=300:r=48000:d=1.5", "-af", "apad=whole_dur=3", "-c:a", "aac",
            q(take.file("capture.mov"))});
    EditorModel m(take.recording());
    std::optional<std::vector<Span>> early, later;
    m.speech([&](const std::vector<Span>& spans) { early = spans; }); // before loading: nothing, nothing remembered
    ASSERT_TRUE(early.has_value());
    EXPECT_TRUE(early->empty());
    ASSERT_TRUE(waitLoaded(m));
    m.detectVoiceIfNeeded();
    m.speech([&](const std::vector<Span>& spans) { later = spans; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later.has_value(); }, 30000));
    EXPECT_FALSE(later->empty());
    EXPECT_EQ(m.voice(), *later);
    m.teardown();
}
