#pragma once
// The small panel under the editor's Export button: format, frame size and
// quality of the export, the size it is expected to reach, the edited length,
// and the button that starts it. Every choice is a field of the edit document,
// written through the model (saved and undoable); the panel keeps no state of
// its own and shows the document as it is whenever it changes.

#include <QWidget>

class QComboBox;
class QLabel;

namespace quorbel {

class EditorModel;
class SegmentedPicker;
class StyledButton;

class ExportPanel : public QWidget {
    Q_OBJECT
public:
    explicit ExportPanel(EditorModel& model, QWidget* parent = nullptr);

    // The format picker's choice: 0 H.264, 1 HEVC, 2 GIF.
    static int formatChoice(bool gif, bool hevc);

    // The parts the tests and the tour look at.
    QComboBox* formatPicker() const { return format_; }
    SegmentedPicker* sizePicker() const { return size_; }
    SegmentedPicker* qualityPicker() const { return quality_; }
    QLabel* estimateLine() const { return estimate_; }
    QLabel* lengthLine() const { return length_; }
    StyledButton* exportButton() const { return button_; }

    // 320 wide and as tall as its content at that width (a long estimate
    // line wraps).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void chooseFormat(int choice);
    void refresh(); // the document and the model as they are now
    void startExport();

    EditorModel& model_;
    QComboBox* format_ = nullptr;
    QWidget* sizeSection_ = nullptr;
    SegmentedPicker* size_ = nullptr;
    QLabel* gifSize_ = nullptr;
    QWidget* qualitySection_ = nullptr;
    SegmentedPicker* quality_ = nullptr;
    QLabel* estimate_ = nullptr;
    QLabel* length_ = nullptr;
    StyledButton* button_ = nullptr;
};

} // namespace quorbel
