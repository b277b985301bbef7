#pragma once
// The Cursor section: how the pointer is drawn (when the take recorded it
// apart from the picture), the effect at every click and the shortcut badges.

#include "editor/panels/panel.h"

namespace quorbel {

class CursorPanel : public Panel {
    Q_OBJECT
public:
    CursorPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
