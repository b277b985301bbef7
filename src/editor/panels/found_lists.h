#pragma once
// The items the privacy covers stand for, grouped again only when the covers
// changed: grouping hundreds of covers takes a noticeable time, and the
// sidebar and the privacy panel look at them after every change of the
// document.

#include "editor/model/editor_model.h"

#include <vector>

namespace quorbel {

class FoundLists {
public:
    // Brings the lists up to the model's covers; true when they changed.
    bool refresh(const EditorModel& model);
    const std::vector<EditorModel::FoundItem>& items() const { return items_; }
    const std::vector<EditorModel::FoundItem>& faces() const { return faces_; }

private:
    bool made_ = false;
    std::vector<PrivacyCover> covers_, faceCovers_;
    std::vector<EditorModel::FoundItem> items_, faces_;
};

} // namespace quorbel
