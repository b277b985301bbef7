#include "prompter/prompter_layout.h"

#include "app/ui/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace quorbel {

namespace {

// The text as the document holds it, one unit for one unit of the script:
// a document takes "\r\n" as one paragraph break, so its "\r" becomes an
// invisible zero-width space and the "\n" makes the break.
QString documentText(const QString& script)
{
    QString text = script;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            text[i] = QChar(0x200B);
    return text;
}

} // namespace

QFont PrompterLayout::font(double size)
{
    return Theme::font(size, QFont::DemiBold);
}

PrompterLayout::PrompterLayout(const QString& script, double fontSize, double width)
    : document_(std::make_unique<QTextDocument>())
{
    document_->setDocumentMargin(0);
    document_->setDefaultFont(font(fontSize));
    document_->setTextWidth(width);
    document_->setPlainText(documentText(script));

    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    format.setLineHeight(0.25 * fontSize, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(document_.get());
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);

    // Lay the whole text out now, and note where each line starts.
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    layout->documentSize();
    length_ = std::max(document_->characterCount() - 1, 0);
    if (length_ == 0)
        return;
    // The text ends with its last line that shows something: lines of white
    // space after it (the line break that ends every text file) take no room,
    // or the strip would scroll the last words out of view at its end.
    std::optional<std::size_t> lastShown;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        const double blockTop = lines->position().y();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int start = block.position() + line.textStart();
            lines_.push_back({start, blockTop + line.y()});
            const QStringView text = QStringView(script).mid(start, line.textLength());
            if (std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isSpace(); }))
                lastShown = lines_.size() - 1;
        }
    }
    if (!lastShown)
        contentHeight_ = 0;
    else if (*lastShown + 1 < lines_.size())
        contentHeight_ = lines_[*lastShown + 1].top;
    else
        contentHeight_ = layout->documentSize().height();
}

int PrompterLayout::location(double y) const
{
    if (length_ == 0 || lines_.empty())
        return 0;
    // The line at one point below y: the last line whose top is not below it.
    // A line reaches down to the next one's top, its spacing included.
    const double at = std::max(y, 0.0) + 1;
    auto line = std::upper_bound(lines_.begin(), lines_.end(), at,
                                 [](double value, const Line& l) { return value < l.top; });
    if (line != lines_.begin())
        --line;
    return line->start;
}

double PrompterLayout::lineTop(int index) const
{
    if (length_ == 0 || lines_.empty())
        return 0;
    const int at = std::clamp(index, 0, length_ - 1);
    auto line = std::upper_bound(lines_.begin(), lines_.end(), at,
                                 [](int value, const Line& l) { return value < l.start; });
    if (line != lines_.begin())
        --line;
    return line->top;
}

double PrompterLayout::contentHeight() const
{
    return contentHeight_;
}

int PrompterLayout::length() const
{
    return length_;
}

} // namespace quorbel
