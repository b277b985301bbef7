#pragma once
// The script laid out exactly as the teleprompter's strip shows it (the same
// font, weight, line spacing, centring and width), so scroll offsets and
// script characters can be turned into each other: which character is at the
// top of the visible text, and how far down the line of a word begins. The
// strip paints this same document. y = 0 is the top of the first line.

#include <QString>
#include <QTextDocument>

#include <memory>
#include <vector>

class QFont;

namespace quorbel {

class PrompterLayout {
public:
    PrompterLayout(const QString& script, double fontSize, double width);

    // The script's font: the interface font at `size`, semibold.
    static QFont font(double size);

    // The first character (UTF-16 index) of the line at one point below y
    // (negative y counts as 0; below the text, the last line); a line reaches
    // from its top down to the next line's top, the spacing below it included.
    // 0 for an empty script.
    int location(double y) const;
    // The top of the line holding character `index` (clamped to the text); 0 when empty.
    double lineTop(int index) const;
    // The height of the laid-out script down to its last line that shows
    // anything: white space at the end takes no room. 0 when none shows.
    double contentHeight() const;
    // The number of UTF-16 units laid out.
    int length() const;

    const QTextDocument& document() const { return *document_; }

private:
    // One laid-out line: the document position of its first character and
    // its top. Lines are in document order, so both increase.
    struct Line {
        int start = 0;
        double top = 0;
    };

    std::unique_ptr<QTextDocument> document_;
    std::vector<Line> lines_;
    int length_ = 0;
    double contentHeight_ = 0;
};

} // namespace quorbel
