#pragma once
// The custom compositor and its instruction: the one place where the media
// pipeline (preview player, export reader, GIF frames) meets the frame
// renderer. A pipeline hands the compositor one request per output frame with
// the source pictures of the instruction's tracks and a way to get a new
// destination picture; the compositor maps the output time to source time,
// draws the frame and hands it back, in the order the requests came.

#include "model/edit_settings.h"
#include "model/locked.h"
#include "model/pointer_data.h"
#include "model/quorbel_error.h"
#include "model/time_map.h"
#include "platform/av/composition_reader.h"
#include "platform/av/media_time.h"
#include "platform/av/video_frame.h"
#include "render/frame_renderer.h"
#include "platform/av/serial_queue.h"
#include "render/video_frame_view.h"

#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace quorbel {

// True exactly when the environment variable QUORBEL_SYNC is "1" (read once):
// the compositor then renders every frame completely before it takes the next
// request.
bool forceSyncRender();

// A renderer's view of a decoded picture, borrowing its planes (no copy).
// Unsupported formats (grey) give an invalid view.
VideoFrameView frameView(const av::VideoFrame& frame);
// A canvas over a BGRA picture's memory (y-up, the picture's bottom row at 0).
Canvas frameCanvas(av::VideoFrame& frame);

// What every instruction of a video composition has.
struct VideoCompositionInstruction {
    virtual ~VideoCompositionInstruction() = default;
    av::TimeRange timeRange;
    bool enablePostProcessing = false;
    bool containsTweening = true;
    std::optional<std::vector<int>> requiredSourceTrackIDs;
    int passthroughTrackID = 0; // 0: no track passes through unchanged
};

// The one instruction of our compositions; filled once, never changed.
struct QuorbelInstruction : VideoCompositionInstruction {
    int screenTrackID = 0;
    std::optional<int> cameraTrackID;
    EditSettings settings;
    std::shared_ptr<FrameRenderer> renderer;
    TimeMap timeMap;
    double frameDuration = 1.0 / 60.0; // seconds
    PointerDataPtr pointer;
};

// One output frame asked of a compositor. The pipeline implements it; every
// request is finished exactly once, by one of the three finish calls, from the
// compositor's finishing thread.
class CompositionRequest {
public:
    virtual ~CompositionRequest() = default;
    virtual int64_t compositionTime() const = 0; // ticks of 1/600 s
    virtual std::shared_ptr<const VideoCompositionInstruction> instruction() const = 0;
    // The source picture of a track at the request's time, or null.
    virtual av::VideoFramePtr sourceFrame(int trackID) const = 0;
    // A new BGRA destination of the render size, or null when none can be had.
    virtual std::shared_ptr<av::VideoFrame> newPixelBuffer() = 0;

    virtual void finish(std::shared_ptr<av::VideoFrame> composed) = 0;
    virtual void finishWithError(std::exception_ptr error) = 0;
    virtual void finishCancelled() = 0;
};

// A request whose source pictures were decoded before it was made: the
// output time, the instruction and the pictures travel with it.
class DecodedSourcesRequest : public CompositionRequest {
public:
    DecodedSourcesRequest(int64_t time, std::shared_ptr<const VideoCompositionInstruction> instruction,
                          std::vector<av::SourceFrame> sources);
    int64_t compositionTime() const override { return time_; }
    std::shared_ptr<const VideoCompositionInstruction> instruction() const override { return instruction_; }
    av::VideoFramePtr sourceFrame(int trackID) const override;

protected:
    // Lets the source pictures go (once the request is finished).
    void releaseSources() { sources_.clear(); }
    // Stamps a finished picture with the request's output time.
    void stamp(av::VideoFrame& composed) const { composed.setTime(time_, av::kTickBase); }

private:
    int64_t time_;
    std::shared_ptr<const VideoCompositionInstruction> instruction_;
    std::vector<av::SourceFrame> sources_;
};

// The request could not be handled: not our instruction, or no destination.
inline constexpr const char* kBadCompositionRequest = "Bad composition request";

// A frame the renderer could not draw completely. Its picture must never be
// shown or written, so the request finishes with this error instead.
class FrameNotDrawnError : public QuorbelError {
public:
    FrameNotDrawnError() : QuorbelError("The frame could not be drawn.") {}
};

class QuorbelCompositor {
public:
    QuorbelCompositor();
    ~QuorbelCompositor(); // finishes what is queued, then stops its threads

    // Pixel formats the compositor takes source pictures in, in order of
    // preference (4:2:0 bi-planar, 4:2:0 three-plane, BGRA; video or full
    // range, as tagged), and the one it draws into.
    static std::vector<av::PixelFormat> sourcePixelFormats();
    static av::PixelFormat renderPixelFormat() { return av::PixelFormat::bgra; }

    // How many frames render at once (on workers shared by every compositor
    // of the process), for the processors this process may run on.
    static int concurrentRenders();

    void renderContextChanged() {}
    // Returns at once; the request is checked and rendered on the queue
    // "quorbel.compositor" and finished on "quorbel.compositor.finish", in
    // the order the requests were started.
    void startRequest(std::shared_ptr<CompositionRequest> request);
    // Requests started before this call and not yet checked finish as cancelled.
    void cancelAllPendingVideoCompositionRequests();

    const av::SerialQueue& queue() const { return queue_; }
    const av::SerialQueue& finishQueue() const { return finishQueue_; }

private:
    void handle(const std::shared_ptr<CompositionRequest>& request, uint64_t generation);
    Locked<uint64_t> generation_{0};
    av::SerialQueue finishQueue_; // declared before queue_: destroyed after it
    av::SerialQueue queue_;
};

} // namespace quorbel
