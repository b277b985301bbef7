#pragma once
// Follows a reader through a script: fed the whole running transcription of
// live speech each time it grows, it tells whether the reader has moved on in
// the script and to which word. Small recognition slips (one letter in a long
// word, one word of a short phrase) are forgiven; it never moves backwards.

#include <QString>

#include <vector>

namespace quorbel {

// Where a word stands in its text, in UTF-16 code units.
struct TextRange {
    int location = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

struct ScriptMatcher {
    ScriptMatcher() = default;
    explicit ScriptMatcher(const QString& script);

    QString script;               // the text the words come from
    // Simplified, as tokens() cuts them; pieces that simplify to nothing left out.
    std::vector<QString> words;
    std::vector<TextRange> ranges; // one per word, increasing
    int position = -1;            // the last word matched; -1 before the first

    // True when the reader was found further on; `position` then names the
    // word. Otherwise nothing changes.
    bool hear(const QString& text);

    // The simplified words of a transcription: split at Unicode white space
    // and at a hyphen between letters.
    static std::vector<QString> tokens(const QString& text);
    // Equal, or both at least 4 graphemes long, lengths within 1 and one edit apart.
    static bool same(const QString& a, const QString& b);
    // Lower case, letters, marks and numbers only.
    static QString simplify(const QString& word);

private:
    // The grapheme count of each of `words`, made with them, so hearing never
    // recounts the script; recounted when `words` was replaced from outside.
    std::vector<int> graphemes_;
};

} // namespace quorbel
