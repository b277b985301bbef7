#pragma once
// What every sidebar panel is made of: a column of rows, each shown or hidden
// by a rule, and controls bound to a value of the edit document. A panel keeps
// no state of its own: a refresh shows the document and the model as they are
// now, silently (showing a value never writes it, and never rebuilds the
// control in use), and a control writes only on the person's own change, as
// one typed edit of the document.
//
// A panel refreshes when a member of the document it watches changes, when
// the selection changes (if it watches it) and on the model's signals it
// watches; binding a control to a field watches that field's member.

#include "app/ui/value_slider.h"
#include "editor/panels/choice_tile.h"
#include "editor/model/edit_document.h"
#include "editor/model/editor_model.h"
#include "model/rgba_color.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace quorbel {

class ColorWell;
class SegmentedPicker;
class StyledButton;
class SwitchRow;

// A value a control shows and writes.
template <typename T>
struct Binding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

// One element of a list of the document picked by its id: the selected
// element's binding. Reading gives the first element with the id, or the copy
// found when the binding was made once none has it; writing replaces the first
// element with the id in one assignment, and is dropped once none has it.
template <auto List>
class ElementBinding {
public:
    using Element = typename std::remove_cvref_t<decltype(std::declval<EditSettings&>().*List)>::value_type;

    // None when no element of the list has `id`.
    static std::optional<ElementBinding> find(EditDocument& document, const std::optional<QUuid>& id)
    {
        if (!id)
            return std::nullopt;
        if (const Element* e = first(document.value(), *id))
            return ElementBinding(document, *id, *e);
        return std::nullopt;
    }

    Element read() const
    {
        const Element* e = first(document_->value(), id_);
        return e ? *e : fallback_;
    }
    void write(const Element& next) const
    {
        if (!first(document_->value(), id_))
            return;
        document_->transaction([&](EditSettings& s) { *first(s, id_) = next; });
    }
    // One member of the element.
    template <typename M>
    Binding<M> member(M Element::*m) const
    {
        return {[b = *this, m] { return b.read().*m; }, [b = *this, m](const M& v) {
                    Element e = b.read();
                    e.*m = v;
                    b.write(e);
                }};
    }

private:
    ElementBinding(EditDocument& document, QUuid id, Element fallback)
        : document_(&document), id_(id), fallback_(std::move(fallback))
    {
    }
    template <typename S>
    static auto first(S& settings, const QUuid& id) -> decltype(&(settings.*List)[0])
    {
        for (auto& e : settings.*List)
            if (e.id == id)
                return &e;
        return nullptr;
    }

    EditDocument* document_;
    QUuid id_;
    Element fallback_;
};

// A value and its label, for the pickers.
template <typename T>
struct Choice {
    T value;
    QString label;
};

class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(EditorModel& model, QWidget* parent = nullptr);

    EditorModel& model() const { return model_; }
    EditDocument& document() const { return model_.document(); }
    const EditSettings& settings() const { return model_.settings(); }

    // Shows the document and the model as they are now.
    void refresh();
    // A colour of the document as the wells show it (components beyond 0…1,
    // from a hand-edited file, shown at their limit).
    static QColor toColor(const RGBA& c);

protected:
    // The rows, top to bottom. `shown` decides at each refresh whether the
    // row is visible; none: always.
    template <typename W>
    W* add(W* row, std::function<bool()> shown = {})
    {
        addRow(row, std::move(shown));
        return row;
    }
    // Runs at each refresh, in the order added.
    void onRefresh(std::function<void()> show) { shows_.push_back(std::move(show)); }
    void watch(EditAspect aspect) { watched_.add(aspect); }
    void watchSelection();
    template <typename Signal>
    void watch(Signal signal)
    {
        connect(&model_, signal, this, &Panel::refresh, Qt::UniqueConnection);
    }

    // A field of the document as a binding; the panel watches its member.
    template <auto... Path>
    Binding<typename Field<Path...>::Value> bind(Field<Path...> f)
    {
        watch(f.aspect);
        return {[this] { return Field<Path...>::in(settings()); },
                [this](const typename Field<Path...>::Value& v) { document().set(Field<Path...> {}, v); }};
    }

    // The element of the document's list `List` selected now, by the model's
    // getter `selected` (selectedZoom, …).
    using SelectedId = std::optional<QUuid> (EditorModel::*)() const;
    template <auto List>
    std::optional<ElementBinding<List>> selectedElement(SelectedId selected) const
    {
        return ElementBinding<List>::find(document(), (model_.*selected)());
    }
    // A member of that element: it reads the element selected at the time (a
    // default value when none is) and writes through its binding. The panel
    // watches the list and the selection.
    template <auto List, typename M>
    Binding<M> selectedMember(SelectedId selected, M ElementBinding<List>::Element::*member)
    {
        watch(Field<List>::aspect);
        watchSelection();
        return {[this, selected, member] {
                    const auto b = selectedElement<List>(selected);
                    return b ? b->read().*member : M {};
                },
                [this, selected, member](const M& v) {
                    if (const auto b = selectedElement<List>(selected))
                        b->member(member).set(v);
                }};
    }

    // The bound controls. Each is made, added as a row and shown at every
    // refresh; `shown` as for add().
    ValueSlider* slider(const QString& title, double minimum, double maximum, Binding<double> value,
                        ValueSlider::Format format = &ValueSlider::percent, std::function<bool()> shown = {});
    SwitchRow* toggle(const QString& title, Binding<bool> value, std::function<bool()> shown = {});
    // A switch that shows a flag but calls an operation of the model.
    SwitchRow* toggle(const QString& title, std::function<bool()> value, std::function<void(bool)> change,
                      std::function<bool()> shown = {});
    template <typename T>
    SegmentedPicker* segments(std::vector<Choice<T>> choices, Binding<T> value, std::function<bool()> shown = {})
    {
        QStringList names = labels(choices);
        return segmentsOf(std::move(names), indexBinding(std::move(choices), std::move(value)), std::move(shown));
    }
    // A titled menu picker: the title at the left, the menu at the right.
    // A value without an entry is shown as an extra entry of its own.
    template <typename T>
    QComboBox* menu(const QString& title, std::vector<Choice<T>> choices, Binding<T> value,
                    std::function<bool()> shown = {})
    {
        QStringList names = labels(choices);
        return menuOf(title, std::move(names), indexBinding(std::move(choices), std::move(value)), std::move(shown));
    }
    // Choice tiles in `columns` columns, one per value with its symbol and
    // label; the tile of the current value is drawn chosen, a click writes
    // its value.
    template <typename T>
    QWidget* tiles(int columns, ChoiceTile::Look look, const std::vector<std::pair<T, QString>>& options,
                   Binding<T> value, std::function<bool()> shown = {})
    {
        std::vector<QWidget*> made;
        for (const auto& [v, symbol] : options) {
            auto* tile = new ChoiceTile(symbol, label(v), look);
            connect(tile, &QAbstractButton::clicked, this, [set = value.set, v = v] { set(v); });
            onRefresh([tile, get = value.get, v = v] { tile->setChosen(get() == v); });
            made.push_back(tile);
        }
        return add(tileGrid(columns, made), std::move(shown));
    }
    // A colour of the document in a titled well (no title: the well alone).
    ColorWell* color(const QString& title, bool allowsAlpha, Binding<RGBA> value, std::function<bool()> shown = {});
    // A titled picker of the text fonts: "System", "Rounded", "Serif",
    // "Mono", a separator, then the installed families. A name it does not
    // offer is shown as an extra entry at the end, and kept.
    QComboBox* fontMenu(const QString& title, Binding<std::string> value, std::function<bool()> shown = {});
    // Binds a control made by the panel itself (placed with add()).
    SwitchRow* bindSwitch(SwitchRow* row, Binding<bool> value);
    ColorWell* bindWell(ColorWell* well, Binding<RGBA> value);
    // A full-width sidebar button.
    StyledButton* button(const QString& title, std::function<void()> action, std::function<bool()> shown = {});
    // A hint whose text is worked out at each refresh; hidden when empty.
    QWidget* hint(std::function<QString()> text);
    // The progress of work under way: while `progress` holds a fraction, a
    // bar and `words` followed by the cut percentage and "%"; otherwise the
    // outcome `message`, if any. `shown` as for add().
    void progress(std::function<std::optional<double>()> progress, std::function<std::optional<QString>()> message,
                  const QString& words, std::function<bool()> shown = {});
    // A fraction as a whole percentage, cut rather than rounded (0.999 reads
    // 99, and 0.29, whose product falls just short in doubles, 28); outside
    // 0…1 at its end, not a number as 0.
    static int percentCut(double fraction);

private:
    template <typename T>
    static QStringList labels(const std::vector<Choice<T>>& choices)
    {
        QStringList out;
        for (const auto& c : choices)
            out << c.label;
        return out;
    }
    // The index of the value among the choices (-1: none of them).
    template <typename T>
    static Binding<int> indexBinding(std::vector<Choice<T>> choices, Binding<T> value)
    {
        auto get = [choices, g = value.get] {
            const T v = g();
            for (std::size_t i = 0; i < choices.size(); ++i)
                if (choices[i].value == v)
                    return int(i);
            return -1;
        };
        auto set = [choices, s = value.set](const int& i) { s(choices[std::size_t(i)].value); };
        return {get, set};
    }
    SegmentedPicker* segmentsOf(QStringList labels, Binding<int> index, std::function<bool()> shown);
    QComboBox* menuOf(const QString& title, QStringList labels, Binding<int> index, std::function<bool()> shown);
    void addRow(QWidget* row, std::function<bool()> shown);
    void changed(EditAspects aspects);

    EditorModel& model_;
    QVBoxLayout* rows_;
    std::vector<std::function<void()>> shows_;
    EditAspects watched_;
};

// A picker row for titled menus: "Font" at the left and its menu at the right.
QWidget* titledRow(const QString& title, QWidget* control);

} // namespace quorbel
