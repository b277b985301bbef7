// The prompter layout of Part 10.104: scroll offsets to script characters and
// characters to the tops of their lines, on the document the strip paints.
#include "prompter/prompter_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <set>

namespace quorbel {
namespace {

constexpr double kWidth = 580;

const QString kLongScript = QStringLiteral(
    "Welcome to this short tour of the recorder. Today we look at how a take is made, from the first "
    "setup of the camera and the microphone to the moment the editor opens with the finished video, "
    "and at the small things that make a recording feel calm and easy to follow.\n"
    "First, choose the screen or the window you want to show. The toolbar stays out of the picture, "
    "and the teleprompter floats just under the camera so your eyes stay close to the lens while you "
    "read.\n\nThank you for watching.");

// The first character of the line holding `index`, as the document's own
// layout tells it.
int lineStartOf(const QTextDocument& document, int index)
{
    const QTextBlock block = document.findBlock(index);
    const QTextLine line = block.layout()->lineForTextPosition(index - block.position());
    return block.position() + line.textStart();
}

// The tops of all the lines, in order.
std::vector<double> lineTops(const PrompterLayout& layout)
{
    std::set<double> tops;
    for (int i = 0; i < layout.length(); ++i)
        tops.insert(layout.lineTop(i));
    return {tops.begin(), tops.end()};
}

TEST(PrompterLayout, EmptyScriptGivesZero)
{
    const PrompterLayout layout(QString(), 28, kWidth);
    EXPECT_EQ(layout.length(), 0);
    for (const double y : {-100.0, 0.0, 0.5, 1.0, 40.0, 1e6})
        EXPECT_EQ(layout.location(y), 0) << y;
    for (const int index : {-1, 0, 1, 100})
        EXPECT_EQ(layout.lineTop(index), 0) << index;
}

TEST(PrompterLayout, TheDocumentIsTheStripsText)
{
    const PrompterLayout layout(QStringLiteral("One\nTwo"), 28, kWidth);
    const QTextDocument& document = layout.document();
    EXPECT_EQ(document.toPlainText(), QStringLiteral("One\nTwo"));
    EXPECT_EQ(document.documentMargin(), 0);
    EXPECT_EQ(document.textWidth(), kWidth);
    EXPECT_EQ(document.defaultFont().pixelSize(), 28);
    EXPECT_EQ(document.defaultFont().weight(), QFont::DemiBold);
    EXPECT_EQ(document.defaultFont(), PrompterLayout::font(28));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignHCenter);
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);
        EXPECT_EQ(block.blockFormat().lineHeight(), 7);
        // Centred: a short line starts well inside the width.
        const QRectF line = block.layout()->lineAt(0).naturalTextRect();
        EXPECT_GT(line.left(), 200);
        EXPECT_NEAR(line.center().x(), kWidth / 2, 1);
    }
    EXPECT_EQ(layout.length(), 7);
}

TEST(PrompterLayout, NegativeYIsTheFirstLine)
{
    const PrompterLayout layout(QStringLiteral("One\nTwo\nThree"), 28, kWidth);
    for (const double y : {-1e6, -50.0, -1.0, -0.25, 0.0, 1.0})
        EXPECT_EQ(layout.location(y), 0) << y;
}

TEST(PrompterLayout, BelowTheLastLineIsTheLastLine)
{
    const PrompterLayout layout(QStringLiteral("One\nTwo\nThree"), 28, kWidth);
    EXPECT_GT(layout.lineTop(8), 0);
    for (const double y : {layout.lineTop(8), layout.contentHeight() - 1, layout.contentHeight(),
                           layout.contentHeight() + 500, 1e7})
        EXPECT_EQ(layout.location(y), 8) << y;
    // The last line of a wrapped paragraph too.
    const PrompterLayout wrapped(kLongScript, 28, kWidth);
    const int last = wrapped.length() - 1;
    EXPECT_EQ(wrapped.location(wrapped.contentHeight() + 100), lineStartOf(wrapped.document(), last));
}

TEST(PrompterLayout, ABoundaryGivesTheLowerLine)
{
    for (const QString& script : {QStringLiteral("One\nTwo\nThree"), kLongScript}) {
        const PrompterLayout layout(script, 28, kWidth);
        const std::vector<double> tops = lineTops(layout);
        ASSERT_GE(tops.size(), 3u);
        for (std::size_t i = 1; i < tops.size(); ++i) {
            const int upper = layout.location(tops[i - 1]);
            const int lower = layout.location(tops[i]);
            EXPECT_GT(lower, upper);
            EXPECT_EQ(layout.lineTop(lower), tops[i]);
            EXPECT_EQ(layout.lineTop(upper), tops[i - 1]);
            // One point above the boundary is already the lower line (the
            // 1-point step down); a little more above it is the upper line.
            EXPECT_EQ(layout.location(tops[i] - 1), lower);
            EXPECT_EQ(layout.location(tops[i] - 1.25), upper);
            EXPECT_EQ(layout.location((tops[i - 1] + tops[i]) / 2), upper);
        }
    }
}

TEST(PrompterLayout, LinesAreTheFontsLineSpacingPlusAQuarterOfTheSize)
{
    for (const double size : {20.0, 28.0, 40.0}) {
        SCOPED_TRACE(size);
        const PrompterLayout layout(QStringLiteral("One\nTwo\nThree\nFour"), size, kWidth);
        const std::vector<double> tops = lineTops(layout);
        ASSERT_EQ(tops.size(), 4u);
        EXPECT_EQ(tops[0], 0);
        const double expected = QFontMetricsF(PrompterLayout::font(size)).lineSpacing() + 0.25 * size;
        for (std::size_t i = 1; i < tops.size(); ++i)
            EXPECT_NEAR(tops[i] - tops[i - 1], expected, 1.0);
        EXPECT_NEAR(tops[2] - tops[1], tops[1] - tops[0], 1e-6);
        EXPECT_NEAR(layout.contentHeight(), 4 * (tops[1] - tops[0]), 1.0);
    }
}

TEST(PrompterLayout, ALongScriptWrapsAtTheStripsWidth)
{
    const PrompterLayout layout(kLongScript, 28, kWidth);
    EXPECT_EQ(layout.length(), kLongScript.size());
    const std::size_t paragraphs = kLongScript.split(u'\n').size();
    const std::vector<double> tops = lineTops(layout);
    EXPECT_GT(tops.size(), paragraphs + 3);
    EXPECT_NEAR(layout.contentHeight(), tops.back() + (tops[1] - tops[0]), 1.0);
    // Each line fits the width.
    for (QTextBlock block = layout.document().begin(); block.isValid(); block = block.next())
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), kWidth);
    // A wider strip needs fewer lines.
    const PrompterLayout wide(kLongScript, 28, 2 * kWidth);
    EXPECT_LT(lineTops(wide).size(), tops.size());
    EXPECT_LT(wide.contentHeight(), layout.contentHeight());
}

TEST(PrompterLayout, LocationOfALinesTopIsItsFirstCharacter)
{
    const PrompterLayout layout(kLongScript, 28, kWidth);
    const QTextDocument& document = layout.document();
    for (const int index : {0, 1, 5, 40, 97, 150, 230, 250, 251, 300, 333, 420, 480, layout.length() - 1}) {
        SCOPED_TRACE(index);
        const int start = lineStartOf(document, index);
        EXPECT_LE(start, index);
        EXPECT_EQ(layout.location(layout.lineTop(index)), start);
        EXPECT_EQ(layout.lineTop(start), layout.lineTop(index));
    }
    // Indexes out of the text are clamped to it.
    EXPECT_EQ(layout.lineTop(-5), 0);
    EXPECT_EQ(layout.lineTop(layout.length() + 100), layout.lineTop(layout.length() - 1));
}

TEST(PrompterLayout, AgreesWithTheDocumentsHitTest)
{
    // In the middle of each line the document's own hit test lands in the
    // line whose first character location() gives.
    const PrompterLayout layout(kLongScript, 28, kWidth);
    const QTextDocument& document = layout.document();
    const std::vector<double> tops = lineTops(layout);
    const double lineHeight = QFontMetricsF(PrompterLayout::font(28)).height();
    for (const double top : tops) {
        const double y = top + lineHeight / 2;
        const int hit = document.documentLayout()->hitTest(QPointF(kWidth / 2, y), Qt::FuzzyHit);
        EXPECT_EQ(layout.location(y), lineStartOf(document, hit)) << top;
    }
}

TEST(PrompterLayout, ScriptPositionsStayScriptPositions)
{
    // "\r\n" stays two units of the script, so word ranges of the matcher
    // and positions of the layout are the same numbers.
    const QString script = QStringLiteral("One\r\nTwo\rThree\u2029Four\u2028Five\tSix");
    const PrompterLayout layout(script, 28, kWidth);
    EXPECT_EQ(layout.length(), script.size());
    for (const char16_t* word : {u"One", u"Two", u"Three", u"Four", u"Five"}) {
        const int at = int(script.indexOf(QString::fromUtf16(word)));
        SCOPED_TRACE(at);
        EXPECT_EQ(layout.location(layout.lineTop(at)), at);
    }
    const std::vector<double> tops = lineTops(layout);
    EXPECT_EQ(tops.size(), 5u);
    EXPECT_EQ(layout.lineTop(3), 0);                   // the "\r" of "\r\n"
    EXPECT_EQ(layout.lineTop(4), 0);                   // and its "\n"
    EXPECT_EQ(layout.lineTop(int(script.indexOf(u"Six"))), tops.back());
}

} // namespace
} // namespace quorbel
