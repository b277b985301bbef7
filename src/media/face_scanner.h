#pragma once
// Faces on a take's screen recording: found on the frames that the frame
// sampler picks, kept in the take folder as "face-scan.json", and followed
// from frame to frame into privacy covers.

#include "model/geometry.h"
#include "model/json_support.h"
#include "model/privacy.h"
#include "model/recording.h"
#include "platform/av/video_frame.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

namespace quorbel {

struct FaceScan {
    struct Sample {
        double t = 0;
        double prev = 0;
        std::vector<float> f; // x, y, width, height, confidence per face
        bool same = false;    // the picture of the sample before, read again for the largest gap
        bool operator==(const Sample&) const = default;

        // `f` in groups of five; a trailing incomplete group is ignored.
        std::vector<std::pair<RectD, double>> faces() const;
    };

    int version = 1;
    double duration = 0.1;
    std::vector<Sample> samples;
    bool operator==(const FaceScan&) const = default;

    static constexpr const char* fileName = "face-scan.json";

    // Writes "face-scan.json" into the take folder whole; failures are ignored.
    void save(const Recording& take) const;
    static std::optional<FaceScan> read(const std::filesystem::path& folder);
};

Json encodeJson(const FaceScan& scan);
std::optional<FaceScan> decodeFaceScanJson(const Json& j);
std::optional<FaceScan> decodeFaceScan(std::string_view bytes);

namespace FaceScanner {

// The regions searched, fractions of the frame with the origin at the top
// left: the whole frame, then nine overlapping tiles of 0.4 × 0.4.
const std::array<RectD, 10>& regions();

// The faces of one frame (the sampler's luma plane) as five numbers each.
// Throws vision::EngineUnavailable when the detector cannot start; a failure
// on this frame gives fewer or no faces.
std::vector<float> detect(const av::VideoFrame& frame);

// Reads `url` with the frame sampler (`concurrent` detections at a time).
FaceScan scan(const std::filesystem::path& url, double step, double maxGap, int concurrent,
              const std::function<void(double)>& progress, std::stop_token stop = {});

} // namespace FaceScanner

namespace FaceTracker {

// Face covers of a scan, sorted by start, numbered in that order.
std::vector<PrivacyCover> covers(const FaceScan& scan);

} // namespace FaceTracker

} // namespace quorbel
