#include "editor/model/edit_document.h"

#include "platform/desktop/current_input_event.h"

#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace quorbel {

namespace {

constexpr std::size_t kUndoLimit = 200;

template <typename List>
auto findId(List& list, const QUuid& id)
{
    return std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
}

// The list each kind of selected item lives in, in the order of the kinds'
// numbers (SelectedItem<0> is a cut, …).
constexpr auto selectedLists = std::make_tuple(&EditSettings::cuts, &EditSettings::zooms, &EditSettings::texts,
                                               &EditSettings::captions, &EditSettings::cameraMoments,
                                               &EditSettings::sections, &EditSettings::blurs);

// Whether the document still holds the item a selection names; a range, the
// music or nothing always stays.
template <int Kind>
bool holds(const EditSettings& s, const SelectedItem<Kind>& selected)
{
    const auto& list = s.*std::get<Kind>(selectedLists);
    return findId(list, selected.id) != list.end();
}

template <typename Other>
bool holds(const EditSettings&, const Other&)
{
    return true;
}

} // namespace

EditAspects EditAspects::between(const EditSettings& a, const EditSettings& b)
{
    EditAspects out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((a.*std::get<I>(edit_detail::members) == b.*std::get<I>(edit_detail::members) ? void()
                                                                                          : out.add(EditAspect(I))),
         ...);
    }(std::make_index_sequence<edit_detail::memberCount>());
    return out;
}

EditDocument::EditDocument(const std::filesystem::path& folder, const EditDecodeResult& opened, QObject* parent)
    : QObject(parent), value_(opened.settings), store_(std::make_shared<EditsStore>(folder, opened.status))
{
    saveWriter_.setMaxThreadCount(1);
    saveWriter_.setObjectName("quorbel.editor.save");
    stepTimer_ = new QTimer(this);
    stepTimer_->setSingleShot(true);
    stepTimer_->setInterval(600);
    connect(stepTimer_, &QTimer::timeout, this, [this] {
        // A gesture is one step from its press to its release, however long
        // the button is held still.
        if (stepGesture_ && stepGesture_ == CurrentInputEvent::heldGesture())
            stepTimer_->start();
        else
            closeStep();
    });
    pendingSave_ = new QTimer(this);
    pendingSave_->setSingleShot(true);
    pendingSave_->setInterval(400);
    connect(pendingSave_, &QTimer::timeout, this, &EditDocument::saveNow);
}

// The save writer's destructor waits for a write under way.
EditDocument::~EditDocument() = default;

void EditDocument::assign(EditSettings next)
{
    EditSettings old = std::exchange(value_, std::move(next));
    if (depth_ == 0)
        ++serial_;
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth {depth_};
    emit assigned();
    if (follower_)
        follower_(old);
    record(old);
    scheduleSave();
    emit changed(EditAspects::between(old, value_));
}

void EditDocument::answer(std::uint64_t cause, EditSettings next)
{
    const std::uint64_t was = std::exchange(answering_, cause);
    assign(std::move(next));
    answering_ = was;
}

void EditDocument::follow(EditSettings next)
{
    const bool was = std::exchange(restoring_, true);
    assign(std::move(next));
    restoring_ = was;
}

bool EditDocument::moveItem(ItemKind kind, const QUuid& id, double start, double end)
{
    EditSettings copy = value_;
    bool found = false;
    const auto move = [&](auto& list, auto&& alsoChange) {
        const auto it = findId(list, id);
        if (it == list.end())
            return;
        it->start = start;
        it->end = end;
        alsoChange(*it);
        found = true;
    };
    const auto nothingElse = [](auto&) {};
    bool tookSpotlights = false;
    switch (kind) {
    case ItemKind::zoom:
        move(copy.zooms, nothingElse);
        break;
    case ItemKind::text:
        move(copy.texts, nothingElse);
        break;
    case ItemKind::blur:
        move(copy.blurs, nothingElse);
        break;
    case ItemKind::section:
        // A section the user moved is theirs: automatic layout plans around it.
        move(copy.sections, [](LayoutSection& s) { s.isAuto = false; });
        break;
    case ItemKind::spotlight:
        move(copy.cameraMoments, nothingElse);
        // Automatic spotlights stop, so the planner never undoes the move.
        tookSpotlights = found && std::exchange(copy.autoSpotlight, false);
        break;
    case ItemKind::caption:
        // Word timings no longer match a moved or resized caption.
        move(copy.captions, [](Caption& c) { c.words.clear(); });
        break;
    case ItemKind::music:
        // The music has no end of its own once it reaches the take's: it then
        // follows the take when trims or the media change its length.
        if (copy.music) {
            copy.music->start = start;
            copy.music->end = end >= takeDuration_ - 0.05 ? std::nullopt : std::optional(end);
            found = true;
        }
        break;
    }
    if (!found)
        return false;
    assign(std::move(copy));
    if (tookSpotlights)
        emit spotlightsTakenByHand();
    return true;
}

void EditDocument::select(EditSelection next)
{
    if (next == selection_)
        return;
    EditSelection old = std::exchange(selection_, std::move(next));
    emit selectionChanged(std::move(old));
}

// ---- the undo history

void EditDocument::record(const EditSettings& old)
{
    if (!recording_ || restoring_ || depth_ > 1 || closed_)
        return;
    if (answering_ && answering_ == stepCause_) {
        // Part of the step of the change it answers, however late it comes:
        // still open, or closed with nothing recorded after it.
        if (stepStart_)
            stepTimer_->start();
        return;
    }
    const auto event = CurrentInputEvent::current();
    const bool series = event && event->continuous;
    const bool sameGesture = event && stepGesture_ == event->gesture;
    if (stepStart_ && !sameGesture && !(series && stepSeries_))
        closeStep();
    if (!stepStart_) {
        stepStart_ = old;
        stepSeries_ = series;
    }
    stepGesture_ = event ? std::optional(event->gesture) : std::nullopt;
    stepCause_ = serial_;
    stepTimer_->start();
    updateHistoryFlags();
}

void EditDocument::closeStep()
{
    stepTimer_->stop();
    if (!stepStart_)
        return;
    EditSettings start = std::move(*stepStart_);
    stepStart_.reset();
    if (!(start == value_)) {
        if (undoStack_.size() >= kUndoLimit)
            undoStack_.erase(undoStack_.begin(), undoStack_.begin() + (undoStack_.size() - kUndoLimit + 1));
        undoStack_.push_back(std::move(start));
        redoStack_.clear();
    } else {
        stepCause_ = 0; // no step is left for a late answer to join
    }
    updateHistoryFlags();
}

void EditDocument::updateHistoryFlags()
{
    const bool undo = !undoStack_.empty() || stepStart_.has_value();
    const bool redo = !redoStack_.empty();
    if (std::exchange(canUndo_, undo) != undo)
        emit canUndoChanged();
    if (std::exchange(canRedo_, redo) != redo)
        emit canRedoChanged();
}

void EditDocument::undo() { undoOrRedo(false); }

void EditDocument::redo() { undoOrRedo(true); }

void EditDocument::undoOrRedo(bool redo)
{
    closeStep();
    stepCause_ = 0; // a late answer to a change undone or redone makes a step of its own
    auto& from = redo ? redoStack_ : undoStack_;
    auto& to = redo ? undoStack_ : redoStack_;
    if (from.empty())
        return;
    EditSettings snapshot = std::move(from.back());
    from.pop_back();
    to.push_back(value_);
    follow(std::move(snapshot));
    if (!std::visit([&](const auto& selected) { return holds(value_, selected); }, selection_))
        select(std::monostate {});
    updateHistoryFlags();
}

// ---- saving

void EditDocument::scheduleSave()
{
    if (closed_)
        return;
    pendingSave_->start();
}

void EditDocument::saveNow()
{
    // The document as it is now: the sequence number keeps an older write
    // from landing over a newer one.
    QtConcurrent::run(&saveWriter_, [store = store_, document = value_, sequence = store_->nextSequence(),
                                     version = serial_] {
        return store->write(document, sequence, version);
    }).then(this, [this](const EditsStore::Outcome& outcome) {
        if (outcome.keptAs)
            emit saveMessage(QString::fromStdString(
                "Some edits of this take couldn't be read. The original was kept as " + *outcome.keptAs + "."));
        if (outcome.failure) {
            // Said once per run of failures; the next change tries again.
            if (!saveFailing_)
                emit saveMessage(QString::fromStdString("Couldn't save your edits: " + *outcome.failure));
            saveFailing_ = true;
        } else if (outcome.written) {
            saveFailing_ = false;
        }
    });
}

EditsStore::Outcome EditDocument::saveAtOnce()
{
    pendingSave_->stop();
    const EditsStore::Outcome outcome = store_->write(value_, store_->nextSequence(), serial_);
    if (outcome.written)
        saveFailing_ = false;
    return outcome;
}

EditsStore::Outcome EditDocument::close()
{
    // The open undo step stays open; the waiting save gives way to this one.
    closed_ = true;
    stepTimer_->stop();
    pendingSave_->stop();
    return store_->write(value_, store_->nextSequence(), serial_, true);
}

} // namespace quorbel
