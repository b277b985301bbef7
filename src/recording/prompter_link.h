#pragma once
// What the recorder asks of the teleprompter, which lives in a layer above
// it: main() links the one teleprompter here. Without a link (tests of the
// recorder alone) the recorder runs without one.

#include <QObject>

#include <optional>
#include <string>

class QScreen;
class QWidget;

namespace quorbel {

class PrompterLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isOn() const = 0;
    virtual void setOn(bool on) = 0;
    // Shows the strip on `screen` when switched on.
    virtual void show(QScreen* screen) = 0;
    // Stops it and puts the strip and the script editor away.
    virtual void hide() = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual void setPaused(bool paused) = 0;
    virtual void closeEditor() = 0;
    virtual void rewind() = 0;
    virtual void updateTimer() = 0;
    virtual void recordingStarted(const std::optional<std::string>& micID) = 0;
    // The strip and the script editor, those shown.
    virtual QWidget* stripPanel() const = 0;
    virtual QWidget* editorPanel() const = 0;

signals:
    // `isOn` changed.
    void changed();
};

// The teleprompter the recorder drives, or none.
PrompterLink* prompterLink();
void setPrompterLink(PrompterLink* link);

} // namespace quorbel
