#pragma once
// A watch on the key presses of the whole application, shown to a handler
// before the widget they are meant for reaches them: the handler keeps one
// from going further by returning true. Each press is shown once, however far
// it then travels up the widget tree (the application object must mark its
// deliveries, as InputMarking in current_input_event.h does).

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace quorbel::desktop {

struct KeyDown {
    int key = 0;                          // Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text;                         // what the key types, as delivered
    bool autoRepeat = false;
    // A dialog, menu or popup is open or the key is aimed at one: it is theirs.
    bool forAnotherWindow = false;
    // Typing goes into a text field (focusedTextEditor() is set).
    bool textInputHasFocus = false;
};

class LocalKeyMonitor : public QObject {
public:
    using Handler = std::function<bool(const KeyDown&)>;
    // Installed on the application at once; removed when destroyed.
    explicit LocalKeyMonitor(Handler handler, QObject* parent = nullptr);
    ~LocalKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
    std::uint64_t lastDelivery_ = 0;
};

// The widget that takes typing while it has the focus: a QLineEdit, QTextEdit
// or QPlainTextEdit, or the line edit inside a focused spin box or editable
// combo box. Null when the focus is elsewhere or nowhere.
QWidget* focusedTextEditor();

} // namespace quorbel::desktop
