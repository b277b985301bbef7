#pragma once
// The Text section: adds titles, lists them when there are several, and
// edits the selected one.

#include "editor/panels/panel.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

namespace quorbel {

// A row of the list of texts: its words (or "Empty text") and its start.
class TextRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextRow(QWidget* parent = nullptr);
    void showText(const TextOverlay& text, bool selected);
    const QUuid& textId() const { return id_; }
    bool isSelected() const { return selected_; }
    const QString& time() const { return time_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QUuid id_;
    QString time_;
    bool selected_ = false;
};

// The text field of a title: one to four lines high, growing as lines are
// added.
class TitleField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TitleField(QWidget* parent = nullptr);
    // The lines it is high now.
    int shownLines() const;

private:
    void fit();
};

class TextPanel : public Panel {
    Q_OBJECT
public:
    TextPanel(EditorModel& model, QWidget* parent = nullptr);

    QWidget* list() const { return list_; }
    TitleField* field() const { return field_; }

private:
    void showList();

    QWidget* list_ = nullptr;
    std::vector<TextRow*> rows_;
    TitleField* field_ = nullptr;
};

} // namespace quorbel
