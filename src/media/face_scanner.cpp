#include "media/face_scanner.h"

#include "media/frame_sampler.h"
#include "media/text_scanner.h"
#include "platform/vision/face_detector.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace quorbel {

namespace {

constexpr double kLowestConfidence = 0.3;
constexpr double kSameFaceShare = 0.4;
// The whole frame is searched on a copy of this short side (large faces),
// the tiles at full size (small faces).
constexpr int kWholeFrameShortSide = 540;


} // namespace

std::vector<std::pair<RectD, double>> FaceScan::Sample::faces() const
{
    std::vector<std::pair<RectD, double>> out;
    for (size_t i = 0; i + 5 <= f.size(); i += 5)
        out.push_back({RectD {f[i], f[i + 1], f[i + 2], f[i + 3]}, f[i + 4]});
    return out;
}

namespace FaceScanner {

const std::array<RectD, 10>& regions()
{
    // Tiles row by row from the bottom of the frame, as the detector's
    // bottom-left coordinates order them; stored here with the origin at the
    // top left, so y = 1 − offset − 0.4.
    static const std::array<RectD, 10> list = [] {
        std::array<RectD, 10> r {};
        r[0] = {0, 0, 1, 1};
        size_t i = 1;
        for (double y : {0.0, 0.3, 0.6})
            for (double x : {0.0, 0.3, 0.6})
                r[i++] = {x, 1 - y - 0.4, 0.4, 0.4};
        return r;
    }();
    return list;
}

std::vector<float> detect(const av::VideoFrame& frame)
{
    const vision::GrayImage picture {frame.plane(0), frame.width(), frame.height(), frame.stride(0)};
    std::vector<std::pair<RectD, double>> faces;
    if (picture.empty())
        return {};
    const double W = frame.width(), H = frame.height();
    bool first = true;
    for (const RectD& region : regions()) {
        const int x0 = static_cast<int>(std::lround(region.x * W));
        const int y0 = static_cast<int>(std::lround(region.y * H));
        const int x1 = static_cast<int>(std::lround(region.maxX() * W));
        const int y1 = static_cast<int>(std::lround(region.maxY() * H));
        const auto found = vision::FaceDetector::detect(picture, x0, y0, x1 - x0, y1 - y0,
                                                        first ? kWholeFrameShortSide : 0);
        first = false;
        for (const vision::FaceBox& box : found) {
            if (box.confidence < kLowestConfidence)
                continue;
            const RectD r {box.x / W, box.y / H, box.width / W, box.height / H};
            auto same = std::find_if(faces.begin(), faces.end(), [&](const auto& f) {
                const auto i = intersection(f.first, r);
                return i && area(*i) > kSameFaceShare * std::min(area(f.first), area(r));
            });
            if (same == faces.end())
                faces.push_back({r, box.confidence});
            else if (box.confidence > same->second)
                *same = {r, box.confidence};
        }
    }
    std::vector<float> out;
    for (const auto& [r, c] : faces)
        for (double v : {r.x, r.y, r.w, r.h, c})
            out.push_back(static_cast<float>(v));
    return out;
}

FaceScan scan(const std::filesystem::path& url, double step, double maxGap, int concurrent,
              const std::function<void(double)>& progress, std::stop_token stop)
{
    auto reading = FrameSampler::read(url, step, maxGap, concurrent, progress, detect, std::move(stop));
    FaceScan result;
    result.duration = reading.duration;
    result.samples.reserve(reading.results.size());
    for (auto& r : reading.results)
        result.samples.push_back({r.t, r.prev, std::move(r.value), r.same});
    return result;
}

} // namespace FaceScanner

namespace FaceTracker {

namespace {

// Any overlap continues a track and beats a near box of like size; anything
// else scores 0 and does not continue it.
constexpr double kOverlapFloor = 0.11;
constexpr double kNearScore = 0.105;
constexpr double kLikeSize = 0.6;
constexpr int kMissesThatEnd = 2;
constexpr double kSingleSighting = 0.7;
constexpr double kGrowWidth = 1.55, kGrowHeight = 1.75, kAboveCentre = 0.56;

struct Track {
    std::vector<std::pair<double, RectD>> sightings;
    double start = 0;
    int misses = 0;
    std::optional<double> firstMiss;
    float best = 0;
    double end = 0;
    size_t lastSample = 0;
    int detections = 1; // sightings the detector made, not those held for an unchanged picture
};

double score(const RectD& last, const RectD& face)
{
    if (const auto i = intersection(last, face)) {
        const double a = area(*i);
        return std::max(a / (area(last) + area(face) - a), kOverlapFloor);
    }
    const double narrow = std::min(last.w, face.w), wide = std::max(last.w, face.w);
    const bool likeSize = wide > 0 && narrow / wide > kLikeSize;
    const bool near = std::hypot(last.midX() - face.midX(), last.midY() - face.midY()) < wide;
    return likeSize && near ? kNearScore : 0;
}

} // namespace

std::vector<PrivacyCover> covers(const FaceScan& scan)
{
    std::vector<Track> active, finished;
    for (size_t j = 0; j < scan.samples.size(); ++j) {
        const FaceScan::Sample& sample = scan.samples[j];
        const auto faces = sample.faces();
        std::vector<bool> used(faces.size(), false);
        for (Track& track : active) {
            const RectD last = track.sightings.back().second;
            std::optional<size_t> bestFace;
            double bestScore = 0;
            for (size_t i = 0; i < faces.size(); ++i) {
                const double s = score(last, faces[i].first);
                if (s > bestScore) {
                    bestScore = s;
                    bestFace = i;
                }
            }
            if (bestFace) {
                track.sightings.push_back({sample.t, faces[*bestFace].first});
                track.misses = 0;
                track.firstMiss.reset();
                track.lastSample = j;
                track.detections += 1;
                const float c = used[*bestFace] ? -1.0f : static_cast<float>(faces[*bestFace].second);
                track.best = std::max(track.best, c);
                used[*bestFace] = true;
            } else if (sample.same && track.misses == 0 && track.lastSample + 1 == j) {
                // The picture of the sighting before: the face is there, undetected.
                track.sightings.push_back({sample.t, last});
                track.lastSample = j;
            } else {
                track.misses += 1;
                if (!track.firstMiss)
                    track.firstMiss = sample.t;
            }
        }
        std::vector<Track> stillActive;
        for (Track& track : active) {
            if (track.misses >= kMissesThatEnd) {
                track.end = *track.firstMiss;
                finished.push_back(std::move(track));
            } else {
                stillActive.push_back(std::move(track));
            }
        }
        active = std::move(stillActive);
        for (size_t i = 0; i < faces.size(); ++i) {
            if (used[i])
                continue;
            Track track {{{sample.t, faces[i].first}}, sample.prev, 0, std::nullopt,
                         static_cast<float>(faces[i].second), 0, j};
            // Back over the samples that showed this very picture: the face was there.
            for (size_t k = j; k > 0 && scan.samples[k].same; --k) {
                track.sightings.insert(track.sightings.begin(), {scan.samples[k - 1].t, faces[i].first});
                track.start = scan.samples[k - 1].prev;
            }
            active.push_back(std::move(track));
        }
    }
    for (Track& track : active) {
        track.end = scan.duration;
        finished.push_back(std::move(track));
    }
    std::erase_if(finished, [](const Track& t) { return !(t.detections > 1 || t.best >= float(kSingleSighting)); });
    std::stable_sort(finished.begin(), finished.end(), [](const Track& a, const Track& b) { return a.start < b.start; });

    std::vector<PrivacyCover> out;
    int k = 0;
    for (const Track& track : finished) {
        const std::string n = std::to_string(++k);
        PrivacyCover cover;
        cover.id = "face-" + n;
        cover.kind = SensitiveKind::face;
        cover.key = "face:" + n;
        cover.label = "Face " + n;
        cover.start = track.start;
        cover.end = track.end;
        for (const auto& [t, r] : track.sightings) {
            const double gw = r.w * kGrowWidth, gh = r.h * kGrowHeight;
            for (double v : {t, r.midX() - 0.5 * gw, r.midY() - kAboveCentre * gh, gw, gh})
                cover.frames.push_back(static_cast<float>(v));
        }
        out.push_back(std::move(cover));
    }
    return out;
}

} // namespace FaceTracker

Json encodeJson(const FaceScan& scan)
{
    Json samples = Json::array();
    for (const FaceScan::Sample& s : scan.samples) {
        Json f = Json::array();
        for (float v : s.f)
            f.push_back(json::floatValue(v));
        samples.push_back(Json {{"t", s.t}, {"prev", s.prev}, {"f", std::move(f)}});
        writeSameFlag(samples.back(), s.same);
    }
    return Json {{"version", scan.version}, {"duration", scan.duration}, {"samples", std::move(samples)}};
}

std::optional<FaceScan> decodeFaceScanJson(const Json& j)
{
    const auto version = json::readInt(j, "version");
    const auto duration = json::readDouble(j, "duration");
    if (!version || !duration || *version < INT_MIN || *version > INT_MAX)
        return std::nullopt;
    auto samples = json::readArray<FaceScan::Sample>(j, "samples", [](const Json& e) -> std::optional<FaceScan::Sample> {
        const auto t = json::readDouble(e, "t");
        const auto prev = json::readDouble(e, "prev");
        auto f = json::readArray<float>(e, "f", [](const Json& v) { return json::asFloat(v); });
        const auto same = readSameFlag(e);
        if (!t || !prev || !f || !same)
            return std::nullopt;
        return FaceScan::Sample {*t, *prev, std::move(*f), *same};
    });
    if (!samples)
        return std::nullopt;
    return FaceScan {static_cast<int>(*version), *duration, std::move(*samples)};
}

std::optional<FaceScan> decodeFaceScan(std::string_view bytes)
{
    const Json j = Json::parse(bytes, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return decodeFaceScanJson(j);
}

void FaceScan::save(const Recording& take) const
{
    saveScanFile(take, fileName, encodeJson(*this));
}

std::optional<FaceScan> FaceScan::read(const std::filesystem::path& folder)
{
    const auto bytes = readFile(folder / fileName);
    if (!bytes)
        return std::nullopt;
    return decodeFaceScan(*bytes);
}

} // namespace quorbel
