#include "recording/toolbar_menu_bar_item.h"

#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "recording/recorder_controller.h"

#include <QPainter>
#include <QSystemTrayIcon>

#include <cmath>
#include <limits>

namespace quorbel {

ToolbarMenuBarItem::ToolbarMenuBarItem() = default;

ToolbarMenuBarItem::~ToolbarMenuBarItem() { hide(); }

void ToolbarMenuBarItem::show(RecorderController* recorder)
{
    recorder_ = recorder;
    if (!item_) {
        item_ = std::make_unique<QSystemTrayIcon>();
        connect(item_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                clicked();
        });
    }
    QObject::disconnect(watch_);
    // Queued: each change has taken effect when the icon is redrawn.
    watch_ = connect(recorder, &RecorderController::changed, this, &ToolbarMenuBarItem::update, Qt::QueuedConnection);
    update();
    item_->show();
}

void ToolbarMenuBarItem::hide()
{
    QObject::disconnect(watch_);
    if (item_) {
        item_->hide();
        item_.reset();
    }
}

void ToolbarMenuBarItem::clicked()
{
    if (recorder_)
        recorder_->restoreToolbar();
}

void ToolbarMenuBarItem::update()
{
    if (!item_ || !recorder_)
        return;
    const RecorderPhase phase = recorder_->phase();
    item_->setIcon(iconFor(phase, recorder_->isPaused()));
    item_->setToolTip(QStringLiteral("Show the Quorbel controls")
                      + titleText(phase, recorder_->isPaused(), recorder_->elapsed()));
}

QString ToolbarMenuBarItem::titleText(const RecorderPhase& phase, bool paused, double elapsed)
{
    using Kind = RecorderPhase::Kind;
    if (phase.is(Kind::countdown))
        return QStringLiteral(" %1\u2026").arg(phase.secondsLeft);
    if (!phase.is(Kind::recording) && !phase.is(Kind::finishing))
        return {};
    if (paused)
        return QStringLiteral(" Paused");
    // Whole seconds, cut; negative and non-numbers count as 0.
    const double clamped = elapsed > 0 ? std::min(elapsed, 1e15) : 0;
    const long long s = static_cast<long long>(clamped);
    if (s < 3600)
        return QStringLiteral(" %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral(" %1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QIcon ToolbarMenuBarItem::iconFor(const RecorderPhase& phase, bool paused)
{
    using Kind = RecorderPhase::Kind;
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm = applicationIconPixmap(side);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The badge covers the lower right of the icon.
        const double b = side * 0.62;
        const QRectF badge(side - b, side - b, b, b);
        if (phase.is(Kind::countdown)) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.1f, 0.1f, 0.1f));
            p.drawEllipse(badge);
            QFont f = Theme::font(b * 0.78, QFont::Bold);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QString::number(phase.secondsLeft));
        } else if (phase.is(Kind::recording) || phase.is(Kind::finishing)) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.1f, 0.1f, 0.1f));
            p.drawEllipse(badge);
            const QRectF inner = badge.adjusted(b * 0.2, b * 0.2, -b * 0.2, -b * 0.2);
            if (paused) {
                const double w = inner.width() * 0.3;
                p.setBrush(Theme::yellow);
                p.drawRoundedRect(QRectF(inner.left() + inner.width() * 0.1, inner.top(), w, inner.height()), w / 3, w / 3);
                p.drawRoundedRect(QRectF(inner.right() - inner.width() * 0.1 - w, inner.top(), w, inner.height()), w / 3,
                                  w / 3);
            } else {
                p.setBrush(Theme::red);
                p.drawEllipse(inner);
            }
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace quorbel
