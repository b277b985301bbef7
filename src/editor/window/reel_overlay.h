#pragma once
// A still mock-up of a short-video platform's screen furniture (status bar,
// top bar, the column of buttons on the right, account and caption, tab bar)
// laid over a vertical preview, so the user sees which parts of the picture
// those controls cover. Preview only: it takes no input, is never exported
// and all its texts and counts are sample content.
//
// Everything is laid out on a phone canvas of 390 × 693 points, scaled to fit
// the area and centred in it. The same painting serves the editor's preview
// and the self-check's pictures.

#include "model/edit_settings.h"

#include <QPixmap>
#include <QWidget>

namespace quorbel {

class ReelOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal canvasWidth = 390;
    static constexpr qreal canvasHeight = 693;
    static constexpr qreal captionWidth = 290;

    ReelOverlay(ReelPlatform platform, QWidget* parent = nullptr);

    ReelPlatform platform() const { return platform_; }

    // Where the canvas lies in `area`: as large as fits, centred.
    static QRectF canvasRect(const QRectF& area);

    // Paints the overlay of `platform` fitted into `area`. With `off` only the
    // gradients and the status bar.
    static void paint(QPainter& painter, const QRectF& area, ReelPlatform platform);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ReelPlatform platform_;
    // The painted overlay at the widget's size and pixel ratio: the preview
    // repaints beneath it at every frame, and this is only blitted.
    QPixmap cache_;
};

} // namespace quorbel
