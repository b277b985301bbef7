#pragma once
// The recorder as the tests drive it: a private home for its settings and
// takes, the event loop run until something holds, pictures of the real X
// screen, the test camera, and a window manager when a case needs one.

#include "capture_support/x_test_support.h"
#include "platform/av/media_test_support.h"
#include "platform/capture/screen_grabber.h"
#include "recording/floating_panel.h"
#include "recording/recorder_controller.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorbel::test {

// Settings and takes in a home of the test's own.
class RecorderHome {
public:
    RecorderHome()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quorbel"));
        QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString((home_.home() / ".config").string()));
    }
    const TempHome& home() const { return home_; }
    std::filesystem::path takes() const { return home_.videosDir() / "Quorbel"; }

private:
    TempHome home_;
};

// Runs the event loop until `done` holds or `seconds` pass.
inline bool pumpUntil(const std::function<bool()>& done, double seconds)
{
    return QTest::qWaitFor(done, static_cast<int>(seconds * 1000));
}

inline void pumpFor(double seconds) { QTest::qWait(static_cast<int>(seconds * 1000)); }

template <class T>
bool finish(const GuiTask<T>& task, double seconds = 60)
{
    return pumpUntil([&] { return task.isDone(); }, seconds);
}

// Ends whatever the recorder is doing (a take is thrown away), so that
// nothing runs on into the next test.
inline void bringToRest(RecorderController& recorder)
{
    if (recorder.phase().is(RecorderPhase::Kind::recording))
        finish(recorder.stopRecording(true));
    recorder.cancelSetup();
    finish(recorder.prepareToQuit());
}

// The entries of a folder; none when it does not exist.
inline std::vector<std::filesystem::path> folders(const std::filesystem::path& root)
{
    std::vector<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(root, ignored))
        found.push_back(e.path());
    return found;
}

// What the X screen shows in `region` (root pixels), as X hands it out.
inline QImage screenPicture(const QRect& region)
{
    // Everything Qt asked for is drawn before the picture is taken.
    QCoreApplication::processEvents();
    capture::ScreenGrabber grabber(1);
    grabber.useRegion({region.x(), region.y(), region.width(), region.height()});
    auto result = grabber.grab();
    if (result.status != capture::GrabResult::Status::ok)
        return {};
    const auto& f = *result.frame;
    return QImage(f.plane(0), f.width(), f.height(), f.stride(0), QImage::Format_RGB32).copy();
}

// A movie's length by ffprobe; 0 when it has none.
inline double probeDuration(const std::filesystem::path& movie)
{
    const auto info = ffprobe(movie);
    if (info.is_object() && info.contains("format") && info["format"].contains("duration"))
        return std::stod(info["format"]["duration"].get<std::string>());
    return 0;
}

inline void saveShot(const QImage& image, const std::string& name)
{
    image.save(QString::fromStdString((screenshotDir("recorder") / name).string()));
}

inline bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// A generated camera, listed first as "Test camera".
inline void useTestCamera()
{
    setenv("QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=640x360:rate=30", 1);
}

// openbox managing the display while it lives.
class WindowManager {
public:
    WindowManager()
    {
        process_.setProgram(QStringLiteral("openbox"));
        process_.setArguments({QStringLiteral("--sm-disable")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        started_ = process_.waitForStarted(10000);
        // Managing once it has put up its check window.
        XClient x;
        started_ = started_ && pumpUntil([&] { return hasCheckWindow(x); }, 20);
    }
    ~WindowManager()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(5000);
    }
    bool running() const { return started_; }

private:
    static bool hasCheckWindow(XClient& x)
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto* a = xcb_intern_atom_reply(x.get(), xcb_intern_atom(x.get(), 0, sizeof name - 1, name), nullptr);
        if (!a)
            return false;
        auto* r = xcb_get_property_reply(
            x.get(), xcb_get_property(x.get(), 0, x.root(), a->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool ok = r && r->value_len == 1;
        std::free(r);
        std::free(a);
        return ok;
    }
    QProcess process_;
    bool started_ = false;
};

} // namespace quorbel::test
