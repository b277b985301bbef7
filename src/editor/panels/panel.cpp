#include "editor/panels/panel.h"

#include "app/ui/button_styles.h"
#include "app/ui/color_well.h"
#include "app/ui/segmented_picker.h"
#include "app/ui/switch_row.h"
#include "app/ui/text_labels.h"
#include "app/ui/theme.h"
#include "app/ui/wheel_guard.h"
#include "editor/panels/font_library.h"
#include "editor/window/editor_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorbel {

namespace {

// A menu picker of the sidebar: the wheel scrolls the sidebar past it.
QComboBox* menuBox()
{
    auto* box = new QComboBox;
    passWheelToColumn(box);
    return box;
}

} // namespace

QWidget* titledRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

QColor Panel::toColor(const RGBA& c)
{
    const auto unit = [](double v) { return float(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); };
    return QColor::fromRgbF(unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

Panel::Panel(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setFont(Theme::font(12));
    QPalette text = palette();
    text.setColor(QPalette::WindowText, Theme::text);
    setPalette(text);
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(12);
    connect(&model.document(), &EditDocument::changed, this, &Panel::changed);
}

void Panel::watchSelection()
{
    connect(&document(), &EditDocument::selectionChanged, this, &Panel::refresh, Qt::UniqueConnection);
}

void Panel::changed(EditAspects aspects)
{
    if (aspects.overlaps(watched_))
        refresh();
}

void Panel::refresh()
{
    for (const auto& show : shows_)
        show();
}

void Panel::addRow(QWidget* row, std::function<bool()> shown)
{
    rows_->addWidget(row);
    if (shown)
        onRefresh([row, shown = std::move(shown)] { row->setVisible(shown()); });
}

ValueSlider* Panel::slider(const QString& title, double minimum, double maximum, Binding<double> value,
                           ValueSlider::Format format, std::function<bool()> shown)
{
    auto* s = add(new ValueSlider(title, minimum, maximum, std::move(format)), std::move(shown));
    connect(s, &ValueSlider::moved, this, [set = value.set](double v) { set(v); });
    onRefresh([s, get = std::move(value.get)] { s->setValue(get()); });
    return s;
}

SwitchRow* Panel::toggle(const QString& title, Binding<bool> value, std::function<bool()> shown)
{
    return add(bindSwitch(new SwitchRow(title), std::move(value)), std::move(shown));
}

SwitchRow* Panel::bindSwitch(SwitchRow* row, Binding<bool> value)
{
    connect(row, &SwitchRow::toggled, this, [set = std::move(value.set)](bool on) { set(on); });
    onRefresh([row, get = std::move(value.get)] { row->setOn(get()); });
    return row;
}

ColorWell* Panel::bindWell(ColorWell* well, Binding<RGBA> value)
{
    connect(well, &ColorWell::picked, this, [set = std::move(value.set)](const QColor& c) { set(RGBA::fromColor(c)); });
    onRefresh([well, get = std::move(value.get)] { well->setColor(toColor(get())); });
    return well;
}

SwitchRow* Panel::toggle(const QString& title, std::function<bool()> value, std::function<void(bool)> change,
                         std::function<bool()> shown)
{
    return add(bindSwitch(new SwitchRow(title), {std::move(value), std::move(change)}), std::move(shown));
}

SegmentedPicker* Panel::segmentsOf(QStringList labels, Binding<int> index, std::function<bool()> shown)
{
    auto* p = add(new SegmentedPicker(std::move(labels)), std::move(shown));
    connect(p, &SegmentedPicker::activated, this, [set = index.set](int i) { set(i); });
    onRefresh([p, get = std::move(index.get)] { p->setCurrent(get()); });
    return p;
}

QComboBox* Panel::menuOf(const QString& title, QStringList labels, Binding<int> index, std::function<bool()> shown)
{
    auto* box = menuBox();
    box->addItems(labels);
    add(titledRow(title, box), std::move(shown));
    connect(box, &QComboBox::activated, this, [set = index.set](int i) { set(i); });
    onRefresh([box, get = std::move(index.get)] {
        const QSignalBlocker block(box);
        box->setCurrentIndex(get());
    });
    return box;
}

ColorWell* Panel::color(const QString& title, bool allowsAlpha, Binding<RGBA> value, std::function<bool()> shown)
{
    auto* well = bindWell(new ColorWell(allowsAlpha), std::move(value));
    add(title.isEmpty() ? static_cast<QWidget*>(well) : titledRow(title, well), std::move(shown));
    return well;
}

QComboBox* Panel::fontMenu(const QString& title, Binding<std::string> value, std::function<bool()> shown)
{
    static const QStringList builtIn {QStringLiteral("System"), QStringLiteral("Rounded"), QStringLiteral("Serif"),
                                      QStringLiteral("Mono")};
    auto* box = menuBox();
    box->addItems(builtIn);
    box->insertSeparator(box->count());
    box->addItems(FontLibrary::families());
    // Long family names must not widen the sidebar.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    const int offered = box->count();
    add(titledRow(title, box), std::move(shown));
    connect(box, &QComboBox::activated, this,
            [box, set = std::move(value.set)](int i) { set(box->itemText(i).toStdString()); });
    onRefresh([box, offered, get = std::move(value.get)] {
        const QString name = QString::fromStdString(get());
        const QSignalBlocker block(box);
        int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0 || index == builtIn.size() || index >= offered) {
            // The name is not offered here: an entry of its own, the last.
            if (box->count() > offered)
                box->setItemText(offered, name);
            else
                box->addItem(name);
            index = offered;
        } else if (box->count() > offered) {
            box->removeItem(offered);
        }
        box->setCurrentIndex(index);
    });
    return box;
}

int Panel::percentCut(double fraction)
{
    return std::isfinite(fraction) ? int(std::clamp(fraction, 0.0, 1.0) * 100) : 0;
}

void Panel::progress(std::function<std::optional<double>()> progress, std::function<std::optional<QString>()> message,
                     const QString& words, std::function<bool()> shown)
{
    const auto visible = [shown](bool more) { return more && (!shown || shown()); };
    auto* bar = add(new ProgressLine, [progress, visible] { return visible(progress().has_value()); });
    bar->setMinimumWidth(0);
    bar->setMaximumWidth(QWIDGETSIZE_MAX);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    onRefresh([bar, progress] { bar->setValue(progress().value_or(0)); });
    hint([progress, message, words, visible] {
        if (!visible(true))
            return QString();
        if (const auto fraction = progress())
            return words + QString::number(percentCut(*fraction)) + QStringLiteral("%");
        return message().value_or(QString());
    });
}

StyledButton* Panel::button(const QString& title, std::function<void()> action, std::function<bool()> shown)
{
    auto* b = add(new StyledButton(title, SidebarButtonStyle {}), std::move(shown));
    connect(b, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return b;
}

QWidget* Panel::hint(std::function<QString()> text)
{
    auto* h = add(new HintText(QString()));
    onRefresh([h, text = std::move(text)] {
        const QString t = text();
        if (h->text() != t)
            h->setText(t);
        h->setVisible(!t.isEmpty());
    });
    return h;
}

} // namespace quorbel
