#include "platform/desktop/local_key_monitor.h"

#include "platform/desktop/current_input_event.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quorbel::desktop {

namespace {

bool forAnotherWindow(const QWidget* receiver)
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    const QWidget* window = receiver->window();
    return qobject_cast<const QDialog*>(window) || qobject_cast<const QMenu*>(window)
        || window->windowType() == Qt::Popup;
}

} // namespace

LocalKeyMonitor::LocalKeyMonitor(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // The window hands a press on to its focus widget, which may pass it on to
    // its parents: the first widget it reaches stands for them all.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    if (const auto delivery = CurrentInputEvent::current()) {
        if (delivery->delivery == lastDelivery_)
            return false;
        lastDelivery_ = delivery->delivery;
    }
    const auto* press = static_cast<const QKeyEvent*>(event);
    KeyDown key;
    key.key = press->key();
    key.modifiers = press->modifiers();
    key.text = press->text();
    key.autoRepeat = press->isAutoRepeat();
    key.forAnotherWindow = forAnotherWindow(static_cast<const QWidget*>(watched));
    key.textInputHasFocus = focusedTextEditor() != nullptr;
    return handler_ && handler_(key);
}

QWidget* focusedTextEditor()
{
    QWidget* focus = QApplication::focusWidget();
    // A spin box or an editable combo box types into a line edit of its own.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        focus = spin->findChild<QLineEdit*>();
    else if (auto* combo = qobject_cast<QComboBox*>(focus))
        focus = combo->lineEdit();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
        return focus;
    return nullptr;
}

} // namespace quorbel::desktop
