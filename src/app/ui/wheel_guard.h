#pragma once
// A control in a scrolling column (a slider, a menu) never takes the wheel:
// the turn goes on to the column and scrolls it, so scrolling the column past
// a control never changes it, not even the one clicked last, which keeps the
// keyboard focus. The keyboard still changes a control that has the focus;
// the wheel gives no such control the focus.

class QWidget;

namespace quorbel {

void passWheelToColumn(QWidget* control);

} // namespace quorbel
