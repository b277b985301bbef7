#include "recording/prompter_link.h"

#include <QPointer>

namespace quorbel {

namespace {
QPointer<PrompterLink> linked;
}

PrompterLink* prompterLink()
{
    return linked.data();
}

void setPrompterLink(PrompterLink* link)
{
    linked = link;
}

} // namespace quorbel
