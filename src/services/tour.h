#pragma once
// First-run tips: three short guided tours of the home screen, the recording
// toolbar while a recording is set up, and the editor. One object holds which
// tour runs and which step shows; the views in tour_views.h draw it. Each tour
// is shown once (finishing or skipping it stores "tour.<kind>.done"), "tour.off"
// turns all tips off, and replay() clears both. While a tour runs every key
// press of the application is the tour's, but for those of an open alert,
// menu or popup.

#include "recording/floating_panel.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSettings>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace quorbel {

namespace desktop {
class LocalKeyMonitor;
}

class Tour : public QObject {
    Q_OBJECT
public:
    enum class Kind { home, setup, editor };

    struct Step {
        std::optional<QString> anchor; // the "tourAnchor" id it points at; none: centred
        QString title;
        QString text;
    };

    // The setup tour's card panel, which sits just above the toolbar.
    static constexpr QSize cardPanelSize{340, 230};

    static Tour& shared();

    static QString rawValue(Kind kind);
    static const std::vector<Step>& steps(Kind kind);
    // "tour." + the kind's raw value + ".done".
    static QString doneKey(Kind kind);
    static inline const QString offKey = QStringLiteral("tour.off");

    std::optional<Kind> active() const { return active_; }
    int index() const { return index_; }
    // The running tour's current step; none while no tour runs.
    std::optional<Step> step() const;

    // The current setup step's anchor in the toolbar window (x from its left
    // edge), written by the toolbar's ring. A different value re-places the card.
    std::optional<QRectF> toolbarTarget() const { return toolbarTarget_; }
    void setToolbarTarget(const std::optional<QRectF>& target);
    // The card's arrow tip in the card panel.
    double arrowX() const { return arrowX_; }

    // The recorder's toolbar window, or none.
    void setToolbarWindow(std::function<QWidget*()> provider);
    QWidget* toolbarWindow() const;
    FloatingPanel* cardPanel() const { return cardPanel_; }
    bool hasKeyMonitor() const { return keyMonitor_ != nullptr; }

    // Where the flags live: the user's preferences unless a test gives others.
    QSettings& defaults() { return *defaults_; }
    void setDefaults(std::unique_ptr<QSettings> defaults);

    // Starts `kind` unless a tour runs, tips are off or it was seen.
    void startIfNeeded(Kind kind);
    // Starts `kind` at its first step, ending another kind that runs.
    void start(Kind kind);
    void next();
    void back();
    // Ends the running tour and marks it seen.
    void finish();
    // "Don't show tips again".
    void turnTipsOff();
    // Help > Show the Tour: clears every flag and starts the editor's tour or the home's.
    void replay(bool inEditor);
    void placeCardPanel();

    // The card panel's frame (screen coordinates, y down) and arrow tip for a
    // toolbar window `toolbar` whose anchor is `target`, on a screen whose free
    // area is `bounds`: its bottom 4 below the toolbar's top, 8 inside the
    // bounds where they are wide enough, the right bound winning where not.
    struct CardPlacement {
        QRectF frame;
        double arrowX = 0;
    };
    static CardPlacement cardPlacement(const QRectF& toolbar, const std::optional<QRectF>& target,
                                       const QRectF& bounds);

signals:
    // Any of active, index, toolbarTarget or arrowX changed.
    void changed();

private:
    Tour();
    ~Tour() override;
    void setArrowX(double x);
    void closeCardPanel();

    std::optional<Kind> active_;
    int index_ = 0;
    std::optional<QRectF> toolbarTarget_;
    std::unique_ptr<QSettings> defaults_;
    std::unique_ptr<desktop::LocalKeyMonitor> keyMonitor_;
    QPointer<FloatingPanel> cardPanel_;
    std::function<QWidget*()> toolbarWindow_;
    double arrowX_ = 160;
};

} // namespace quorbel
