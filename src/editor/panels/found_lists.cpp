#include "editor/panels/found_lists.h"

namespace quorbel {

bool FoundLists::refresh(const EditorModel& model)
{
    const PrivacySettings& p = model.settings().privacy;
    bool changed = false;
    if (!made_ || p.covers != covers_) {
        covers_ = p.covers;
        items_ = model.foundItems();
        changed = true;
    }
    if (!made_ || p.faceCovers != faceCovers_) {
        faceCovers_ = p.faceCovers;
        faces_ = model.foundFaces();
        changed = true;
    }
    made_ = true;
    return changed;
}

} // namespace quorbel
