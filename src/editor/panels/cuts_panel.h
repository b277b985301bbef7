#pragma once
// The Trim & cuts section: how trimming and cutting are done, where the
// edited video starts and ends, and the commands on the trim and the removed
// parts.

#include "editor/panels/panel.h"

namespace quorbel {

class CutsPanel : public Panel {
    Q_OBJECT
public:
    CutsPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
