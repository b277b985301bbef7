#pragma once
// The main window's content while a take is open: the top bar, the middle row
// (the sidebar column, the preview card with its control row, and the script
// column while the script is shown) and the timeline. It keeps no state of
// its own: it shows the editor model and every control calls the model, or
// the two shell actions it is given (back to the takes, a new recording).
// A message in the model's errorMessage shows as an alert until dismissed.

#include "editor/window/editor_view_parts.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLabel;


namespace quorbel {

class ControlRow;
class EditorModel;
class EditorTimeline;
class ExportPanel;
class PreviewCard;
class StyledButton;
class SymbolButton;

// The thin bar of the export's progress.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return value_; }
    QSize sizeHint() const override { return {140, 6}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_ = 0;
};

class EditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 66;
    static constexpr int sidebarWidth = 270;
    static constexpr int scriptWidth = 310;

    EditorView(std::shared_ptr<EditorModel> model, EditorViewActions actions, QWidget* parent = nullptr);
    ~EditorView() override;

    EditorModel& model() const { return *model_; }
    // The timeline's height for a number of extra lane rows.
    static int timelineHeight(int extraRows);

    // The parts the tests and the tour look at.
    QWidget* topBar() const { return topBar_; }
    StyledButton* backButton() const { return back_; }
    QLabel* takeName() const { return takeName_; }
    QWidget* progressGroup() const { return progressGroup_; }
    ProgressLine* progressLine() const { return progressLine_; }
    QLabel* progressText() const { return progressText_; }
    StyledButton* cancelButton() const { return cancel_; }
    SymbolButton* undoButton() const { return undo_; }
    SymbolButton* redoButton() const { return redo_; }
    StyledButton* scriptButton() const { return script_; }
    StyledButton* newRecordingButton() const { return newRecording_; }
    StyledButton* exportButton() const { return export_; }
    QFrame* exportPopup() const { return popup_; }
    ExportPanel* exportPanel() const { return panel_; }
    QWidget* sidebarColumn() const { return sidebar_; }
    QWidget* scriptColumn() const { return scriptColumn_; }
    PreviewCard* previewCard() const { return card_; }
    ControlRow* controlRow() const { return controls_; }
    EditorTimeline* timeline() const { return timeline_; }
    QMessageBox* alert() const { return alert_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    void refresh();
    void refreshScript();
    void refreshTimelineHeight();
    void refreshExportPopup();
    void refreshAlert();

    std::shared_ptr<EditorModel> model_;
    EditorViewActions actions_;
    QWidget* topBar_ = nullptr;
    StyledButton* back_ = nullptr;
    QLabel* takeName_ = nullptr;
    QWidget* progressGroup_ = nullptr;
    ProgressLine* progressLine_ = nullptr;
    QLabel* progressText_ = nullptr;
    StyledButton* cancel_ = nullptr;
    SymbolButton* undo_ = nullptr;
    SymbolButton* redo_ = nullptr;
    StyledButton* script_ = nullptr;
    StyledButton* newRecording_ = nullptr;
    StyledButton* export_ = nullptr;
    QFrame* popup_ = nullptr;
    ExportPanel* panel_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QWidget* scriptColumn_ = nullptr;
    QWidget* scriptPanel_ = nullptr;
    PreviewCard* card_ = nullptr;
    ControlRow* controls_ = nullptr;
    QWidget* timelineBox_ = nullptr;
    EditorTimeline* timeline_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace quorbel
