#include "app/ui/text_labels.h"

#include "app/ui/theme.h"

namespace quorbel {

namespace {

void colour(QLabel& label, const QColor& color)
{
    QPalette p = label.palette();
    p.setColor(QPalette::WindowText, color);
    label.setPalette(p);
}

} // namespace

HintText::HintText(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setFont(Theme::font(11));
    colour(*this, Theme::dim);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

SmallHeading::SmallHeading(const QString& text, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text.toUpper());
    QFont f = Theme::font(10, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(f);
    colour(*this, Theme::faint);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    colour(*l, color);
    return l;
}

QWidget* hairline(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Theme::stroke);
    line->setPalette(p);
    return line;
}

QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace quorbel
