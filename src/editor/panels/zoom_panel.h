#pragma once
// The Zoom section: adds zooms, plans them from the clicks, sets how every
// zoom looks and moves, and edits the selected zoom.

#include "editor/panels/panel.h"

namespace quorbel {

class ZoomPanel : public Panel {
    Q_OBJECT
public:
    ZoomPanel(EditorModel& model, QWidget* parent = nullptr);

    // The value texts of "Zoom speed" and "Motion blur".
    static QString speedText(double seconds);
    static QString shutterText(double fraction);
};

} // namespace quorbel
