#pragma once
// The Audio section: noise reduction of the voice, with the cleaning's
// progress or why it failed.

#include "editor/panels/panel.h"

namespace quorbel {

class AudioPanel : public Panel {
    Q_OBJECT
public:
    AudioPanel(EditorModel& model, QWidget* parent = nullptr);

    // A fraction as a whole percentage, cut rather than rounded (0.999 reads
    // 99); outside 0…1 at its end, not a number as 0. The privacy panel's
    // scans read the same way.
    static int percentCut(double fraction);
};

} // namespace quorbel
