#include "recording/capture_toolbar.h"

#include "app/ui/button_styles.h"
#include "app/ui/format_time.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "app/ui/tool_icon.h"
#include "app/ui/tour_anchor.h"
#include "recording/floating_panel.h"
#include "recording/prompter_link.h"
#include "recording/recorder_controller.h"
#include "recording/toolbar_grip.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QEvent>
#include <QSystemTrayIcon>

#include <cmath>

namespace quorbel {

namespace {

const QColor kPillFill = QColor::fromRgbF(0.1f, 0.1f, 0.1f);

QHBoxLayout* row(QWidget* owner, int spacing = 4)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A divider 20 high with 2 of room on each side.
QWidget* separator()
{
    class Separator : public QWidget {
    public:
        Separator() { setFixedSize(5, 20); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter(this).fillRect(QRect(2, 0, 1, height()), QColor::fromRgbF(1, 1, 1, 0.18f));
        }
    };
    return new Separator;
}

// The state mark of a recording: a red dot, or the yellow pause glyph.
class StateMark : public QWidget {
public:
    explicit StateMark(const RecorderController& recorder) : recorder_(recorder)
    {
        setObjectName(QStringLiteral("stateMark"));
        setFixedSize(19, 32); // 9 × 9 after 10 of leading room
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF mark(10, (height() - 9) / 2.0, 9, 9);
        if (recorder_.isPaused()) {
            p.drawPixmap(mark.topLeft(), symbolPixmap(QStringLiteral("pause.fill"), 9, Theme::yellow, devicePixelRatioF()));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::red);
            p.drawEllipse(mark);
        }
    }

private:
    const RecorderController& recorder_;
};

// A white label glyph for the pill buttons.
QIcon glyph(double side, double radius)
{
    const qreal dpr = 2;
    QPixmap pm(static_cast<int>(std::ceil(side * dpr)), static_cast<int>(std::ceil(side * dpr)));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(0, 0, side * dpr, side * dpr), radius * dpr, radius * dpr);
    p.end();
    pm.setDevicePixelRatio(dpr);
    return QIcon(pm);
}

StyledButton* pillButton(const QString& text, const QIcon& icon, int iconSide, const QString& help, const QString& name)
{
    auto* b = new StyledButton(text, PillButtonStyle {Theme::red, Qt::white});
    b->setIcon(icon);
    b->setIconSize(QSize(iconSide, iconSide));
    b->setIconSpacing(6);
    b->setToolTip(help);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

ToolIcon* icon(const QString& symbol, const QString& help, const QString& name, std::function<void()> action)
{
    auto* i = new ToolIcon(symbol, help, std::move(action));
    i->setObjectName(name);
    return i;
}

} // namespace

QString CaptureToolbar::menuText(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return shown;
}

CaptureToolbar::CaptureToolbar(RecorderController& recorder, QWidget* parent) : QWidget(parent), recorder_(recorder)
{
    setObjectName(QStringLiteral("captureToolbar"));
    row_ = new QWidget(this);
    auto* main = row(row_);
    main->setContentsMargins(6, 6, 6, 6);
    main->addWidget(new ToolbarGrip([this] { recorder_.toolbarDragEnded(); }));
    main->itemAt(0)->widget()->setObjectName(QStringLiteral("grip"));

    RecorderController* r = &recorder_;

    // Setting up.
    setupRow_ = new QWidget;
    auto* setup = row(setupRow_);
    setup->addWidget(icon(QStringLiteral("xmark"), QStringLiteral("Cancel"), QStringLiteral("cancel"), [r] { r->cancelSetup(); }));
    setup->addWidget(separator());
    auto* modes = new QWidget;
    setTourAnchor(modes, QStringLiteral("setup.modes"));
    auto* modesRow = row(modes);
    display_ = icon(QStringLiteral("menubar.dock.rectangle"), QStringLiteral("Record the whole screen"),
                    QStringLiteral("display"), [r] { r->selectMode(CaptureMode::display); });
    window_ = icon(QStringLiteral("macwindow"), QStringLiteral("Record one window"), QStringLiteral("window"), nullptr);
    connect(window_, &QAbstractButton::clicked, this, [this] { popUp(buildWindowMenu(), window_); });
    area_ = icon(QStringLiteral("rectangle.dashed"), QStringLiteral("Record part of the screen"), QStringLiteral("area"),
                 [r] { r->selectMode(CaptureMode::area); });
    modesRow->addWidget(display_);
    modesRow->addWidget(window_);
    modesRow->addWidget(area_);
    setup->addWidget(modes);
    setup->addWidget(separator());
    auto* av = new QWidget;
    setTourAnchor(av, QStringLiteral("setup.av"));
    auto* avRow = row(av);
    camera_ = icon(QStringLiteral("video.fill"), QStringLiteral("Camera on"), QStringLiteral("camera"),
                   [r] { r->setCameraOn(!r->cameraOn()); });
    microphone_ = icon(QStringLiteral("mic.fill"), QStringLiteral("Microphone on"), QStringLiteral("microphone"),
                       [r] { r->setMicOn(!r->micOn()); });
    avRow->addWidget(camera_);
    avRow->addWidget(microphone_);
    setup->addWidget(av);
    // Shown only where a teleprompter is linked to the recorder.
    prompter_ = icon(QStringLiteral("text.alignleft"), QStringLiteral("Teleprompter: your script under the camera"),
                     QStringLiteral("teleprompter"), [r] { r->toggleTeleprompter(); });
    setTourAnchor(prompter_, QStringLiteral("setup.prompter"));
    if (PrompterLink* link = prompterLink())
        connect(link, &PrompterLink::changed, this, &CaptureToolbar::render);
    else
        prompter_->hide();
    setup->addWidget(prompter_);
    more_ = icon(QStringLiteral("ellipsis"), QStringLiteral("More options"), QStringLiteral("more"), nullptr);
    connect(more_, &QAbstractButton::clicked, this, [this] { popUp(buildMoreMenu(), more_); });
    setup->addWidget(more_);
    setup->addSpacing(4);
    auto* record = pillButton(QStringLiteral("Record"), glyph(8, 4), 8,
                              QStringLiteral("Start recording (Ctrl+Shift+2 from anywhere)"), QStringLiteral("record"));
    setTourAnchor(record, QStringLiteral("setup.record"));
    connect(record, &QAbstractButton::clicked, this, [r] { detach(r->record()); });
    setup->addWidget(record);
    main->addWidget(setupRow_);

    // Counting down.
    countdownRow_ = new QWidget;
    auto* countdown = row(countdownRow_);
    countdown->addWidget(icon(QStringLiteral("xmark"), QStringLiteral("Cancel"), QStringLiteral("countdownCancel"),
                              [r] { r->cancelSetup(); }));
    countdownText_ = new QLabel;
    countdownText_->setObjectName(QStringLiteral("countdownText"));
    countdownText_->setFont(Theme::font(14, QFont::DemiBold));
    countdownText_->setStyleSheet(QStringLiteral("color: white;"));
    countdownText_->setContentsMargins(14, 0, 14, 0);
    countdown->addWidget(countdownText_);
    main->addWidget(countdownRow_);

    // Recording.
    recordingRow_ = new QWidget;
    auto* recording = row(recordingRow_);
    stateMark_ = new StateMark(recorder_);
    recording->addWidget(stateMark_);
    time_ = new QLabel;
    time_->setObjectName(QStringLiteral("time"));
    time_->setFont(Theme::font(14, QFont::DemiBold));
    time_->setStyleSheet(QStringLiteral("color: white;"));
    time_->setAlignment(Qt::AlignCenter);
    time_->setMinimumWidth(64);
    recording->addWidget(time_);
    pause_ = icon(QStringLiteral("pause.fill"), QStringLiteral("Pause recording"), QStringLiteral("pause"),
                  [r] { detach(r->togglePause()); });
    recording->addWidget(pause_);
    recording->addWidget(icon(QStringLiteral("trash"), QStringLiteral("Throw this take away"), QStringLiteral("discard"),
                              [r] { detach(r->stopRecording(true)); }));
    stop_ = pillButton(QStringLiteral("Stop"), glyph(9, 2), 9, QStringLiteral("Stop recording (Ctrl+Shift+2 from anywhere)"),
                       QStringLiteral("stop"));
    connect(stop_, &QAbstractButton::clicked, this, [r] { detach(r->stopRecording(false)); });
    recording->addWidget(stop_);
    main->addWidget(recordingRow_);

    minimize_ = icon(QStringLiteral("minus"), QStringLiteral("Minimize to the system tray"), QStringLiteral("minimize"),
                     [r] { r->minimizeToolbar(); });
    main->addWidget(minimize_);

    row_->installEventFilter(this);
    connect(&recorder_, &RecorderController::changed, this, &CaptureToolbar::render);
    render();
}

void CaptureToolbar::render()
{
    const RecorderPhase phase = recorder_.phase();
    using Kind = RecorderPhase::Kind;
    const bool counting = phase.is(Kind::countdown);
    const bool recording = phase.is(Kind::recording) || phase.is(Kind::finishing);
    const bool setup = !counting && !recording;
    const bool rowsChanged = setupRow_->isHidden() == setup || countdownRow_->isHidden() == counting
        || recordingRow_->isHidden() == recording;
    setupRow_->setVisible(setup);
    countdownRow_->setVisible(counting);
    recordingRow_->setVisible(recording);
    // Without a tray a docked toolbar could never come back.
    const bool canMinimize = !counting && QSystemTrayIcon::isSystemTrayAvailable();
    const bool minimizeChanged = minimize_->isHidden() == canMinimize;
    minimize_->setVisible(canMinimize);

    const CaptureMode mode = recorder_.mode();
    display_->setSelected(mode == CaptureMode::display);
    window_->setSelected(mode == CaptureMode::window);
    area_->setSelected(mode == CaptureMode::area);
    const bool cameraOn = recorder_.cameraOn();
    camera_->setSymbol(cameraOn ? QStringLiteral("video.fill") : QStringLiteral("video.slash.fill"));
    camera_->setToolTip(cameraOn ? QStringLiteral("Camera on") : QStringLiteral("Camera off"));
    camera_->setDimmed(!cameraOn);
    const bool micOn = recorder_.micOn();
    microphone_->setSymbol(micOn ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill"));
    microphone_->setToolTip(micOn ? QStringLiteral("Microphone on") : QStringLiteral("Microphone off"));
    microphone_->setDimmed(!micOn);
    const PrompterLink* link = prompterLink();
    prompter_->setSelected(link && link->isOn());

    if (counting)
        countdownText_->setText(QStringLiteral("Recording in %1\u2026").arg(phase.secondsLeft));
    const bool paused = recorder_.isPaused();
    time_->setText(paused ? QStringLiteral("Paused") : formatTime(recorder_.elapsed()));
    stateMark_->update();
    pause_->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    pause_->setToolTip(paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
    stop_->setEnabled(!phase.is(Kind::finishing));
    if (rowsChanged || minimizeChanged || pill_.isEmpty())
        relayout();
}

bool CaptureToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // A control's size changed (a longer text): the capsule follows. Only a
    // real change lays out again, since laying out asks for layouts itself.
    if (watched == row_ && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QSizeF(row_->sizeHint()) != pill_.size())
                    relayout();
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void CaptureToolbar::relayout()
{
    // Size hints of the rows shown just now are not known upwards yet.
    for (QWidget* r : {setupRow_, countdownRow_, recordingRow_})
        r->layout()->invalidate();
    row_->layout()->invalidate();
    row_->layout()->activate();
    const QSize size = row_->sizeHint();
    const QRectF pill((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(), size.height());
    row_->setGeometry(pill.toRect());
    if (pill == pill_)
        return;
    pill_ = pill;
    update();
    emit pillChanged(pill_);
}

void CaptureToolbar::resizeEvent(QResizeEvent*) { relayout(); }

void CaptureToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = pill_.height() / 2;
    const auto* panel = qobject_cast<const FloatingPanel*>(window());
    if (panel && panel->isTranslucent()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // A soft shadow 4 below the capsule, fading over 10.
        for (int k = 10; k >= 1; --k) {
            const QRectF s = pill_.translated(0, 4).adjusted(-k, -k, k, k);
            const double fall = 1 - k / 11.0;
            QPainterPath path;
            path.addRoundedRect(s, radius + k, radius + k);
            p.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.35 * 0.16 * fall * fall)));
        }
    } else {
        // Cut to the capsule: the edge pixels blend into its own colour.
        p.fillRect(rect(), kPillFill);
    }
    QPainterPath capsule;
    capsule.addRoundedRect(pill_, radius, radius);
    p.fillPath(capsule, kPillFill);
    QPainterPath outline;
    outline.addRoundedRect(pill_.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.strokePath(outline, QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
}

void CaptureToolbar::popUp(QMenu* menu, QWidget* under)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint below = under->mapToGlobal(QPoint(0, under->height()));
    menu->popup(below);
}

QMenu* CaptureToolbar::buildWindowMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("windowMenu"));
    RecorderController* r = &recorder_;
    const auto& windows = recorder_.windows();
    if (windows.empty())
        menu->addAction(QStringLiteral("No windows found"))->setEnabled(false);
    for (const capture::WindowInfo& w : windows) {
        const bool chosen = recorder_.mode() == CaptureMode::window && recorder_.windowID() == w.windowID;
        const QString title = (chosen ? QStringLiteral("\u2713 ") : QString()) + RecorderController::windowLabel(w);
        const uint32_t id = w.windowID;
        menu->addAction(menuText(title), menu, [r, id] {
            r->setWindowID(id);
            r->selectMode(CaptureMode::window);
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Refresh list"), menu, [r] { detach(r->refresh()); });
    return menu;
}

QMenu* CaptureToolbar::buildMoreMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("moreMenu"));
    RecorderController* r = &recorder_;
    auto picker = [menu](const QString& title, const std::vector<CaptureDevice>& devices, const std::string& chosen,
                         std::function<void(const std::string&)> choose) {
        QMenu* sub = menu->addMenu(title);
        auto* group = new QActionGroup(sub);
        for (const CaptureDevice& d : devices) {
            QAction* a = sub->addAction(menuText(QString::fromStdString(d.localizedName)));
            a->setCheckable(true);
            a->setChecked(d.uniqueID == chosen);
            group->addAction(a);
            const std::string id = d.uniqueID;
            QObject::connect(a, &QAction::triggered, sub, [choose, id] { choose(id); });
        }
    };
    picker(QStringLiteral("Camera"), recorder_.cameras(), recorder_.cameraID(),
           [r](const std::string& id) { r->setCameraID(id); });
    picker(QStringLiteral("Microphone"), recorder_.mics(), recorder_.micID(),
           [r](const std::string& id) { r->setMicID(id); });
    if (recorder_.displays().size() >= 2) {
        QMenu* screens = menu->addMenu(QStringLiteral("Screen"));
        auto* group = new QActionGroup(screens);
        for (const capture::DisplayInfo& d : recorder_.displays()) {
            QAction* a =
                screens->addAction(QStringLiteral("Display %1\u00d7%2").arg(d.frame.width).arg(d.frame.height));
            a->setCheckable(true);
            a->setChecked(d.displayID == recorder_.displayID());
            group->addAction(a);
            const uint32_t id = d.displayID;
            connect(a, &QAction::triggered, screens, [r, id] { r->setDisplayID(id); });
        }
    }
    menu->addSeparator();
    auto toggle = [menu](const QString& title, bool on, std::function<void(bool)> set) {
        QAction* a = menu->addAction(title);
        a->setCheckable(true);
        a->setChecked(on);
        QObject::connect(a, &QAction::toggled, menu, [set](bool v) { set(v); });
    };
    toggle(QStringLiteral("Record system audio"), recorder_.systemAudio(), [r](bool v) { r->setSystemAudio(v); });
    toggle(QStringLiteral("3-second countdown"), recorder_.useCountdown(), [r](bool v) { r->setUseCountdown(v); });
    toggle(QStringLiteral("Show keyboard shortcuts"), recorder_.recordKeys(), [r](bool v) { r->setRecordKeys(v); });
    return menu;
}

} // namespace quorbel
