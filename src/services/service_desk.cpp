#include "services/service_desk.h"

#include "platform/desktop/workspace.h"
#include "services/build_info.h"

namespace quorbel {

ServiceDesk& serviceDesk()
{
    static ServiceDesk desk {desktop::runAlert, desktop::runChoice, desktop::openUrl, desktop::showInFileManager};
    return desk;
}

QString appVersion()
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(build::kVersion), QString::fromUtf8(build::kBuildNumber));
}

} // namespace quorbel
