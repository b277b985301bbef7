#include "media/sensitive_matcher.h"

#include <QChar>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <unordered_map>

namespace quorbel::SensitiveMatcher {

namespace {

constexpr int kCardLeast = 13, kCardMost = 19;
constexpr int kPhoneLeast = 7, kPhoneMost = 15;
constexpr int kShortestPhrase = 2;
constexpr double kHexShare = 0.85;
constexpr double kLeastEntropy = 3.6;

constexpr double kSameTextMove = 0.7;
constexpr double kGrowingTextMove = 0.02;
constexpr double kLookBackCentre = 0.015;
constexpr double kLookBackLeft = 0.02;
constexpr int kLookBackShortest = 3;
constexpr double kWidenTolerance = 0.001;
constexpr int kSplitTailLeast = 3;
constexpr int kMotionShortestText = 5;
constexpr int kMotionLeastLines = 2;

const QString kBullet = QString(QChar(0x2022));

QRegularExpression compiled(const char* pattern)
{
    QRegularExpression re(QString::fromUtf8(pattern), QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

const QRegularExpression& dateShape()
{
    static const QRegularExpression re = compiled(R"(^\d{1,4}[./\-]\d{1,2}[./\-]\d{1,4}$)");
    return re;
}

char32_t codePointAt(const QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    return c.unicode();
}

// Lower case and without diacritics; white space kept.
QString fold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const char32_t cp = codePointAt(decomposed, i);
        const bool pair = cp > 0xFFFF;
        if (QChar::category(cp) != QChar::Mark_NonSpacing) {
            out.append(decomposed.at(i));
            if (pair)
                out.append(decomposed.at(i + 1));
        }
        if (pair)
            ++i;
    }
    return out.toLower();
}

QString trimBlanks(const QString& text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && (text.at(a) == u' ' || text.at(a) == u'\t'))
        ++a;
    while (b > a && (text.at(b - 1) == u' ' || text.at(b - 1) == u'\t'))
        --b;
    return text.mid(a, b - a);
}

QString digitsOf(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c.isDigit())
            out.append(c);
    return out;
}

bool switchedOn(const std::vector<SensitiveKind>& kinds, SensitiveKind k)
{
    return std::find(kinds.begin(), kinds.end(), k) != kinds.end();
}

struct Found {
    SensitiveKind kind;
    qsizetype start;
    qsizetype end;
};

double characterCount(const QString& text)
{
    return static_cast<double>(TextScanner::characterBoundaries(text).size() - 1);
}

} // namespace

const QRegularExpression& email()
{
    static const QRegularExpression re =
        compiled(R"([A-Za-z0-9._%+\-]+ ?@ ?[A-Za-z0-9\-]+(?: ?\. ?[A-Za-z0-9\-]+)*\.(?:[A-Za-z]{2,}| [a-z]{2,6}\b))");
    return re;
}

const QRegularExpression& card()
{
    static const QRegularExpression re = compiled(R"((?<![\d])(?:\d[ \-]?){12,18}\d(?![\d]))");
    return re;
}

const QRegularExpression& phoneLike()
{
    static const QRegularExpression re = compiled(R"((?<![\w])\+?\(?\d[\d\s().\-]{6,}\d(?![\w]))");
    return re;
}

const QRegularExpression& longToken()
{
    static const QRegularExpression re = compiled(R"([A-Za-z0-9_\-+/=]{24,})");
    return re;
}

const std::vector<QRegularExpression>& keys()
{
    static const std::vector<QRegularExpression> list = [] {
        // Each is a service's published credential format; the example in the
        // comment is made up and only shows the shape.
        const char* const patterns[] = {
            // payment API keys: sk_live_4eC39HqLyjWDarjtT1zdp7dc (an underscore
            // on the baseline of small type is often read as a space)
            R"(\b(?:sk|pk|rk)[_ ](?:live|test)(?:_ ?| )[A-Za-z0-9]{10,})",
            // AI service secret keys: sk-proj-Ab3dEf6hIj9kLm2nOp5q
            R"(\bsk-(?:proj-|ant-|svcacct-)?[A-Za-z0-9_\-]{16,})",
            // code-hosting tokens: ghp_16C7e42F292c6912E7710c838347Ae178B4a
            R"(\bgh[pousr][_ ][A-Za-z0-9]{20,})",
            // code-hosting fine-grained tokens: github_pat_11ABCDEFG0123456789_abcdef
            R"(\bgithub_pat_[A-Za-z0-9_]{20,})",
            // cloud access key identifiers: AKIAIOSFODNN7EXAMPLE
            R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)",
            // team-chat tokens: xoxb-2345678901-abcdefGHIJ
            R"(\bxox[abprs]-[A-Za-z0-9\-]{10,})",
            // cloud API keys: AIzaSyA1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q
            R"(\bAIza[A-Za-z0-9_\-]{30,})",
            // JSON Web Tokens: eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N
            R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,})",
            // hosted-database keys: sb_secret_N7UND0UgjKTVK-Uodkm0Hg
            R"(\bsb_(?:secret|publishable)_[A-Za-z0-9_\-]{10,})",
            // other developer services (code hosting, package registry,
            // e-commerce admin and shared secret, cloud host, model hub):
            // glpat_xYz12AbC34dEf56GhI78
            R"(\b(?:glpat|npm|shpat|shpss|dop_v1|hf)_[A-Za-z0-9_\-]{16,})",
            // PEM private keys: -----BEGIN RSA PRIVATE KEY-----
            R"(-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----)",
        };
        std::vector<QRegularExpression> out;
        for (const char* p : patterns)
            out.push_back(compiled(p));
        return out;
    }();
    return list;
}

std::string normalize(const QString& text)
{
    const QString folded = fold(text);
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded)
        if (!c.isSpace())
            out.append(c);
    return out.toStdString();
}

std::string mask(const QString& raw, SensitiveKind kind)
{
    const QString text = trimBlanks(raw);
    switch (kind) {
    case SensitiveKind::email: {
        QString compact = text;
        compact.remove(u' ');
        const qsizetype at = compact.indexOf(u'@');
        QStringList pieces;
        if (at < 0)
            pieces << compact;
        else
            pieces << compact.left(at) << compact.mid(at + 1);
        pieces.removeAll(QString());
        if (pieces.size() == 2) {
            const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(pieces[0]);
            return (pieces[0].left(bounds.size() > 1 ? bounds[1] : 0) + kBullet.repeated(3) + u'@' + pieces[1])
                .toStdString();
        }
        return kBullet.repeated(3).toStdString();
    }
    case SensitiveKind::phone:
        return (kBullet.repeated(3) + u' ' + digitsOf(text).right(2)).toStdString();
    case SensitiveKind::card:
        return (kBullet.repeated(4) + u' ' + digitsOf(text).right(4)).toStdString();
    case SensitiveKind::key: {
        const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(text);
        const qsizetype four = bounds[std::min<size_t>(4, bounds.size() - 1)];
        return (text.left(four) + kBullet.repeated(6)).toStdString();
    }
    case SensitiveKind::phrase:
    case SensitiveKind::face:
        break;
    }
    return text.toStdString();
}

bool luhn(const QString& digits)
{
    if (digits.isEmpty())
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        const int d = digits.at(i).digitValue();
        if (d < 0 || !digits.at(i).isDigit())
            return false;
        int v = doubled ? d * 2 : d;
        if (v > 9)
            v -= 9;
        sum += v;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool looksRandom(const QString& text)
{
    bool digit = false, letter = false;
    int hexLike = 0, slashes = 0;
    std::map<char32_t, int> counts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        digit = digit || c.isDigit();
        letter = letter || c.isLetter();
        if (c == u'-' || (c.unicode() < 128 && std::isxdigit(static_cast<unsigned char>(c.unicode()))))
            ++hexLike;
        if (c == u'/')
            ++slashes;
        counts[c.unicode()] += 1;
    }
    if (!digit || !letter)
        return false;
    const double n = static_cast<double>(text.size());
    if (hexLike >= kHexShare * n)
        return false;
    if (slashes > 1 || text.startsWith(u'/'))
        return false;
    double entropy = 0;
    for (const auto& [c, count] : counts) {
        const double p = count / n;
        entropy -= p * std::log2(p);
    }
    return entropy >= kLeastEntropy;
}

std::optional<RectD> box(qsizetype location, qsizetype length, const TextScan::Line& line)
{
    if (line.b.size() != 4)
        return std::nullopt;
    const RectD whole {line.b[0], line.b[1], line.b[2], line.b[3]};
    const QString s = QString::fromStdString(line.s);
    const std::vector<TextScanner::WordRange> words = TextScanner::wordRanges(s);
    if (line.w.size() != words.size() * 2)
        return whole;
    const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(s);
    auto characterIndex = [&](qsizetype offset) -> std::optional<qsizetype> {
        const auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
        if (it == bounds.end() || *it != offset)
            return std::nullopt;
        return it - bounds.begin();
    };
    const auto lo = characterIndex(location);
    const auto hi = length >= 0 ? characterIndex(location + length) : std::nullopt;
    if (location < 0 || !lo || !hi)
        return whole;
    double left = INFINITY, right = -INFINITY;
    bool any = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const qsizetype ws = *characterIndex(words[i].start);
        const qsizetype we = *characterIndex(words[i].end);
        if (!(ws < *hi && we > *lo && we > ws && *hi > *lo))
            continue;
        const double x0 = line.w[2 * i], x1 = line.w[2 * i + 1];
        const double n = static_cast<double>(std::max<qsizetype>(we - ws, 1));
        left = std::min(left, x0 + (x1 - x0) * static_cast<double>(std::max(ws, *lo) - ws) / n);
        right = std::max(right, x1 - (x1 - x0) * static_cast<double>(we - std::min(*hi, we)) / n);
        any = true;
    }
    if (!any || !(left < right))
        return std::nullopt;
    return RectD {left, whole.y, right - left, whole.h};
}

namespace {

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
        || u == '+' || u == '/' || u == '=';
}

// The recogniser sometimes reads a space into a long key: a run of 3 or more
// token characters right after a single space is taken as the key's rest,
// unless it is all small letters, as the word after a key in a sentence is.
qsizetype withSplitTail(const QString& text, qsizetype end)
{
    if (end + 1 >= text.size() || text.at(end) != u' ')
        return end;
    qsizetype tail = end + 1;
    bool tokenLike = false;
    for (; tail < text.size() && isTokenCharacter(text.at(tail)); ++tail)
        tokenLike = tokenLike || !text.at(tail).isLower();
    return tokenLike && tail - (end + 1) >= kSplitTailLeast ? tail : end;
}

} // namespace

std::vector<Hit> hits(const TextScan::Line& line, const std::vector<SensitiveKind>& kinds,
                      const std::vector<std::string>& phrases)
{
    std::vector<Hit> out;
    if (line.b.size() != 4 || line.s.empty())
        return out;
    const QString text = QString::fromStdString(line.s);
    std::vector<Found> found;
    // `end` is where the match ends, `cover` where the item's cover does.
    auto add = [&](SensitiveKind kind, qsizetype start, qsizetype end, std::optional<qsizetype> cover = {}) {
        for (const Found& f : found)
            if (start < f.end && f.start < end)
                return;
        found.push_back({kind, start, cover.value_or(end)});
    };
    auto each = [&](const QRegularExpression& re, auto&& take) {
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            take(m.capturedStart(0), m.capturedEnd(0), m.captured(0));
        }
    };
    if (switchedOn(kinds, SensitiveKind::key)) {
        for (const QRegularExpression& re : keys())
            each(re, [&](qsizetype a, qsizetype b, const QString&) { add(SensitiveKind::key, a, b, withSplitTail(text, b)); });
        each(longToken(), [&](qsizetype a, qsizetype b, const QString& m) {
            if (looksRandom(m))
                add(SensitiveKind::key, a, b, withSplitTail(text, b));
        });
    }
    if (switchedOn(kinds, SensitiveKind::email))
        each(email(), [&](qsizetype a, qsizetype b, const QString&) { add(SensitiveKind::email, a, b); });
    if (switchedOn(kinds, SensitiveKind::card))
        each(card(), [&](qsizetype a, qsizetype b, const QString& m) {
            const QString digits = digitsOf(m);
            if (digits.size() >= kCardLeast && digits.size() <= kCardMost && luhn(digits))
                add(SensitiveKind::card, a, b);
        });
    if (switchedOn(kinds, SensitiveKind::phone))
        each(phoneLike(), [&](qsizetype a, qsizetype b, const QString& m) {
            const qsizetype digits = digitsOf(m).size();
            if (digits >= kPhoneLeast && digits <= kPhoneMost && !dateShape().match(m).hasMatch())
                add(SensitiveKind::phone, a, b);
        });
    if (!phrases.empty()) {
        // The line folded grapheme by grapheme, remembering which grapheme each
        // folded code unit came from, so an occurrence maps back onto the
        // characters as shown.
        const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(text);
        QString folded;
        std::vector<size_t> owner;
        for (size_t g = 0; g + 1 < bounds.size(); ++g) {
            const QString piece = fold(text.mid(bounds[g], bounds[g + 1] - bounds[g]));
            folded += piece;
            owner.insert(owner.end(), static_cast<size_t>(piece.size()), g);
        }
        for (const std::string& raw : phrases) {
            const QString phrase = trimBlanks(QString::fromStdString(raw));
            if (characterCount(phrase) < kShortestPhrase)
                continue;
            const QString needle = fold(phrase);
            if (needle.isEmpty())
                continue;
            for (qsizetype at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + needle.size())) {
                const size_t g0 = owner[static_cast<size_t>(at)];
                const size_t g1 = owner[static_cast<size_t>(at + needle.size() - 1)] + 1;
                add(SensitiveKind::phrase, bounds[g0], bounds[g1]);
            }
        }
    }
    for (const Found& f : found) {
        const auto rect = box(f.start, f.end - f.start, line);
        if (!rect)
            continue;
        const QString matched = text.mid(f.start, f.end - f.start);
        std::string normal = normalize(matched);
        if (normal.empty())
            continue;
        out.push_back({f.kind, std::move(normal), mask(matched, f.kind), *rect});
    }
    return out;
}

std::vector<std::optional<Motion>> pageMotion(const std::vector<TextScan::Sample>& samples)
{
    const size_t n = samples.size();
    std::vector<std::optional<Motion>> motion(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dt = samples[i + 1].t - samples[i].t;
        std::unordered_map<std::string, std::vector<const TextScan::Line*>> index;
        for (const TextScan::Line& l : samples[i].lines)
            if (l.b.size() == 4 && characterCount(QString::fromStdString(l.s)) > kMotionShortestText)
                index[l.s].push_back(&l);
        std::vector<double> dx, dy;
        for (const TextScan::Line& l : samples[i + 1].lines) {
            if (l.b.size() != 4)
                continue;
            const auto it = index.find(l.s);
            if (it == index.end() || it->second.size() != 1)
                continue;
            dx.push_back(l.b[0] - it->second.front()->b[0]);
            dy.push_back(l.b[1] - it->second.front()->b[1]);
        }
        if (dt > 0 && dx.size() >= static_cast<size_t>(kMotionLeastLines)) {
            for (double& v : dx)
                v /= dt;
            for (double& v : dy)
                v /= dt;
            std::sort(dx.begin(), dx.end());
            std::sort(dy.begin(), dy.end());
            motion[i] = Motion {dx[dx.size() / 2], dy[dy.size() / 2]};
        }
    }
    return motion;
}

namespace {

struct Sighting {
    double t;
    RectD r;
};

struct Track {
    SensitiveKind kind;
    std::string text;
    std::string label;
    double start = 0;
    std::vector<Sighting> sightings;
    size_t firstSample = 0;
    size_t lastSample = 0;
    int misses = 0;
    double end = 0;
};

bool beginsWith(const std::string& a, const std::string& b)
{
    return a.size() >= b.size() && a.compare(0, b.size(), b) == 0;
}

RectD shifted(const RectD& r, const Motion& by)
{
    return RectD {r.x + by.vx, r.y + by.vy, r.w, r.h};
}

// How far the page moved from sample `from` to sample `to` (either order), as
// the measured motion of each interval between them tells; an interval
// without a measure counts as still.
class PageTravel {
public:
    explicit PageTravel(const std::vector<TextScan::Sample>& samples)
        : samples_(samples), motion_(pageMotion(samples))
    {
    }
    Motion between(size_t from, size_t to) const
    {
        Motion sum;
        const double sign = from <= to ? 1 : -1;
        for (size_t i = std::min(from, to); i < std::max(from, to); ++i)
            if (motion_[i]) {
                const double dt = samples_[i + 1].t - samples_[i].t;
                sum.vx += sign * motion_[i]->vx * dt;
                sum.vy += sign * motion_[i]->vy * dt;
            }
        return sum;
    }

private:
    const std::vector<TextScan::Sample>& samples_;
    std::vector<std::optional<Motion>> motion_;
};

// How many characters of the item (a normalised text) `text` spells from its
// start, as far as it agrees with it.
double leadingCharacters(const QString& text, const std::string& item)
{
    const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(text);
    double lead = 0;
    for (size_t end = 1; end < bounds.size(); ++end) {
        const std::string n = normalize(text.left(bounds[end]));
        if (!beginsWith(item, n))
            break;
        lead = characterCount(QString::fromStdString(n));
    }
    return lead;
}

// One step of the look-back of a new track: the previous sample, where the
// line at the place the page's motion puts the first sighting spelled the
// beginning of the item from there on (a value being typed, also inside a
// word as after "KEY=", or scrolling into view). The line is covered from
// that place to its end: whatever grows there is the item.
bool lookBackOnce(Track& track, const std::vector<TextScan::Sample>& samples, const PageTravel& travel)
{
    const size_t k = track.firstSample - 1;
    const TextScan::Sample& sample = samples[k];
    const RectD ref = shifted(track.sightings.front().r, travel.between(track.firstSample, k));
    std::optional<RectD> found;
    for (const TextScan::Line& line : sample.lines) {
        if (line.b.size() != 4)
            continue;
        if (!(std::abs(line.b[1] + line.b[3] * 0.5 - ref.midY()) < kLookBackCentre))
            continue;
        const QString s = QString::fromStdString(line.s);
        const std::vector<qsizetype> bounds = TextScanner::characterBoundaries(s);
        for (size_t i = 0; i + 1 < bounds.size(); ++i) {
            const auto at = box(bounds[i], bounds[i + 1] - bounds[i], line);
            if (!at || !(std::abs(at->x - ref.x) < kLookBackLeft)
                || leadingCharacters(s.mid(bounds[i]), track.text) < kLookBackShortest)
                continue;
            if (const auto rest = box(bounds[i], s.size() - bounds[i], line))
                found = rest;
        }
    }
    if (!found)
        return false;
    track.sightings.insert(track.sightings.begin(), Sighting {sample.t, *found});
    track.start = sample.prev;
    track.firstSample = k;
    return true;
}

// Carries a new track back as far as the item was on screen: over samples
// that showed the very picture of the one after them (the recogniser missed
// the item there, it did not move), and, for items other than phrases, over
// samples where a word at its place began its text.
void traceBack(Track& track, const std::vector<TextScan::Sample>& samples, const PageTravel& travel)
{
    while (track.firstSample > 0) {
        if (samples[track.firstSample].same) {
            const size_t k = track.firstSample - 1;
            track.sightings.insert(track.sightings.begin(), Sighting {samples[k].t, track.sightings.front().r});
            track.start = samples[k].prev;
            track.firstSample = k;
        } else if (track.kind == SensitiveKind::phrase || !lookBackOnce(track, samples, travel)) {
            return;
        }
    }
}

// The item stood where it was last seen until the picture began to change,
// at the `prev` of the sample after that sighting.
void holdUntilChange(Track& track, const std::vector<TextScan::Sample>& samples, double before)
{
    if (track.lastSample + 1 >= samples.size())
        return;
    const double change = samples[track.lastSample + 1].prev;
    const Sighting& last = track.sightings.back();
    if (change > last.t + kWidenTolerance && change < before - kWidenTolerance)
        track.sightings.push_back({change, last.r});
}

bool samePlace(const RectD& a, const RectD& b)
{
    return std::abs(a.x - b.x) <= kWidenTolerance && std::abs(a.y - b.y) <= kWidenTolerance
        && std::abs(a.w - b.w) <= kWidenTolerance && std::abs(a.h - b.h) <= kWidenTolerance;
}

// Where an item stood between two places it was seen in is not known: a
// scroll starts, speeds up and stops between samples, so a cover moving at
// a steady pace runs ahead of the item or behind it. From just after the
// first place to just before the second (closer than any two frames), the
// cover spans both and all between them.
void sweepBetweenPlaces(std::vector<Sighting>& sightings)
{
    std::vector<Sighting> out;
    out.reserve(sightings.size());
    for (size_t i = 0; i < sightings.size(); ++i) {
        if (i > 0) {
            const Sighting& a = sightings[i - 1];
            const Sighting& b = sightings[i];
            if (b.t - a.t > 3 * kWidenTolerance && !samePlace(a.r, b.r)) {
                const RectD both = bounding(a.r, b.r);
                out.push_back({a.t + kWidenTolerance, both});
                out.push_back({b.t - kWidenTolerance, both});
            }
        }
        out.push_back(sightings[i]);
    }
    sightings = std::move(out);
}

} // namespace

std::vector<PrivacyCover> covers(const TextScan& scan, const PrivacySettings& privacy)
{
    const std::vector<TextScan::Sample>& samples = scan.samples;
    const PageTravel travel(samples);
    std::vector<Track> active, closed;
    auto endAfter = [&](const Track& t) {
        return t.lastSample + 1 < samples.size() ? samples[t.lastSample + 1].t : scan.duration;
    };
    for (size_t j = 0; j < samples.size(); ++j) {
        const TextScan::Sample& sample = samples[j];
        std::vector<Hit> found;
        for (const TextScan::Line& line : sample.lines)
            for (Hit& h : hits(line, privacy.kinds, privacy.phrases))
                found.push_back(std::move(h));
        std::vector<bool> used(found.size(), false);

        std::vector<Track> stillActive;
        for (Track& track : active) {
            // Where the page's motion puts the item now.
            const RectD last = shifted(track.sightings.back().r, travel.between(track.lastSample, j));
            std::optional<size_t> winner;
            double best = INFINITY;
            for (size_t h = 0; h < found.size(); ++h) {
                const Hit& hit = found[h];
                if (used[h] || hit.kind != track.kind)
                    continue;
                double distance = INFINITY;
                if (hit.text == track.text) {
                    const double d = std::hypot(hit.rect.midX() - last.midX(), hit.rect.midY() - last.midY());
                    if (d < kSameTextMove)
                        distance = d;
                }
                if (!std::isfinite(distance) && (beginsWith(hit.text, track.text) || beginsWith(track.text, hit.text))) {
                    const double d = std::hypot(hit.rect.x - last.x, hit.rect.midY() - last.midY());
                    if (d < kGrowingTextMove)
                        distance = d;
                }
                if (distance < best) {
                    best = distance;
                    winner = h;
                }
            }
            if (winner) {
                const Hit& hit = found[*winner];
                used[*winner] = true;
                if (hit.text.size() > track.text.size()) {
                    track.text = hit.text;
                    track.label = hit.label;
                }
                holdUntilChange(track, samples, sample.t);
                track.sightings.push_back({sample.t, hit.rect});
                track.lastSample = j;
                track.misses = 0;
                stillActive.push_back(std::move(track));
            } else if (sample.same && track.lastSample + 1 == j) {
                // The picture of the sighting before: the item is there, unread.
                track.sightings.push_back({sample.t, track.sightings.back().r});
                track.lastSample = j;
                stillActive.push_back(std::move(track));
            } else if (track.misses == 0) {
                track.misses = 1;
                stillActive.push_back(std::move(track));
            } else {
                track.end = samples[track.lastSample + 1].t;
                closed.push_back(std::move(track));
            }
        }
        active = std::move(stillActive);

        for (size_t h = 0; h < found.size(); ++h) {
            if (used[h])
                continue;
            Track track {found[h].kind, found[h].text, found[h].label, sample.prev, {{sample.t, found[h].rect}},
                         j, j, 0, 0};
            traceBack(track, samples, travel);
            active.push_back(std::move(track));
        }
    }
    for (Track& track : active) {
        track.end = endAfter(track);
        closed.push_back(std::move(track));
    }

    std::unordered_map<std::string, int> counters;
    std::vector<PrivacyCover> out;
    out.reserve(closed.size());
    for (Track& track : closed) {
        // Widened to when the item may have come: the page had moved the whole
        // step from the sample before by the time it showed.
        const Sighting first = track.sightings.front();
        if (track.start < first.t - kWidenTolerance) {
            const Motion back = track.firstSample > 0 ? travel.between(track.firstSample, track.firstSample - 1) : Motion {};
            track.sightings.insert(track.sightings.begin(), Sighting {track.start, shifted(first.r, back)});
        }
        // And to when it went: held until the picture changed, then moved on
        // with the page.
        if (track.end > track.sightings.back().t + kWidenTolerance) {
            holdUntilChange(track, samples, track.end);
            const Sighting last = track.sightings.back();
            const Motion on = track.lastSample + 1 < samples.size() ? travel.between(track.lastSample, track.lastSample + 1)
                                                                     : Motion {};
            track.sightings.push_back({track.end, shifted(last.r, on)});
        }
        sweepBetweenPlaces(track.sightings);

        PrivacyCover cover;
        cover.key = std::string(rawValue(track.kind)) + ":" + track.text;
        cover.id = cover.key + "#" + std::to_string(counters[cover.key]++);
        cover.kind = track.kind;
        cover.label = track.label;
        cover.start = std::max(track.start, 0.0);
        cover.end = std::min(track.end, scan.duration);
        for (const Sighting& s : track.sightings)
            for (double v : {s.t, s.r.x, s.r.y, s.r.w, s.r.h})
                cover.frames.push_back(static_cast<float>(v));
        out.push_back(std::move(cover));
    }
    std::stable_sort(out.begin(), out.end(), [](const PrivacyCover& a, const PrivacyCover& b) { return a.start < b.start; });
    return out;
}

} // namespace quorbel::SensitiveMatcher
