#pragma once
// The Background section: the backdrop (a gradient, a colour or a picture)
// and the frame around the screen card (shape, the vertical mode, padding,
// corners, shadow), with the preview-only reel overlay.

#include "editor/panels/panel.h"

#include <QAbstractButton>

namespace quorbel {

// A gradient preset's tile; the current one wears a white ring.
class GradientTile : public QAbstractButton {
    Q_OBJECT
public:
    GradientTile(const GradientPreset& preset, QWidget* parent = nullptr);
    const GradientPreset& preset() const { return preset_; }
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    QSize sizeHint() const override { return {40, 36}; }
    QSize minimumSizeHint() const override { return {10, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const GradientPreset& preset_;
    bool chosen_ = false;
};

class BackgroundPanel : public Panel {
    Q_OBJECT
public:
    BackgroundPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
