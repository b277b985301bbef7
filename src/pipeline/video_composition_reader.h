#pragma once
// Reads the composed frames of a video composition in order: the source
// pictures of each output time are decoded on a thread of the reader's own and
// handed to the compositor as requests; several frames render at once (a
// bounded number), and the finished pictures come back in output order. Used
// by the exports (the MP4 reader and the GIF frames).

#include "platform/av/composition.h"
#include "platform/av/video_frame.h"
#include "pipeline/video_composition.h"

#include <exception>
#include <memory>
#include <vector>

namespace quorbel {

class VideoCompositionReader {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };

    struct Options {
        int maxFramesInFlight = 0; // frames decoded, rendering or waiting to be taken; 0: automatic
        int decoderThreads = 0;    // per source video; 0: automatic
    };

    // Output times `times` (ticks, ascending). Nothing is read before start().
    VideoCompositionReader(av::Composition composition, VideoComposition videoComposition,
                           std::vector<int64_t> times, Options options);
    VideoCompositionReader(av::Composition composition, VideoComposition videoComposition,
                           std::vector<int64_t> times)
        : VideoCompositionReader(std::move(composition), std::move(videoComposition), std::move(times), Options{}) {}
    ~VideoCompositionReader(); // cancels and waits for the work in flight
    VideoCompositionReader(const VideoCompositionReader&) = delete;
    VideoCompositionReader& operator=(const VideoCompositionReader&) = delete;

    // The automatic settings, for the processors this process may run on.
    static int automaticDecoderThreads();
    // For one source: more threads for a source with more pixels a second.
    static int automaticDecoderThreads(const av::AssetTrack& source);
    static int automaticFramesInFlight();

    // 0, d, 2d, … while before `end` (d the frame duration in ticks).
    static std::vector<int64_t> frameTimes(int64_t end, int64_t frameDurationTicks);

    // False (status failed, error() set) when there is nothing to read.
    bool start();
    // The next composed BGRA picture stamped with its output time; blocks
    // until it is drawn. Null at the end (status completed), after a failure
    // (status failed: a source could not be read or a frame not drawn) or a
    // cancel. A frame that was not drawn completely is never returned.
    av::VideoFramePtr next();
    // Stops reading; next() returns null from now on. Any thread.
    void cancel();

    Status status() const;
    std::exception_ptr error() const;

    struct State; // shared with the requests in flight

private:
    std::shared_ptr<State> state_;
};

} // namespace quorbel
