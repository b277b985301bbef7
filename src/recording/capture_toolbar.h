#pragma once
// The recording toolbar: a capsule of controls that shows the recorder's
// state and calls its operations. While setting up: cancel, what to record
// (the display, a window from a menu, an area), camera and microphone, more
// options, Record. During the countdown: cancel and "Recording in 3…".
// While recording: the state mark, the time or "Paused", pause or resume,
// throw away, Stop. The grip at the left end moves it; the minimise button
// docks it into the system tray. It keeps no state of its own.

#include <QRectF>
#include <QWidget>

class QLabel;
class QMenu;

namespace quorbel {

class RecorderController;
class StyledButton;
class ToolIcon;

class CaptureToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CaptureToolbar(RecorderController& recorder, QWidget* parent = nullptr);

    // The capsule within the toolbar: padding, controls and outline.
    QRectF pillRect() const { return pill_; }
    // Places the capsule for the controls now shown and reports it.
    void relayout();

    // The menus as they open now (the caller owns them).
    QMenu* buildWindowMenu();
    QMenu* buildMoreMenu();

    // Menu texts come from other programs and devices: shown as they are.
    static QString menuText(const QString& text);

signals:
    void pillChanged(const QRectF& pill);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void popUp(QMenu* menu, QWidget* under);

    RecorderController& recorder_;
    QWidget* row_;
    QWidget* setupRow_;
    QWidget* countdownRow_;
    QWidget* recordingRow_;
    ToolIcon* display_;
    ToolIcon* window_;
    ToolIcon* area_;
    ToolIcon* camera_;
    ToolIcon* microphone_;
    ToolIcon* prompter_;
    ToolIcon* more_;
    QLabel* countdownText_;
    QWidget* stateMark_;
    QLabel* time_;
    ToolIcon* pause_;
    StyledButton* stop_;
    ToolIcon* minimize_;
    QRectF pill_;
};

} // namespace quorbel
