#pragma once
// The system tray icon that stands in for the minimised toolbar. Trays show
// no text beside an icon, so the icon carries the state (the countdown's
// digit, the red recording dot, the yellow pause) and the tooltip "Show the
// Quorbel controls" adds the text (" 2…", " 1:05", " Paused"). A click
// brings the toolbar back.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace quorbel {

class RecorderController;
struct RecorderPhase;

class ToolbarMenuBarItem : public QObject {
    Q_OBJECT
public:
    ToolbarMenuBarItem();
    ~ToolbarMenuBarItem() override;

    // Shows the icon for `recorder` and follows its changes; a second call
    // keeps the one icon.
    void show(RecorderController* recorder);
    // Removes the icon; nothing when none is shown.
    void hide();

    QSystemTrayIcon* item() const { return item_.get(); }

    // The text of a state: " 2…" counting down, " 1:05" recording (whole
    // seconds, hours when there are any), " Paused", empty otherwise.
    static QString titleText(const RecorderPhase& phase, bool paused, double elapsed);
    // The icon of a state: the application's icon with the state's badge.
    static QIcon iconFor(const RecorderPhase& phase, bool paused);

private:
    void update();
    void clicked();

    std::unique_ptr<QSystemTrayIcon> item_;
    QMetaObject::Connection watch_;
    QPointer<RecorderController> recorder_;
};

} // namespace quorbel
