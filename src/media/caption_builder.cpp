#include "media/caption_builder.h"

#include <QRegularExpression>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quorbel::CaptionBuilder {

namespace {

constexpr double kLargestGap = 0.6;
constexpr std::size_t kWordsBeforeJoin = 6;
constexpr std::size_t kLongestText = 40;
constexpr std::size_t kSentenceWords = 3;
constexpr double kHold = 0.35;
constexpr std::size_t kScriptWords = 7;
constexpr double kAlignedHold = 0.2;
constexpr double kSpreadGap = 0.001;
constexpr double kShortestWritten = 0.05;

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmedQ(const QString& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isTrimmed(s[from]))
        ++from;
    while (to > from && isTrimmed(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

std::vector<std::string> split(const std::string& text, char separator, bool dropEmpty)
{
    std::vector<std::string> out;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        auto piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!dropEmpty || !piece.empty())
            out.push_back(std::move(piece));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, std::size_t from, std::size_t to)
{
    std::string out;
    for (auto i = from; i < to; ++i) {
        if (i > from)
            out += ' ';
        out += parts[i];
    }
    return out;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (std::string::size_type at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
}

bool endsSentence(const std::string& text)
{
    return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!');
}

// A plain decimal number (optional sign, digits with an optional fraction,
// optional exponent), the whole text; never "inf", "nan" or hexadecimal.
std::optional<double> plainNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.'))
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

Caption scriptCaption(double start, double end, const std::string& text)
{
    Caption c;
    c.start = start;
    c.end = end;
    c.text = text;
    return c;
}

} // namespace

std::size_t characterCount(const std::string& text)
{
    const QString s = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::string trimmed(const std::string& text)
{
    return trimmedQ(QString::fromStdString(text)).toStdString();
}

std::vector<Caption> fromWords(const std::vector<TranscriptWord>& words)
{
    std::vector<Caption> out;
    std::vector<const TranscriptWord*> group;
    std::size_t groupLength = 0; // sum of (characters + 1) over the group
    auto flush = [&](std::optional<double> nextStart) {
        if (group.empty())
            return;
        const double lastEnd = group.back()->end;
        double hold = kHold;
        if (nextStart) {
            const double d = *nextStart - lastEnd;
            hold = !(d >= 0) ? 0 : std::min(d, kHold);
        }
        Caption c;
        c.start = group.front()->start;
        c.end = lastEnd + hold;
        for (const auto* w : group) {
            if (!c.text.empty())
                c.text += ' ';
            c.text += w->text;
            c.words.push_back(CaptionWord {w->text, w->start, w->end});
        }
        out.push_back(std::move(c));
        group.clear();
        groupLength = 0;
    };
    for (const auto& w : words) {
        const std::size_t chars = characterCount(w.text);
        if (!group.empty()) {
            const auto* last = group.back();
            const bool joins = w.start - last->end <= kLargestGap && group.size() <= kWordsBeforeJoin
                && groupLength + chars <= kLongestText
                && !(group.size() >= kSentenceWords && endsSentence(last->text));
            if (!joins)
                flush(w.start);
        }
        group.push_back(&w);
        groupLength += chars + 1;
    }
    flush(std::nullopt);
    return out;
}

std::optional<double> parseTime(const std::string& text)
{
    const auto tokens = split(trimmed(text), ' ', true);
    std::string first = tokens.empty() ? std::string() : tokens.front();
    std::replace(first.begin(), first.end(), ',', '.');
    const auto pieces = split(first, ':', true);
    if (pieces.empty() || pieces.size() > 3)
        return std::nullopt;
    double value = 0;
    for (const auto& piece : pieces) {
        const auto number = plainNumber(piece);
        if (!number)
            return std::nullopt;
        value = value * 60 + *number;
    }
    return value;
}

std::vector<TimedLine> parseTimed(const std::string& input)
{
    std::string text = input;
    replaceAll(text, "\r\n", "\n");
    std::replace(text.begin(), text.end(), '\r', '\n');
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));

    std::vector<TimedLine> out;
    std::string::size_type from = 0;
    for (;;) {
        const auto at = text.find("\n\n", from);
        const std::string block = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        const auto lines = split(block, '\n', true);
        const auto timeLine = std::find_if(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.find("-->") != std::string::npos; });
        if (timeLine != lines.end()) {
            std::vector<std::string> parts;
            std::string rest = *timeLine;
            for (std::string::size_type p; (p = rest.find("-->")) != std::string::npos; rest.erase(0, p + 3))
                parts.push_back(rest.substr(0, p));
            parts.push_back(rest);
            const auto start = parts.size() == 2 ? parseTime(parts[0]) : std::nullopt;
            const auto end = parts.size() == 2 ? parseTime(parts[1]) : std::nullopt;
            if (start && end && *start < *end) {
                const auto index = std::size_t(timeLine - lines.begin()) + 1;
                QString body = QString::fromStdString(joined(lines, index, lines.size()));
                body.remove(tags);
                const std::string cue = trimmedQ(body).toStdString();
                if (!cue.empty())
                    out.push_back({*start, *end, cue});
            }
        }
        if (at == std::string::npos)
            return out;
        from = at + 2;
    }
}

std::vector<std::string> scriptLines(const std::string& input)
{
    std::string text = input;
    replaceAll(text, "\r\n", "\n");
    std::vector<std::string> sentences;
    for (const auto& rawLine : split(text, '\n', false)) {
        const QString line = trimmedQ(QString::fromStdString(rawLine));
        if (line.isEmpty())
            continue;
        QString collected;
        for (const QChar c : line) {
            collected += c;
            if (c == QLatin1Char('.') || c == QLatin1Char('?') || c == QLatin1Char('!')) {
                sentences.push_back(trimmedQ(collected).toStdString());
                collected.clear();
            }
        }
        const QString rest = trimmedQ(collected);
        if (!rest.isEmpty())
            sentences.push_back(rest.toStdString());
    }
    std::vector<std::string> out;
    for (const auto& sentence : sentences) {
        const auto words = split(sentence, ' ', true);
        for (std::size_t i = 0; i < words.size(); i += kScriptWords)
            out.push_back(joined(words, i, std::min(words.size(), i + kScriptWords)));
    }
    return out;
}

std::vector<Caption> align(const std::vector<std::string>& lines, const std::vector<TranscriptWord>& words)
{
    std::vector<Caption> out;
    if (words.empty())
        return out;
    std::vector<double> weights;
    double total = 0;
    for (const auto& line : lines) {
        weights.push_back(double(std::max<std::size_t>(split(line, ' ', true).size(), 1)));
        total += weights.back();
    }
    const double n = double(words.size());
    const double ratio = total < 2 ? n : n / total;
    double c = 0;
    std::size_t a = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        c += weights[i] * ratio;
        std::size_t b = words.size();
        if (i + 1 < lines.size()) {
            const double rounded = std::round(c);
            b = rounded <= 0 ? 0 : std::size_t(std::min(rounded, n));
            b = std::min(std::max(b, a + 1), words.size());
        }
        if (b > a) {
            out.push_back(scriptCaption(words[a].start, words[b - 1].end + kAlignedHold, lines[i]));
            a = b;
        }
        if (a >= words.size())
            break;
    }
    return out;
}

std::vector<Caption> distribute(const std::vector<std::string>& lines, const TimeMap& map)
{
    double kept = 0;
    for (const auto& s : map.spans())
        kept += s.end - s.start;
    std::vector<double> weights;
    double total = 0;
    for (const auto& line : lines) {
        weights.push_back(double(std::max<std::size_t>(characterCount(line), 1)));
        total += weights.back();
    }
    std::vector<Caption> out;
    if (!(kept > 0) || !(total > 0))
        return out;
    double t = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double share = weights[i] * kept / total;
        const double start = map.source(t);
        t += share;
        out.push_back(scriptCaption(start, map.source(std::min(t, kept) - kSpreadGap), lines[i]));
    }
    return out;
}

std::string stamp(double seconds)
{
    // Beyond 10^15 ms (31,000 years) the count would no longer fit.
    const double ms = std::isfinite(seconds) && seconds >= 0 ? std::min(std::round(seconds * 1000), 1e15) : 0;
    const auto whole = static_cast<long long>(ms);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld,%03lld", whole / 3'600'000, (whole / 60'000) % 60,
                  (whole / 1000) % 60, whole % 1000);
    return buffer;
}

std::string srt(const std::vector<Caption>& captions, const TimeMap& map)
{
    std::vector<const Caption*> sorted;
    for (const auto& c : captions)
        sorted.push_back(&c);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Caption* a, const Caption* b) { return a->start < b->start; });
    std::string out;
    int number = 1;
    for (const auto* c : sorted) {
        const double a = outputTime(map.spans(), c->start);
        const double b = outputTime(map.spans(), c->end);
        if (!(b - a > kShortestWritten))
            continue;
        out += std::to_string(number++) + "\n" + stamp(a) + " --> " + stamp(b) + "\n" + c->text + "\n\n";
    }
    return out;
}

} // namespace quorbel::CaptionBuilder
