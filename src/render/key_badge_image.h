#pragma once
// The badge of a pressed keyboard shortcut: the label in white on a dark,
// translucent rounded box with a faint light rim. Rows run top first;
// pixels are premultiplied BGRA.

#include <QImage>

#include <optional>
#include <string>

namespace quorbel {

// The badge for `label` at `scale` output pixels per design unit. Every label
// gives the same height at one scale. None when the size is not drawable or the
// bitmap cannot be made.
std::optional<QImage> makeKeyImage(const std::string& label, double scale);

} // namespace quorbel
