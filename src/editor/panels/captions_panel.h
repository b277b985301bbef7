#pragma once
// The Captions section: makes captions (from the transcript or a file), sets
// their look, and lists them to correct their words. The list stays light
// with thousands of captions: each row paints its time and words, and one
// text field moves to the row being edited.

#include "editor/panels/panel.h"

#include <QPlainTextEdit>

namespace quorbel {

class CaptionRow;

// The field a caption's words are typed into.
class CaptionField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CaptionField(QWidget* parent = nullptr);

signals:
    void left();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

class CaptionsPanel : public Panel {
    Q_OBJECT
public:
    CaptionsPanel(EditorModel& model, QWidget* parent = nullptr);

    const std::vector<CaptionRow*>& rows() const { return rows_; }
    // The field while a row is being edited (hidden otherwise).
    CaptionField* wordsField() const { return field_; }
    // Starts editing the row of caption `id`, the caret at `point` of the row
    // (none: at the end).
    void edit(CaptionRow* row, std::optional<QPoint> point = std::nullopt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows();
    void fitField();

    QWidget* list_ = nullptr;
    std::vector<CaptionRow*> rows_;
    CaptionField* field_ = nullptr;
    CaptionRow* editing_ = nullptr;
};

// One caption: its start (a click selects it) and its words on a rounded
// ground, one to three lines high.
class CaptionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeWidth = 40;
    static constexpr int kInset = 4;
    static constexpr int kMaxLines = 3;

    explicit CaptionRow(QWidget* parent = nullptr);
    void showCaption(const Caption& caption, bool selected);
    const QUuid& captionId() const { return id_; }
    const QString& words() const { return words_; }
    bool isSelected() const { return selected_; }
    QString time() const { return time_; }
    // Where the words lie, in the row's coordinates.
    QRect wordsRect() const;
    // The lines the words take at the row's width, 1 to 3.
    int lines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void timeClicked();
    void wordsClicked(QPoint at);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int linesAt(int width) const;
    int measureLines(int width) const;

    QUuid id_;
    std::string text_;
    double start_ = -1;
    QString words_;
    QString time_;
    bool selected_ = false;
    mutable int measuredWidth_ = -1;
    mutable int measuredLines_ = 1;
};

} // namespace quorbel
