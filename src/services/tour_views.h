#pragma once
// The guided tour's views: the step card, the overlay that dims the main
// window around the element a home or editor step points at, the setup card
// panel's content with its arrow down at the toolbar, and the ring the
// toolbar draws around its own element. Elements are found by their
// "tourAnchor" property (app/ui/tour_anchor.h); a hidden one is no target.

#include "services/tour.h"

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace quorbel {

class StyledButton;

// One step: title, text, the counter and the buttons of that step.
class TourCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 330;

    explicit TourCard(Tour& tour, QWidget* parent = nullptr);

    // The buttons the current step offers, by label, in order.
    QStringList buttonLabels() const;
    // The button labelled `label`, or none.
    StyledButton* button(const QString& label) const;
    QString counterText() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    Tour& tour_;
    QLabel* title_;
    QLabel* text_;
    QLabel* counter_;
    StyledButton* skip_;
    StyledButton* back_;
    StyledButton* primary_;
    StyledButton* tipsOff_;
};

// The home and editor tours over the main window's whole content: dimmed but
// for the element of the step, ringed, with the card beside it. It takes
// every click, so nothing underneath answers while it is up.
class TourOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double holeMargin = 8;
    static constexpr double cornerRadius = 12;

    // A child of `root`, kept above its other children and as large as it.
    TourOverlay(Tour& tour, QWidget* root);

    // The element of the current step in the overlay, or none.
    std::optional<QRectF> target() const;
    std::optional<QRectF> hole() const;
    TourCard* card() const { return card_; }

    // Where the card's centre goes in a window of `size` with `hole` cut out.
    static QPointF cardCentre(const QSizeF& size, const std::optional<QRectF>& hole);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void refresh();
    void refreshSoon();
    void fadeTo(double opacity);

    Tour& tour_;
    QWidget* root_;
    TourCard* card_;
    bool refreshQueued_ = false;
    // The overlay comes and goes with an opacity transition.
    QGraphicsOpacityEffect* fade_;
    QPropertyAnimation fading_;
};

// The setup card panel's content: the card at the bottom, its arrow under it.
class TourPanelCard : public QWidget {
    Q_OBJECT
public:
    static constexpr QSizeF arrowSize{18, 9};

    TourPanelCard(Tour& tour, QWidget* parent = nullptr);

    // The arrow tip's x: arrowX kept 24 inside either edge.
    double arrowTipX() const;
    TourCard* card() const { return card_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();

    Tour& tour_;
    TourCard* card_;
};

// The ring around the current setup step's element in the toolbar; it tells
// the tour where that element is, so the card's arrow points at it.
class ToolbarTourRing : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 11;
    static constexpr double margin = 4;

    ToolbarTourRing(Tour& tour, QWidget* toolbar);

    // The ringed element in the toolbar window, or none.
    std::optional<QRectF> anchorRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    Tour& tour_;
    QWidget* toolbar_;
};

// The visible widget under `root` carrying `id` (the last one found wins), or none.
QWidget* findTourAnchor(QWidget* root, const QString& id);

// The card panel's content (made by Tour::start).
QWidget* makeTourPanelCard(Tour& tour, QWidget* panel);
// Lays a ring over `toolbar` unless it has one.
void attachToolbarRing(Tour& tour, QWidget* toolbar);
// Lays the overlay over `root` unless it has one.
TourOverlay* attachTourOverlay(Tour& tour, QWidget* root);

} // namespace quorbel
