#pragma once
// The home screen: a header with the product's name and its three actions
// (feedback, the takes folder, a new recording), the "Takes" heading with the
// number of takes, and the grid of take cards, or an empty-state message when
// there are none. It keeps no state: it shows the router's list.

#include <QWidget>

class QLabel;
class QStackedWidget;

namespace quorbel {

class Router;
class StyledButton;
class SymbolButton;
class TakeGrid;
struct ShellHooks;

class StudioHome : public QWidget {
    Q_OBJECT
public:
    StudioHome(Router& router, const ShellHooks& hooks, QWidget* parent = nullptr);

    TakeGrid* grid() const { return grid_; }
    QLabel* countLabel() const { return count_; }
    QWidget* emptyState() const { return empty_; }
    SymbolButton* feedbackButton() const { return feedback_; }
    SymbolButton* folderButton() const { return folder_; }
    StyledButton* newRecordingButton() const { return newRecording_; }

private:
    void showRecordings();

    Router& router_;
    QLabel* count_;
    QStackedWidget* content_;
    TakeGrid* grid_;
    QWidget* empty_;
    SymbolButton* feedback_;
    SymbolButton* folder_;
    StyledButton* newRecording_;
};

} // namespace quorbel
