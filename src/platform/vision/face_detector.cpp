#include "platform/vision/face_detector.h"

#include "platform/vision/vision_error.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>

#ifndef QUORBEL_HAAR_DIR
#define QUORBEL_HAAR_DIR "/usr/share/opencv4/haarcascades"
#endif

namespace quorbel::vision::FaceDetector {

namespace {

constexpr double kScaleFactor = 1.1;
constexpr int kNeighbours = 3;
constexpr int kSmallest = 24; // pixels, the cascade's own window

std::mutex fileLock;
std::filesystem::path& fileSetting()
{
    static std::filesystem::path file = std::filesystem::path(QUORBEL_HAAR_DIR) / "haarcascade_frontalface_default.xml";
    return file;
}

cv::CascadeClassifier& classifier()
{
    thread_local std::filesystem::path loadedFrom;
    thread_local cv::CascadeClassifier cascade;
    const std::filesystem::path want = cascadeFile();
    if (want != loadedFrom || cascade.empty()) {
        loadedFrom = want;
        bool loaded = false;
        try {
            loaded = cascade.load(want.string());
        } catch (const cv::Exception&) {
            loaded = false;
        }
        if (!loaded || cascade.empty())
            throw EngineUnavailable("Face detection isn't available: the face model (" + want.filename().string() +
                                    " from opencv-data) could not be loaded.");
    }
    return cascade;
}

} // namespace

std::filesystem::path cascadeFile()
{
    std::lock_guard lock(fileLock);
    return fileSetting();
}

void setCascadeFile(const std::filesystem::path& file)
{
    std::lock_guard lock(fileLock);
    fileSetting() = file;
}

double confidence(double levelWeight)
{
    if (!std::isfinite(levelWeight) || levelWeight <= 0)
        return 0;
    return 1.0 - std::exp(-levelWeight / 4.0);
}

std::vector<FaceBox> detect(const GrayImage& picture, int x, int y, int width, int height, int shortSide)
{
    cv::CascadeClassifier& cascade = classifier();
    std::vector<FaceBox> faces;
    if (picture.empty())
        return faces;
    const cv::Rect area = cv::Rect(x, y, width, height) & cv::Rect(0, 0, picture.width, picture.height);
    if (area.width < kSmallest || area.height < kSmallest)
        return faces;
    // The picture is only read; OpenCV wants a non-const pointer for its header.
    const cv::Mat whole(picture.height, picture.width, CV_8UC1, const_cast<std::uint8_t*>(picture.data),
                        static_cast<size_t>(picture.stride));
    cv::Mat part = whole(area);
    double scale = 1;
    if (shortSide > 0 && std::min(area.width, area.height) > shortSide) {
        scale = static_cast<double>(shortSide) / std::min(area.width, area.height);
        cv::Mat small;
        cv::resize(part, small, cv::Size(), scale, scale, cv::INTER_AREA);
        part = small;
    }
    std::vector<cv::Rect> found;
    std::vector<int> levels;
    std::vector<double> weights;
    try {
        cascade.detectMultiScale(part, found, levels, weights, kScaleFactor, kNeighbours, 0,
                                 cv::Size(kSmallest, kSmallest), cv::Size(), true);
    } catch (const cv::Exception&) {
        return faces;
    }
    for (size_t i = 0; i < found.size(); ++i) {
        const cv::Rect& r = found[i];
        FaceBox box;
        box.x = area.x + static_cast<int>(std::lround(r.x / scale));
        box.y = area.y + static_cast<int>(std::lround(r.y / scale));
        box.width = static_cast<int>(std::lround(r.width / scale));
        box.height = static_cast<int>(std::lround(r.height / scale));
        box.confidence = confidence(i < weights.size() ? weights[i] : 0);
        faces.push_back(box);
    }
    return faces;
}

} // namespace quorbel::vision::FaceDetector
