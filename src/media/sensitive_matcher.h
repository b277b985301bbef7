#pragma once
// Sensitive items in recognised screen text — e-mail addresses, phone
// numbers, payment card numbers, secret keys and tokens, and phrases the user
// listed — and the covers that follow them while they show.
//
// Ranges are UTF-16 offsets into a line's text; "characters" are
// user-perceived characters. The shared regular expressions are compiled once
// on first use and only read afterwards, so every operation may run on any
// thread.

#include "media/text_scanner.h"
#include "model/geometry.h"
#include "model/privacy.h"

#include <QRegularExpression>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace quorbel::SensitiveMatcher {

struct Hit {
    SensitiveKind kind = SensitiveKind::email;
    std::string text;  // normalised: the item's identity across frames
    std::string label; // masked, for display
    RectD rect;        // fractions of the frame, origin top left
    bool operator==(const Hit&) const = default;
};

// A page's estimated motion between two samples, fractions of the frame per second.
struct Motion {
    double vx = 0;
    double vy = 0;
    bool operator==(const Motion&) const = default;
};

const QRegularExpression& email();
const QRegularExpression& card();
const QRegularExpression& phoneLike();
const QRegularExpression& longToken();
// The published credential formats, in the order they are tried.
const std::vector<QRegularExpression>& keys();

// The items of one line, in the order the kinds are tried (keys, e-mails,
// cards, phones, phrases); an item overlapping an earlier one is dropped.
// The user's phrases are looked for whatever `kinds` holds.
std::vector<Hit> hits(const TextScan::Line& line, const std::vector<SensitiveKind>& kinds,
                      const std::vector<std::string>& phrases);

// Where the UTF-16 range [location, location + length) of the line's text is
// on the frame; nothing when the line has no usable box or the range touches
// no word.
std::optional<RectD> box(qsizetype location, qsizetype length, const TextScan::Line& line);

// Lower case, without diacritics or white space.
std::string normalize(const QString& text);
std::string mask(const QString& text, SensitiveKind kind);
bool luhn(const QString& digits);
bool looksRandom(const QString& text);

// The text covers of a scan for the settings' kinds and phrases, ascending by
// start. Whether hiding is on, and which items are left visible, is decided
// where the covers are used.
std::vector<PrivacyCover> covers(const TextScan& scan, const PrivacySettings& privacy);

// One motion per sample (from it to the next), absent where it cannot be told.
std::vector<std::optional<Motion>> pageMotion(const std::vector<TextScan::Sample>& samples);

} // namespace quorbel::SensitiveMatcher
