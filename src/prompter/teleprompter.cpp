#include "prompter/teleprompter.h"

#include "platform/desktop/user_defaults.h"
#include "platform/desktop/window_manager.h"
#include "prompter/prompter_editor.h"
#include "prompter/prompter_listener.h"
#include "prompter/prompter_strip.h"
#include "prompter/script_import.h"
#include "recording/floating_panel.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

const QString kOn = QStringLiteral("prompter.on");
const QString kScript = QStringLiteral("prompter.script");
const QString kSpeed = QStringLiteral("prompter.speed");
const QString kFontSize = QStringLiteral("prompter.fontSize");
const QString kVoice = QStringLiteral("prompter.voice");
const QString kX = QStringLiteral("prompter.x");
const QString kY = QStringLiteral("prompter.y");

constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 10;
constexpr double kMinFontSize = 16;
constexpr double kMaxFontSize = 48;
// The lines kept in view at the end: the text stops 40 points short of its height.
constexpr double kEndMargin = 40;

std::optional<double> storedNumber(const QSettings& settings, const QString& key)
{
    if (!settings.contains(key))
        return std::nullopt;
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QPainterPath roundedShape(QSize size)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 16, 16);
    return shape;
}

} // namespace

Teleprompter& Teleprompter::shared()
{
    static Teleprompter* prompter = new Teleprompter(std::make_unique<PrompterListener>());
    return *prompter;
}

Teleprompter::Teleprompter(std::unique_ptr<PrompterListener> listener, Clock clock, QObject* parent)
    : PrompterLink(parent), listener_(std::move(listener)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    chooseFile = desktop::runOpenPanel;
    const QSettings settings;
    isOn_ = desktop::readBool(settings, kOn).value_or(false);
    script_ = settings.value(kScript).toString();
    // Stored values outside what the buttons allow are pulled into range: a
    // negative speed would scroll back past the start.
    const double speed = storedNumber(settings, kSpeed).value_or(0);
    speed_ = speed == 0 ? 3 : std::clamp(static_cast<int>(std::lround(std::clamp(speed, -1e6, 1e6))), kMinSpeed, kMaxSpeed);
    const double size = storedNumber(settings, kFontSize).value_or(0);
    fontSize_ = size == 0 ? 26 : std::clamp(size, kMinFontSize, kMaxFontSize);
    followVoice_ = desktop::readBool(settings, kVoice).value_or(false);

    timer_.setInterval(1000 / 60);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Teleprompter::tick);

    listener_->onHeard = [this](const QString& text) { heard(text); };
    listener_->onProblem = [this](const QString& sentence) { problem(sentence); };
    connect(listener_.get(), &PrompterListener::listeningChanged, this,
            [this] { setListening(listener_->isListening()); });
}

Teleprompter::~Teleprompter()
{
    timer_.stop();
    listener_->stop();
    delete editor_.data();
    delete panel_.data();
}

template <class T>
void Teleprompter::publish(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit stateChanged();
}

void Teleprompter::setOn(bool on)
{
    QSettings().setValue(kOn, on);
    if (isOn_ == on)
        return;
    isOn_ = on;
    emit stateChanged();
    emit changed();
}

void Teleprompter::setScript(const QString& script)
{
    QSettings().setValue(kScript, script);
    if (script == script_)
        return;
    script_ = script;
    offset_ = 0;
    emit scriptChanged();
    emit stateChanged();
}

void Teleprompter::setSpeed(int speed)
{
    QSettings().setValue(kSpeed, speed);
    publish(speed_, speed);
}

void Teleprompter::setFontSize(double size)
{
    QSettings().setValue(kFontSize, size);
    publish(fontSize_, size);
}

void Teleprompter::setFollowVoice(bool on)
{
    QSettings().setValue(kVoice, on);
    followVoice_ = on;
    voiceProblem_.reset();
    target_ = offset_;
    if (on)
        syncMatcher();
    emit stateChanged();
    updateTimer();
}

void Teleprompter::setListening(bool listening)
{
    publish(isListening_, listening);
}

void Teleprompter::setContentHeight(double height)
{
    contentHeight_ = height;
}

double Teleprompter::endPosition() const
{
    return std::max(contentHeight_ - kEndMargin, 0.0);
}

const PrompterLayout& Teleprompter::currentLayout()
{
    const std::pair<QString, double> key {script_, fontSize_};
    if (!layout_ || layoutKey_ != key) {
        layout_ = std::make_unique<PrompterLayout>(script_, fontSize_, kTextWidth);
        layoutKey_ = key;
    }
    return *layout_;
}

QRect Teleprompter::stripFrame(const QScreen* screen) const
{
    const QRect work = desktop::workArea(screen);
    const QSettings settings;
    const auto x = storedNumber(settings, kX);
    const auto y = storedNumber(settings, kY);
    if (x && y && std::abs(*x) < 1e7 && std::abs(*y) < 1e7) {
        const QRect saved(QPoint(static_cast<int>(std::lround(*x)), static_cast<int>(std::lround(*y))), kStripSize);
        if (work.contains(saved))
            return saved;
    }
    const double left = work.x() + work.width() / 2.0 - kStripSize.width() / 2.0;
    return QRect(QPoint(static_cast<int>(std::lround(left)), work.top() + 6), kStripSize);
}

void Teleprompter::show(QScreen* screen)
{
    if (!isOn_)
        return;
    if (!panel_) {
        auto* panel = new FloatingPanel(QStringLiteral("prompterStrip"), FloatingPanel::Input::takesClicks);
        panel->setGeometry(stripFrame(screen ? screen : QGuiApplication::primaryScreen()));
        panel->setContent(new PrompterStrip(*this));
        panel->setShape(roundedShape(kStripSize));
        panel_ = panel;
    }
    panel_->present();
    if (script_.trimmed().isEmpty())
        openEditor();
}

void Teleprompter::hide()
{
    stopTimer();
    paused_ = false;
    publish(isPlaying_, false);
    closeEditor();
    // The recogniser made for this script is kept only while the strip is up.
    listener_->release();
    if (!panel_)
        return;
    QSettings settings;
    settings.setValue(kX, double(panel_->x()));
    settings.setValue(kY, double(panel_->y()));
    panel_->hide();
    panel_->deleteLater();
    panel_ = nullptr;
}

void Teleprompter::setPlaying(bool playing)
{
    publish(isPlaying_, playing);
}

void Teleprompter::setPaused(bool paused)
{
    paused_ = paused;
}

void Teleprompter::closeEditor()
{
    if (editor_) {
        editor_->hide();
        editor_->deleteLater();
        editor_ = nullptr;
    }
    publish(isEditing_, false);
}

void Teleprompter::rewind()
{
    offset_ = 0;
    target_ = 0;
    matcher_ = ScriptMatcher(script_);
    emit stateChanged();
}

void Teleprompter::recordingStarted(const std::optional<std::string>& micID)
{
    const bool otherMicrophone = micID != micID_;
    micID_ = micID;
    paused_ = false;
    closeEditor();
    if (otherMicrophone && listener_->isActive()) {
        listener_->stop();
        setListening(false);
    }
    updateTimer();
}

QWidget* Teleprompter::stripPanel() const
{
    return panel_;
}

QWidget* Teleprompter::editorPanel() const
{
    return editor_;
}

void Teleprompter::togglePlay()
{
    isPlaying_ = !isPlaying_;
    if (isPlaying_) {
        // Play at the end starts again from the top.
        if (endPosition() > 0 && offset_ >= endPosition())
            rewind();
        target_ = offset_;
        if (followVoice_)
            syncMatcher();
    }
    emit stateChanged();
    updateTimer();
}

void Teleprompter::nudge(double dy)
{
    offset_ = std::min(std::max(offset_ + dy, 0.0), endPosition());
    target_ = offset_;
    if (followVoice_)
        syncMatcher();
    emit stateChanged();
}

void Teleprompter::syncMatcher()
{
    // A script edited since the matcher was made is followed with its own
    // words and places, never the old ones.
    if (matcher_.script != script_)
        matcher_ = ScriptMatcher(script_);
    const int top = currentLayout().location(offset_);
    const auto first = std::find_if(matcher_.ranges.begin(), matcher_.ranges.end(),
                                    [top](const TextRange& r) { return r.location >= top; });
    const int i = static_cast<int>(first - matcher_.ranges.begin());
    matcher_.position = std::min(static_cast<int>(matcher_.words.size()), i) - 1;
}

void Teleprompter::updateTimer()
{
    publish(isScrolling_, isPlaying_ && !paused_);
    if (isScrolling_ && followsVoiceNow()) {
        // A start still loading counts: a second one would open the microphone twice.
        if (!listener_->isActive())
            listener_->start(micID_, script_);
    } else {
        if (listener_->isActive())
            listener_->stop();
        setListening(false);
        if (!isScrolling_) {
            stopTimer();
            return;
        }
    }
    if (!timer_.isActive()) {
        lastTick_ = clock_();
        timer_.start();
    }
}

void Teleprompter::stopTimer()
{
    timer_.stop();
    publish(isScrolling_, false);
    listener_->stop();
    setListening(false);
}

void Teleprompter::tick()
{
    const auto now = clock_();
    const double dt = std::min(std::chrono::duration<double>(now - lastTick_).count(), 0.1);
    lastTick_ = now;
    if (followsVoiceNow()) {
        if (std::abs(target_ - offset_) <= 0.3)
            return;
        offset_ += std::min(5 * dt, 1.0) * (target_ - offset_);
    } else {
        const double next = std::min(offset_ + dt * speed_ * 10, endPosition());
        if (next == offset_)
            return;
        offset_ = next;
    }
    emit stateChanged();
}

void Teleprompter::heard(const QString& text)
{
    if (matcher_.script != script_)
        syncMatcher();
    if (!matcher_.hear(text))
        return;
    const PrompterLayout& layout = currentLayout();
    // The line brought to the top holds the word two ahead of the last one heard.
    const int word = std::min(static_cast<int>(matcher_.ranges.size()) - 1, matcher_.position + 2);
    if (word < 0)
        return;
    const double y = layout.length() == 0 ? 0 : layout.lineTop(matcher_.ranges[size_t(word)].location);
    target_ = std::min(endPosition(), y);
}

void Teleprompter::problem(const QString& sentence)
{
    voiceProblem_ = sentence;
    isListening_ = false;
    emit stateChanged();
    updateTimer();
}

void Teleprompter::openEditor()
{
    if (editor_) {
        editor_->present();
        return;
    }
    const QRect base = panel_ ? panel_->geometry() : QRect(QPoint(200, 600 - 8), QSize(0, 0));
    auto* editor = new FloatingPanel(QStringLiteral("prompterEditor"), FloatingPanel::Input::takesKeyboard);
    editor->setGeometry(QRect(QPoint(base.left(), base.top() + base.height() + 8), kEditorSize));
    editor->setContent(new PrompterEditor(*this));
    editor->setShape(roundedShape(kEditorSize));
    editor_ = editor;
    editor->present();
    publish(isEditing_, true);
}

void Teleprompter::importFile()
{
    desktop::OpenPanel panel;
    panel.typeName = QStringLiteral("Text");
    panel.patterns = {QStringLiteral("*.txt"), QStringLiteral("*.text"), QStringLiteral("*.md"), QStringLiteral("*.rtf")};
    if (const auto path = chooseFile(panel))
        if (const auto text = readScriptFile(*path))
            setScript(*text);
    // The dialog may have raised the application: the panels come back on top.
    for (FloatingPanel* p : {panel_.data(), editor_.data()})
        if (p)
            p->present();
}

void Teleprompter::resetPosition()
{
    QSettings settings;
    settings.remove(kX);
    settings.remove(kY);
    if (!panel_)
        return;
    const QScreen* screen = panel_->screen() ? panel_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    panel_->setGeometry(stripFrame(screen));
}

} // namespace quorbel
