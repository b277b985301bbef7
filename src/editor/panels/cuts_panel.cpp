#include "editor/panels/cuts_panel.h"

#include "app/ui/format_time.h"
#include "app/ui/link_button.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace quorbel {

CutsPanel::CutsPanel(EditorModel& model, QWidget* parent) : Panel(model, parent)
{
    watch(EditAspect::trimStart);
    watch(EditAspect::trimEnd);
    watch(EditAspect::cuts);
    watchSelection();
    watch(&EditorModel::durationChanged);

    add(new HintText(QStringLiteral("To cut a part out, hold Shift and drag across it on the filmstrip (or press X "
                                    "where it starts and X again where it ends), then press Delete. Click a removed "
                                    "part to put it back.")));
    add(new HintText(QStringLiteral("Press I and O to set where the video starts and ends, or drag the yellow "
                                    "handles.")));
    const auto timeRow = [this](const QString& title, std::function<double()> seconds) {
        auto* row = add(new QWidget);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(plainLabel(title, Theme::font(12), Theme::dim, row));
        auto* time = plainLabel({}, Theme::font(11, QFont::Normal, Theme::Design::monospaced), Theme::text, row);
        layout->addStretch(1);
        layout->addWidget(time);
        onRefresh([time, seconds = std::move(seconds)] { time->setText(formatTimecode(seconds())); });
    };
    timeRow(QStringLiteral("Starts at"), [this] { return settings().trimStart; });
    timeRow(QStringLiteral("Ends at"), [this] { return settings().trimEnd.value_or(this->model().duration()); });

    EditorModel& m = model;
    add(new LinkButton(QStringLiteral("Reset start and end"), Theme::dim, [&m] { m.resetTrim(); }),
        [&m] { return m.isTrimmed(); });
    add(new LinkButton(QStringLiteral("Remove the selected part (Delete)"), Theme::red,
                       [&m] {
                           if (const auto range = m.selectedRange())
                               m.remove(*range);
                       }),
        [&m] { return m.selectedRange().has_value(); });
    const auto selectedCut = [this] {
        return ElementBinding<&EditSettings::cuts>::find(document(), this->model().selectedCut());
    };
    add(new LinkButton(QStringLiteral("Put this part back"), Theme::dim,
                       [&m, selectedCut] {
                           if (const auto cut = selectedCut())
                               m.putBack(Span {cut->read().start, cut->read().end});
                       }),
        [selectedCut] { return selectedCut().has_value(); });
    add(new LinkButton(QStringLiteral("Put everything back"), Theme::dim,
                       [this] {
                           document().set(field<&EditSettings::cuts>, {});
                           this->model().setSelectedCut(std::nullopt);
                       }),
        [this] { return !settings().cuts.empty(); });
    refresh();
}

} // namespace quorbel
