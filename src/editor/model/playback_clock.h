#pragma once
// The playhead of an open take, in source seconds, published on an object of
// its own so that only the views that show it redraw 30 times a second.

#include <QObject>

namespace quorbel {

class PlaybackClock : public QObject {
    Q_OBJECT
    Q_PROPERTY(double time READ time WRITE setTime NOTIFY timeChanged)
public:
    using QObject::QObject;
    double time() const { return time_; }
    // Notifies on every assignment.
    void setTime(double time);

signals:
    void timeChanged();

private:
    double time_ = 0;
};

} // namespace quorbel
