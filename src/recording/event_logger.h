#pragma once
// The pointer, click and key logging of a take: a pointer sampler 60 times a
// second on the GUI thread, left clicks anywhere on the display, and the
// keyboard shortcuts pressed (with the times of plain typing), each stamped
// on the host clock. Positions are fractions of the recorded region in X
// root coordinates: (0, 0) its top-left corner, (1, 1) its bottom-right.
//
// Lives on the GUI thread; the listeners' threads hand their events over to
// it, so the four lists are only touched there.

#include "model/recording_meta.h"
#include "platform/capture/input_monitor.h"
#include "platform/capture/x_connection.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

class EventLogger : public QObject {
    Q_OBJECT
public:
    explicit EventLogger(QObject* parent = nullptr);
    ~EventLogger() override;

    // Empties the lists and starts the pointer sampler, the click listener
    // and, when `recordKeys` is on, the key listener. An empty region logs no
    // pointer and no clicks.
    void start(const capture::XRect& captureFrame, bool recordKeys);
    // Stops every listener; the lists keep what was logged.
    void stop();

    const std::vector<CursorSample>& cursorSamples() const { return cursor_; }
    const std::vector<ClickEvent>& clicks() const { return clicks_; }
    const std::vector<KeyPress>& keys() const { return keys_; }
    const std::vector<double>& typing() const { return typing_; }

    // The label a key press is logged with (see capture::shortcutLabel).
    static std::optional<std::string> shortcutLabel(const capture::KeyValue& key)
    {
        return capture::shortcutLabel(key);
    }

private:
    void startCursorSampling();
    void startClickMonitor();
    capture::InputMonitor::KeyCallback keyListener();
    void sampleCursor();
    void logClick(double t, capture::PointerPosition at);
    void logKey(double t, const capture::KeyValue& key);

    capture::XRect frame_;
    bool recordKeys_ = false;
    uint32_t recordKey_ = 0; // the key code of the global hot key's key
    std::unique_ptr<capture::XConnection> x_; // the sampler's, on the GUI thread
    QTimer cursorTimer_;
    std::unique_ptr<capture::InputMonitor> monitor_;
    std::vector<CursorSample> cursor_;
    std::vector<ClickEvent> clicks_;
    std::vector<KeyPress> keys_;
    std::vector<double> typing_;
};

} // namespace quorbel
