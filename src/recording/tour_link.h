#pragma once
// What the recorder tells the guided tour, which lives in a layer above it:
// the tour fills these slots when it is installed. Empty slots (tests of the
// recorder alone) leave the recorder without a tour.

#include <functional>

class QWidget;

namespace quorbel {

struct TourLink {
    // A setup began; `toolbar` returns the recorder's toolbar panel, or none
    // once the recorder or its panel is gone.
    std::function<void(std::function<QWidget*()> toolbar)> setupBegan;
    // Record was pressed, the panels closed or the toolbar was minimised: a
    // running setup tour ends.
    std::function<void()> setupEnded;
    // The toolbar was dragged and has settled where it stays.
    std::function<void()> toolbarMoved;
};

// The slots the recorder calls.
TourLink& tourLink();

} // namespace quorbel
