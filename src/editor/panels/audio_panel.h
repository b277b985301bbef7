#pragma once
// The Audio section: noise reduction of the voice, with the cleaning's
// progress or why it failed.

#include "editor/panels/panel.h"

namespace quorbel {

class AudioPanel : public Panel {
    Q_OBJECT
public:
    AudioPanel(EditorModel& model, QWidget* parent = nullptr);
};

} // namespace quorbel
