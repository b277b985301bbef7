#include "editor/model/editor_services.h"

namespace quorbel {

EditorServices& editorServices()
{
    static EditorServices services;
    return services;
}

} // namespace quorbel
