#pragma once
// The screen back end of one take: grabs a display, an area of it or one
// window 60 times a second and writes the pictures (and, when asked, the
// system's audio) into fragmented QuickTime part files: "screen.mov", and
// after each pause and resume "screen-part2.mov", "screen-part3.mov"…
// join() lays the parts end to end into "screen.mov" when the take stops.
//
// start(), pause(), resume() and stop() block their caller (call them off
// the GUI thread) and run one at a time on one serial executor, so a stop
// asked for while a pause or resume is still waiting runs after it.
// Threads: "quorbel.sink" grabs on absolute 1/60 s deadlines into a ring of
// shared-memory segments; the part's writer encodes on its own thread; the
// sound server's thread feeds the audio.

#include "model/locked.h"
#include "platform/capture/shareable_content.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorbel {

namespace av {
class SerialQueue;
}
namespace capture {
class ScreenGrabber;
}

// What to record: a display (its windows of the excluded applications kept
// out), or one window alone.
struct ContentFilter {
    capture::DisplayInfo display;
    std::optional<capture::WindowInfo> window;
    std::vector<capture::ApplicationInfo> excludedApplications;
    double pointPixelScale = 1; // X has no points: always 1
};

// Encoder choice of a screen recording; the defaults come from bench_capture.
struct ScreenEncoding {
    std::string h264Preset = "superfast";
    std::string hevcPreset = "ultrafast";
    int crf = 20;
    int threads = 0; // 0: automatic
};

class ScreenRecorder {
public:
    static constexpr double kFrameRate = 60;
    static constexpr int kQueueDepth = 6;

    ScreenRecorder();
    ~ScreenRecorder();
    ScreenRecorder(const ScreenRecorder&) = delete;
    ScreenRecorder& operator=(const ScreenRecorder&) = delete;

    // Starts grabbing `filter`'s content at `width` × `height` pixels (even,
    // ≥ 2; the picture is scaled when the source differs) into `url`.
    // `sourceRect`: for an area, the area in display points from the
    // display's top-left corner (clamped to the display). Returns once the
    // grabbing runs; the file starts with the first picture (see
    // partStarts). Throws QuorbelError when the screen or the sound cannot be
    // recorded.
    void start(const ContentFilter& filter, int width, int height, std::optional<capture::XRect> sourceRect,
               bool systemAudio, const std::filesystem::path& url);
    // Makes the grabber of `filter`'s content and its picture memory ahead
    // of start() (during a countdown), so the take's first pictures do not
    // wait for them. Returns at once; start() with the same content uses
    // what was made, anything else makes its own. Failures are left for
    // start() to report.
    void prepare(const ContentFilter& filter, std::optional<capture::XRect> sourceRect);
    // Lets go of what prepare() made (a countdown was cancelled).
    void forgetPrepared();

    // Closes the current part; returns once it is finished or after 4 s.
    void pause();
    // Opens the next part; returns once its first picture is in or after 3 s.
    // Throws QuorbelError when the new part cannot be made.
    void resume();
    // Stops grabbing; returns once the current part is finished or after 6 s
    // (at once when paused). The outcome is in failure.
    void stop();

    // Joins the parts into the first part's file (see screen_join.cpp). One
    // entry per part: its video length in seconds, or nothing for a part that
    // was skipped (no video, or none of any length), so entry i is always
    // part i. Throws QuorbelError; on failure the parts are as recorded.
    static std::vector<std::optional<double>> join(const std::vector<std::filesystem::path>& parts);

    // The codec a size is written with: HEVC above 4096 pixels on either side.
    static bool usesHEVC(int width, int height) { return width > 4096 || height > 4096; }

    // Readable state. startTime: host time of the first part's first picture;
    // partStarts: that of each part, one entry per part that started;
    // finished: the current part is finished or failed; failure: what went
    // wrong last.
    const std::shared_ptr<Locked<std::optional<double>>> startTime;
    const std::shared_ptr<Locked<bool>> finished;
    const std::shared_ptr<Locked<std::optional<std::string>>> failure;
    const std::shared_ptr<Locked<std::vector<double>>> partStarts;
    std::vector<std::filesystem::path> parts() const;

    // Called on the grabbing thread when the recording stops by itself (the
    // window was closed, the X server went away, the part's file can't be
    // written on). Set before start().
    std::function<void()> onStoppedBySystem;

    ScreenEncoding encoding;

    // Counters of the current take: pictures grabbed, and pictures lost
    // (missed deadlines, a full ring, an encoder behind).
    int framesGrabbed() const { return grabbed_; }
    int framesDropped() const { return dropped_; }

private:
    struct Take;
    struct GrabSource;
    struct Prepared;
    static GrabSource grabSource(const ContentFilter& filter, const std::optional<capture::XRect>& sourceRect);
    static std::unique_ptr<capture::ScreenGrabber> makeGrabber(const GrabSource& source);
    void runOnExecutor(const std::function<void()>& work);
    void grabLoop(std::stop_token stop);
    void closeCurrentPart(double limit);
    void stopCapture();
    void countDrop(const char* why);
    // Grabbing ends with `reason` in failure; onStoppedBySystem is called.
    void stoppedBySystem(const std::string& reason);

    std::unique_ptr<av::SerialQueue> executor_;
    std::unique_ptr<Take> take_;
    std::unique_ptr<Prepared> prepared_; // the executor's
    std::atomic<int> grabbed_ {0};
    std::atomic<int> dropped_ {0};
};

} // namespace quorbel
