#include "editor/panels/zoom_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/link_button.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/labels.h"

namespace quorbel {

QString ZoomPanel::speedText(double v)
{
    const char* feel = v < 0.55 ? "Snappy" : v > 1.0 ? "Slow" : "Smooth";
    return QString::asprintf("%s · %.1fs", feel, v);
}

QString ZoomPanel::shutterText(double v)
{
    return v < 0.01 ? QStringLiteral("Off") : QString::asprintf("%.0f° shutter", v * 360);
}

ZoomPanel::ZoomPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    const bool noClicks = model.meta().clicks.empty();
    const auto scale = [](double v) { return QString::asprintf("%.1f×", v); };
    const auto isLens = [this] { return settings().zoomStyle == ZoomStyle::lens; };
    const auto zoomMember = [this](auto member) {
        return selectedMember<&EditSettings::zooms>(&EditorModel::selectedZoom, member);
    };
    const auto hasSelection = [this] {
        return selectedElement<&EditSettings::zooms>(&EditorModel::selectedZoom).has_value();
    };

    button(QStringLiteral("Add a zoom at the playhead"), [this] { this->model().addZoom(); });
    button(QStringLiteral("Zoom where I clicked"), [this] { this->model().autoZoomFromClicks(); })
        ->setEnabled(!noClicks);
    if (noClicks)
        add(new HintText(QStringLiteral("No clicks were saved with this take.")));
    add(new SmallHeading(QStringLiteral("Zoom style")));
    segments(choices({ZoomStyle::camera, ZoomStyle::lens}), bind(field<&EditSettings::zoomStyle>));
    slider(QStringLiteral("Lens size"), 0.2, 0.7, bind(field<&EditSettings::lensSize>), &ValueSlider::percent, isLens);
    add(new HintText(QStringLiteral(
            "A glass lens pops up over the screen and magnifies where you point, with curved edges and colour fringing.")),
        isLens);
    add(new SmallHeading(QStringLiteral("Camera feel")));
    slider(QStringLiteral("Zoom speed"), 0.3, 1.5, bind(field<&EditSettings::zoomRamp>), &ZoomPanel::speedText);
    slider(QStringLiteral("Motion blur"), 0, 1, bind(field<&EditSettings::motionBlur>), &ZoomPanel::shutterText);
    add(new HintText(QStringLiteral("Blurs zooms and pans while they move, like a camera shutter does. 180° looks most "
                                    "natural. Zooms that are close together pan straight from one to the next.")));

    add(new SmallHeading(QStringLiteral("Selected zoom")), hasSelection);
    slider(QStringLiteral("How close"), 1.1, 4.0, zoomMember(&ZoomSegment::scale), scale, hasSelection);
    const Binding<bool> follows = zoomMember(&ZoomSegment::followCursor);
    toggle(QStringLiteral("Follow the cursor"), follows, hasSelection);
    hint([hasSelection, follows] {
        if (!hasSelection())
            return QString();
        return follows.get() ? QStringLiteral("The zoom glides after your cursor so it stays in frame. Clicking the "
                                              "picture pins the zoom to that spot instead.")
                             : QStringLiteral("Click the picture where the zoom should aim. On the blue row, drag the "
                                              "block to move it, or its ends to change how long it lasts.");
    });
    add(new LinkButton(QStringLiteral("Remove this zoom"), Theme::dim, [this] { this->model().deleteSelection(); }),
        hasSelection);
    refresh();
}

} // namespace quorbel
