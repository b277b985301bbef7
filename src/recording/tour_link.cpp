#include "recording/tour_link.h"

namespace quorbel {

TourLink& tourLink()
{
    static TourLink link;
    return link;
}

} // namespace quorbel
