// Captions: made from the transcript's kept words, imported from a subtitle
// file or a script, exported as SRT, selected, and packed into timeline rows.

#include "editor/model/editor_model.h"

#include "editor/model/editor_services.h"
#include "media/caption_builder.h"
#include "platform/desktop/workspace.h"

#include <QStringDecoder>

#include <algorithm>

namespace quorbel {

namespace {

constexpr double kIntoCaption = 0.3;

const char* const kTranscribeFirst = "Transcribe this take first (Script button, top right).";
const char* const kUnreadable = "Couldn't read that file.";
const char* const kNothingFound = "No captions found in that file.";
// Written as the open panel's prompt.
const char* const kChooseCaptions = "Choose subtitles (.srt, .vtt) or a script (.txt)";

QString message(const std::string& before, std::size_t count, const std::string& after)
{
    return QString::fromStdString(before + std::to_string(count) + after);
}

// The text of a subtitle or script file. A byte-order mark decides: UTF-8's
// is dropped, UTF-16's decodes as UTF-16 of its byte order. Without one the
// text is UTF-8 when it is valid UTF-8, else Latin-1 (which reads any bytes).
std::optional<std::string> decodeText(const std::string& bytes)
{
    auto decode = [](QStringConverter::Encoding encoding, QByteArrayView data) -> std::optional<std::string> {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(data);
        if (decoder.hasError())
            return std::nullopt;
        return text.toStdString();
    };
    const QByteArrayView data(bytes.data(), qsizetype(bytes.size()));
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return decode(QStringConverter::Utf8, data.sliced(3));
    if (bytes.starts_with("\xFF\xFE"))
        return decode(QStringConverter::Utf16LE, data.sliced(2));
    if (bytes.starts_with("\xFE\xFF"))
        return decode(QStringConverter::Utf16BE, data.sliced(2));
    if (auto text = decode(QStringConverter::Utf8, data))
        return text;
    return decode(QStringConverter::Latin1, data);
}

bool isTimed(const std::filesystem::path& file, const std::string& text)
{
    const QString extension = QString::fromStdString(file.extension().string()).toLower();
    return extension == QLatin1String(".srt") || extension == QLatin1String(".vtt")
        || text.find("-->") != std::string::npos;
}

} // namespace

void EditorModel::generateCaptions()
{
    if (!transcript_ || transcript_->words.empty()) {
        setCaptionMessage(QString::fromLatin1(kTranscribeFirst));
        return;
    }
    const auto captions = CaptionBuilder::fromWords(keptWords());
    edit([&](EditSettings& s) { s.captions = captions; });
    edit([](EditSettings& s) { s.captionStyle.enabled = true; });
    setSelectedCaption(std::nullopt);
    addExpanded(QStringLiteral("captions"));
    setCaptionMessage(message("Made ", settings().captions.size(), " captions from the script."));
}

void EditorModel::importCaptions()
{
    desktop::OpenPanel panel;
    panel.prompt = QString::fromLatin1(kChooseCaptions);
    panel.typeName = QStringLiteral("Subtitles or script");
    panel.patterns = {QStringLiteral("*.srt"), QStringLiteral("*.vtt"), QStringLiteral("*.txt")};
    panel.moreTypes = {{QStringLiteral("Text files"), {QStringLiteral("*.txt"), QStringLiteral("*.text")}}};
    const auto& choose = editorServices().chooseOpenFile;
    const auto file = choose ? choose(panel) : std::nullopt;
    if (!file)
        return;
    const auto bytes = readFile(*file);
    const auto text = bytes ? decodeText(*bytes) : std::nullopt;
    if (!text) {
        setCaptionMessage(QString::fromLatin1(kUnreadable));
        return;
    }
    const TimeMap map = timeMap();
    std::vector<Caption> captions;
    QString said;
    if (isTimed(*file, *text)) {
        for (const auto& cue : CaptionBuilder::parseTimed(*text)) {
            // The file's times are output times of the edited take.
            Caption c;
            c.start = map.source(cue.start);
            c.end = map.source(cue.end);
            c.text = cue.text;
            captions.push_back(std::move(c));
        }
        said = message("Imported ", captions.size(), " timed captions.");
    } else {
        const auto lines = CaptionBuilder::scriptLines(*text);
        if (transcript_ && !transcript_->words.empty()) {
            captions = CaptionBuilder::align(lines, keptWords());
            said = message("Lined up ", captions.size(), " lines with your voice. Drag any that are a little off.");
        } else {
            captions = CaptionBuilder::distribute(lines, map);
            said = message("Spread ", captions.size(),
                           " lines across the video. Transcribe the take to line them up with your voice.");
        }
    }
    setCaptionMessage(said);
    if (captions.empty()) {
        setCaptionMessage(QString::fromLatin1(kNothingFound));
        return;
    }
    edit([&](EditSettings& s) { s.captions = captions; });
    edit([](EditSettings& s) { s.captionStyle.enabled = true; });
    addExpanded(QStringLiteral("captions"));
}

void EditorModel::exportSRT()
{
    desktop::SavePanel panel;
    panel.directory = QString::fromStdString(recording_.folder.string());
    panel.name = QString::fromStdString(recording_.folder.filename().string() + ".srt");
    panel.typeName = QStringLiteral("SubRip subtitles");
    panel.suffix = QStringLiteral("srt");
    const auto& choose = editorServices().chooseSaveFile;
    const auto file = choose ? choose(panel) : std::nullopt;
    if (!file)
        return;
    const std::string text = CaptionBuilder::srt(settings().captions, timeMap());
    try {
        writeFileAtomically(*file, text);
    } catch (const FileWriteError& e) {
        setErrorMessage(QStringLiteral("Couldn't save the subtitles: ")
                        + QString::fromStdString(e.reason().empty() ? e.message() : e.reason()));
        return;
    }
    desktop::showInFileManager(*file);
}

void EditorModel::selectCaption(QUuid id)
{
    setSelectedCaption(id);
    addExpanded(QStringLiteral("captions"));
    if (player_->rate() != 0)
        return;
    const auto caption = std::find_if(settings().captions.begin(), settings().captions.end(),
                                      [&](const Caption& c) { return c.id == id; });
    if (caption == settings().captions.end())
        return;
    const double t = clock_->time();
    if (t < caption->start || t > caption->end)
        seek(caption->start + std::min((caption->end - caption->start) * 0.5, kIntoCaption));
}

} // namespace quorbel
