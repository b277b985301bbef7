#include "prompter/script_import.h"

#include "model/json_support.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorbel {

namespace {

// Destinations whose text is not part of the document.
bool isIgnoredDestination(const QByteArray& word)
{
    static const char* const kNames[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "listtable", "listoverridetable", "rsidtbl",
        "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "object",
        "fldinst", "filetbl", "revtbl", "pgdsctbl", "mmathPr", "upr", "nonshppict", "private", "bkmkstart",
        "bkmkend", "txe", "xe", "tc", "expandedcolortbl",
    };
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* name) { return word == name; });
}

// Characters some control words stand for; 0 for the others.
char16_t symbolOf(const QByteArray& word)
{
    static const struct {
        const char* word;
        char16_t character;
    } kSymbols[] = {
        {"par", u'\n'}, {"line", u'\n'}, {"sect", u'\n'}, {"page", u'\n'}, {"row", u'\n'},
        {"tab", u'\t'}, {"cell", u'\t'},
        {"emdash", u'\u2014'}, {"endash", u'\u2013'}, {"bullet", u'\u2022'}, {"lquote", u'\u2018'},
        {"rquote", u'\u2019'}, {"ldblquote", u'\u201C'}, {"rdblquote", u'\u201D'}, {"emspace", u'\u2003'},
        {"enspace", u'\u2002'}, {"qmspace", u'\u2005'},
    };
    for (const auto& symbol : kSymbols)
        if (word == symbol.word)
            return symbol.character;
    return 0;
}

QStringDecoder decoderForCodePage(int codePage)
{
    const QByteArray number = QByteArray::number(codePage);
    const QByteArray names[] = {codePage == 10000 ? QByteArray("macintosh") : "windows-" + number, "cp" + number,
                                "ibm" + number};
    for (const QByteArray& name : names) {
        QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
        if (decoder.isValid())
            return decoder;
    }
    QStringDecoder fallback("windows-1252", QStringDecoder::Flag::Stateless);
    if (fallback.isValid())
        return fallback;
    return QStringDecoder(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class RtfReader {
public:
    explicit RtfReader(const QByteArray& rtf) : data_(rtf.constData()), size_(rtf.size()) {}

    std::optional<QString> read()
    {
        if (size_ < 5 || std::memcmp(data_, "{\\rtf", 5) != 0)
            return std::nullopt;
        while (at_ < size_) {
            const char c = data_[at_];
            if (c == '{') {
                ++at_;
                flush();
                groups_.push_back(groups_.empty() ? Group{} : groups_.back());
                skipCount_ = 0; // a group's start ends a fallback
                continue;
            }
            if (c == '}') {
                ++at_;
                if (groups_.empty())
                    return std::nullopt;
                flush();
                groups_.pop_back();
                skipCount_ = 0;
                if (groups_.empty()) // the document's end; what follows is not read
                    return text_;
                continue;
            }
            if (c == '\\') {
                controlWord();
                continue;
            }
            ++at_;
            if (c == '\r' || c == '\n' || c == '\0')
                continue;
            if (skipFallback())
                continue;
            if (!ignoring())
                bytes_.append(c);
        }
        return std::nullopt; // a group never closed
    }

private:
    struct Group {
        bool ignored = false;
        int fallbackLength = 1; // \ucN
    };

    bool ignoring() const { return !groups_.empty() && groups_.back().ignored; }

    // Whether the next character is one of the fallback characters after a \uN.
    bool skipFallback()
    {
        if (skipCount_ == 0)
            return false;
        --skipCount_;
        return true;
    }

    void flush()
    {
        if (bytes_.isEmpty())
            return;
        text_ += decoder_(bytes_);
        bytes_.clear();
    }

    void append(char16_t c)
    {
        if (ignoring())
            return;
        flush();
        text_ += QChar(c);
    }

    void controlWord()
    {
        ++at_; // the backslash
        if (at_ >= size_)
            return;
        const char c = data_[at_];
        if (!isLetter(c)) {
            controlSymbol(c);
            return;
        }
        const qsizetype start = at_;
        while (at_ < size_ && isLetter(data_[at_]))
            ++at_;
        const QByteArray word(data_ + start, at_ - start);
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        if (at_ < size_ && data_[at_] == '-' && at_ + 1 < size_ && isDigit(data_[at_ + 1])) {
            negative = true;
            ++at_;
        }
        while (at_ < size_ && isDigit(data_[at_])) {
            hasParameter = true;
            if (parameter < 1'000'000'000'000LL)
                parameter = parameter * 10 + (data_[at_] - '0');
            ++at_;
        }
        if (negative)
            parameter = -parameter;
        if (at_ < size_ && data_[at_] == ' ')
            ++at_;

        if (word == "bin") { // raw bytes that are no text
            if (hasParameter && parameter > 0)
                at_ += qsizetype(std::min<long long>(parameter, size_ - at_));
            return;
        }
        if (isIgnoredDestination(word) && !groups_.empty()) {
            flush();
            groups_.back().ignored = true;
            return;
        }
        if (skipFallback())
            return;
        if (word == "u" && hasParameter) {
            long long value = parameter;
            if (value < 0)
                value += 65536;
            if (value >= 0 && value <= 0xFFFF)
                append(char16_t(value));
            skipCount_ = groups_.empty() ? 1 : groups_.back().fallbackLength;
            return;
        }
        if (word == "uc" && hasParameter) {
            if (!groups_.empty())
                groups_.back().fallbackLength = int(std::clamp<long long>(parameter, 0, 1000));
            return;
        }
        if (word == "ansicpg" && hasParameter) {
            flush();
            decoder_ = decoderForCodePage(int(parameter));
            return;
        }
        if (const char16_t symbol = symbolOf(word))
            append(symbol);
    }

    void controlSymbol(char c)
    {
        ++at_;
        if (c == '\'') {
            const int high = at_ < size_ ? hexValue(data_[at_]) : -1;
            const int low = at_ + 1 < size_ ? hexValue(data_[at_ + 1]) : -1;
            if (high < 0 || low < 0)
                return;
            at_ += 2;
            if (skipFallback())
                return;
            if (!ignoring())
                bytes_.append(char(high * 16 + low));
            return;
        }
        if (c == '*') { // "{\*…}": a destination not to be read
            if (!groups_.empty()) {
                flush();
                groups_.back().ignored = true;
            }
            return;
        }
        if (skipFallback())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (!ignoring())
                bytes_.append(c);
            break;
        case '~': append(u'\u00A0'); break;
        case '_': append(u'\u2011'); break;
        case '\n':
        case '\r': append(u'\n'); break; // a backslash ending a line is a paragraph
        case '\t': append(u'\t'); break;
        default: break; // "\-" (an optional hyphen), "\:", "\|" and the unknown
        }
    }

    const char* data_;
    qsizetype size_;
    qsizetype at_ = 0;
    std::vector<Group> groups_;
    int skipCount_ = 0; // fallback characters still to skip after a \uN
    QByteArray bytes_;  // text in the code page, decoded together (DBCS pages)
    QStringDecoder decoder_ = decoderForCodePage(1252);
    QString text_;
};

} // namespace

std::optional<QString> plainTextOfRtf(const QByteArray& rtf)
{
    return RtfReader(rtf).read();
}

std::optional<QString> readScriptFile(const std::filesystem::path& path)
{
    const std::optional<std::string> bytes = readFile(path, kScriptFileLimit);
    if (!bytes)
        return std::nullopt;
    const QByteArray data = QByteArray::fromStdString(*bytes);
    if (QString::fromStdString(path.extension().string()).toLower() == u".rtf") {
        if (std::optional<QString> text = plainTextOfRtf(data))
            return text;
    }
    QByteArrayView view(data);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // The mark was dropped above; a second one would be a character.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(view);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace quorbel
