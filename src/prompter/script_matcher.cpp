#include "prompter/script_matcher.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>

namespace quorbel {

namespace {

// Calls `visit(codePoint, from, to)` for each code point of `text` (a lone
// surrogate is a code point of its own), from..to in UTF-16 units.
template <typename Visit>
void forEachCodePoint(const QString& text, Visit&& visit)
{
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < size;) {
        char32_t code = units[i].unicode();
        qsizetype next = i + 1;
        if (units[i].isHighSurrogate() && next < size && units[next].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(units[i], units[next]);
            ++next;
        }
        visit(code, i, next);
        i = next;
    }
}

bool isWordCharacter(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isHyphen(char32_t code)
{
    return code == U'-' || code == U'\u2010' || code == U'\u2011';
}

bool isMark(char32_t code)
{
    const auto category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// Calls `visit(from, to)` for each word of `text`: a run of characters
// between white space, also cut at a hyphen between letters, since a reader
// says "ill-disposed" as two words and the recogniser hears two. The hyphen
// belongs to neither word.
template <typename Visit>
void forEachWord(const QString& text, Visit&& visit)
{
    qsizetype start = -1;
    qsizetype hyphen = -1; // a hyphen right after a letter
    bool afterLetter = false; // a letter, or a mark on one ("cafe\u0301-bar")
    const auto end = [&](qsizetype at) {
        if (start >= 0)
            visit(start, at);
        start = -1;
    };
    forEachCodePoint(text, [&](char32_t code, qsizetype from, qsizetype) {
        const bool letter = QChar::isLetter(code);
        if (QChar::isSpace(code)) {
            end(from);
        } else if (hyphen >= 0 && letter) {
            end(hyphen);
            start = from;
        } else if (start < 0) {
            start = from;
        }
        hyphen = afterLetter && isHyphen(code) ? from : -1;
        afterLetter = letter || (afterLetter && isMark(code));
    });
    end(text.size());
}

// Below U+0300 there are no combining marks, and a simplified word holds no
// controls, so each unit of such a word is a grapheme of its own.
bool eachUnitIsAGrapheme(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x300)
            return false;
    return true;
}

// Where the extended grapheme clusters of `text` begin, and its end.
std::vector<qsizetype> graphemeBounds(const QString& text)
{
    std::vector<qsizetype> bounds;
    if (eachUnitIsAGrapheme(text)) {
        bounds.reserve(std::size_t(text.size()) + 1);
        for (qsizetype i = 0; i <= text.size(); ++i)
            bounds.push_back(i);
        return bounds;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    bounds.push_back(0);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

int graphemeCount(const QString& text)
{
    if (eachUnitIsAGrapheme(text))
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ++count;
    return count;
}

// same() with both grapheme counts known.
bool sameCounted(const QString& a, int aLength, const QString& b, int bLength)
{
    if (a == b)
        return true;
    if (aLength < 4 || bLength < 4 || std::abs(aLength - bLength) > 1)
        return false;
    const std::vector<qsizetype> aBounds = graphemeBounds(a);
    const std::vector<qsizetype> bBounds = graphemeBounds(b);
    const auto grapheme = [](const QString& s, const std::vector<qsizetype>& bounds, int i) {
        return QStringView(s).sliced(bounds[i], bounds[i + 1] - bounds[i]);
    };
    const int m = int(aBounds.size()) - 1;
    const int n = int(bBounds.size()) - 1;
    // The usual two rows: previous[j] is the distance of a's first i − 1
    // graphemes to b's first j.
    std::vector<int> previous(std::size_t(n) + 1), current(std::size_t(n) + 1);
    for (int j = 0; j <= n; ++j)
        previous[j] = j;
    for (int i = 1; i <= m; ++i) {
        current[0] = i;
        const QStringView ai = grapheme(a, aBounds, i - 1);
        for (int j = 1; j <= n; ++j) {
            const int substitution = previous[j - 1] + (ai == grapheme(b, bBounds, j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[n] <= 1;
}

} // namespace

ScriptMatcher::ScriptMatcher(const QString& script) : script(script)
{
    forEachWord(this->script, [&](qsizetype from, qsizetype to) {
        QString word = simplify(this->script.mid(from, to - from));
        if (word.isEmpty())
            return;
        graphemes_.push_back(graphemeCount(word));
        words.push_back(std::move(word));
        ranges.push_back({int(from), int(to - from)});
    });
}

QString ScriptMatcher::simplify(const QString& word)
{
    const QString lower = word.toLower();
    QString kept;
    kept.reserve(lower.size());
    forEachCodePoint(lower, [&](char32_t code, qsizetype from, qsizetype to) {
        if (isWordCharacter(code))
            kept.append(QStringView(lower).sliced(from, to - from));
    });
    return kept;
}

std::vector<QString> ScriptMatcher::tokens(const QString& text)
{
    std::vector<QString> result;
    forEachWord(text, [&](qsizetype from, qsizetype to) {
        QString word = simplify(text.mid(from, to - from));
        if (!word.isEmpty())
            result.push_back(std::move(word));
    });
    return result;
}

bool ScriptMatcher::same(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return sameCounted(a, graphemeCount(a), b, graphemeCount(b));
}

bool ScriptMatcher::hear(const QString& text)
{
    std::vector<QString> heard = tokens(text);
    const int count = int(words.size());
    if (heard.size() < 2 || count == 0)
        return false;
    if (heard.size() > 4)
        heard.erase(heard.begin(), heard.end() - 4);
    const int n = int(heard.size());

    if (graphemes_.size() != words.size()) { // `words` was set from outside
        graphemes_.clear();
        for (const QString& word : words)
            graphemes_.push_back(graphemeCount(word));
    }
    int heardLengths[4];
    for (int j = 0; j < n; ++j)
        heardLengths[j] = graphemeCount(heard[std::size_t(j)]);
    const auto matches = [&](int i, int j) {
        return sameCounted(words[std::size_t(i)], graphemes_[std::size_t(i)], heard[std::size_t(j)], heardLengths[j]);
    };

    const int lo = std::max(n - 1, position - 2);
    const int hi = std::min(position + 60, count - 1);
    if (hi < lo)
        return false;
    int best = -1, bestMatches = 0, bestDistance = 0;
    for (int i = lo; i <= hi; ++i) {
        if (!matches(i, n - 1))
            continue;
        int k = 1;
        for (int j = 0; j < n - 1; ++j)
            k += matches(i - n + 1 + j, j) ? 1 : 0;
        if (k < (n == 2 ? 2 : n - 1))
            continue;
        const int distance = std::abs(i - (position + 1));
        if (best < 0 || k > bestMatches || (k == bestMatches && distance < bestDistance)) {
            best = i;
            bestMatches = k;
            bestDistance = distance;
        }
    }
    if (best < 0 || best <= position)
        return false;
    position = best;
    return true;
}

} // namespace quorbel
