#include "editor/panels/background_panel.h"

#include "app/ui/link_button.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "editor/panels/choice_tile.h"
#include "editor/panels/labels.h"
#include "editor/window/timeline_shapes.h"

#include <QLinearGradient>
#include <QPainter>

#include <filesystem>

namespace quorbel {

GradientTile::GradientTile(const GradientPreset& preset, QWidget* parent) : QAbstractButton(parent), preset_(preset)
{
    setToolTip(QString::fromUtf8(preset.name.data(), qsizetype(preset.name.size())));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GradientTile::setChosen(bool chosen)
{
    if (chosen_ != chosen) {
        chosen_ = chosen;
        update();
    }
}

void GradientTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = smoothRect(r, 7);
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, Panel::toColor(preset_.from));
    fill.setColorAt(1, Panel::toColor(preset_.to));
    p.fillPath(shape, fill);
    if (chosen_)
        p.strokePath(shape, QPen(Qt::white, 2));
}

BackgroundPanel::BackgroundPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    const auto kindIs = [this](BackgroundKind k) { return [this, k] { return settings().background.kind == k; }; };
    const auto vertical = [this] { return settings().aspect == OutputAspect::vertical; };
    const auto notVertical = [vertical] { return !vertical(); };

    segments(choices({BackgroundKind::gradient, BackgroundKind::solid, BackgroundKind::image}),
             bind(field<&EditSettings::background, &BackgroundSettings::kind>));

    // The gradients: a click chooses the preset, as one assignment.
    std::vector<QWidget*> tiles;
    for (const GradientPreset& preset : GradientPreset::all()) {
        auto* tile = new GradientTile(preset);
        connect(tile, &QAbstractButton::clicked, this, [this, id = std::string(preset.id)] {
            document().set(field<&EditSettings::background, &BackgroundSettings::gradientID>, id);
        });
        onRefresh([this, tile] { tile->setChosen(settings().background.gradientID == tile->preset().id); });
        tiles.push_back(tile);
    }
    watch(EditAspect::background);
    add(tileGrid(4, tiles, 8), kindIs(BackgroundKind::gradient));

    color(QStringLiteral("Color"), false, bind(field<&EditSettings::background, &BackgroundSettings::solid>),
          kindIs(BackgroundKind::solid));

    button(QStringLiteral("Choose a wallpaper…"), [this] { this->model().chooseBackgroundImage(); },
           kindIs(BackgroundKind::image));
    hint([this] {
        const BackgroundSettings& b = settings().background;
        if (b.kind != BackgroundKind::image || !b.imagePath)
            return QString();
        return QString::fromStdString(std::filesystem::path(*b.imagePath).filename().string());
    });
    slider(QStringLiteral("Blur"), 0, 1, bind(field<&EditSettings::background, &BackgroundSettings::blur>),
           &ValueSlider::percent, kindIs(BackgroundKind::image));

    add(new SmallHeading(QStringLiteral("Frame")));
    menu(QStringLiteral("Shape"),
         choices({OutputAspect::wide, OutputAspect::classic, OutputAspect::square, OutputAspect::vertical}),
         bind(field<&EditSettings::aspect>));
    toggle(QStringLiteral("Follow the action"), bind(field<&EditSettings::smartVertical>), vertical);
    watch(EditAspect::zoomStyle);
    hint([this, vertical] {
        if (!vertical())
            return QString();
        if (settings().zoomStyle == ZoomStyle::lens)
            return QStringLiteral("Not with the lens zoom: the lens shows the whole screen. Switch zooms to Camera to "
                                  "use it.");
        if (settings().smartVertical)
            return QStringLiteral("A tall close-up of your screen that follows the pointer and your zooms, with your "
                                  "camera above it, clear of the apps' buttons and tab bar.");
        return QStringLiteral("Shows the whole screen as a landscape strip.");
    });

    add(new SmallHeading(QStringLiteral("Reel mode")));
    // The reel overlay is the model's, not the document's: no undo step, no save.
    watch(&EditorModel::reelOverlayChanged);
    segments(choices({ReelPlatform::off, ReelPlatform::instagram, ReelPlatform::tiktok, ReelPlatform::youtube}),
             Binding<ReelPlatform> {[this] { return this->model().reelOverlay(); },
                                    [this](const ReelPlatform& v) { this->model().setReelOverlay(v); }},
             vertical);
    add(new HintText(QStringLiteral("Shows where Instagram Reels, TikTok or YouTube Shorts put their buttons and "
                                    "captions, so nothing important ends up underneath. Only in the preview; it's "
                                    "never exported.")),
        vertical);
    add(new HintText(QStringLiteral("Preview how Instagram Reels, TikTok and YouTube Shorts cover a vertical video.")),
        notVertical);
    add(new LinkButton(QStringLiteral("Use 9:16"), Theme::dim,
                       [this] {
                           document().set(field<&EditSettings::aspect>, OutputAspect::vertical);
                           this->model().setReelOverlay(ReelPlatform::tiktok);
                       }),
        notVertical);

    slider(QStringLiteral("Padding"), 0, 0.2, bind(field<&EditSettings::padding>));
    slider(QStringLiteral("Corners"), 0, 0.06, bind(field<&EditSettings::cornerRadius>),
           [](double v) { return QString::asprintf("%.0f", v * 1000); });
    slider(QStringLiteral("Shadow"), 0, 1, bind(field<&EditSettings::shadow>));
    refresh();
}

} // namespace quorbel
