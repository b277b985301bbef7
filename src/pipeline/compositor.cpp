#include "pipeline/compositor.h"

#include "platform/av/cpu_count.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <pthread.h>

namespace quorbel {

bool forceSyncRender()
{
    static const bool value = [] {
        const char* v = std::getenv("QUORBEL_SYNC");
        return v && std::strcmp(v, "1") == 0;
    }();
    return value;
}

VideoFrameView frameView(const av::VideoFrame& f)
{
    VideoFrameView v;
    v.width = f.width();
    v.height = f.height();
    switch (f.format()) {
    case av::PixelFormat::bgra:
        v.layout = PixelLayout::bgra;
        break;
    case av::PixelFormat::nv12:
        v.layout = PixelLayout::nv12;
        break;
    case av::PixelFormat::yuv420p:
        v.layout = PixelLayout::yuv420p;
        break;
    case av::PixelFormat::gray8:
        return VideoFrameView{}; // not a picture the renderer reads
    }
    for (int i = 0; i < f.planeCount() && i < 3; ++i) {
        v.planes[i] = f.plane(i);
        v.strides[i] = f.stride(i);
    }
    v.range = f.range() == av::ColorRange::full ? YuvRange::full : YuvRange::video;
    switch (f.matrix()) {
    case av::ColorMatrix::bt709:
        v.matrix = YuvMatrix::bt709;
        break;
    case av::ColorMatrix::bt601:
        v.matrix = YuvMatrix::bt601;
        break;
    case av::ColorMatrix::bt2020:
        v.matrix = YuvMatrix::bt2020;
        break;
    }
    return v;
}

Canvas frameCanvas(av::VideoFrame& f)
{
    if (f.format() != av::PixelFormat::bgra)
        return Canvas{};
    return Canvas{f.plane(0), f.width(), f.height(), f.stride(0), 0, 0};
}

namespace {

// Workers on which renders run while the compositor's queue goes on with the
// next request; the renderer parallelises inside a frame as well, so a few
// frames at once are enough to keep every core busy between the serial steps.
class RenderWorkers {
public:
    static RenderWorkers& shared()
    {
        // Never destroyed: renders may still be finishing while the program exits.
        static RenderWorkers* workers = new RenderWorkers(QuorbelCompositor::concurrentRenders());
        return *workers;
    }

    std::shared_future<bool> run(std::function<bool()> work)
    {
        auto task = std::make_shared<std::packaged_task<bool()>>(std::move(work));
        std::shared_future<bool> result = task->get_future().share();
        {
            std::lock_guard lock(lock_);
            tasks_.push_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return result;
    }

private:
    explicit RenderWorkers(int n)
    {
        for (int i = 0; i < n; ++i)
            std::thread([this] {
                pthread_setname_np(pthread_self(), "q.render");
                for (;;) {
                    std::function<void()> t;
                    {
                        std::unique_lock lock(lock_);
                        wake_.wait(lock, [&] { return !tasks_.empty(); });
                        t = std::move(tasks_.front());
                        tasks_.pop_front();
                    }
                    t();
                }
            }).detach();
    }
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

} // namespace

DecodedSourcesRequest::DecodedSourcesRequest(int64_t time, std::shared_ptr<const VideoCompositionInstruction> instruction,
                                             std::vector<av::SourceFrame> sources)
    : time_(time), instruction_(std::move(instruction)), sources_(std::move(sources))
{
}

av::VideoFramePtr DecodedSourcesRequest::sourceFrame(int trackID) const
{
    for (const auto& s : sources_)
        if (s.trackID == trackID)
            return s.frame;
    return nullptr;
}

int QuorbelCompositor::concurrentRenders()
{
    // Two overlap one frame's serial steps with the next one's; more add a
    // frame's working memory each (every render thread keeps its own scratch
    // pictures) for little, since each render already uses every core.
    return std::clamp(av::availableCpuCount() / 4, 2, 4);
}

QuorbelCompositor::QuorbelCompositor()
    : finishQueue_("quorbel.compositor.finish", "q.comp.finish"), queue_("quorbel.compositor", "q.compositor")
{
}

QuorbelCompositor::~QuorbelCompositor() = default;

std::vector<av::PixelFormat> QuorbelCompositor::sourcePixelFormats()
{
    return {av::PixelFormat::nv12, av::PixelFormat::yuv420p, av::PixelFormat::bgra};
}

void QuorbelCompositor::startRequest(std::shared_ptr<CompositionRequest> request)
{
    const uint64_t generation = generation_.get();
    queue_.async([this, request = std::move(request), generation] { handle(request, generation); });
}

void QuorbelCompositor::cancelAllPendingVideoCompositionRequests()
{
    const uint64_t g = generation_.get();
    generation_.set(g + 1);
}

void QuorbelCompositor::handle(const std::shared_ptr<CompositionRequest>& request, uint64_t generation)
{
    // Finishing always goes through the finish queue, so that every request,
    // whatever its outcome, is finished in the order it was started.
    if (generation_.get() != generation) {
        finishQueue_.async([request] { request->finishCancelled(); });
        return;
    }
    const auto fail = [&] {
        finishQueue_.async(
            [request] { request->finishWithError(std::make_exception_ptr(QuorbelError(kBadCompositionRequest))); });
    };
    auto instruction = std::dynamic_pointer_cast<const QuorbelInstruction>(request->instruction());
    if (!instruction || !instruction->renderer) {
        fail();
        return;
    }
    std::shared_ptr<av::VideoFrame> buffer;
    try {
        buffer = request->newPixelBuffer();
    } catch (const std::exception&) {
        buffer.reset();
    }
    if (!buffer || buffer->format() != av::PixelFormat::bgra) {
        fail();
        return;
    }
    av::VideoFramePtr screen = request->sourceFrame(instruction->screenTrackID);
    av::VideoFramePtr camera;
    if (instruction->cameraTrackID)
        camera = request->sourceFrame(*instruction->cameraTrackID);
    const bool hasCamera = instruction->cameraTrackID.has_value();
    const double time = instruction->timeMap.source(av::secondsFromTicks(request->compositionTime()));

    auto render = [instruction, screen, camera, hasCamera, time, buffer]() -> bool {
        try {
            const VideoFrameView sv = screen ? frameView(*screen) : VideoFrameView{};
            const VideoFrameView cv = camera ? frameView(*camera) : VideoFrameView{};
            return instruction->renderer->render(screen ? &sv : nullptr, camera ? &cv : nullptr, hasCamera, time,
                                                 instruction->frameDuration, instruction->pointer.get(),
                                                 instruction->settings, frameCanvas(*buffer));
        } catch (const std::exception&) {
            return false; // out of memory inside a render: the frame is not drawn
        }
    };

    std::shared_future<bool> task;
    bool drawn = false;
    if (forceSyncRender())
        drawn = render();
    else
        task = RenderWorkers::shared().run(render);

    finishQueue_.async([request, buffer, task, drawn]() mutable {
        if (task.valid())
            drawn = task.get();
        if (drawn)
            request->finish(std::move(buffer));
        else
            request->finishWithError(std::make_exception_ptr(FrameNotDrawnError()));
    });
}

} // namespace quorbel
