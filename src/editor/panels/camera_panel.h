#pragma once
// The Camera section: where the camera sits and how the bubble looks, the
// layout sections (automatic or placed by hand) and the bubble's smart size.

#include "editor/panels/panel.h"

namespace quorbel {

class CameraPanel : public Panel {
    Q_OBJECT
public:
    CameraPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
