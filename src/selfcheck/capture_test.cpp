#include "selfcheck/capture_test.h"

#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/shareable_content.h"
#include "recording/camera_preview_view.h"
#include "recording/capture_engine.h"
#include "recording/screen_recorder.h"
#include "selfcheck/bench_output.h"
#include "selfcheck/frame_stats.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QWidget>

#include <unistd.h>

#include <future>
#include <thread>

namespace quorbel::Bench {

namespace fs = std::filesystem;

namespace {

void waitSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Runs `work` on the main thread and waits for it.
void onMainThread(const std::function<void()>& work)
{
    if (!QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void configure(CaptureEngine& engine, std::optional<std::string> camera, std::optional<std::string> mic,
               bool forRecording)
{
    std::promise<void> done;
    engine.configure(std::move(camera), std::move(mic), forRecording, [&] { done.set_value(); });
    done.get_future().wait();
}

bool contains(const std::string& mode, const char* word)
{
    return mode.find(word) != std::string::npos;
}

} // namespace

std::vector<std::string> camTestModes()
{
    const char* value = std::getenv("CAMTEST_MODES");
    const std::string text = value ? value : "camera,camera+screen";
    std::vector<std::string> modes;
    std::string::size_type from = 0;
    for (;;) {
        const auto comma = text.find(',', from);
        std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (!item.empty())
            modes.push_back(item);
        if (comma == std::string::npos)
            return modes;
        from = comma + 1;
    }
}

void camTest(const fs::path& folder)
{
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::string log;
    auto say = [&](const std::string& line) {
        Bench::say(line);
        log += line + "\n";
        QSaveFile file(QString::fromStdString((folder / "camtest.txt").string()));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(log.data(), static_cast<qint64>(log.size()));
            file.commit();
        }
    };

    // The first camera listed (the test camera when one is set), and the
    // sound server's default microphone.
    const auto cameras = capture::listCameras();
    std::optional<capture::AudioSourceInfo> mic;
    try {
        const auto server = capture::queryAudioServer();
        for (const auto& s : capture::microphones(server))
            if (s.isDefault)
                mic = s;
    } catch (const QuorbelError&) {
    }
    if (cameras.empty()) {
        say("no built-in camera");
        return;
    }
    const auto& camera = cameras.front();
    say("camera: " + camera.name + ", mic: " + (mic ? mic->name : "none"));
    const std::optional<std::string> micID = mic ? std::optional(mic->id) : std::nullopt;

    for (const std::string& mode : camTestModes()) {
        CaptureEngine engine;
        QWidget* panel = nullptr;
        if (contains(mode, "preview")) {
            configure(engine, camera.id, std::nullopt, false);
            onMainThread([&] {
                // x 1200, y 120 from the bottom left of the primary screen.
                const int screenHeight = QGuiApplication::primaryScreen()
                    ? QGuiApplication::primaryScreen()->geometry().height() : 1080;
                panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                                 | Qt::WindowDoesNotAcceptFocus);
                panel->setAttribute(Qt::WA_TranslucentBackground);
                panel->setAttribute(Qt::WA_ShowWithoutActivating);
                panel->setGeometry(1200, screenHeight - 120 - 224, 168, 224);
                auto* view = new CameraPreviewView(engine.session, 26, panel);
                view->setGeometry(0, 0, 168, 224);
                panel->show();
                panel->raise();
            });
            waitSeconds(1);
        }
        configure(engine, camera.id, micID, true);
        waitSeconds(1);

        ScreenRecorder screen;
        const fs::path screenFile = folder / ("screen-" + mode + ".mov");
        fs::remove(screenFile, ignored);
        const bool screenMode = contains(mode, "window") || contains(mode, "area") || contains(mode, "screen");
        if (screenMode) {
            capture::ShareableContent content;
            try {
                content = capture::fetchShareableContent(6);
            } catch (const QuorbelError& e) {
                say("screen failed: " + e.message());
                return;
            }
            if (content.displays.empty()) {
                say("no display");
                return;
            }
            ContentFilter filter;
            filter.display = content.displays.front();
            const auto self = static_cast<uint32_t>(getpid());
            for (const auto& app : content.applications)
                if (app.processID == self)
                    filter.excludedApplications.push_back(app);
            double pointWidth = filter.display.frame.width, pointHeight = filter.display.frame.height;
            std::optional<capture::XRect> sourceRect;
            if (contains(mode, "window")) {
                const capture::WindowInfo* best = nullptr;
                for (const auto& w : content.windows)
                    if (w.onScreen && w.layer == 0 && w.frame.width > 600
                        && (!best || static_cast<long>(w.frame.width) * w.frame.height
                                         > static_cast<long>(best->frame.width) * best->frame.height))
                        best = &w;
                if (!best) {
                    say("no window");
                    return;
                }
                filter.window = *best;
                filter.excludedApplications.clear();
                pointWidth = best->frame.width;
                pointHeight = best->frame.height;
                say("  window " + std::to_string(best->frame.width) + "x" + std::to_string(best->frame.height)
                    + " pt");
            } else if (contains(mode, "area")) {
                pointWidth = 1386;
                pointHeight = 896;
                sourceRect = capture::XRect {100, 80, 1386, 896};
            }
            const int pixelWidth = static_cast<int>(pointWidth * filter.pointPixelScale) & ~1;
            const int pixelHeight = static_cast<int>(pointHeight * filter.pointPixelScale) & ~1;
            try {
                screen.start(filter, pixelWidth, pixelHeight, sourceRect, false, screenFile);
            } catch (const QuorbelError& e) {
                say("screen failed: " + e.message());
                return;
            }
        }
        const fs::path cameraFile = folder / ("camera-" + mode + ".mov");
        fs::remove(cameraFile, ignored);
        engine.startRecording(cameraFile);
        waitSeconds(6);
        engine.stopRecording();
        if (screenMode) {
            screen.stop();
            say("  screen file: " + frameStats(screenFile));
        }
        const double deadline = capture::hostTime() + 6;
        while (!engine.finished->get() && capture::hostTime() < deadline)
            waitSeconds(0.05);
        engine.shutdown(4);
        if (panel)
            onMainThread([&] {
                panel->hide();
                delete panel;
            });
        say(mode + ": " + frameStats(cameraFile));
        fs::remove(screenFile, ignored);
    }
}

} // namespace quorbel::Bench
