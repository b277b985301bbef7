#include "pipeline/compositor.h"
#include "pipeline/video_composition.h"
#include "pipeline/video_composition_reader.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace quorbel;

namespace {

// Everything the compositor did with the requests, in the order it happened.
struct Journal {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> events;
    void add(std::string e)
    {
        std::lock_guard l(m);
        events.push_back(std::move(e));
        cv.notify_all();
    }
    std::vector<std::string> waitFor(size_t n)
    {
        std::unique_lock l(m);
        cv.wait_for(l, std::chrono::seconds(20), [&] { return events.size() >= n; });
        return events;
    }
};

class FakeRequest : public CompositionRequest {
public:
    FakeRequest(std::string name, Journal& j, std::shared_ptr<const VideoCompositionInstruction> in, int w = 64,
                int h = 36)
        : name_(std::move(name)), journal_(j), instruction_(std::move(in)), w_(w), h_(h)
    {
    }
    int64_t compositionTime() const override { return 0; }
    std::shared_ptr<const VideoCompositionInstruction> instruction() const override { return instruction_; }
    av::VideoFramePtr sourceFrame(int trackID) const override
    {
        journal_.add(name_ + " asks track " + std::to_string(trackID));
        return nullptr;
    }
    std::shared_ptr<av::VideoFrame> newPixelBuffer() override
    {
        if (gate) {
            std::unique_lock l(*gateLock);
            *entered = true;
            gate->notify_all();
            gate->wait(l, [&] { return *open; });
        }
        if (w_ == 0)
            return nullptr;
        return av::VideoFrame::allocate(av::PixelFormat::bgra, w_, h_, av::ColorRange::full, av::ColorMatrix::bt709,
                                        false);
    }
    void finish(std::shared_ptr<av::VideoFrame> f) override
    {
        // The frame is drawn: its centre is opaque.
        const uint8_t* px = f->plane(0) + (f->height() / 2) * f->stride(0) + 4 * (f->width() / 2);
        journal_.add(name_ + (px[3] == 255 ? " drawn" : " not opaque"));
    }
    void finishWithError(std::exception_ptr e) override
    {
        try {
            std::rethrow_exception(e);
        } catch (const QuorbelError& q) {
            journal_.add(name_ + " error " + q.message());
        }
    }
    void finishCancelled() override { journal_.add(name_ + " cancelled"); }

    std::condition_variable* gate = nullptr;
    std::mutex* gateLock = nullptr;
    bool* open = nullptr;
    bool* entered = nullptr;

private:
    std::string name_;
    Journal& journal_;
    std::shared_ptr<const VideoCompositionInstruction> instruction_;
    int w_, h_;
};

std::shared_ptr<QuorbelInstruction> instruction(std::optional<int> camera)
{
    auto in = std::make_shared<QuorbelInstruction>();
    in->screenTrackID = 1;
    in->cameraTrackID = camera;
    in->renderer = std::make_shared<FrameRenderer>();
    return in;
}

} // namespace

TEST(Compositor, FinishesInOrderAndDropsRequestsMadeStaleByACancel)
{
    Journal j;
    QuorbelCompositor c;
    auto in = instruction(std::nullopt);
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false, entered = false;
    auto a = std::make_shared<FakeRequest>("A", j, in);
    a->gate = &gate;
    a->gateLock = &gateLock;
    a->open = &open;
    a->entered = &entered;
    c.startRequest(a);
    c.startRequest(std::make_shared<FakeRequest>("B", j, in));
    {
        // A has passed its check and is held on the queue; B waits behind it.
        std::unique_lock l(gateLock);
        gate.wait(l, [&] { return entered; });
    }
    c.startRequest(std::make_shared<FakeRequest>("C", j, std::make_shared<VideoCompositionInstruction>()));
    c.cancelAllPendingVideoCompositionRequests();
    c.startRequest(std::make_shared<FakeRequest>("D", j, std::make_shared<VideoCompositionInstruction>()));
    c.startRequest(std::make_shared<FakeRequest>("E", j, in, 0, 0));
    c.startRequest(std::make_shared<FakeRequest>("F", j, in));
    {
        std::lock_guard l(gateLock);
        open = true;
    }
    gate.notify_all();
    std::vector<std::string> finishes;
    for (const auto& e : j.waitFor(8))
        if (e.find(" asks ") == std::string::npos)
            finishes.push_back(e);
    EXPECT_EQ(finishes, (std::vector<std::string>{"A drawn", "B cancelled", "C cancelled",
                                                  "D error Bad composition request",
                                                  "E error Bad composition request", "F drawn"}));
}

TEST(Compositor, AsksForTheCameraOnlyWhenTheInstructionHasOne)
{
    for (const std::optional<int> camera : {std::optional<int>{}, std::optional<int>{2}}) {
        Journal j;
        {
            QuorbelCompositor c;
            c.startRequest(std::make_shared<FakeRequest>("R", j, instruction(camera)));
        }
        std::vector<std::string> expected{"R asks track 1"};
        if (camera)
            expected.push_back("R asks track 2");
        expected.push_back("R drawn"); // a missing camera frame still renders
        EXPECT_EQ(j.waitFor(expected.size()), expected);
    }
}

TEST(Compositor, AFrameNotDrawnIsNeverHandedOn)
{
    // A destination larger than the renderer draws: render() refuses it.
    Journal j;
    {
        QuorbelCompositor c;
        c.startRequest(std::make_shared<FakeRequest>("R", j, instruction(std::nullopt), 16000, 4200));
    }
    EXPECT_EQ(j.waitFor(2).back(), "R error The frame could not be drawn.");

    // Through the reader: it fails and hands out no picture.
    av::Composition comp;
    BaseComposition base;
    base.screenTrackID = 1;
    base.duration = 60;
    VideoComposition vc = CompositionBuilder::videoComposition(base, EditSettings{}, std::make_shared<FrameRenderer>(),
                                                               false);
    vc.renderWidth = 16000;
    vc.renderHeight = 4200;
    VideoCompositionReader reader(comp, vc, VideoCompositionReader::frameTimes(60, vc.frameDurationTicks()));
    ASSERT_TRUE(reader.start());
    EXPECT_EQ(reader.next(), nullptr);
    EXPECT_EQ(reader.status(), VideoCompositionReader::Status::failed);
}

TEST(VideoComposition, RenderSizes)
{
    struct Case {
        OutputAspect aspect;
        int64_t height;
        bool preview;
        int w, h;
    };
    const std::vector<Case> cases{
        {OutputAspect::wide, 1080, true, 1280, 720},     {OutputAspect::classic, 1080, true, 1280, 960},
        {OutputAspect::square, 1080, true, 1280, 1280},  {OutputAspect::vertical, 1080, true, 720, 1280},
        {OutputAspect::wide, 1080, false, 1920, 1080},   {OutputAspect::classic, 1080, false, 1440, 1080},
        {OutputAspect::square, 1080, false, 1080, 1080}, {OutputAspect::vertical, 1080, false, 1080, 1920},
        {OutputAspect::wide, 720, false, 1280, 720},     {OutputAspect::classic, 720, false, 960, 720},
        {OutputAspect::wide, 480, false, 854, 480},      {OutputAspect::vertical, 480, false, 480, 854},
        {OutputAspect::wide, 0, false, 0, 0},            {OutputAspect::wide, -5, false, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompositionBuilder::renderSize(c.aspect, c.height, c.preview), std::make_pair(c.w, c.h))
            << int(c.aspect) << " " << c.height << " " << c.preview;
    const auto huge = CompositionBuilder::renderSize(OutputAspect::wide, INT64_MAX, false);
    EXPECT_GT(huge.first, 16384) << "refused by the writer, never wrapped";
}

TEST(VideoComposition, InstructionCarriesSortedZoomsAndTheTracks)
{
    BaseComposition base;
    base.screenTrackID = 3;
    base.duration = 1234;
    base.timeMap = TimeMap({{5, 6}});
    EditSettings s;
    ZoomSegment late, early;
    late.start = 4;
    late.end = 5;
    early.start = 1;
    early.end = 2;
    for (bool preview : {true, false}) {
        const VideoComposition vc = CompositionBuilder::videoComposition(
            base, s, std::make_shared<FrameRenderer>(), preview, std::vector<ZoomSegment>{late, early});
        EXPECT_EQ(vc.frameDurationTicks(), preview ? 20 : 10);
        const auto in = vc.quorbelInstruction();
        ASSERT_TRUE(in);
        EXPECT_EQ(in->timeRange, (av::TimeRange{0, 1234}));
        EXPECT_EQ(in->requiredSourceTrackIDs, std::vector<int>{3});
        EXPECT_FALSE(in->cameraTrackID);
        EXPECT_EQ(in->passthroughTrackID, 0);
        EXPECT_TRUE(in->containsTweening);
        EXPECT_EQ(in->frameDuration, preview ? 1.0 / 30 : 1.0 / 60);
        ASSERT_EQ(in->settings.zooms.size(), 2u);
        EXPECT_EQ(in->settings.zooms[0].start, 1);
        EXPECT_EQ(in->settings.zooms[1].start, 4);
    }
    base.cameraTrackID = 7;
    const auto in = CompositionBuilder::videoComposition(base, s, std::make_shared<FrameRenderer>(), false)
                        .quorbelInstruction();
    EXPECT_EQ(in->requiredSourceTrackIDs, (std::vector<int>{3, 7}));
}
