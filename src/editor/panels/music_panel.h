#pragma once
// The Music section: the song under the take, its volume, ducking and fade,
// replacing and removing it.

#include "editor/panels/panel.h"

namespace quorbel {

class MusicPanel : public Panel {
    Q_OBJECT
public:
    MusicPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
