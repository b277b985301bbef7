#include "editor/window/control_row.h"

#include "app/ui/button_styles.h"
#include "app/ui/format_time.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "editor/model/editor_model.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quorbel {

// ---- the timecode

TimecodeLabel::TimecodeLabel(EditorModel& model, PlaybackClock& clock, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setFont(Theme::font(16, QFont::Medium, Theme::Design::monospaced));
    // It paints its whole rectangle, so a tick redraws the label alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(labelWidth);
    connect(&clock, &PlaybackClock::timeChanged, this, qOverload<>(&QWidget::update));
    // A new composition changes the kept time under the playhead.
    connect(&model_, &EditorModel::outputDurationChanged, this, qOverload<>(&QWidget::update));
    connect(&model_, &EditorModel::durationChanged, this, qOverload<>(&QWidget::update));
}

QString TimecodeLabel::text() const
{
    // The kept spans of the built composition, or the whole take before one is built.
    return formatTimecode(model_.outputTime());
}

QSize TimecodeLabel::sizeHint() const { return {labelWidth, QFontMetrics(font()).height() + 2}; }

void TimecodeLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::bg);
    p.setPen(Theme::text);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- play / pause

PlayButton::PlayButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("playPause"));
    setToolTip(QStringLiteral("Play / pause (space)"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(40, 40);
}

void PlayButton::setPlaying(bool playing)
{
    if (playing != playing_) {
        playing_ = playing;
        update();
    }
}

void PlayButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        p.setOpacity(0.75);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(rect()));
    const QPixmap symbol = symbolPixmap(playing_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 17,
                                        Qt::black, devicePixelRatioF());
    const QSizeF s = symbol.deviceIndependentSize();
    // The play triangle's weight lies left of its box: nudged right to look centred.
    const double nudge = playing_ ? 0 : 1;
    p.drawPixmap(QPointF((width() - s.width()) / 2 + nudge, (height() - s.height()) / 2), symbol);
}

// ---- the row

StyledButton* ControlRow::chip(const QString& title, const QString& key, std::function<void()> action,
                               QWidget* parent)
{
    auto* button = new StyledButton(title, ChipButtonStyle {}, parent);
    button->setKeyCap(key);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

ControlRow::ControlRow(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), play_(new PlayButton(this)),
      timecode_(new TimecodeLabel(model, model.clock(), this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(10);
    row->addWidget(play_);
    row->addWidget(timecode_);
    row->addStretch(1);
    EditorModel* m = &model_;
    chips_ = {
        chip(QStringLiteral("Start here"), QStringLiteral("I"), [m] { m->startHere(); }, this),
        chip(QStringLiteral("End here"), QStringLiteral("O"), [m] { m->endHere(); }, this),
        chip(QStringLiteral("Cut"), QStringLiteral("X"), [m] { m->cutHere(); }, this),
        chip(QStringLiteral("Zoom here"), QStringLiteral("Z"), [m] { m->addZoom(); }, this),
        chip(QStringLiteral("Text"), QStringLiteral("T"), [m] { m->addText(); }, this),
        chip(QStringLiteral("Blur"), QStringLiteral("B"), [m] { m->addBlur(); }, this),
    };
    for (StyledButton* c : chips_)
        row->addWidget(c);
    connect(play_, &QAbstractButton::clicked, this, [m] { m->togglePlay(); });
    for (auto signal : {&EditorModel::isLoadedChanged, &EditorModel::isPlayingChanged, &EditorModel::cutMarkChanged})
        connect(&model_, signal, this, &ControlRow::refresh);
    refresh();
}

QSize ControlRow::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

void ControlRow::refresh()
{
    setEnabled(model_.isLoaded());
    play_->setPlaying(model_.isPlaying());
    chips_[2]->setText(model_.cutMark() ? QStringLiteral("End the cut here") : QStringLiteral("Cut"));
}

} // namespace quorbel
