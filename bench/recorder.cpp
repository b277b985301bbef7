// bench_recorder: what the recorder costs from the Record button on. Run it
// on an X display with a PulseAudio server (./test's services will do):
//
//   bench_recorder [runs of each kind, 9 by default] [seconds of the long take, 20 by default]
//
// Prints, for Record without a countdown, the time until the screen file's
// first picture, with the screen alone and with camera and microphone (runs
// interleaved), and then a 1920 × 1080 take at 60 frames a second with the
// camera and microphone over a desktop-like screen painted by another
// process: its frames, and the CPU of this process and of the X server.
// The camera is the generated test camera (QUORBEL_TESTCAMERA, 1280 × 720 at
// 30 unless set); takes live in a temporary home and are thrown away.
#include "platform/capture/host_clock.h"
#include "recording/capture_engine.h"
#include "recording/recorder_controller.h"
#include "recording/screen_recorder.h"
#include "selfcheck/frame_stats.h"

#include "process_cpu.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorbel;
using capture::hostTime;
using bench::cpuSeconds;
using bench::loadAverage;
using bench::processCpu;
using bench::xServerPid;

namespace {

// Runs the event loop until `done` holds, looking every 10 ms.
void pumpUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(10);
    if (!done())
        loop.exec();
}

// Runs the event loop for `seconds`, waking for nothing of its own.
void pumpFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class T>
void run(const GuiTask<T>& task)
{
    pumpUntil([&] { return task.isDone(); });
}

std::string summary(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    char text[128];
    std::snprintf(text, sizeof text, "median %.0f ms (%.0f–%.0f, %zu runs)", v[v.size() / 2] * 1000, v.front() * 1000,
                  v.back() * 1000, v.size());
    return text;
}

// Record without a countdown; the time to the screen file's first picture.
double recordToFirstFrame(RecorderController& r)
{
    const double pressed = hostTime();
    run(r.record());
    const auto starts = r.screen().partStarts->get();
    const double first = starts.empty() ? NAN : starts.front() - pressed;
    pumpFor(0.5);
    run(r.stopRecording(true));
    return first;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    unsetenv("XDG_DATA_HOME");
    setenv("QUORBEL_TESTCAMERA", "lavfi:testsrc2=size=1280x720:rate=30", 0);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    std::printf("bench_recorder: %ld processors, load %s\n", sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str());

    RecorderController r;
    run(r.beginSetup());
    if (!r.phase().is(RecorderPhase::Kind::setup)) {
        std::printf("the recorder could not set up\n");
        return 1;
    }
    r.setUseCountdown(false);
    std::vector<double> screenOnly, withCamera;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that the machine's load falls on both alike.
        r.setCameraOn(false);
        r.setMicOn(false);
        run(r.beginSetup());
        r.setUseCountdown(false);
        pumpFor(1);
        screenOnly.push_back(recordToFirstFrame(r));
        r.setCameraOn(true);
        r.setMicOn(true);
        run(r.beginSetup());
        r.setUseCountdown(false);
        pumpFor(1); // the bubble's preview runs, as when a person looks at it
        withCamera.push_back(recordToFirstFrame(r));
    }
    std::printf("Record → first screen frame, screen only: %s\n", summary(screenOnly).c_str());
    std::printf("Record → first screen frame, camera + microphone: %s\n", summary(withCamera).c_str());

    // A long take: 1080p60 of a desktop being used, with camera and microphone.
    const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
    QProcess painter;
    painter.start(QString::fromStdString((self.parent_path() / "tests" / "capture_test_painter").string()),
                  {"desktop", "0", "0", "1920", "1080"});
    painter.waitForStarted(10000);
    pumpUntil([&] { return painter.canReadLine() || painter.state() != QProcess::Running; });
    std::optional<Recording> kept;
    r.onFinished = [&](const Recording& take) { kept = take; };
    r.setCameraOn(true);
    r.setMicOn(true);
    run(r.beginSetup());
    r.setUseCountdown(false);
    pumpFor(1);
    const pid_t server = xServerPid();
    run(r.record());
    const double c0 = cpuSeconds(), x0 = processCpu(server), t0 = hostTime();
    pumpFor(seconds);
    const double wall = hostTime() - t0;
    const double cpu = (cpuSeconds() - c0) / wall, xcpu = (processCpu(server) - x0) / wall;
    run(r.stopRecording(false));
    painter.kill();
    painter.waitForFinished(5000);
    std::printf("1920 × 1080 at 60 with camera and microphone, %.0f s: Quorbel %.2f core, X server %.2f core, "
                "load %s\n",
                wall, cpu, xcpu, loadAverage().c_str());
    if (kept) {
        std::printf("  screen.mov: %s\n", Bench::frameStats(kept->folder / "screen.mov").c_str());
        std::printf("  capture.mov: %s\n", Bench::frameStats(kept->folder / "capture.mov").c_str());
        std::printf("  frames dropped: %d of %d\n", r.screen().framesDropped(),
                    r.screen().framesGrabbed() + r.screen().framesDropped());
    }
    run(r.prepareToQuit());
    return 0;
}
