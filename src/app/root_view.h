#pragma once
// The main window's content: the editor while a take is open, the home screen
// otherwise, the recorder's message banner over them, the window background
// behind everything, and the application's start task when it first comes on
// screen (its last step, the crash report's question, once the window is
// exposed).

#include <QString>
#include <QWidget>
#include <optional>

namespace quorbel {

class Router;
class StatusBanner;
class StudioHome;
struct ShellHooks;

class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int bannerMargin = 20;

    RootView(Router& router, ShellHooks& hooks, QWidget* parent = nullptr);

    StudioHome* home() const { return home_; }
    StatusBanner* banner() const { return banner_; }
    QWidget* editorView() const { return editorView_; }

    // The recorder's status text; nothing hides the banner.
    void setStatus(const std::optional<QString>& status);
    std::optional<QString> status() const { return status_; }

signals:
    // The banner's dismiss button was pressed; the status is already cleared.
    void statusDismissed();

protected:
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void startTask();
    // The start task's last step, once the window is on screen.
    void checkForCrashReportOnScreen();
    void showScreen();
    void placeChildren();

    Router& router_;
    ShellHooks& hooks_;
    StudioHome* home_;
    QWidget* editorView_ = nullptr;
    StatusBanner* banner_;
    std::optional<QString> status_;
    bool started_ = false;
};

} // namespace quorbel
