#include "editor/panels/camera_panel.h"

#include "app/ui/link_button.h"
#include "app/ui/segmented_picker.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/choice_tile.h"
#include "editor/panels/labels.h"

namespace quorbel {

namespace {

bool isCorner(CameraLayout layout)
{
    return layout == CameraLayout::bottomRight || layout == CameraLayout::bottomLeft
        || layout == CameraLayout::topRight || layout == CameraLayout::topLeft;
}

} // namespace

CameraPanel::CameraPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(&EditorModel::hasCameraChanged);
    const auto camera = [this] { return this->model().hasCamera(); };
    add(new HintText(QStringLiteral(
            "This take has no camera video. Turn the camera on in the recording toolbar to get one.")),
        [camera] { return !camera(); });

    // Everything else, shown only with a camera.
    const auto with = [camera](std::function<bool()> rule = {}) {
        return std::function<bool()>([camera, rule] { return camera() && (!rule || rule()); });
    };

    // 1: the layouts; a tile assigns the layout.
    tiles<CameraLayout>(2, ChoiceTile::Look::row,
                        {{CameraLayout::bottomRight, "arrow.down.right.square"},
                         {CameraLayout::bottomLeft, "arrow.down.left.square"},
                         {CameraLayout::topRight, "arrow.up.right.square"},
                         {CameraLayout::topLeft, "arrow.up.left.square"},
                         {CameraLayout::sideBySide, "rectangle.split.2x1"},
                         {CameraLayout::cameraOnly, "person.crop.rectangle"},
                         {CameraLayout::hidden, "video.slash"}},
                        bind(field<&EditSettings::camera, &CameraSettings::layout>), with());

    // 2–5: the bubble.
    segments(choices({CameraShape::circle, CameraShape::roundedRect, CameraShape::squircle}),
             bind(field<&EditSettings::camera, &CameraSettings::shape>), with());
    slider(QStringLiteral("Size"), 0.12, 0.45, bind(field<&EditSettings::camera, &CameraSettings::size>),
           &ValueSlider::percent, with());
    toggle(QStringLiteral("Mirror"), bind(field<&EditSettings::camera, &CameraSettings::mirror>), with());
    toggle(QStringLiteral("White border"), bind(field<&EditSettings::camera, &CameraSettings::border>), with());

    // 6–10: layout sections. The switches show the flags and call the
    // model's operations, which keep the two automatic modes apart.
    add(new SmallHeading(QStringLiteral("Layouts")), with());
    watch(EditAspect::autoLayout);
    toggle(
        QStringLiteral("Pick layouts automatically"), [this] { return settings().autoLayout; },
        [this](bool on) { this->model().setAutoLayout(on); }, with());
    watch(&EditorModel::layoutMessageChanged);
    hint([this, camera] {
        const auto& message = this->model().layoutMessage();
        return camera() && settings().autoLayout && message ? *message : QString();
    });
    const std::pair<SectionKind, const char*> kinds[] = {
        {SectionKind::cameraOnly, "person.crop.rectangle"},
        {SectionKind::split, "rectangle.split.2x1"},
        {SectionKind::screenOnly, "display"},
    };
    std::vector<QWidget*> adders;
    for (const auto& [kind, symbol] : kinds) {
        auto* tile = new ChoiceTile(QString::fromLatin1(symbol), label(kind), ChoiceTile::Look::row, true);
        connect(tile, &QAbstractButton::clicked, this, [this, kind] { this->model().addSection(kind); });
        adders.push_back(tile);
    }
    add(tileGrid(2, adders), with());
    add(new HintText(QStringLiteral(
            "Adds a section at the playhead: just your camera, camera and screen side by side, or just the screen. "
            "Drag its green block's edges on the timeline to fit. Everywhere else, the layout above is used.")),
        with());

    // 11: the selected section's kind, written then marked as the user's (two
    // changes, each finding the section by its id).
    const auto section = [this] { return selectedElement<&EditSettings::sections>(&EditorModel::selectedSection); };
    const auto sectionShown = with([section] { return section().has_value(); });
    watch(EditAspect::sections);
    watchSelection();
    auto* chooser = segments(
        choices({SectionKind::cameraOnly, SectionKind::split, SectionKind::screenOnly}),
        Binding<SectionKind> {[section] { return section() ? section()->read().kind : SectionKind::split; },
                              [section](const SectionKind& kind) {
                                  if (const auto b = section())
                                      b->member(&LayoutSection::kind).set(kind);
                                  if (const auto b = section())
                                      b->member(&LayoutSection::isAuto).set(false);
                              }},
        sectionShown);
    chooser->setAccent(Theme::yellow, Qt::black);
    chooser->setFont(Theme::font(11, QFont::Medium));
    add(new LinkButton(QStringLiteral("Remove this section"), Theme::dim, [this] { this->model().deleteSelection(); }),
        sectionShown);

    // 12–13: smart size, for the corner bubbles.
    add(new SmallHeading(QStringLiteral("Smart size")), with());
    const auto corner = with([this] { return isCorner(settings().camera.layout); });
    toggle(QStringLiteral("Smaller while zoomed in"), bind(field<&EditSettings::cameraShrinkOnZoom>), corner);
    watch(EditAspect::autoSpotlight);
    toggle(
        QStringLiteral("Spotlight me when I talk"), [this] { return settings().autoSpotlight; },
        [this](bool on) { this->model().setAutoSpotlight(on); }, corner);
    button(QStringLiteral("Add a spotlight at the playhead"), [this] { this->model().addSpotlight(); }, corner);
    watch(&EditorModel::cameraMessageChanged);
    hint([this, corner] {
        const auto& message = this->model().cameraMessage();
        return corner() && message ? *message : QString();
    });
    slider(QStringLiteral("Spotlight size"), 0.3, 0.75, bind(field<&EditSettings::spotlightSize>),
           &ValueSlider::percent, corner);
    add(new HintText(QStringLiteral(
            "During a spotlight the bubble grows so you have the stage, then shrinks back when you go back to the "
            "screen. Spotlights are the yellow blocks on the timeline. Quorbel places them for you; drag one and "
            "they become yours to place.")),
        corner);
    add(new LinkButton(QStringLiteral("Remove this spotlight"), Theme::dim,
                       [this] { this->model().deleteSelection(); }),
        [this, corner] { return corner() && this->model().selectedMoment().has_value(); });
    add(new HintText(QStringLiteral("Smart size works with the corner bubble layouts.")),
        with([this] { return !isCorner(settings().camera.layout); }));
    refresh();
}

} // namespace quorbel
