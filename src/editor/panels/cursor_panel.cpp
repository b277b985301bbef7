#include "editor/panels/cursor_panel.h"

#include "app/ui/text_labels.h"
#include "editor/panels/choice_tile.h"
#include "editor/panels/labels.h"

namespace quorbel {

CursorPanel::CursorPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    // What the take saved never changes while it is open.
    const RecordingMeta& meta = model.meta();
    const auto scale = [](double v) { return QString::asprintf("%.1f×", v); };

    // 1: the pointer, restyled only when it is not part of the picture.
    if (!meta.cursorHidden) {
        add(new HintText(QStringLiteral("This take has the cursor recorded into the video, so its style can't change. "
                                        "Takes you record from now on can use any cursor style. Click effects work "
                                        "on every take.")));
    } else {
        tiles<CursorStyle>(3, ChoiceTile::Look::column,
                           {{CursorStyle::arrow, "cursorarrow"},
                            {CursorStyle::whiteArrow, "cursorarrow.rays"},
                            {CursorStyle::dot, "circle.fill"},
                            {CursorStyle::ring, "circle.dashed"},
                            {CursorStyle::hidden, "eye.slash"}},
                           bind(field<&EditSettings::cursor, &CursorSettings::style>));
        const auto shown = [this] { return settings().cursor.style != CursorStyle::hidden; };
        slider(QStringLiteral("Size"), 0.6, 3.0, bind(field<&EditSettings::cursor, &CursorSettings::size>), scale,
               shown);
        toggle(QStringLiteral("Smooth movement"), bind(field<&EditSettings::cursor, &CursorSettings::smooth>), shown);
        add(new HintText(QStringLiteral("Smoothing takes the shake out of your hand so the pointer glides.")), shown);
    }

    // 2–4: the click effect.
    add(new SmallHeading(QStringLiteral("Click effect")));
    segments(choices({ClickStyle::none, ClickStyle::ripple, ClickStyle::circle}),
             bind(field<&EditSettings::cursor, &CursorSettings::clickStyle>));
    const auto clicks = [this] { return settings().cursor.clickStyle != ClickStyle::none; };
    color(QStringLiteral("Color"), false, bind(field<&EditSettings::cursor, &CursorSettings::clickColor>), clicks);
    slider(QStringLiteral("Size"), 0.5, 2.5, bind(field<&EditSettings::cursor, &CursorSettings::clickSize>), scale,
           clicks);
    if (meta.clicks.empty())
        add(new HintText(QStringLiteral("No clicks were saved with this take.")), clicks);

    // 5–6: the shortcut badges.
    add(new SmallHeading(QStringLiteral("Keyboard shortcuts")));
    if (!meta.keys.empty())
        toggle(QStringLiteral("Show shortcuts I pressed"), bind(field<&EditSettings::showKeys>));
    else
        add(new HintText(QStringLiteral("Turn on Show keyboard shortcuts in the recording toolbar's ••• menu, and the "
                                        "shortcuts you press appear here as badges. Plain typing is never saved.")));
    refresh();
}

} // namespace quorbel
