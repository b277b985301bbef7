#pragma once
// What the panels call the values of the document's choices, shared by the
// panels and the sidebar's summaries.

#include "editor/panels/panel.h"
#include "model/edit_settings.h"

#include <initializer_list>
#include <vector>

namespace quorbel {

QString label(BackgroundKind v);
QString label(OutputAspect v);
QString label(ReelPlatform v);
QString label(CameraLayout v);
QString label(CameraShape v);
QString label(SectionKind v);
QString label(CursorStyle v);
QString label(ClickStyle v);
QString label(ZoomStyle v);
QString label(TextStyle v);
QString label(TextAnimation v);
QString label(BlurStyle v);

// The values with their labels, in the order given.
template <typename T>
std::vector<Choice<T>> choices(std::initializer_list<T> values)
{
    std::vector<Choice<T>> out;
    for (T v : values)
        out.push_back({v, label(v)});
    return out;
}

} // namespace quorbel
