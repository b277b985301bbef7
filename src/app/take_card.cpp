#include "app/take_card.h"

#include "app/router.h"
#include "app/thumbnail_loader.h"
#include "app/ui/hover_state.h"
#include "app/ui/symbol_button.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "platform/desktop/workspace.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

constexpr qreal boxRadius = 10;
constexpr int stackSpacing = 6;
constexpr int titleExtraTop = 4;
constexpr int inset = 8; // badge and trash button from the box's edges
constexpr int trashSide = 28;
// Seconds from the Unix epoch to the reference date of stored dates.
constexpr double referenceToUnix = 978307200.0;

const QFont& titleFont()
{
    static const QFont f = Theme::font(13, QFont::DemiBold);
    return f;
}

const QFont& dateFont()
{
    static const QFont f = Theme::font(11);
    return f;
}

const QFont& badgeFont()
{
    static const QFont f = Theme::font(11, QFont::DemiBold, Theme::Design::monospaced);
    return f;
}

// The trash button's plate: black at 0.7 behind the symbol.
class TrashButton : public SymbolButton {
public:
    explicit TrashButton(QWidget* parent) : SymbolButton(QStringLiteral("trash"), 13, Qt::white, parent, 0)
    {
        setFixedSize(trashSide, trashSide);
        setToolTip(QStringLiteral("Move this take to the Trash"));
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), 7, 7);
            p.fillPath(plate, QColor::fromRgbF(0, 0, 0, 0.7f));
        }
        SymbolButton::paintEvent(e);
    }
};

// The rest of a double click whose first click opened a take: the second
// press, its double click and its release would land on whatever the editor
// now shows under the pointer. Gone at the next press, swallowed or not.
class DoubleClickRest : public QObject {
public:
    DoubleClickRest(ulong firstPress, QPointF where) : QObject(qApp), firstPress_(firstPress), where_(where)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* press = static_cast<const QMouseEvent*>(event);
            const QStyleHints* hints = QGuiApplication::styleHints();
            const QPointF moved = press->globalPosition() - where_;
            const bool second = press->button() == Qt::LeftButton
                                && press->timestamp() - firstPress_ < ulong(hints->mouseDoubleClickInterval())
                                && std::max(std::abs(moved.x()), std::abs(moved.y()))
                                       <= hints->mouseDoubleClickDistance();
            if (second)
                swallowing_ = true;
            else
                deleteLater();
            return second;
        }
        case QEvent::MouseButtonRelease:
            if (!swallowing_)
                return false;
            if (static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton)
                deleteLater();
            return true;
        case QEvent::MouseMove:
            return swallowing_;
        default:
            return false;
        }
    }

private:
    ulong firstPress_;
    QPointF where_;
    bool swallowing_ = false;
};

} // namespace

TakeCard::TakeCard(const Recording& recording, Router& router, QWidget* parent)
    : QWidget(parent), recording_(recording), created_(recording.createdDate()), router_(router), loader_(new ThumbnailLoader(this)),
      hover_(new HoverState(this)), trash_(new TrashButton(this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    trash_->hide();
    connect(trash_, &QAbstractButton::clicked, this, &TakeCard::confirmDelete);
    connect(hover_, &HoverState::hoveringChanged, this, [this](bool hovering) {
        trash_->setVisible(hovering);
        update();
    });
    connect(loader_, &ThumbnailLoader::imageChanged, this, qOverload<>(&QWidget::update));
    connect(loader_, &ThumbnailLoader::durationTextChanged, this, qOverload<>(&QWidget::update));
}

QWidget* TakeCard::trashButton() const { return trash_; }

void TakeCard::appeared() { loader_->load(recording_.folder / "screen.mov"); }

int TakeCard::boxHeightFor(qreal width) { return static_cast<int>(std::lround(width / 1.6)); }

int TakeCard::heightFor(int boxHeight)
{
    return boxHeight + stackSpacing + titleExtraTop + QFontMetrics(titleFont()).height() + stackSpacing
        + QFontMetrics(dateFont()).height();
}

void TakeCard::setBoxHeight(int boxHeight)
{
    if (boxHeight_ == boxHeight)
        return;
    boxHeight_ = boxHeight;
    resizeEvent(nullptr);
    update();
}

QRect TakeCard::thumbnailRect() const
{
    return {0, 0, width(), boxHeight_ > 0 ? boxHeight_ : boxHeightFor(width())};
}

QString TakeCard::title() const { return QString::fromStdString(recording_.folder.filename().string()); }

QString TakeCard::dateText() const
{
    const double unixSeconds = created_ + referenceToUnix;
    // Far beyond any calendar a person reads (and beyond what converts to a
    // count of milliseconds): no date rather than a wrong one.
    if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 1.0e11)
        return {};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds * 1000)));
    return QLocale().toString(when, QStringLiteral("d MMM, HH:mm"));
}

void TakeCard::resizeEvent(QResizeEvent*)
{
    const QRect box = thumbnailRect();
    trash_->move(box.right() + 1 - inset - trashSide, box.top() + inset);
}

void TakeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = thumbnailRect();
    QPainterPath clip;
    clip.addRoundedRect(box, boxRadius, boxRadius);
    p.fillPath(clip, Theme::raised);

    const QImage& image = loader_->image();
    if (!image.isNull()) {
        // Fill the box, keeping the picture's proportions; the overflow is cut.
        const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
        const QSizeF drawn(image.width() * scale, image.height() * scale);
        const QRectF target(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        p.save();
        p.setClipPath(clip);
        p.drawImage(target, image);
        p.restore();
    }

    // The outline lies on the box's edge, inside the card's bounds.
    const bool hovering = hover_->hovering();
    const qreal lineWidth = hovering ? 2 : 1;
    QPainterPath outline;
    const qreal half = lineWidth / 2;
    outline.addRoundedRect(box.adjusted(half, half, -half, -half), boxRadius - half, boxRadius - half);
    p.strokePath(outline, QPen(hovering ? Theme::yellow : Theme::stroke, lineWidth));

    const QString& duration = loader_->durationText();
    if (!duration.isEmpty()) {
        const QFontMetricsF fm(badgeFont());
        const QSizeF size(fm.horizontalAdvance(duration) + 12, fm.height() + 6);
        const QRectF badge(box.right() - inset - size.width(), box.bottom() - inset - size.height(), size.width(),
                           size.height());
        QPainterPath plate;
        plate.addRoundedRect(badge, 5, 5);
        p.fillPath(plate, QColor::fromRgbF(0, 0, 0, 0.75f));
        p.setFont(badgeFont());
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, duration);
    }

    // Title and date as plain text: a folder name is never markup.
    const QFontMetrics titleMetrics(titleFont());
    const int titleTop = static_cast<int>(box.bottom()) + stackSpacing + titleExtraTop;
    p.setFont(titleFont());
    p.setPen(Theme::text);
    p.drawText(QRect(0, titleTop, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(title(), Qt::ElideRight, width()));
    const QFontMetrics dateMetrics(dateFont());
    p.setFont(dateFont());
    p.setPen(Theme::dim);
    p.drawText(QRect(0, titleTop + titleMetrics.height() + stackSpacing, width(), dateMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, dateMetrics.elidedText(dateText(), Qt::ElideRight, width()));
}

void TakeCard::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    pressTime_ = e->timestamp();
    pressPoint_ = e->globalPosition();
    e->accept();
}

void TakeCard::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    e->accept();
    if (!click)
        return;
    // A double click opens the take once and edits nothing.
    new DoubleClickRest(pressTime_, pressPoint_);
    router_.open(recording_);
}

void TakeCard::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Open"), this, [this] { router_.open(recording_); });
    menu.addAction(QStringLiteral("Show in File Manager"), this,
                   [this] { desktop::showInFileManager(recording_.folder); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Move to Trash"), this, &TakeCard::confirmDelete);
    menu.exec(e->globalPos());
}

void TakeCard::confirmDelete()
{
    QMessageBox alert(this);
    alert.setTextFormat(Qt::PlainText);
    alert.setText(QStringLiteral("Delete ") + title() + QStringLiteral("?"));
    alert.setInformativeText(QStringLiteral("The take is moved to the Trash."));
    alert.setIconPixmap(applicationIconPixmap(64, devicePixelRatioF()));
    QPushButton* remove = alert.addButton(QStringLiteral("Delete"), QMessageBox::AcceptRole);
    QPushButton* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    alert.setDefaultButton(remove);
    alert.setEscapeButton(cancel);
    alert.exec();
    if (alert.clickedButton() == remove)
        router_.deleteRecording(recording_);
}

} // namespace quorbel
