#pragma once
// The panel at the bottom of the editor window: the whole take at one scale,
// fitted to the panel's width. From the top: the filmstrip with its trim
// handles, one lane per kind of timed item of the edit document, and the
// ruler; the playhead lies over all of them. Everything is drawn from the
// editor model, and every change goes through it. The timeline keeps no state
// of its own but the drag origin its two trim handles share.

#include "editor/model/edit_document.h"
#include "editor/window/drag_origin.h"
#include "editor/window/timeline_lane.h"

#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

namespace quorbel {

class EditorModel;
class Filmstrip;
class FilmstripButton;
class PlayheadLine;
class TrimHandle;

class EditorTimeline : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 14;
    static constexpr int topInset = 12;
    static constexpr int spacing = 7;

    explicit EditorTimeline(EditorModel& model, QWidget* parent = nullptr);

    // W: the content's width for a panel width; D: the length the scale uses.
    static double contentWidth(double panelWidth);
    static double scaleDuration(double duration);
    double pps() const;

    // One lane as the timeline draws it now.
    struct LaneContent {
        QString name; // "zooms", "texts", "sections", "spotlights", "blurs", "music", "captions"
        QColor color;
        std::vector<TimelineLane::Block> blocks;
        std::vector<int> rows;
        EditAspect aspect = EditAspect::zooms; // the member of the document the lane shows
    };
    // The lanes shown for the model as it is, in order: zooms and texts
    // always, each other kind while it has items.
    static std::vector<LaneContent> lanes(EditorModel& model);

    Filmstrip* filmstrip() const { return filmstrip_; }
    TrimHandle* trimHandle(bool isStart) const { return isStart ? startHandle_ : endHandle_; }
    PlayheadLine* playhead() const { return playhead_; }
    TimelineRuler* ruler() const { return ruler_; }
    // The lane named so, or nullptr while it is not shown.
    TimelineLane* lane(const QString& name) const;
    // The button on the selected removed part, and the one on the chosen range.
    FilmstripButton* putBackButton() const { return putBack_; }
    FilmstripButton* removeButton() const { return remove_; }
    const DragOrigin& trimDrag() const { return trimDrag_; }
    // The height of the content with its insets.
    int contentHeight() const { return contentHeight_; }

    QSize sizeHint() const override { return {900, 170}; }

signals:
    void contentHeightChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // Rebuilds the lanes of the `changed` members of the document (all when none is named).
    void relayout(std::optional<EditAspects> changed = std::nullopt);
    void tapLane(double x);

    EditorModel& model_;
    DragOrigin trimDrag_;
    Filmstrip* filmstrip_;
    TrimHandle* startHandle_;
    TrimHandle* endHandle_;
    FilmstripButton* putBack_;
    FilmstripButton* remove_;
    TimelineRuler* ruler_;
    PlayheadLine* playhead_;
    std::vector<std::pair<QString, TimelineLane*>> lanes_;
    int contentHeight_ = 0;
};

// A tag on the filmstrip that is also a button ("Put back", "Remove 2.0s").
class FilmstripButton : public QWidget {
    Q_OBJECT
public:
    explicit FilmstripButton(QWidget* parent = nullptr);
    void set(const QString& symbol, const QString& text, const QColor& fill, const QColor& textColor);
    QString text() const { return text_; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString symbol_, text_;
    QColor fill_, textColor_;
    bool down_ = false;
};

} // namespace quorbel
