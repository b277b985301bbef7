#pragma once
// A media file probed into its tracks: kind, exact time range, natural size
// and display transform. Probing reads headers only; readers open the file
// again on their own so that tracks can be read from several threads.

#include "platform/av/av_support.h"
#include "platform/av/media_time.h"

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace quorbel::av {

enum class MediaKind { video, audio };

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

// The track's preferred transform as an affine map (x' = a·x + c·y + tx,
// y' = b·x + d·y + ty), read from the container's display matrix.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    bool operator==(const Transform&) const = default;
};

struct AssetTrack {
    std::filesystem::path path; // the file the track lives in
    InputFormat format = InputFormat::movie; // how readers open it again
    int streamIndex = 0;        // FFmpeg stream index in that file
    int trackID = 0;            // 1-based, stable for the file
    MediaKind kind = MediaKind::video;
    TimeRange range;            // the track's own time range, ticks of 1/600 s
    AVRational timeBase{1, 1};  // the stream's time base
    int64_t startPts = 0;       // exact range start in timeBase
    int64_t durationPts = 0;    // exact range duration in timeBase
    Size naturalSize;           // untransformed picture size (video)
    Transform transform;        // display transform (video)
    std::optional<std::array<int32_t, 9>> displayMatrix; // the raw matrix when the file has one
    double nominalFrameRate = 0; // frames per second the container states (video)
    int sampleRate = 0;          // audio
    int channels = 0;            // audio
    std::string codecName;
};

class Asset {
public:
    // Probes a file. Throws MediaError when it cannot be opened or read, or
    // is not a file of `format` (see openInput).
    static std::shared_ptr<const Asset> open(const std::filesystem::path& path,
                                             InputFormat format = InputFormat::movie);

    const std::filesystem::path& path() const { return path_; }
    // Tracks of one kind, in the file's order.
    std::vector<std::shared_ptr<const AssetTrack>> tracks(MediaKind kind) const;
    const std::vector<std::shared_ptr<const AssetTrack>>& allTracks() const { return tracks_; }
    TimeRange duration() const { return TimeRange{0, duration_}; }

private:
    std::filesystem::path path_;
    std::vector<std::shared_ptr<const AssetTrack>> tracks_;
    int64_t duration_ = 0;
};

} // namespace quorbel::av
