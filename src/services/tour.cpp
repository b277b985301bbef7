#include "services/tour.h"

#include "platform/desktop/local_key_monitor.h"
#include "platform/desktop/user_defaults.h"
#include "recording/floating_panel.h"
#include "services/tour_views.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quorbel {

namespace {

// The shortcut is the same everywhere: the toolbar's Record and the home's New recording.
const QString kShortcut = QStringLiteral("Ctrl+Shift+2");

std::vector<Tour::Step> homeSteps()
{
    return {
        {std::nullopt, QStringLiteral("Welcome to Quorbel 👋"),
         QStringLiteral("Record your screen, camera and voice, then make it look produced. It takes three steps: "
                        "record, edit, export. Here's a quick look around.")},
        {QStringLiteral("home.new"), QStringLiteral("Start a recording"),
         QStringLiteral("Click New recording, or press %1 from any app. A small toolbar appears so you can pick "
                        "what to record.")
             .arg(kShortcut)},
        {QStringLiteral("home.feedback"), QStringLiteral("Tell me what you think"),
         QStringLiteral("Found a bug or missing something? Send feedback from here. Every message is read.")},
    };
}

QString firstUpper(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

std::vector<Tour::Step> setupSteps()
{
    return {
        {QStringLiteral("setup.modes"), QStringLiteral("What to record"),
         QStringLiteral("The whole screen, one window, or an area you draw. A yellow outline shows what will be "
                        "recorded.")},
        {QStringLiteral("setup.av"), QStringLiteral("Camera and microphone"),
         QStringLiteral("Turn your camera and mic on or off. Your camera shows in a bubble you can drag anywhere.")},
        {QStringLiteral("setup.prompter"), QStringLiteral("Teleprompter"),
         firstUpper(QStringLiteral("your script scrolls right under the camera, so you read while looking at the "
                                   "lens. It never shows in the video."))},
        {QStringLiteral("setup.record"), QStringLiteral("Record"),
         QStringLiteral("Click Record, or press %1. To stop, press %1 again or click Stop in this toolbar. Your take "
                        "opens in the editor.")
             .arg(kShortcut)},
    };
}

std::vector<Tour::Step> editorSteps()
{
    return {
        {QStringLiteral("editor.sidebar"), QStringLiteral("Make it look produced"),
         QStringLiteral("Pick a wallpaper, a camera layout, zooms and cursor effects here. Every change shows in the "
                        "preview right away.")},
        {QStringLiteral("editor.timeline"), QStringLiteral("Cut out mistakes"),
         QStringLiteral("Hold Shift and drag across a part of the timeline, then press Delete. The rest joins up. "
                        "Click a removed part to put it back.")},
        {QStringLiteral("editor.tools"), QStringLiteral("One key per edit"),
         QStringLiteral("Trim the start and end with I and O, cut with X, zoom with Z, add text with T and blur with "
                        "B. Space plays.")},
        {QStringLiteral("editor.script"), QStringLiteral("Script and captions"),
         QStringLiteral("Turn your voice into text. Cut words to cut the video, and add captions in a click.")},
        {QStringLiteral("editor.export"), QStringLiteral("Export"),
         QStringLiteral("When it looks right, export an MP4 or a GIF. Your original recording is never changed.")},
    };
}

} // namespace

Tour::Tour() : defaults_(std::make_unique<QSettings>()), toolbarWindow_([]() -> QWidget* { return nullptr; }) {}

Tour::~Tour() = default;

Tour& Tour::shared()
{
    static Tour* tour = new Tour; // lives as long as the application
    return *tour;
}

QString Tour::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::home: return QStringLiteral("home");
    case Kind::setup: return QStringLiteral("setup");
    case Kind::editor: return QStringLiteral("editor");
    }
    return {};
}

const std::vector<Tour::Step>& Tour::steps(Kind kind)
{
    static const std::vector<Step> home = homeSteps(), setup = setupSteps(), editor = editorSteps();
    switch (kind) {
    case Kind::home: return home;
    case Kind::setup: return setup;
    case Kind::editor: return editor;
    }
    return home;
}

QString Tour::doneKey(Kind kind) { return QStringLiteral("tour.") + rawValue(kind) + QStringLiteral(".done"); }

std::optional<Tour::Step> Tour::step() const
{
    if (!active_)
        return std::nullopt;
    const auto& list = steps(*active_);
    if (index_ < 0 || index_ >= static_cast<int>(list.size()))
        return std::nullopt;
    return list[static_cast<std::size_t>(index_)];
}

void Tour::setToolbarTarget(const std::optional<QRectF>& target)
{
    if (target == toolbarTarget_)
        return;
    toolbarTarget_ = target;
    emit changed();
    placeCardPanel();
}

void Tour::setArrowX(double x)
{
    if (x == arrowX_)
        return;
    arrowX_ = x;
    emit changed();
}

void Tour::setToolbarWindow(std::function<QWidget*()> provider)
{
    toolbarWindow_ = provider ? std::move(provider) : []() -> QWidget* { return nullptr; };
}

QWidget* Tour::toolbarWindow() const { return toolbarWindow_(); }

void Tour::setDefaults(std::unique_ptr<QSettings> defaults)
{
    defaults_ = defaults ? std::move(defaults) : std::make_unique<QSettings>();
}

void Tour::startIfNeeded(Kind kind)
{
    if (active_)
        return;
    if (desktop::readBool(*defaults_, offKey).value_or(false))
        return;
    if (desktop::readBool(*defaults_, doneKey(kind)).value_or(false))
        return;
    start(kind);
}

void Tour::start(Kind kind)
{
    if (active_ && *active_ != kind)
        finish();
    active_ = kind;
    index_ = 0;
    if (!keyMonitor_) {
        // Every key press is the tour's while it runs, so typing reaches
        // nothing underneath the dimmed window or the toolbar. An alert or a
        // menu keeps its own keys, and the tour waits while one is open: a
        // Return or an Escape meant for it never steps or ends a tour behind it.
        QPointer<Tour> self(this);
        keyMonitor_ = std::make_unique<desktop::LocalKeyMonitor>([self](const desktop::KeyDown& key) {
            if (!self || !self->active_ || key.forAnotherWindow)
                return false;
            switch (key.key) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Right: self->next(); break;
            case Qt::Key_Escape: self->finish(); break;
            case Qt::Key_Left: self->back(); break;
            default: break;
            }
            return true;
        });
    }
    emit changed();
    if (kind != Kind::setup)
        return;
    closeCardPanel();
    auto* panel = new FloatingPanel(QStringLiteral("Quorbel Tour"), FloatingPanel::Input::takesClicks);
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->resize(cardPanelSize);
    panel->setContent(makeTourPanelCard(*this, panel));
    cardPanel_ = panel;
    if (QWidget* toolbar = toolbarWindow())
        attachToolbarRing(*this, toolbar);
    placeCardPanel();
    panel->present();
}

void Tour::next()
{
    if (!active_)
        return;
    if (index_ + 1 >= static_cast<int>(steps(*active_).size())) {
        finish();
        return;
    }
    ++index_;
    emit changed();
    placeCardPanel();
}

void Tour::back()
{
    if (!active_ || index_ < 1)
        return;
    --index_;
    emit changed();
    placeCardPanel();
}

void Tour::finish()
{
    if (!active_)
        return;
    defaults_->setValue(doneKey(*active_), true);
    defaults_->sync();
    active_.reset();
    index_ = 0;
    emit changed();
    setToolbarTarget(std::nullopt);
    keyMonitor_.reset();
    closeCardPanel();
}

void Tour::turnTipsOff()
{
    defaults_->setValue(offKey, true);
    defaults_->sync();
    finish();
}

void Tour::replay(bool inEditor)
{
    defaults_->remove(offKey);
    for (Kind kind : {Kind::home, Kind::setup, Kind::editor})
        defaults_->remove(doneKey(kind));
    defaults_->sync();
    finish();
    start(inEditor ? Kind::editor : Kind::home);
}

void Tour::closeCardPanel()
{
    if (!cardPanel_)
        return;
    cardPanel_->hide();
    cardPanel_->deleteLater();
    cardPanel_ = nullptr;
}

Tour::CardPlacement Tour::cardPlacement(const QRectF& toolbar, const std::optional<QRectF>& target,
                                        const QRectF& bounds)
{
    const double pointerX = toolbar.left() + (target ? target->center().x() : toolbar.width() / 2);
    const double width = cardPanelSize.width(), height = cardPanelSize.height();
    double x = std::max(pointerX - width / 2, bounds.left() + 8);
    x = std::min(x, bounds.left() + bounds.width() - width - 8);
    const double y = toolbar.top() + 4 - height;
    return {QRectF(x, y, width, height), pointerX - x};
}

void Tour::placeCardPanel()
{
    if (!cardPanel_)
        return;
    QWidget* toolbar = toolbarWindow();
    if (!toolbar)
        return;
    const QRectF frame(toolbar->geometry());
    QRectF bounds = frame;
    if (QScreen* screen = toolbar->screen())
        bounds = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        bounds = primary->availableGeometry();
    const CardPlacement placed = cardPlacement(frame, toolbarTarget_, bounds);
    cardPanel_->setGeometry(placed.frame.toRect());
    setArrowX(placed.arrowX);
    if (cardPanel_->isVisible())
        cardPanel_->raise();
}

} // namespace quorbel
