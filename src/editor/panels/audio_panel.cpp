#include "editor/panels/audio_panel.h"

#include "app/ui/switch_row.h"
#include "app/ui/text_labels.h"
#include "editor/window/editor_view.h"

#include <algorithm>
#include <cmath>

namespace quorbel {

int AudioPanel::percentCut(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    // Cut as the product falls in doubles: 0.29 reads 28.
    return int(std::clamp(fraction, 0.0, 1.0) * 100);
}

AudioPanel::AudioPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(&EditorModel::hasMicChanged);
    watch(&EditorModel::cleaningAudioChanged);
    watch(&EditorModel::audioMessageChanged);
    const auto mic = [this] { return this->model().hasMic(); };
    const auto cleaning = [this, mic] { return mic() && this->model().cleaningAudio().has_value(); };
    add(new HintText(QStringLiteral("This take has no microphone audio.")), [mic] { return !mic(); });
    toggle(QStringLiteral("Reduce background noise"), bind(field<&EditSettings::noiseReduction>), mic);
    auto* bar = add(new ProgressLine, cleaning);
    bar->setMinimumWidth(0);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onRefresh([this, bar] { bar->setValue(this->model().cleaningAudio().value_or(0)); });
    hint([this, mic] {
        if (!mic())
            return QString();
        if (const auto& fraction = this->model().cleaningAudio())
            return QStringLiteral("Cleaning up your voice… ") + QString::number(percentCut(*fraction))
                 + QStringLiteral("%");
        return this->model().audioMessage().value_or(QString());
    });
    add(new HintText(QStringLiteral("Removes fans, hum, hiss and room noise from your microphone, right on your "
                                    "computer. Your voice stays; system audio isn't changed.")),
        mic);
    refresh();
}

} // namespace quorbel
