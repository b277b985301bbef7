#include "app/status_banner.h"

#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace quorbel {

namespace {

constexpr int padding = 14;
constexpr int spacing = 10;
constexpr qreal signSide = 15;
constexpr qreal dismissSide = 11;

} // namespace

StatusBanner::StatusBanner(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);
    auto* sign = new QLabel(this);
    sign->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), signSide, Theme::yellow,
                                 devicePixelRatioF()));
    sign->setFixedSize(static_cast<int>(signSide), static_cast<int>(signSide));
    row->addWidget(sign, 0, Qt::AlignTop);

    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText); // the recorder's text may quote names from outside
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(Theme::font(12));
    text_->setCursor(Qt::IBeamCursor);
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, Theme::text);
    text_->setPalette(p);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text_, 1, Qt::AlignTop);

    dismiss_ = new SymbolButton(QStringLiteral("xmark"), dismissSide, Theme::dim, this, 2);
    row->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QAbstractButton::clicked, this, &StatusBanner::dismissed);
}

void StatusBanner::setText(const QString& text)
{
    text_->setText(text);
    updateGeometry();
}

QString StatusBanner::text() const { return text_->text(); }

int StatusBanner::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void StatusBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(plate, Theme::raised);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    p.strokePath(outline, QPen(Theme::stroke, 1));
}

} // namespace quorbel
