#include "editor/window/editor_timeline.h"

#include "app/ui/format_time.h"
#include "app/ui/theme.h"
#include "app/ui/tour_anchor.h"
#include "editor/model/editor_model.h"
#include "editor/window/filmstrip.h"
#include "editor/window/playhead_line.h"
#include "editor/window/timeline_shapes.h"
#include "editor/window/trim_handle.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace quorbel {

namespace {

// A moved or resized block is one move of its item in the document, which
// holds what a move means for each kind.
auto moves(ItemKind kind)
{
    return [kind](EditorModel& model, const QUuid& id, double s, double e) {
        model.document().moveItem(kind, id, s, e);
    };
}

QString blurLabel(BlurStyle style)
{
    switch (style) {
    case BlurStyle::blur:
        return QStringLiteral("Blur");
    case BlurStyle::pixelate:
        return QStringLiteral("Pixelate");
    case BlurStyle::solid:
        return QStringLiteral("Solid");
    }
    return {};
}

QString sectionLabel(const LayoutSection& section)
{
    QString kind;
    switch (section.kind) {
    case SectionKind::cameraOnly:
        kind = QStringLiteral("Camera only");
        break;
    case SectionKind::split:
        kind = QStringLiteral("Side by side");
        break;
    case SectionKind::screenOnly:
        kind = QStringLiteral("Screen only");
        break;
    }
    return section.isAuto ? kind + QStringLiteral(" \u00B7 Auto") : kind;
}

// The music as its block shows it: one item, always inside the take.
struct MusicBlock {
    QUuid id; // the lane's only block: any fixed id keeps its widget through a drag
    double start = 0;
    double end = 0;
    QString title;
};

MusicBlock musicBlock(const MusicSettings& music, double duration)
{
    const double s = std::max(0.0, std::min(duration, music.start));
    const double e = std::max(s, std::min(duration, music.end.value_or(duration)));
    return MusicBlock {QUuid(), s, e, QString::fromStdString(music.title)};
}

// One block per item, in the order of `items`. `select` and `change` are
// called with the model and the block's id; a block is selected when its id
// is `selected`.
template <typename Items, typename Label, typename Select, typename Change>
std::vector<TimelineLane::Block> blocksOf(EditorModel& model, const Items& items, Label label,
                                          const std::optional<QUuid>& selected, Select select, Change change)
{
    std::vector<TimelineLane::Block> out;
    for (const auto& item : items) {
        const QUuid id = item.id;
        EditorModel* m = &model;
        out.push_back(TimelineLane::Block {
            id, item.start, item.end, label(item), selected == id, [m, id, select] { std::invoke(select, *m, id); },
            [m, id, change](double s, double e) { change(*m, id, s, e); }});
    }
    return out;
}

} // namespace

EditorTimeline::EditorTimeline(EditorModel& model, QWidget* parent)
    : QWidget(parent), model_(model), filmstrip_(new Filmstrip(model, this)),
      startHandle_(new TrimHandle(model, trimDrag_, true, this)),
      endHandle_(new TrimHandle(model, trimDrag_, false, this)), putBack_(new FilmstripButton(this)),
      remove_(new FilmstripButton(this)), ruler_(new TimelineRuler(this)),
      playhead_(new PlayheadLine(model.clock(), this))
{
    // The tour points at the filmstrip as the timeline.
    filmstrip_->setObjectName(QStringLiteral("editor.timeline"));
    setTourAnchor(filmstrip_, QStringLiteral("editor.timeline"));
    setAttribute(Qt::WA_NoSystemBackground);
    putBack_->set(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Put back"), Qt::white, Qt::black);
    putBack_->setObjectName(QStringLiteral("putBack"));
    remove_->setObjectName(QStringLiteral("removeRange"));
    remove_->setToolTip(QStringLiteral("Remove this part (Delete). What's on either side joins up."));
    connect(putBack_, &FilmstripButton::clicked, this, [this] {
        const auto id = model_.selectedCut();
        for (const CutRange& c : model_.settings().cuts)
            if (id == c.id) {
                model_.putBack(Span {c.start, c.end});
                return;
            }
    });
    connect(remove_, &FilmstripButton::clicked, this, [this] {
        if (const auto r = model_.selectedRange())
            model_.remove(*r);
    });
    // A change of the document rebuilds the lanes of what it changed; a drag
    // of one block leaves the other lanes as they are.
    connect(&model_.document(), &EditDocument::changed, this, [this](EditAspects changed) { relayout(changed); });
    for (auto signal : {&EditorModel::durationChanged,
                        &EditorModel::selectedZoomChanged, &EditorModel::selectedTextChanged,
                        &EditorModel::selectedBlurChanged, &EditorModel::selectedCutChanged,
                        &EditorModel::selectedRangeChanged, &EditorModel::selectedCaptionChanged,
                        &EditorModel::selectedMomentChanged, &EditorModel::selectedSectionChanged,
                        &EditorModel::selectedMusicChanged})
        connect(&model_, signal, this, [this] { relayout(); });
    relayout();
}

double EditorTimeline::contentWidth(double panelWidth) { return std::max(1.0, panelWidth - 2 * inset); }

double EditorTimeline::scaleDuration(double duration) { return std::max(0.1, duration); }

double EditorTimeline::pps() const { return contentWidth(width()) / scaleDuration(model_.duration()); }

std::vector<EditorTimeline::LaneContent> EditorTimeline::lanes(EditorModel& model)
{
    const EditSettings& settings = model.settings();
    std::vector<LaneContent> out;
    out.push_back({QStringLiteral("zooms"), Theme::blue,
                   blocksOf(
                       model, settings.zooms,
                       [](const ZoomSegment& z) { return QString::asprintf("%.1f\u00D7", z.scale); },
                       model.selectedZoom(), &EditorModel::selectZoom, moves(ItemKind::zoom)),
                   model.zoomRows(), EditAspect::zooms});
    out.push_back({QStringLiteral("texts"), Theme::orange,
                   blocksOf(
                       model, settings.texts, [](const TextOverlay& t) { return QString::fromStdString(t.text); },
                       model.selectedText(), &EditorModel::selectText, moves(ItemKind::text)),
                   model.textRows(), EditAspect::texts});
    if (!settings.sections.empty())
        out.push_back({QStringLiteral("sections"), Theme::green,
                       blocksOf(model, settings.sections, sectionLabel, model.selectedSection(),
                                &EditorModel::selectSection, moves(ItemKind::section)),
                       model.sectionRows(), EditAspect::sections});
    if (!settings.cameraMoments.empty())
        out.push_back({QStringLiteral("spotlights"), Theme::yellow,
                       blocksOf(
                           model, settings.cameraMoments,
                           [](const CameraMoment&) { return QStringLiteral("Spotlight"); }, model.selectedMoment(),
                           &EditorModel::selectMoment, moves(ItemKind::spotlight)),
                       model.momentRows(), EditAspect::cameraMoments});
    if (!settings.blurs.empty())
        out.push_back({QStringLiteral("blurs"), Theme::text,
                       blocksOf(
                           model, settings.blurs, [](const BlurRegion& b) { return blurLabel(b.style); },
                           model.selectedBlur(), &EditorModel::selectBlur, moves(ItemKind::blur)),
                       model.blurRows(), EditAspect::blurs});
    if (settings.music) {
        const MusicBlock music = musicBlock(*settings.music, model.duration());
        out.push_back({QStringLiteral("music"), Theme::pink,
                       blocksOf(
                           model, std::array {music},
                           [](const MusicBlock& b) { return QStringLiteral("\u266A ") + b.title; },
                           model.selectedMusic() ? std::optional(music.id) : std::nullopt,
                           [](EditorModel& m, const QUuid&) { m.selectMusic(); }, moves(ItemKind::music)),
                       {}, EditAspect::music});
    }
    if (!settings.captions.empty())
        out.push_back({QStringLiteral("captions"), Theme::purple,
                       blocksOf(model, settings.captions,
                                [](const Caption& c) { return QString::fromStdString(c.text); },
                                model.selectedCaption(), &EditorModel::selectCaption, moves(ItemKind::caption)),
                       model.captionRows(), EditAspect::captions});
    return out;
}

TimelineLane* EditorTimeline::lane(const QString& name) const
{
    for (const auto& [n, lane] : lanes_)
        if (n == name)
            return lane;
    return nullptr;
}

void EditorTimeline::tapLane(double x)
{
    // The spotlight, section, blur and range selections stay as they are.
    model_.setSelectedMusic(false);
    model_.setSelectedZoom(std::nullopt);
    model_.setSelectedText(std::nullopt);
    model_.setSelectedCut(std::nullopt);
    model_.setSelectedCaption(std::nullopt);
    const double p = pps();
    model_.seek(p > 0 ? x / p : 0);
}

void EditorTimeline::relayout(std::optional<EditAspects> changed)
{
    const double W = contentWidth(width());
    const double duration = model_.duration();
    const double p = pps();
    const int w = static_cast<int>(std::lround(W));
    const auto x0 = [&](double t) { return inset + t * p; };
    filmstrip_->setGeometry(inset, topInset, w, Filmstrip::stripHeight);
    filmstrip_->setPps(p);

    // The lanes, reusing the widget of a lane that stays.
    std::vector<LaneContent> contents = lanes(model_);
    std::vector<std::pair<QString, TimelineLane*>> kept;
    int y = topInset + Filmstrip::stripHeight + spacing;
    for (LaneContent& c : contents) {
        TimelineLane* lane = this->lane(c.name);
        const bool rebuild = !lane || !changed || changed->has(c.aspect);
        if (!lane) {
            lane = new TimelineLane(this);
            lane->setObjectName(QStringLiteral("lane.") + c.name);
        }
        const int rows = c.rows.empty() ? 1 : 1 + *std::max_element(c.rows.begin(), c.rows.end());
        const int h = TimelineLane::heightFor(rows);
        lane->setGeometry(inset - TimelineLane::margin, y, w + 2 * TimelineLane::margin, h);
        if (rebuild)
            lane->set(c.color, p, duration, rows, std::move(c.blocks), c.rows, [this](double x) { tapLane(x); });
        lane->show();
        kept.emplace_back(c.name, lane);
        y += h + spacing;
    }
    for (const auto& [name, lane] : lanes_)
        if (std::none_of(kept.begin(), kept.end(), [&](const auto& k) { return k.second == lane; })) {
            lane->hide();
            lane->deleteLater();
        }
    lanes_ = std::move(kept);

    ruler_->setGeometry(inset, y, w + inset, TimelineRuler::rulerHeight);
    ruler_->set(p, duration, [this](double t) { model_.seek(t); });
    if (const int h = y + TimelineRuler::rulerHeight + topInset; h != contentHeight_) {
        contentHeight_ = h;
        emit contentHeightChanged();
    }

    // Over the strip: the buttons of the selected cut and of the chosen range.
    const EditSettings& s = model_.settings();
    const auto placeOver = [&](FilmstripButton* button, const QRectF& frame) {
        const QSize size = button->sizeHint();
        button->setGeometry(static_cast<int>(std::lround(inset + frame.center().x() - size.width() / 2.0)),
                            static_cast<int>(std::lround(topInset + frame.center().y() - size.height() / 2.0)),
                            size.width(), size.height());
        button->show();
        button->raise();
    };
    const auto cut = std::find_if(s.cuts.begin(), s.cuts.end(), [&](const CutRange& c) { return model_.selectedCut() == c.id; });
    if (cut != s.cuts.end())
        placeOver(putBack_, Filmstrip::cutFrame(cut->start, cut->end, p));
    else
        putBack_->hide();
    if (const auto r = model_.selectedRange()) {
        remove_->set(QStringLiteral("scissors"), QStringLiteral("Remove ") + formatSeconds(r->end - r->start),
                     Theme::red, Qt::white);
        placeOver(remove_, Filmstrip::rangeFrame(r->start, r->end, p));
    } else {
        remove_->hide();
    }

    // The trim handles, centred on the two ends of the kept part.
    const double end = s.trimEnd.value_or(duration);
    for (auto [handle, t] : {std::pair(startHandle_, s.trimStart), std::pair(endHandle_, end)}) {
        handle->setPps(p);
        handle->move(static_cast<int>(std::lround(x0(t) - TrimHandle::handleWidth / 2.0)), topInset);
        handle->raise();
    }

    playhead_->set(inset, p, height() - 16, duration, [this](double t) { model_.seek(t); });
    playhead_->raise();
    playhead_->grip()->raise();
}

void EditorTimeline::resizeEvent(QResizeEvent*) { relayout(); }

void EditorTimeline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(smoothRect(QRectF(rect()), 14), Theme::panel);
    p.strokePath(smoothRect(panel, 14), QPen(Theme::stroke, 1));
}

// ---- the buttons on the strip

FilmstripButton::FilmstripButton(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void FilmstripButton::set(const QString& symbol, const QString& text, const QColor& fill, const QColor& textColor)
{
    if (symbol == symbol_ && text == text_ && fill == fill_ && textColor == textColor_)
        return;
    symbol_ = symbol;
    text_ = text;
    fill_ = fill;
    textColor_ = textColor;
    updateGeometry();
    update();
}

QSize FilmstripButton::sizeHint() const { return FilmstripPill {symbol_, text_, fill_, textColor_}.size() + QSize(4, 4); }

void FilmstripButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (down_)
        p.setOpacity(0.75);
    FilmstripPill {symbol_, text_, fill_, textColor_}.paint(p, QRectF(rect()));
}

void FilmstripButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return e->ignore();
    down_ = true;
    update();
}

void FilmstripButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !down_)
        return;
    down_ = false;
    update();
    if (rect().contains(e->position().toPoint()))
        emit clicked();
}

} // namespace quorbel
