#pragma once
// A control in a scrolling column (a slider, a menu) takes the wheel only
// while it has the keyboard focus; otherwise the turn goes on to the column
// and scrolls it, so scrolling the column past a control never changes it.
// The wheel alone no longer gives such a control the focus: a click or Tab
// does.

class QWidget;

namespace quorbel {

void takeWheelOnlyWithFocus(QWidget* control);

} // namespace quorbel
