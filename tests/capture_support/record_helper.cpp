// A recorder in a process of its own, for the crash-safety test: records the
// top-left 640 × 360 of the screen into screen.mov and the test camera with
// the default microphone into capture.mov in the folder given (the second
// argument "camera" or "mic" keeps only that one), says "recording" and goes
// on until it is killed.
#include "platform/capture/audio_capture.h"
#include "platform/capture/camera_input.h"
#include "platform/capture/shareable_content.h"
#include "recording/capture_engine.h"
#include "recording/screen_recorder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    using namespace quorbel;
    const std::filesystem::path folder = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    CaptureEngine engine;
    const auto server = capture::queryAudioServer();
    std::promise<void> configured;
    engine.configure(only == "mic" ? std::nullopt : std::optional<std::string>(capture::kTestCameraID),
                     only == "camera" ? std::nullopt : std::optional<std::string>(server.defaultSource), true,
                     [&] { configured.set_value(); });
    configured.get_future().wait();
    ScreenRecorder screen;
    ContentFilter filter;
    filter.display = capture::fetchShareableContent(6).displays.front();
    screen.start(filter, 640, 360, capture::XRect {0, 0, 640, 360}, true, folder / "screen.mov");
    engine.startRecording(folder / "capture.mov");
    engine.waitForStart(3);
    // The host time of the screen's first picture: the test kills us 4 s after it.
    std::printf("recording %.6f\n", screen.partStarts->get().empty() ? 0.0 : screen.partStarts->get()[0]);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
