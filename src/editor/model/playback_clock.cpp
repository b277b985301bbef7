#include "editor/model/playback_clock.h"

namespace quorbel {

void PlaybackClock::setTime(double time)
{
    time_ = time;
    emit timeChanged();
}

} // namespace quorbel
