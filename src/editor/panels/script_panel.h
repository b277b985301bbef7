#pragma once
// The script beside the preview: transcribing the take, then its words as
// running text in which the spoken word lights up, a click goes to a word and
// its menu cuts words or paragraphs, brings them back or makes a title.
//
// The words are painted by one widget whose layout is kept until the width or
// the paragraphs change: a one-hour transcript is thousands of words, and the
// playhead moving from one to the next repaints only those two.

#include "model/transcript.h"
#include "model/time_map.h"

#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace quorbel {

class EditorModel;

class ScriptWords : public QWidget {
    Q_OBJECT
public:
    explicit ScriptWords(EditorModel& model, QWidget* parent = nullptr);

    // Where word `index` (in reading order) lies, and whether it is cut.
    int wordCount() const { return int(words_.size()); }
    QRectF wordRect(int index);
    bool isCut(int index) const { return !kept_[std::size_t(index)]; }
    const TranscriptWord& word(int index) const { return words_[std::size_t(index)].word; }
    // The word under a point, if any.
    std::optional<int> wordAt(QPointF point);
    // The current word, in reading order.
    std::optional<int> currentIndex() const { return current_; }
    // The menu a right click on word `index` opens.
    QMenu* menuFor(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    struct Placed {
        TranscriptWord word;
        int paragraph = 0;
        QString shown;       // the text and one blank
        double advance = 0;  // its width with the insets
        QRectF rect;
    };
    void takeParagraphs();
    void takeKept();
    void takeCurrent();
    // Lays the words out at `width` (kept until the width or the words
    // change); with `place` false only measures the height.
    double layOut(int width, bool place);

    EditorModel& model_;
    std::vector<Placed> words_;
    std::vector<std::vector<TranscriptWord>> paragraphs_;
    std::vector<bool> kept_;
    std::optional<int> current_;
    int laidOutWidth_ = -1;
    double height_ = 0;
    std::optional<int> pressed_;
};

class ScriptPanel : public QWidget {
    Q_OBJECT
public:
    explicit ScriptPanel(EditorModel& model, QWidget* parent = nullptr);

    enum class State { transcribing, none, ready };
    State state() const;
    ScriptWords* words() const { return words_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    EditorModel& model_;
    QStackedWidget* pages_ = nullptr;
    ScriptWords* words_ = nullptr;
    QLabel* noneError_ = nullptr;
    QLabel* readyError_ = nullptr;
};

} // namespace quorbel
