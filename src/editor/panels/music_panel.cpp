#include "editor/panels/music_panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/elided_label.h"
#include "app/ui/link_button.h"
#include "app/ui/symbols.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quorbel {

MusicPanel::MusicPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(EditAspect::music);
    const auto hasMusic = [this] { return settings().music.has_value(); };
    const auto none = [hasMusic] { return !hasMusic(); };
    // A member of the music; without music it reads `fallback` and writes nothing.
    const auto musicMember = [this](auto member, auto fallback) {
        using M = decltype(fallback);
        return Binding<M> {[this, member, fallback] {
                               const auto& music = settings().music;
                               return music ? (*music).*member : fallback;
                           },
                           [this, member](const M& v) {
                               if (settings().music)
                                   document().transaction([&](EditSettings& s) { (*s.music).*member = v; });
                           }};
    };

    auto* titleRow = add(new QWidget, hasMusic);
    auto* row = new QHBoxLayout(titleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* note = new QLabel(titleRow);
    note->setPixmap(symbolPixmap(QStringLiteral("music.note"), 14, Theme::pink, devicePixelRatioF()));
    auto* title = new ElidedLabel(Qt::ElideMiddle);
    row->addWidget(note);
    row->addWidget(title, 1);
    onRefresh([this, title] {
        if (const auto& music = settings().music)
            title->setText(QString::fromStdString(music->title));
    });
    slider(QStringLiteral("Volume"), 0, 1, musicMember(&MusicSettings::volume, 0.3), &ValueSlider::percent, hasMusic);
    toggle(QStringLiteral("Lower it while you talk"), musicMember(&MusicSettings::duck, true), hasMusic);
    toggle(QStringLiteral("Fade in and out"), musicMember(&MusicSettings::fade, true), hasMusic);
    add(new HintText(QStringLiteral("Drag the pink bar on the timeline to choose where it plays, or its edges to make "
                                    "it start later or stop sooner. Short songs loop.")),
        hasMusic);
    auto* actions = add(new QWidget, hasMusic);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->addWidget(new LinkButton(QStringLiteral("Replace…"), Theme::dim, [this] { this->model().importMusic(); }));
    actionRow->addStretch(1);
    actionRow->addWidget(new LinkButton(QStringLiteral("Remove"), Theme::red, [this] {
        document().set(field<&EditSettings::music>, std::nullopt);
        this->model().setSelectedMusic(false);
    }));

    auto* add_ = button(QStringLiteral("Add music…"), [this] { this->model().importMusic(); }, none);
    add_->setIcon(QIcon(symbolPixmap(QStringLiteral("music.note"), 13, Theme::text, 2)));
    add_->setIconSize(QSize(13, 13));
    add(new HintText(QStringLiteral("Put a song or loop under your video (MP3, M4A, WAV or AIFF). It gets quieter "
                                    "while you talk, and fades in and out.")),
        none);
    watch(&EditorModel::musicMessageChanged);
    hint([this] { return this->model().musicMessage().value_or(QString()); });
    refresh();
}

} // namespace quorbel
