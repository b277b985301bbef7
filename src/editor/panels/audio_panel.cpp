#include "editor/panels/audio_panel.h"

#include "app/ui/switch_row.h"
#include "app/ui/text_labels.h"

namespace quorbel {

AudioPanel::AudioPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(&EditorModel::hasMicChanged);
    watch(&EditorModel::cleaningAudioChanged);
    watch(&EditorModel::audioMessageChanged);
    const auto mic = [this] { return this->model().hasMic(); };
    add(new HintText(QStringLiteral("This take has no microphone audio.")), [mic] { return !mic(); });
    toggle(QStringLiteral("Reduce background noise"), bind(field<&EditSettings::noiseReduction>), mic);
    progress([this] { return this->model().cleaningAudio(); }, [this] { return this->model().audioMessage(); },
             QStringLiteral("Cleaning up your voice… "), mic);
    add(new HintText(QStringLiteral("Removes fans, hum, hiss and room noise from your microphone, right on your "
                                    "computer. Your voice stays; system audio isn't changed.")),
        mic);
    refresh();
}

} // namespace quorbel
