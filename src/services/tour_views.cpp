#include "services/tour_views.h"

#include "app/ui/button_styles.h"
#include "app/ui/theme.h"
#include "app/ui/tour_anchor.h"
#include "recording/floating_panel.h"

#include <QBoxLayout>
#include <QChildEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace quorbel {

namespace {

constexpr double kRingWidth = 2.5;
constexpr double kCardRadius = 14;

QLabel* label(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The soft drop shadow under a card: black 0.45, spread about 18, 8 down.
void paintCardShadow(QPainter& p, const QRectF& card)
{
    p.save();
    p.setPen(Qt::NoPen);
    constexpr int layers = 9;
    for (int i = layers; i >= 1; --i) {
        const double grow = 18.0 * i / layers;
        QColor c(0, 0, 0);
        c.setAlphaF(0.45 / layers);
        p.setBrush(c);
        p.drawRoundedRect(card.translated(0, 8).adjusted(-grow, -grow, grow, grow), kCardRadius + grow,
                          kCardRadius + grow);
    }
    p.restore();
}

} // namespace

QWidget* findTourAnchor(QWidget* root, const QString& id)
{
    QWidget* found = nullptr;
    // findChildren lists in tree order, so the later element wins.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (tourAnchor(w) == id && w->isVisibleTo(root))
            found = w;
    }
    return found;
}

// ---------------------------------------------------------------- TourCard

TourCard::TourCard(Tour& tour, QWidget* parent) : QWidget(parent), tour_(tour)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    title_ = label(Theme::font(15, QFont::Bold), Theme::text, this);
    title_->setWordWrap(true);
    text_ = label(Theme::font(12.5), Theme::dim, this);
    text_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(text_);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    counter_ = label(Theme::mono(), Theme::faint, this);
    skip_ = new StyledButton(QStringLiteral("Skip tour"), PlainButtonStyle{Theme::dim, 12, QFont::Medium}, this);
    back_ = new StyledButton(QStringLiteral("Back"), ChipButtonStyle{}, this);
    primary_ = new StyledButton(QStringLiteral("Next"), PillButtonStyle{Theme::yellow, Qt::black}, this);
    row->addWidget(counter_);
    row->addStretch(1);
    row->addWidget(skip_);
    row->addWidget(back_);
    row->addWidget(primary_);
    column->addLayout(row);
    tipsOff_ = new StyledButton(QStringLiteral("Don't show tips again"), PlainButtonStyle{Theme::faint, 11, QFont::Normal},
                                this);
    column->addWidget(tipsOff_, 0, Qt::AlignLeft);
    for (StyledButton* b : {skip_, back_, primary_, tipsOff_})
        b->setFocusPolicy(Qt::NoFocus);

    connect(skip_, &QAbstractButton::clicked, this, [this] { tour_.finish(); });
    connect(back_, &QAbstractButton::clicked, this, [this] { tour_.back(); });
    connect(primary_, &QAbstractButton::clicked, this, [this] { tour_.next(); });
    connect(tipsOff_, &QAbstractButton::clicked, this, [this] { tour_.turnTipsOff(); });
    connect(&tour_, &Tour::changed, this, &TourCard::refresh);
    refresh();
}

void TourCard::refresh()
{
    const auto step = tour_.step();
    if (!step || !tour_.active())
        return;
    const int count = static_cast<int>(Tour::steps(*tour_.active()).size());
    const int index = tour_.index();
    const bool first = index == 0, last = index == count - 1;
    title_->setText(step->title);
    text_->setText(step->text);
    counter_->setText(QStringLiteral("%1 of %2").arg(index + 1).arg(count));
    counter_->setVisible(count >= 2);
    skip_->setVisible(!last);
    back_->setVisible(index >= 1);
    primary_->setText(last ? QStringLiteral("Done")
                           : (first && tour_.active() == Tour::Kind::home ? QStringLiteral("Take the tour")
                                                                          : QStringLiteral("Next")));
    tipsOff_->setVisible(first || last);
    layout()->activate();
    updateGeometry();
}

QStringList TourCard::buttonLabels() const
{
    QStringList labels;
    for (StyledButton* b : {skip_, back_, primary_, tipsOff_})
        if (b->isVisibleTo(this))
            labels << b->text();
    return labels;
}

StyledButton* TourCard::button(const QString& label) const
{
    for (StyledButton* b : {skip_, back_, primary_, tipsOff_})
        if (b->isVisibleTo(this) && b->text() == label)
            return b;
    return nullptr;
}

QString TourCard::counterText() const { return counter_->isVisibleTo(this) ? counter_->text() : QString(); }

void TourCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Theme::raised);
    QColor outline(255, 255, 255);
    outline.setAlphaF(0.12);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(r, kCardRadius, kCardRadius);
}

// ---------------------------------------------------------------- TourOverlay

TourOverlay::TourOverlay(Tour& tour, QWidget* root) : QWidget(root), tour_(tour), root_(root)
{
    setObjectName(QStringLiteral("tourOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    card_ = new TourCard(tour, this);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(0);
    setGraphicsEffect(fade_);
    fading_.setTargetObject(fade_);
    fading_.setPropertyName("opacity");
    fading_.setDuration(200);
    fading_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fading_, &QPropertyAnimation::finished, this, [this] {
        if (fade_->opacity() == 0)
            hide();
    });
    hide();
    root->installEventFilter(this);
    connect(&tour_, &Tour::changed, this, &TourOverlay::refreshSoon);
    connect(&tour_, &Tour::changed, this, &TourOverlay::refresh);
    refresh();
}

std::optional<QRectF> TourOverlay::target() const
{
    const auto step = tour_.step();
    if (!step || !step->anchor)
        return std::nullopt;
    QWidget* w = findTourAnchor(root_, *step->anchor);
    if (!w)
        return std::nullopt;
    return QRectF(QRectF(w->mapTo(root_, QPoint(0, 0)), QSizeF(w->size())));
}

std::optional<QRectF> TourOverlay::hole() const
{
    auto t = target();
    if (!t)
        return std::nullopt;
    return t->adjusted(-holeMargin, -holeMargin, holeMargin, holeMargin);
}

QPointF TourOverlay::cardCentre(const QSizeF& size, const std::optional<QRectF>& hole)
{
    const double W = size.width(), H = size.height();
    constexpr double halfW = 165, halfH = 100, gap = 16;
    if (!hole)
        return {W / 2, H / 2};
    QPointF p;
    if (hole->height() > 0.5 * H) {
        p = {hole->right() + gap + halfW, hole->center().y()};
        if (p.x() + halfW > W - gap)
            p.setX(hole->left() - gap - halfW);
    } else if (H > hole->bottom() + gap + 2 * halfH) {
        p = {hole->center().x(), hole->bottom() + gap + halfH};
    } else {
        p = {hole->center().x(), hole->top() - gap - halfH};
    }
    p.setX(std::min(std::max(p.x(), halfW + gap), W - halfW - gap));
    p.setY(std::min(std::max(p.y(), halfH + gap), H - halfH - gap));
    return p;
}

void TourOverlay::refresh()
{
    const bool shown = tour_.active() && tour_.active() != Tour::Kind::setup && tour_.step();
    setGeometry(root_->rect());
    if (!shown) {
        // Fading out, it no longer stands in the way of clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        if (isVisible())
            fadeTo(0);
        return;
    }
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    const QPointF centre = cardCentre(QSizeF(size()), hole());
    const int height = card_->heightForWidth(TourCard::cardWidth) > 0 ? card_->heightForWidth(TourCard::cardWidth)
                                                                   : card_->sizeHint().height();
    card_->setGeometry(static_cast<int>(std::lround(centre.x() - TourCard::cardWidth / 2.0)),
                       static_cast<int>(std::lround(centre.y() - height / 2.0)), TourCard::cardWidth, height);
    show();
    raise();
    fadeTo(1);
    update();
}

void TourOverlay::fadeTo(double opacity)
{
    const bool running = fading_.state() == QAbstractAnimation::Running;
    if (running ? fading_.endValue().toDouble() == opacity : fade_->opacity() == opacity)
        return;
    fading_.stop();
    fading_.setStartValue(fade_->opacity());
    fading_.setEndValue(opacity);
    fading_.start();
}

void TourOverlay::refreshSoon()
{
    // Layouts settle after the event that moved them; look again once they have.
    if (refreshQueued_)
        return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshQueued_ = false;
        refresh();
    });
}

bool TourOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == root_) {
        switch (event->type()) {
        case QEvent::Resize:
            refresh();
            refreshSoon();
            break;
        case QEvent::ChildAdded:
        case QEvent::LayoutRequest:
        case QEvent::Show: refreshSoon(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TourOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(rect()));
    const auto h = hole();
    if (h)
        dim.addRoundedRect(*h, cornerRadius, cornerRadius);
    p.fillPath(dim, QColor(0, 0, 0, 153));
    if (h) {
        p.setPen(QPen(Theme::yellow, kRingWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(*h, cornerRadius, cornerRadius);
    }
    paintCardShadow(p, QRectF(card_->geometry()));
}

// Every click lands here while the overlay is up, the ringed element's too.
void TourOverlay::mousePressEvent(QMouseEvent* e) { e->accept(); }
void TourOverlay::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void TourOverlay::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void TourOverlay::wheelEvent(QWheelEvent* e) { e->accept(); }

TourOverlay* attachTourOverlay(Tour& tour, QWidget* root)
{
    if (auto* existing = root->findChild<TourOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TourOverlay(tour, root);
}

// ---------------------------------------------------------------- TourPanelCard

TourPanelCard::TourPanelCard(Tour& tour, QWidget* parent) : QWidget(parent), tour_(tour)
{
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = new TourCard(tour, this);
    connect(&tour_, &Tour::changed, this, &TourPanelCard::refresh);
    refresh();
}

double TourPanelCard::arrowTipX() const { return std::clamp(tour_.arrowX(), 24.0, 316.0); }

void TourPanelCard::resizeEvent(QResizeEvent*) { refresh(); }

void TourPanelCard::refresh()
{
    const int w = width() - 12;
    const int h = card_->heightForWidth(w) > 0 ? card_->heightForWidth(w) : card_->sizeHint().height();
    const int bottom = height() - static_cast<int>(arrowSize.height());
    card_->setGeometry(6, bottom - h, w, h);
    card_->setVisible(tour_.step().has_value());
    // Without a compositor the panel is cut to what it draws.
    if (auto* panel = qobject_cast<FloatingPanel*>(window())) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(card_->geometry()), 14, 14);
        const double tip = arrowTipX();
        shape.addRect(QRectF(tip - arrowSize.width() / 2, bottom - 1, arrowSize.width(), arrowSize.height() + 1));
        panel->setShape(shape.simplified());
    }
    update();
}

void TourPanelCard::paintEvent(QPaintEvent*)
{
    if (!tour_.step())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double tip = arrowTipX();
    const double top = card_->geometry().bottom() + 1;
    QPainterPath triangle;
    triangle.moveTo(tip - arrowSize.width() / 2, top);
    triangle.lineTo(tip + arrowSize.width() / 2, top);
    triangle.lineTo(tip, top + arrowSize.height());
    triangle.closeSubpath();
    p.fillPath(triangle, Theme::raised);
}

QWidget* makeTourPanelCard(Tour& tour, QWidget* panel) { return new TourPanelCard(tour, panel); }

// ---------------------------------------------------------------- ToolbarTourRing

ToolbarTourRing::ToolbarTourRing(Tour& tour, QWidget* toolbar) : QWidget(toolbar), tour_(tour), toolbar_(toolbar)
{
    setObjectName(QStringLiteral("toolbarTourRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    toolbar->installEventFilter(this);
    connect(&tour_, &Tour::changed, this, &ToolbarTourRing::refresh);
    refresh();
}

std::optional<QRectF> ToolbarTourRing::anchorRect() const
{
    if (tour_.active() != Tour::Kind::setup)
        return std::nullopt;
    const auto step = tour_.step();
    if (!step || !step->anchor)
        return std::nullopt;
    QWidget* w = findTourAnchor(toolbar_, *step->anchor);
    if (!w)
        return std::nullopt;
    return QRectF(QRectF(w->mapTo(toolbar_, QPoint(0, 0)), QSizeF(w->size())));
}

void ToolbarTourRing::refresh()
{
    setGeometry(toolbar_->rect());
    raise();
    const auto r = anchorRect();
    setVisible(r.has_value());
    // A step whose element is hidden points the arrow at the toolbar's middle,
    // not at the element of the step before.
    if (tour_.active() == Tour::Kind::setup)
        tour_.setToolbarTarget(r);
    update();
}

bool ToolbarTourRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == toolbar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, &ToolbarTourRing::refresh);
    return QWidget::eventFilter(watched, event);
}

void ToolbarTourRing::paintEvent(QPaintEvent*)
{
    const auto r = anchorRect();
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::yellow, kRingWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r->adjusted(-margin, -margin, margin, margin), cornerRadius, cornerRadius);
}

void attachToolbarRing(Tour& tour, QWidget* toolbar)
{
    if (!toolbar->findChild<ToolbarTourRing*>(QString(), Qt::FindDirectChildrenOnly))
        new ToolbarTourRing(tour, toolbar);
}

} // namespace quorbel
