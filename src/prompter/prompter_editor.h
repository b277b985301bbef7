#pragma once
// The script editor: a small dark panel under the strip where the person
// pastes or types the script, or opens it from a file. Every keystroke goes
// straight into the teleprompter's script, which is stored at once.

#include <QWidget>

class QPlainTextEdit;

namespace quorbel {

class StyledButton;
class Teleprompter;

class PrompterEditor : public QWidget {
    Q_OBJECT
public:
    explicit PrompterEditor(Teleprompter& prompter, QWidget* parent = nullptr);

    // The footnote: whether the panels stay out of recordings decides its end.
    static QString footnote(bool panelsShowInRecordings);

    QPlainTextEdit* textEdit() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Teleprompter& prompter_;
    QPlainTextEdit* text_;
    StyledButton* done_;
};

} // namespace quorbel
