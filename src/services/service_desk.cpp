#include "services/service_desk.h"

#include "platform/desktop/workspace.h"

namespace quorbel {

ServiceDesk& serviceDesk()
{
    static ServiceDesk desk {desktop::runAlert, desktop::runChoice, desktop::openUrl, desktop::showInFileManager};
    return desk;
}

} // namespace quorbel
