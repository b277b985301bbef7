#include "app/quorbel_app.h"

#include "app/main_window.h"
#include "app/router.h"
#include "app/ui/symbols.h"
#include "app/ui/theme.h"
#include "platform/desktop/user_defaults.h"
#include "selfcheck/bench.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>

namespace quorbel {

namespace {

const QString autoUpdateKey = QStringLiteral("update.auto");

QPointer<Router>& routerReference()
{
    static QPointer<Router> router;
    return router;
}

} // namespace

QuorbelApp::QuorbelApp()
{
    // The router and the window are built by show(), after this: a requested
    // check never finds a window or a controller of the shell.
    Bench::runIfRequested();
}

QuorbelApp::~QuorbelApp()
{
    window_.reset();
    router_.reset();
}

void QuorbelApp::show()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Theme::apply(*app);
        QApplication::setWindowIcon(applicationIcon());
    }
    router_ = std::make_unique<Router>(hooks_.editor);
    window_ = std::make_unique<MainWindow>(*router_, hooks_);
    window_->showCentred();
}

Router* QuorbelApp::router() { return routerReference().data(); }

void QuorbelApp::setRouter(Router* router) { routerReference() = router; }

bool QuorbelApp::autoUpdate() { return desktop::readBool(QSettings(), autoUpdateKey).value_or(true); }

void QuorbelApp::setAutoUpdate(bool on)
{
    QSettings settings;
    settings.setValue(autoUpdateKey, on);
    settings.sync();
}

} // namespace quorbel
