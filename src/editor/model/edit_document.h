#pragma once
// The edit document of an open take: its value, the undo history of it, the
// selection and the autosave. Every change of the document passes through
// here, so the rules that hold for any change (one undo step per gesture,
// the block rules of a move, notices of what changed, a save after the last
// change) hold whichever control made it.
//
// Confined to the GUI thread, except the save, which its own serial writer
// runs, never queued behind any other work.
//
// A change made while another is being followed (the automatic re-plans a
// change causes) belongs to the outermost one's undo step. Changes are grouped
// into one step by the gesture of the application's current input event
// (platform/desktop/current_input_event.h): a drag from its press to its
// release is one step.

#include "editor/model/edits_store.h"
#include "model/edit_settings.h"
#include "model/time_map.h"

#include <QObject>
#include <QThreadPool>
#include <QUuid>

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

class QTimer;

namespace quorbel {

// The top-level members of the document, in the order they are declared: a
// change notice names the members whose value changed.
enum class EditAspect {
    background, aspect, padding, cornerRadius, shadow, camera, zooms, texts, trimStart, trimEnd, cuts,
    exportHeight, exportHEVC, exportQuality, zoomRamp, motionBlur, zoomStyle, lensSize, cursor, captions,
    captionStyle, showKeys, exportGIF, blurs, cameraMoments, spotlightSize, cameraShrinkOnZoom, autoSpotlight,
    sections, autoLayout, noiseReduction, smartVertical, music, privacy,
};

namespace edit_detail {

// In the order of EditAspect.
inline constexpr auto members = std::make_tuple(
    &EditSettings::background, &EditSettings::aspect, &EditSettings::padding, &EditSettings::cornerRadius,
    &EditSettings::shadow, &EditSettings::camera, &EditSettings::zooms, &EditSettings::texts,
    &EditSettings::trimStart, &EditSettings::trimEnd, &EditSettings::cuts, &EditSettings::exportHeight,
    &EditSettings::exportHEVC, &EditSettings::exportQuality, &EditSettings::zoomRamp, &EditSettings::motionBlur,
    &EditSettings::zoomStyle, &EditSettings::lensSize, &EditSettings::cursor, &EditSettings::captions,
    &EditSettings::captionStyle, &EditSettings::showKeys, &EditSettings::exportGIF, &EditSettings::blurs,
    &EditSettings::cameraMoments, &EditSettings::spotlightSize, &EditSettings::cameraShrinkOnZoom,
    &EditSettings::autoSpotlight, &EditSettings::sections, &EditSettings::autoLayout,
    &EditSettings::noiseReduction, &EditSettings::smartVertical, &EditSettings::music, &EditSettings::privacy);

inline constexpr std::size_t memberCount = std::tuple_size_v<decltype(members)>;
static_assert(memberCount == std::size_t(EditAspect::privacy) + 1);

template <auto Member>
consteval EditAspect aspectOf()
{
    std::size_t index = memberCount;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        const auto match = [&](std::size_t i, auto candidate) {
            if constexpr (std::is_same_v<decltype(candidate), decltype(Member)>)
                if (candidate == Member)
                    index = i;
        };
        (match(I, std::get<I>(members)), ...);
    }(std::make_index_sequence<memberCount>());
    if (index == memberCount)
        throw "not a member of EditSettings"; // fails the constant evaluation
    return EditAspect(index);
}

template <typename T>
T& memberAt(T& value)
{
    return value;
}

template <typename T, typename Member, typename... Rest>
auto& memberAt(T& value, Member member, Rest... rest)
{
    return memberAt(value.*member, rest...);
}

} // namespace edit_detail

// A set of aspects.
class EditAspects {
public:
    void add(EditAspect a) { bits_.set(std::size_t(a)); }
    bool has(EditAspect a) const { return bits_.test(std::size_t(a)); }
    bool overlaps(const EditAspects& other) const { return (bits_ & other.bits_).any(); }
    bool operator==(const EditAspects&) const = default;
    // The members whose values differ between two documents.
    static EditAspects between(const EditSettings& a, const EditSettings& b);

private:
    std::bitset<edit_detail::memberCount> bits_;
};

// A member of the document, as a path of members from EditSettings checked
// at compile time: field<&EditSettings::background, &BackgroundSettings::blur>.
template <auto Member, auto... Path>
struct Field {
    static constexpr EditAspect aspect = edit_detail::aspectOf<Member>();
    static auto& in(EditSettings& s) { return edit_detail::memberAt(s, Member, Path...); }
    static const auto& in(const EditSettings& s) { return edit_detail::memberAt(s, Member, Path...); }
    using Value = std::remove_cvref_t<decltype(in(std::declval<EditSettings&>()))>;
};

template <auto Member, auto... Path>
inline constexpr Field<Member, Path...> field {};

// What is selected: at most one thing, by construction.
template <int Kind>
struct SelectedItem {
    QUuid id;
    bool operator==(const SelectedItem&) const = default;
};
using SelectedCut = SelectedItem<0>;
using SelectedZoom = SelectedItem<1>;
using SelectedText = SelectedItem<2>;
using SelectedCaption = SelectedItem<3>;
using SelectedMoment = SelectedItem<4>;
using SelectedSection = SelectedItem<5>;
using SelectedBlur = SelectedItem<6>;
struct SelectedMusic {
    bool operator==(const SelectedMusic&) const = default;
};
// A range of source seconds chosen for cutting.
struct SelectedRange {
    Span range;
    bool operator==(const SelectedRange&) const = default;
};
using EditSelection = std::variant<std::monostate, SelectedRange, SelectedCut, SelectedZoom, SelectedText,
                                   SelectedCaption, SelectedMoment, SelectedSection, SelectedMusic, SelectedBlur>;

// The id of the selection when it is of kind `Selected`.
template <typename Selected>
std::optional<QUuid> selectedId(const EditSelection& selection)
{
    if (const auto* s = std::get_if<Selected>(&selection))
        return s->id;
    return std::nullopt;
}

// The timed items a block of the timeline (or a panel) moves.
enum class ItemKind { zoom, text, section, spotlight, blur, music, caption };

class EditDocument : public QObject {
    Q_OBJECT
public:
    // `opened`: the document as "edits.json" of `folder` read.
    EditDocument(const std::filesystem::path& folder, const EditDecodeResult& opened, QObject* parent = nullptr);
    ~EditDocument() override;

    const EditSettings& value() const { return value_; }

    // One change: the whole document.
    void assign(EditSettings next);
    // One change of one member.
    template <auto... Path>
    void set(Field<Path...> f, typename Field<Path...>::Value v)
    {
        transaction([&](EditSettings& s) { f.in(s) = std::move(v); });
    }
    // One change of several members: `edit` changes a copy, which is assigned.
    template <typename Edit>
    void transaction(Edit&& edit)
    {
        EditSettings copy = value_;
        std::forward<Edit>(edit)(copy);
        assign(std::move(copy));
    }
    // A block moved or resized to [start, end], as one change, with what a
    // move means for its kind: a moved caption loses its word timings, a moved
    // section becomes the user's, a moved spotlight ends automatic spotlights,
    // music reaching the take's end follows the take's length. False, and
    // nothing changed, when the item is gone.
    bool moveItem(ItemKind kind, const QUuid& id, double start, double end);
    // The length of the take's media, for the music's rule.
    void setTakeDuration(double seconds) { takeDuration_ = seconds; }

    // The change being followed now (0 outside an assignment), and the last
    // change made. Work it sets off that assigns later passes it to answer():
    // the answer then joins that change's undo step however late it comes,
    // unless another change, an undo or a redo came in between; then it is a
    // step of its own.
    std::uint64_t changeBeingFollowed() const { return depth_ > 0 ? serial_ : 0; }
    std::uint64_t lastChange() const { return serial_; }
    void answer(std::uint64_t cause, EditSettings next);

    // A change that follows the document rather than the user (covers
    // matched to a finished scan, a state restored by undo): it makes no undo
    // step of its own and the automatic plans do not answer it.
    void follow(EditSettings next);
    // In an assignment made by undo, redo or follow().
    bool restoring() const { return restoring_; }

    // Called within every assignment, after the value changed and before the
    // change is recorded: the editor's answers to a change (re-plans, covers,
    // the preview). Assignments made there belong to the same undo step.
    void setFollower(std::function<void(const EditSettings& old)> follower) { follower_ = std::move(follower); }

    // The undo history: snapshots, 200 deep. Changes before startHistory()
    // (the take still opening) are saved but not undoable.
    void startHistory() { recording_ = true; }
    void undo();
    void redo();
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }
    // Steps recorded. The step of the last change stays open until another
    // gesture changes the document, 0.6 s pass after it (its button released)
    // or undo is pressed. Keys and wheel turns 0.6 s apart at most are one
    // gesture.
    std::size_t undoDepth() const { return undoStack_.size(); }
    bool stepOpen() const { return stepStart_.has_value(); }

    // The selection. Undo and redo drop a selected item the restored
    // document no longer holds.
    const EditSelection& selection() const { return selection_; }
    void select(EditSelection next);

    // Whether the document holds changes that "edits.json" has not received.
    bool hasUnsavedChanges() const { return store_->savedVersion() != serial_; }
    // The waiting save gives way to one written at once, after any save
    // still running.
    EditsStore::Outcome saveAtOnce();
    // Closing: as saveAtOnce(), and nothing is written after it.
    EditsStore::Outcome close();

signals:
    // Every assignment, before it is followed.
    void assigned();
    // After every assignment: the members whose values it changed (none are
    // named when it changed nothing).
    void changed(EditAspects aspects);
    void selectionChanged(EditSelection old);
    // A spotlight was moved by hand while spotlights were automatic: they are
    // the user's from now on.
    void spotlightsTakenByHand();
    void canUndoChanged();
    void canRedoChanged();
    // A save failed or a damaged original was kept: the alert's text.
    void saveMessage(QString message);

private:
    void record(const EditSettings& old);
    void closeStep();
    void updateHistoryFlags();
    void undoOrRedo(bool redo);
    void scheduleSave();
    void saveNow();

    EditSettings value_;
    std::function<void(const EditSettings& old)> follower_;
    EditSelection selection_;
    double takeDuration_ = 0;
    int depth_ = 0; // assignments being followed, the outermost first
    std::uint64_t serial_ = 0;    // of the outermost assignment, counted from 1
    std::uint64_t answering_ = 0; // the change answer() answers
    std::uint64_t stepCause_ = 0; // the change that last opened or extended the step, open or closed
    bool restoring_ = false;
    bool recording_ = false;
    bool closed_ = false;

    std::vector<EditSettings> undoStack_;
    std::vector<EditSettings> redoStack_;
    std::optional<EditSettings> stepStart_;
    std::optional<std::uint64_t> stepGesture_; // the gesture of the last change's input event
    bool stepSeries_ = false; // the step began with keys or a wheel turn: more of them join it
    QTimer* stepTimer_ = nullptr;
    bool canUndo_ = false;
    bool canRedo_ = false;

    std::shared_ptr<EditsStore> store_;
    QThreadPool saveWriter_;
    QTimer* pendingSave_ = nullptr; // the autosave 0.4 s after the last change
    bool saveFailing_ = false;      // in a run of failed saves: said once
};

} // namespace quorbel
